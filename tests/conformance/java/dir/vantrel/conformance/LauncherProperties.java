package vantrel.conformance;

// The properties a launcher publishes; one left unset.
public class LauncherProperties {
  public static void main(String[] args) {
    String[] names = {"user.dir", "vantrel.exe.path", "vantrel.csidl.appdata", "vantrel.csidl.personal"};
    for (String name : names) System.out.println(name + "=" + System.getProperty(name));
  }
}
