package vantrel.conformance;

public class PropertyPrinter {
  public static void main(String[] args) {
    System.out.println("vantrel.conformance=" + System.getProperty("vantrel.conformance"));
  }
}
