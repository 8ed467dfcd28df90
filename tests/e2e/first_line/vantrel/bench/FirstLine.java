package vantrel.bench;

import java.io.FileOutputStream;
import java.io.IOException;

// The start-up benchmark's application: the first line of main writes the
// file main-started.txt in the current directory, whose time of writing
// marks the moment main began.
public final class FirstLine {
  private FirstLine() {}

  public static void main(String[] args) throws IOException {
    FileOutputStream out = new FileOutputStream("main-started.txt");
    out.write('x');
    out.close();
  }
}
