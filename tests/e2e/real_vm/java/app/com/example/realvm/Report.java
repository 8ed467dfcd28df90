package com.example.realvm;

/**
 * Arguments, system properties and the two standard streams: prints each
 * argument, the properties the launcher sets or passes on, and lines on
 * standard output and standard error in turn. With "fail" as its last
 * argument it ends with an exception, so that a windowed launcher shows
 * what it printed.
 */
public final class Report {
    private Report() {
    }

    public static void main(String[] args) {
        for (int i = 0; i < args.length; i++) {
            System.out.println("arg[" + i + "]=" + args[i]);
        }
        String[] properties = {"user.dir", "vantrel.exe.path", "realvm.configured", "realvm.ini"};
        for (String name : properties) {
            System.out.println(name + "=" + System.getProperty(name));
        }
        System.err.println("err 1");
        System.out.println("out 2");
        System.err.println("err 3");
        if (args.length > 0 && args[args.length - 1].equals("fail")) {
            throw new IllegalStateException("the report ends here");
        }
    }
}
