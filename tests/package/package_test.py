#!/usr/bin/python3
"""The packages as a user gets them: made by scripts/package.sh from the built
trees, unpacked into scratch directories and used.

package_test.py SOURCE I686_TREE X86_64_TREE SESSION WORK

Each package (.tar.gz and .deb for Linux, .zip for Windows) must hold exactly
the builder, both base launchers of the trees, README.md, docs/*.md and
examples/tamo. From where it was unpacked, its builder prints its version
and its base launchers', configures the example with no --launcher for
both widths (the same bytes as the trees' own tamo.exe), and the .deb's
builder makes a starter configuration that builds as it is; a launcher
made from it runs the example application under Wine on the test runtime.
The .zip's vantrel-build.exe runs under Wine.
"""
import os
import re
import shutil
import subprocess
import sys
import tarfile
import zipfile

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print(f"FAIL: {what}")
    return condition


def run(command, cwd=None):
    result = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    return result.returncode, result.stdout.decode("utf-8", "replace"), result.stderr.decode("utf-8", "replace")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def files_under(root):
    found = set()
    for directory, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(directory, name), root))
    return found


def main():
    if len(sys.argv) != 6:
        print(__doc__)
        return 2
    source, i686, x86_64, session, work = sys.argv[1:]
    if not os.path.isfile(os.path.join(x86_64, "bin", "vantrel-base.exe")):
        print(f"SKIP: no built x86_64 tree at {x86_64} (scripts/build.sh x86_64)")
        return 77
    version = re.search(r"^project\(Vantrel VERSION ([0-9.]+)", read(os.path.join(source, "CMakeLists.txt")).decode(),
                        re.M).group(1)
    wine_run = [os.path.join(source, "tests", "support", "harness", "wine-run"), "--session", session]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    packages = os.path.join(work, "packages")

    code, out, err = run(["bash", os.path.join(source, "scripts", "package.sh"), "--prebuilt", i686, x86_64,
                          "--output", packages])
    print(out, err, sep="")
    if not check(code == 0, f"scripts/package.sh ended with {code}"):
        return 1
    made = sorted(n for n in os.listdir(packages) if re.search(r"\.(tar\.gz|deb|zip)$", n))
    deb_arch = run(["dpkg", "--print-architecture"])[1].strip()
    if not check(made == [f"vantrel-{version}-linux-{os.uname().machine}.tar.gz", f"vantrel-{version}-windows.zip",
                          f"vantrel_{version}_{deb_arch}.deb"], f"package names: {made}"):
        return 1

    # What every package holds, below its root.
    documents = {"share/doc/vantrel/README.md"}
    documents |= {"share/doc/vantrel/docs/" + n for n in os.listdir(os.path.join(source, "docs")) if n.endswith(".md")}
    documents |= {"share/doc/vantrel/examples/tamo/" + p for p in files_under(os.path.join(source, "examples", "tamo"))}
    bases = {"share/vantrel/i686/vantrel-base.exe": os.path.join(i686, "bin", "vantrel-base.exe"),
             "share/vantrel/x86_64/vantrel-base.exe": os.path.join(x86_64, "bin", "vantrel-base.exe")}

    def check_contents(name, root, builder, builder_source):
        check(files_under(root) == documents | set(bases) | {builder},
              f"{name}: holds {sorted(files_under(root) ^ (documents | set(bases) | {builder}))} more or fewer "
              "than expected")
        for inside, origin in list(bases.items()) + [(builder, builder_source)]:
            path = os.path.join(root, inside)
            check(os.path.isfile(path) and read(path) == read(origin), f"{name}: {inside} is not {origin}")
        for page in documents:
            path = os.path.join(root, page)
            check(os.path.isfile(path) and read(path) == read(os.path.join(source, page[len("share/doc/vantrel/"):])),
                  f"{name}: {page} differs from the source")

    def check_linux_builder(name, root):
        builder = os.path.join(root, "bin", "vantrel-build")
        code, out, err = run([builder, "--version"])
        expected = (f"vantrel-build {version}\n"
                    f"i686 base launcher: {version} ({root}/share/vantrel/i686/vantrel-base.exe)\n"
                    f"x86_64 base launcher: {version} ({root}/share/vantrel/x86_64/vantrel-base.exe)\n")
        check(code == 0 and out == expected and err == "", f"{name}: --version printed {out!r} {err!r} ({code})")
        example = os.path.join(root, "share/doc/vantrel/examples/tamo/tamo.toml")
        for arch, tree in (("i686", i686), ("x86_64", x86_64)):
            output = os.path.join(work, f"{name}-{arch}-tamo.exe")
            arguments = [] if arch == "i686" else ["--arch", arch]
            code, out, err = run([builder, "--config", example, "--output", output] + arguments)
            check(code == 0 and err == "", f"{name}: configuring the example for {arch}: {err} ({code})")
            check(os.path.isfile(output) and read(output) == read(os.path.join(tree, "bin", "tamo.exe")),
                  f"{name}: the example configured for {arch} differs from {tree}/bin/tamo.exe")
        return builder

    def check_starter_runs(name, builder, path):
        """The builder's starter configuration builds as it is; with the class
        path and the test runtime filled in, the launcher it makes runs the
        example application under Wine. builder is the command that runs the
        packaged builder, path turns a path into one it takes."""
        app = os.path.join(work, f"{name}-app")
        os.makedirs(app)
        code, starter, err = run(builder + ["--new", "com.tamo.ui.TamoLauncher"])
        starter = starter.replace("\r\n", "\n")
        check(code == 0 and err == "", f"{name}: --new: {err} ({code})")
        toml = os.path.join(app, "app.toml")
        with open(toml, "w") as f:
            f.write(starter)
        code, out, err = run(builder + ["--config", path(toml), "--output", path(os.path.join(app, "as-is.exe"))])
        check(code == 0 and err == "", f"{name}: building the starter as it is: {err} ({code})")
        jvm = windows_path(os.path.join(i686, "bin", "test-jre", "bin", "server", "jvm.dll"))
        filled = starter.replace('class-path = ""', 'class-path = "Tamo.jar"', 1).replace('jvm-path = ""', f"jvm-path = '{jvm}'", 1)
        check('\nclass-path = "Tamo.jar"\n' in filled and f"\njvm-path = '{jvm}'\n" in filled,
              f"{name}: the starter has no class-path or jvm-path line")
        with open(toml, "w") as f:
            f.write(filled)
        code, out, err = run(builder + ["--config", path(toml), "--output", path(os.path.join(app, "app.exe"))])
        check(code == 0 and err == "", f"{name}: building the filled starter: {err} ({code})")
        shutil.copy(os.path.join(i686, "bin", "Tamo.jar"), app)
        code, out, err = run(wine_run + [os.path.join(i686, "bin", "vtwatch.exe"), "--timeout", "120000", "--close", "ok",
                                         "--", windows_path(os.path.join(app, "app.exe")), "uno"])
        out = out.replace("\r\n", "\n")
        check('caption="Error" text="Error while calling main(java/lang/String[])"' in out,
              f"{name}: the launcher showed: {out}")
        check("  Tamo: hello from the example application\n  arg[0]=uno\n  java.class.path=Tamo.jar\n" in out,
              f"{name}: the application's output is missing: {out}")
        check(out.endswith("exit code: 0xFFFFFFFF (-1)\n"), f"{name}: exit code: {out[-60:]!r}")

    # .tar.gz: one folder named after the package.
    tgz = os.path.join(packages, made[0])
    with tarfile.open(tgz) as archive:
        archive.extractall(os.path.join(work, "tgz"))
    tgz_root = os.path.join(work, "tgz", made[0][:-len(".tar.gz")])
    check_contents("tar.gz", tgz_root, "bin/vantrel-build", os.path.join(i686, "host-builder", "bin", "vantrel-build"))
    check(os.access(os.path.join(tgz_root, "bin", "vantrel-build"), os.X_OK), "tar.gz: vantrel-build is not executable")
    check_starter_runs("tar.gz", [check_linux_builder("tar.gz", tgz_root)], lambda path: path)

    # .deb: under /usr, with the C library as its one dependency.
    deb = os.path.join(packages, made[2])
    code, out, err = run(["dpkg-deb", "-x", deb, os.path.join(work, "deb")])
    check(code == 0, f"dpkg-deb -x: {err}")
    code, fields, err = run(["dpkg-deb", "-f", deb, "Package", "Version", "Depends"])
    check(re.fullmatch(rf"Package: vantrel\nVersion: {re.escape(version)}\nDepends: libc6 \(>= [0-9.]+\)\n", fields),
          f"deb control fields: {fields!r}")
    deb_root = os.path.join(work, "deb", "usr")
    check_contents("deb", deb_root, "bin/vantrel-build", os.path.join(i686, "host-builder", "bin", "vantrel-build"))
    builder = check_linux_builder("deb", deb_root)

    check_starter_runs("deb", [builder], lambda path: path)

    # .zip: one folder named after the package; its builder runs under Wine.
    with zipfile.ZipFile(os.path.join(packages, made[1])) as archive:
        archive.extractall(os.path.join(work, "zip"))
    zip_root = os.path.join(work, "zip", made[1][:-len(".zip")])
    check_contents("zip", zip_root, "bin/vantrel-build.exe", os.path.join(i686, "bin", "vantrel-build.exe"))
    builder = os.path.join(zip_root, "bin", "vantrel-build.exe")
    code, out, err = run(wine_run + [builder, "--version"])
    root = windows_path(zip_root)
    expected = (f"vantrel-build {version}\n"
                f"i686 base launcher: {version} ({root}\\share\\vantrel\\i686\\vantrel-base.exe)\n"
                f"x86_64 base launcher: {version} ({root}\\share\\vantrel\\x86_64\\vantrel-base.exe)\n")
    check(code == 0 and out.replace("\r\n", "\n") == expected, f"zip: --version printed {out!r} {err!r} ({code})")
    output = os.path.join(work, "zip-i686-tamo.exe")
    code, out, err = run(wine_run + [builder, "--config",
                                     windows_path(os.path.join(zip_root, "share/doc/vantrel/examples/tamo/tamo.toml")),
                                     "--output", windows_path(output)])
    check(code == 0, f"zip: configuring the example: {out} {err} ({code})")
    check(os.path.isfile(output) and read(output) == read(os.path.join(i686, "bin", "tamo.exe")),
          "zip: the example configured under Wine differs from the tree's tamo.exe")
    check_starter_runs("zip", wine_run + [builder], windows_path)

    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    print("every package holds what it should and works from where it was unpacked")
    return 0


if __name__ == "__main__":
    sys.exit(main())
