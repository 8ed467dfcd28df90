package vantrel.modular;

// The main class the module declares (jar --main-class).
public class Hello {
  public static void main(String[] args) {
    System.out.println("Hello in module " + Hello.class.getModule().getName());
    for (int i = 0; i < args.length; ++i) System.out.println("arg[" + i + "]=" + args[i]);
  }
}
