package vantrel.conformance;

public class LastBytes {
  public static void main(String[] args) {
    System.out.print("printed ");
    System.out.write('c');
    System.exit(5);
  }
}
