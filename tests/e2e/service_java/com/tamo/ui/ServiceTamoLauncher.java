package com.tamo.ui;

import java.io.FileOutputStream;

// A service's main class for a real VM. The start call (its argument: a
// file) writes "running" to the file and waits; the stop call ("stop") lets
// it return. The class bears the example's main-class name, which the
// launcher calls through JNI; not public, so that its file may be named for
// what it is.
final class TamoLauncher {
  private static final Object lock = new Object();
  private static boolean stopping;

  public static void main(String[] args) throws Exception {
    if (args.length == 1 && args[0].equals("stop")) {
      synchronized (lock) {
        stopping = true;
        lock.notifyAll();
      }
      return;
    }
    FileOutputStream out = new FileOutputStream(args[0]);
    out.write("running".getBytes("UTF-8"));
    out.close();
    synchronized (lock) {
      while (!stopping) lock.wait();
    }
  }
}
