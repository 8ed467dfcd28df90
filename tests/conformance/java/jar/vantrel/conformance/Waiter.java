package vantrel.conformance;

// main("stop") releases a main(...) that is waiting, as a service's stop call
// releases its start call.
public class Waiter {
  private static final Object lock = new Object();
  private static boolean stopped;

  public static void main(String[] args) throws InterruptedException {
    synchronized (lock) {
      if (args.length > 0 && args[0].equals("stop")) {
        stopped = true;
        lock.notifyAll();
        return;
      }
      while (!stopped) lock.wait();
    }
    System.out.println("woken");
  }
}
