package com.example.realvm;

/**
 * A service's application: main with "start" runs until main with "stop"
 * (the service's stop request, on another thread) tells it to end. Each
 * call prints its thread and arguments.
 */
public final class Daemon {
    private static final Object LOCK = new Object();
    private static boolean stopped;

    private Daemon() {
    }

    public static void main(String[] args) throws InterruptedException {
        StringBuilder line = new StringBuilder(Thread.currentThread().getName()).append(':');
        for (String arg : args) {
            line.append(" [").append(arg).append(']');
        }
        System.out.println(line);
        if (args.length > 0 && args[0].equals("stop")) {
            synchronized (LOCK) {
                stopped = true;
                LOCK.notifyAll();
            }
            return;
        }
        synchronized (LOCK) {
            while (!stopped) {
                LOCK.wait();
            }
        }
        System.out.println("start returns");
    }
}
