package vantrel.conformance;

// A class without a main method (and so without a script).
public class NoMain {
  public static void run(String[] args) {}
}
