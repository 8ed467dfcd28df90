package vantrel.modular;

// Started by naming it: vantrel.modular/vantrel.modular.Second.
public class Second {
  public static void main(String[] args) {
    System.out.println("Second in module " + Second.class.getModule().getName());
    for (int i = 0; i < args.length; ++i) System.out.println("arg[" + i + "]=" + args[i]);
  }
}
