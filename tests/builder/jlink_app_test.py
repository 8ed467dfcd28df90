#!/usr/bin/python3
"""The jlink section of docs/getting-started.md, run as far as this machine allows.

jlink_app_test.py DOC JDK WINE_SESSION BUILDER BASE TEST_JVM WORK

Lays out a modular application (com.example.myapp, its module-info.java in
src/main/java), the page's configuration and tools/vantrel/, then runs the
page's commands with JDK's javac, jar and jlink, and $WINDOWS_JDK set to JDK
itself: on Linux that links a Linux runtime, which still shows the layout
and the release file jlink writes. The Windows run lays the test runtime
(TEST_JVM) out as the jlink runtime would be, runtime\\bin\\server\\jvm.dll
beside the real release file, adds the test runtime's scripts to the
module's jar, and starts myapp.exe under Wine in WINE_SESSION: main runs
from the module's declared main class with the option the VM is given for
the module path.
"""
import os
import re
import shutil
import subprocess
import sys

failures = []

MODULE_INFO = "module com.example.myapp {\n  requires java.logging;\n}\n"
MAIN = """package com.example.myapp;

public class Main {
  public static void main(String[] args) {
    System.out.println("main of " + Main.class.getModule().getName());
  }
}
"""


def check(condition, what):
    if not condition:
        failures.append(what)
        print(f"FAIL: {what}")
    return condition


def blocks(doc, language):
    return [body for lang, body in re.findall(r"```(\w*)\n(.*?)```", doc, re.S) if lang == language]


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def run(command, cwd, env=None):
    result = subprocess.run(command, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            timeout=400)
    if result.returncode != 0:
        print(result.stdout)
    return result


def main(doc_path, jdk, session, builder, base, test_jvm, work):
    with open(doc_path) as f:
        doc = f.read()
    shutil.rmtree(work, ignore_errors=True)
    project = os.path.join(work, "project")
    tools = os.path.join(project, "tools", "vantrel")
    os.makedirs(tools)
    shutil.copy(builder, os.path.join(tools, "vantrel-build"))
    shutil.copy(base, os.path.join(tools, "vantrel-base.exe"))
    write(os.path.join(project, "src", "main", "java", "module-info.java"), MODULE_INFO)
    write(os.path.join(project, "src", "main", "java", "com", "example", "myapp", "Main.java"), MAIN)
    toml = next(b for b in blocks(doc, "toml") if "main-module" in b)
    write(os.path.join(project, "src", "main", "launcher", "myapp-modular.toml"), toml)

    # The page's commands, with the JDK's tools first on the path.
    commands = next(b for b in blocks(doc, "sh") if "jlink" in b)
    env = dict(os.environ, PATH=os.path.join(jdk, "bin") + os.pathsep + os.environ["PATH"], WINDOWS_JDK=jdk)
    if not check(run(["sh", "-ec", commands], project, env).returncode == 0, "the page's commands run"):
        return
    app = os.path.join(project, "target", "myapp")
    with open(os.path.join(app, "runtime", "release")) as f:
        release = f.read()
    check('JAVA_VERSION="17' in release, "the runtime's release file names Java 17: " + release)
    check(re.search(r'^MODULES="java.base java.logging"$', release, re.M) is not None,
          "the release file lists the modules added: " + release)
    for part in ["myapp.exe", os.path.join("mods", "com.example.myapp.jar"), os.path.join("runtime", "lib", "modules")]:
        check(os.path.isfile(os.path.join(app, part)), part + " is where the page's layout shows it")
    printed = run([builder, "--print", os.path.join(app, "myapp.exe")], project).stdout
    for line in ['main-module = "com.example.myapp"\n', 'module-path = "mods"\n',
                 'jvm-path = "runtime\\\\bin\\\\server\\\\jvm.dll"\n', 'main-class = "com.example.myapp"\n']:
        check(line in printed, "the launcher carries " + line.strip() + ": " + printed)

    # The Windows folder: the test runtime in the jlink runtime's place, the
    # module's jar with the test runtime's scripts (stored, as it reads them).
    folder = os.path.join(work, "myapp")
    os.makedirs(os.path.join(folder, "runtime", "bin", "server"))
    shutil.copytree(os.path.join(app, "mods"), os.path.join(folder, "mods"))
    shutil.copy(os.path.join(app, "myapp.exe"), folder)
    shutil.copy(os.path.join(app, "runtime", "release"), os.path.join(folder, "runtime"))
    shutil.copy(test_jvm, os.path.join(folder, "runtime", "bin", "server", "jvm.dll"))
    scripts = os.path.join(work, "scripts")
    write(os.path.join(scripts, "module-info.script"), "module com.example.myapp\nmain-class com.example.myapp.Main\n")
    write(os.path.join(scripts, "com", "example", "myapp", "Main.script"),
          "write ran.txt main of com.example.myapp\nargs\n")
    jar = os.path.join(folder, "mods", "com.example.myapp.jar")
    check(run([os.path.join(jdk, "bin", "jar"), "--update", "--no-compress", "--file", jar, "-C", scripts, "."],
              work).returncode == 0, "the scripts join the module's jar")

    trace = os.path.join(work, "trace.txt")
    wine_run = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "harness", "wine-run")
    started = subprocess.run([wine_run, "--session", session, os.path.join(folder, "myapp.exe")], cwd=folder,
                             env=dict(os.environ, VANTREL_TEST_JVM_TRACE="Z:" + trace.replace("/", "\\")),
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
    check(started.returncode == 0, f"myapp.exe ends with 0, not {started.returncode}: {started.stdout!r}")
    ran = os.path.join(folder, "ran.txt")
    check(os.path.isfile(ran) and open(ran, "rb").read() == b"main of com.example.myapp\r\n",
          "main ran from the module's declared main class")
    lines = open(trace, encoding="utf-8", errors="replace").read().splitlines() if os.path.isfile(trace) else []
    for option in ['option "--module-path=mods"', 'option "-Djdk.module.main=com.example.myapp"']:
        check(option in lines, f"the runtime receives {option}: {lines}")


if __name__ == "__main__":
    if len(sys.argv) != 8:
        sys.exit("usage: jlink_app_test.py DOC JDK WINE_SESSION BUILDER BASE TEST_JVM WORK")
    main(*sys.argv[1:])
    if failures:
        sys.exit(f"{len(failures)} failed")
    print("ok")
