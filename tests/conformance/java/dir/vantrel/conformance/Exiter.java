package vantrel.conformance;

public class Exiter {
  public static void main(String[] args) {
    System.exit(3);
  }
}
