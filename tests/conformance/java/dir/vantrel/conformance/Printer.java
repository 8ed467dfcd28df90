package vantrel.conformance;

public class Printer {
  public static void main(String[] args) {
    System.out.println("to out");
    System.err.println("to err");
  }
}
