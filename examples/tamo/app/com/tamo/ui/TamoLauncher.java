package com.tamo.ui;

/**
 * The example application's main class: it prints what it was given and
 * what the launcher told it, then ends with an exception so that the
 * launcher shows everything it printed as the details of its error message.
 */
public final class TamoLauncher {
    private TamoLauncher() {
    }

    public static void main(String[] args) {
        System.out.println("Tamo: hello from the example application");
        for (int i = 0; i < args.length; i++) {
            System.out.println("arg[" + i + "]=" + args[i]);
        }
        String[] properties = {"java.class.path", "user.dir", "vantrel.exe.path"};
        for (String name : properties) {
            System.out.println(name + "=" + System.getProperty(name));
        }
        System.err.println("Tamo: a line on standard error");
        throw new IllegalStateException("the example ends here, to show its captured output");
    }
}
