#!/usr/bin/python3
"""The Windows builder (vantrel-build.exe) under Wine, where it differs.

windows_builder_test.py WINE_RUN_SESSION BUILDER BASE WORK

Runs BUILDER through tests/support/harness/wine-run in the session WINE_RUN_SESSION
and checks what a user sees: the system's reason when the output cannot be
replaced, no launcher left when the depfile fails, a class name beyond
ASCII given to --new, the base launcher found through a symbolic link
to the builder, and the manifest of a class-path jar (deflated: zlib is
linked in) applied, or refused when damaged.
"""
import os
import shutil
import subprocess
import sys
import zipfile

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print(f"FAIL: {what}")
    return condition


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def main(session, builder, base, work):
    builder, base, work = os.path.abspath(builder), os.path.abspath(base), os.path.abspath(work)
    wine_run = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "harness", "wine-run"), "--session", session]

    def run(*arguments):
        result = subprocess.run(wine_run + list(arguments), cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                timeout=300)
        return result.returncode, result.stdout.decode().replace("\r\n", "\n"), result.stderr.decode().replace("\r\n", "\n")

    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    with open(os.path.join(work, "app.toml"), "w") as f:
        f.write('main-class = "a.Main"\n')
    build = [builder, "--launcher", windows_path(base), "--config", "app.toml"]

    # MoveFileEx refuses to replace a directory; the message gives its reason
    # (Windows words it "Access is denied").
    os.makedirs(os.path.join(work, "folder.exe"))
    code, out, err = run(*build, "--output", "folder.exe")
    check(code == 1 and err == "vantrel-build: folder.exe: cannot replace the file: Access denied (error 5)\n",
          f"replacing a folder: {code} {err!r}")

    code, out, err = run(*build, "--output", "app.exe", "--depfile", "missing\\app.exe.d")
    check(code == 1 and err == "vantrel-build: missing\\app.exe.d: cannot create: the directory missing does not exist\n",
          f"a depfile in a missing folder: {code} {err!r}")
    check(not os.path.exists(os.path.join(work, "app.exe")), "a failed depfile leaves the launcher")

    # The arguments arrive as UTF-16; the starter configuration is UTF-8.
    code, out, err = run(builder, "--new", "de.firma.Gr\u00f6\u00dfe")
    check(code == 0 and '\nmain-class = "de.firma.Gr\u00f6\u00dfe"\n' in out, f"--new with umlauts: {code} {err!r}")

    # Started through a link elsewhere, the builder looks beside its own file.
    os.makedirs(os.path.join(work, "link"))
    os.symlink(os.path.abspath(builder), os.path.join(work, "link", "vantrel-build.exe"))
    code, out, err = run(os.path.join(work, "link", "vantrel-build.exe"), "--version")
    check(code == 0 and f"i686 base launcher: " in out and f"({windows_path(base)})\n" in out,
          f"the base launcher through a link: {out!r} {err!r}")

    # A class-path jar beside the output, found through a Windows path; its
    # manifest deflated, as jar tools write it.
    os.makedirs(os.path.join(work, "lib"))
    manifest = ("Manifest-Version: 1.0\r\nAdd-Opens: java.base/java.lang java.base/java.u\r\n til\r\n"
                "Launcher-Agent-Class: a.Agent\r\n\r\n")
    with zipfile.ZipFile(os.path.join(work, "lib", "app.jar"), "w", zipfile.ZIP_DEFLATED) as jar:
        jar.writestr("META-INF/MANIFEST.MF", manifest)
        jar.writestr("a/Main.class", b"\xca\xfe\xba\xbe")
    with open(os.path.join(work, "jar.toml"), "w") as f:
        f.write("main-class = \"a.Main\"\nclass-path = 'lib\\app.jar'\n")
    jar_build = [builder, "--launcher", windows_path(base), "--config", "jar.toml", "--output", "jar.exe"]
    code, out, err = run(*jar_build)
    check(code == 0 and err == "vantrel-build: lib\\app.jar: Launcher-Agent-Class a.Agent is not applied: "
                               "the launcher starts no agent named by a manifest\n", f"a jar's manifest: {code} {err!r}")
    code, out, err = run(builder, "--print", "jar.exe")
    check(code == 0 and '\njava9-options = "--add-opens=java.base/java.lang=ALL-UNNAMED '
                        '--add-opens=java.base/java.util=ALL-UNNAMED"\napply-jar-manifest = false\n' in out,
          f"the manifest's options printed: {code} {out!r}")

    # The same jar whose directory gives the manifest another CRC.
    data = bytearray(open(os.path.join(work, "lib", "app.jar"), "rb").read())
    entry = data.index(b"PK\x01\x02")  # the manifest's, the first
    data[entry + 16] ^= 0xFF
    open(os.path.join(work, "lib", "app.jar"), "wb").write(data)
    os.remove(os.path.join(work, "jar.exe"))
    code, out, err = run(*jar_build)
    check(code == 1 and err == "vantrel-build: lib\\app.jar: cannot read META-INF/MANIFEST.MF: "
                               "its CRC-32 does not match its data\n"
          and not os.path.exists(os.path.join(work, "jar.exe")), f"a damaged manifest: {code} {err!r}")

    print(f"{len(failures)} checks failed" if failures else "every check passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
