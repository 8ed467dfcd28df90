package com.example.realvm;

import java.io.File;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.OutputStreamWriter;
import java.io.Writer;

/**
 * A running instance that takes second starts: main marks that it runs
 * (the file "started") and waits until a second start has been handed over;
 * secondStart writes its thread, the second start's directory and its
 * arguments to forwarded.txt in UTF-8.
 */
public final class Forward {
    private static final Object LOCK = new Object();
    private static boolean forwarded;

    private Forward() {
    }

    public static void main(String[] args) throws IOException, InterruptedException {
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
        text.append("thread=").append(Thread.currentThread().getName()).append('\n');
        text.append("directory=").append(System.getProperty("vantrel.forward.directory")).append('\n');
        for (String arg : args) {
            text.append("arg=").append(arg).append('\n');
        }
        try (Writer out = new OutputStreamWriter(new FileOutputStream("forwarded.txt"), "UTF-8")) {
            out.write(text.toString());
        }
        synchronized (LOCK) {
            forwarded = true;
            LOCK.notifyAll();
        }
    }
}
