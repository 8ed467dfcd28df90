package vantrel.conformance;

import java.security.Permission;

// Installs a security manager that refuses System.exit and allows the rest
// (refused itself when the VM runs with -Djava.security.manager=disallow).
@SuppressWarnings("removal")
public class ExitGuard {
  public static void main(String[] args) {
    System.setSecurityManager(new SecurityManager() {
      @Override
      public void checkExit(int status) {
        throw new SecurityException("exit refused");
      }

      @Override
      public void checkPermission(Permission permission) {}
    });
  }
}
