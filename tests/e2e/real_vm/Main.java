package com.café;

// Ends with an exit code the launcher passes on whole, so that a test sees
// that this class, named beyond ASCII, was found and run.
public class Main {
  public static void main(String[] arguments) {
    System.out.println("com.café.Main runs");
    System.exit(0xCAFE);
  }
}
