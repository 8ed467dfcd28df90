package vantrel.conformance;

public class Killed {
  @SuppressWarnings("removal")
  public static void main(String[] args) {
    System.out.println("before");
    throw new ThreadDeath();
  }
}
