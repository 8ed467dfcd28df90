package vantrel.conformance;

import java.util.concurrent.CountDownLatch;

// main("stop") releases a main(...) that is waiting, as a service's stop call
// releases its start call.
public class Waiter {
  private static final CountDownLatch stop = new CountDownLatch(1);

  public static void main(String[] args) throws InterruptedException {
    if (args.length > 0 && args[0].equals("stop")) {
      stop.countDown();
      return;
    }
    stop.await();
    System.out.println("woken");
  }
}
