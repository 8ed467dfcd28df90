package com.example.realvm;

/**
 * How the process ends: its arguments are steps, run in order.
 * "exit N" calls System.exit(N) on the main thread, "thread-exit N" on a
 * thread of its own while main waits; "worker" starts a non-daemon thread
 * that prints once main has returned; "hook" adds a shutdown hook; "throw"
 * throws out of main. N is decimal or 0x hexadecimal (as an int's bits).
 */
public final class Ending {
    private static volatile boolean mainReturned;

    private Ending() {
    }

    public static void main(String[] args) throws InterruptedException {
        for (int i = 0; i < args.length; i++) {
            String step = args[i];
            if (step.equals("exit")) {
                System.out.println("main calls exit");
                System.exit(parse(args[++i]));
            } else if (step.equals("thread-exit")) {
                final int code = parse(args[++i]);
                Thread exiter = new Thread("exiter") {
                    @Override
                    public void run() {
                        System.out.println("thread calls exit");
                        System.exit(code);
                    }
                };
                exiter.start();
                exiter.join();
                // System.exit does not return: the process ends while main waits here.
                Thread.sleep(Long.MAX_VALUE);
            } else if (step.equals("worker")) {
                startWorker();
            } else if (step.equals("hook")) {
                Runtime.getRuntime().addShutdownHook(new Thread("hook") {
                    @Override
                    public void run() {
                        System.out.println("shutdown hook ran");
                    }
                });
            } else if (step.equals("throw")) {
                throw new IllegalStateException("thrown out of main");
            } else {
                throw new IllegalArgumentException("unknown step " + step);
            }
        }
        System.out.println("main returns");
        mainReturned = true;
    }

    private static int parse(String number) {
        return number.startsWith("0x") ? (int) Long.parseLong(number.substring(2), 16) : Integer.parseInt(number);
    }

    private static void startWorker() {
        Thread worker = new Thread("worker") {
            @Override
            public void run() {
                try {
                    while (!mainReturned) {
                        Thread.sleep(10);
                    }
                    // Long after main has returned: only a process that waits for this thread prints it.
                    Thread.sleep(1000);
                } catch (InterruptedException e) {
                    return;
                }
                System.out.println("worker ends");
            }
        };
        worker.setDaemon(false);
        worker.start();
    }
}
