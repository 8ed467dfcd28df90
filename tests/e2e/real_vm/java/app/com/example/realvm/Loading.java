package com.example.realvm;

/**
 * Class loading: loads each class its arguments name (up to an "end"
 * argument) through the class path and prints the object it makes, then
 * ends as "end" says: "return", "throw" or "exit N".
 */
public final class Loading {
    private Loading() {
    }

    public static void main(String[] args) throws Exception {
        int i = 0;
        for (; i < args.length && !args[i].equals("end"); i++) {
            System.out.println(Class.forName(args[i]).newInstance());
        }
        String end = i + 1 < args.length ? args[i + 1] : "return";
        if (end.equals("throw")) {
            throw new IllegalStateException("loading ends with an exception");
        } else if (end.equals("exit")) {
            System.exit(Integer.parseInt(args[i + 2]));
        }
    }
}
