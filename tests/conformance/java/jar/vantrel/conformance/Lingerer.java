package vantrel.conformance;

public class Lingerer {
  public static void main(String[] args) {
    new Thread(() -> {
      try {
        Thread.sleep(1500);
      } catch (InterruptedException e) {
        return;
      }
      System.out.println("thread done");
    }).start();
    System.out.println("main returned");
  }
}
