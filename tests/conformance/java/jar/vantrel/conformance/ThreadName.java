package vantrel.conformance;

public class ThreadName {
  public static void main(String[] args) {
    System.out.println("thread=" + Thread.currentThread().getName());
  }
}
