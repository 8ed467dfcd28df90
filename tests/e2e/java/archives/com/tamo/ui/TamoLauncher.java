package com.tamo.ui;

import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.FileOutputStream;
import java.io.InputStream;

// The example's main class as archives_real_vm_test.cpp embeds it: writes
// the label of the archive it was loaded from and its class path to
// FOLDER\started.txt (FOLDER: its one argument), then waits until
// FOLDER\go exists.
public class TamoLauncher {
  public static void main(String[] args) throws Exception {
    InputStream label = TamoLauncher.class.getResourceAsStream("/label.txt");
    ByteArrayOutputStream text = new ByteArrayOutputStream();
    for (int b; label != null && (b = label.read()) >= 0; ) text.write(b);
    text.write('\n');
    text.write(System.getProperty("java.class.path").getBytes("UTF-8"));
    // Written under another name and renamed: the test reads started.txt as
    // soon as it exists, never while it is still empty.
    File written = new File(args[0] + "\\started.part");
    FileOutputStream started = new FileOutputStream(written);
    started.write(text.toByteArray());
    started.close();
    if (!written.renameTo(new File(args[0] + "\\started.txt"))) throw new IllegalStateException("rename failed");
    File go = new File(args[0] + "\\go");
    while (!go.exists()) Thread.sleep(50);
  }
}
