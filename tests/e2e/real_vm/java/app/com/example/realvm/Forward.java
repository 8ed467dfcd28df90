package com.example.realvm;

import java.io.File;
import java.io.FileOutputStream;
import java.io.IOException;

/**
 * A running instance that takes second starts: main marks that it runs
 * (the file "started") and waits until a second start has been handed over;
 * secondStart writes whether it runs on main's thread, the second start's
 * directory and its arguments to forwarded.txt in UTF-8.
 */
public final class Forward {
    private static final Object LOCK = new Object();
    private static boolean forwarded;
    private static volatile Thread mainThread;

    private Forward() {
    }

    public static void main(String[] args) throws IOException, InterruptedException {
        mainThread = Thread.currentThread();
        new File("started").createNewFile();
        long end = System.currentTimeMillis() + 120000;
        synchronized (LOCK) {
            while (!forwarded && System.currentTimeMillis() < end) {
                LOCK.wait(1000);
            }
        }
        System.out.println(forwarded ? "main returns" : "main gave up waiting");
    }

    public static void secondStart(String[] args) throws IOException {
        StringBuilder text = new StringBuilder();
        // Which thread, not its name: this runtime ignores the name a thread
        // is attached under.
        text.append("main thread=").append(Thread.currentThread() == mainThread).append('\n');
        text.append("directory=").append(System.getProperty("vantrel.forward.directory")).append('\n');
        for (String arg : args) {
            text.append("arg=").append(arg).append('\n');
        }
        // The test runtime's library has no OutputStreamWriter with a charset.
        try (FileOutputStream out = new FileOutputStream("forwarded.txt")) {
            out.write(text.toString().getBytes("UTF-8"));
        }
        synchronized (LOCK) {
            forwarded = true;
            LOCK.notifyAll();
        }
    }
}
