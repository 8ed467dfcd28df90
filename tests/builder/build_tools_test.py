#!/usr/bin/python3
"""The build-tool examples of docs/getting-started.md, run as written.

build_tools_test.py DOC BUILDER BASE

Lays out the project the page describes (tools/vantrel/ with BUILDER and
BASE, src/main/launcher/myapp.toml from the page's TOML block, with an icon
whose name has a space added so that the depfile has a build-time file to
list), then runs the page's command line, its Maven plugin block (in a pom of
its own, offline against Debian's Maven repository) and its Gradle script,
and checks what each leaves in the project: the same launcher bytes, a
depfile naming every input, and a Gradle task that runs again only when an
input's contents change.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print(f"FAIL: {what}")


def blocks(doc, language):
    return [body for lang, body in re.findall(r"```(\w*)\n(.*?)```", doc, re.S) if lang == language]


def run(command, cwd, env=None):
    result = subprocess.run(command, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True, timeout=400)
    if result.returncode != 0:
        print(result.stdout)
    return result


def read(path):
    with open(path, "rb") as f:
        return f.read()


def depfile_inputs(path):
    """The inputs of the depfile's rule, read as make and ninja read them."""
    text = read(path).decode().replace("\\\n", " ")
    words = re.findall(r"(?:\\+[ \t#:]|\\+(?![ \t#:])|[^\s\\])+", text[text.index(": ") + 2:])
    return [re.sub(r"(\\+)([ \t#:])", lambda m: "\\" * (len(m.group(1)) // 2) + m.group(2), w).replace("$$", "$")
            for w in words]


POM = """<project xmlns="http://maven.apache.org/POM/4.0.0">
  <modelVersion>4.0.0</modelVersion>
  <groupId>com.example</groupId>
  <artifactId>myapp</artifactId>
  <version>1.0</version>
  <packaging>pom</packaging>
  <build>
    <plugins>
{plugin}
    </plugins>
  </build>
</project>
"""

# Debian's packaged plugins, read from its repository: no network.
SETTINGS = """<settings>
  <localRepository>{repo}</localRepository>
  <mirrors><mirror><id>debian</id><mirrorOf>*</mirrorOf><url>file:///usr/share/maven-repo</url></mirror></mirrors>
</settings>
"""


def main(doc_path, builder, base):
    doc = read(doc_path).decode()
    source = os.path.dirname(os.path.dirname(os.path.abspath(doc_path)))
    with tempfile.TemporaryDirectory(prefix="vantrel-build-tools-") as scratch:
        project = os.path.join(scratch, "my project")
        tools = os.path.join(project, "tools", "vantrel")
        launcher_dir = os.path.join(project, "src", "main", "launcher")
        os.makedirs(tools)
        os.makedirs(launcher_dir)
        shutil.copy(builder, os.path.join(tools, "vantrel-build"))
        shutil.copy(base, os.path.join(tools, "vantrel-base.exe"))
        icon = os.path.join(launcher_dir, "my app.ico")
        shutil.copy(os.path.join(source, "resources", "vantrel.ico"), icon)
        toml = blocks(doc, "toml")[0] + "icon = 'my app.ico'\n"
        with open(os.path.join(launcher_dir, "myapp.toml"), "w") as f:
            f.write(toml)

        # The command line, as the page shows it.
        command = next(b for b in blocks(doc, "sh") if "--config" in b)
        check(run(["sh", "-c", command], project).returncode == 0, "the command line builds")
        reference = read(os.path.join(project, "target", "myapp.exe"))
        printed = run([builder, "--print", os.path.join(project, "target", "myapp.exe")], project).stdout
        check('main-class = "com.example.myapp.Main"\n' in printed, "the launcher carries the main class")
        check("jvm-path = \"jre\\\\bin\\\\server\\\\jvm.dll;jre\\\\bin\\\\client\\\\jvm.dll\"\n" in printed,
              "jvm-path keeps its backslashes: " + printed)
        shutil.rmtree(os.path.join(project, "target"))

        # Maven: the plugin block in a pom of its own.
        plugin = next(b for b in blocks(doc, "xml") if "exec-maven-plugin" in b)
        with open(os.path.join(project, "pom.xml"), "w") as f:
            f.write(POM.format(plugin=plugin))
        settings = os.path.join(scratch, "settings.xml")
        with open(settings, "w") as f:
            f.write(SETTINGS.format(repo=os.path.join(scratch, "m2")))
        # In an application's jar project, target/ holds the jar by then.
        os.makedirs(os.path.join(project, "target"))
        maven = run(["mvn", "-B", "-q", "-s", settings, "package"], project)
        check(maven.returncode == 0, "mvn package runs the builder")
        target = os.path.join(project, "target")
        check(read(os.path.join(target, "myapp.exe")) == reference, "Maven builds the same launcher")
        inputs = depfile_inputs(os.path.join(target, "myapp.exe.d"))
        expected = [os.path.join(tools, "vantrel-base.exe"), os.path.join(launcher_dir, "myapp.toml"), icon]
        check(inputs == expected, f"the depfile names every input: {inputs}")
        check(read(os.path.join(target, "myapp.exe.d")).startswith(
            os.path.join(target, "myapp.exe").replace(" ", "\\ ").encode() + b": "), "the depfile's target")

        # Gradle: the script as build.gradle, in a Gradle home of its own.
        with open(os.path.join(project, "build.gradle"), "w") as f:
            f.write(blocks(doc, "groovy")[0])
        env = dict(os.environ, GRADLE_USER_HOME=os.path.join(scratch, "gradle-home"))

        def gradle():
            result = run(["gradle", "--offline", "--no-daemon", "--console=plain", "windowsLauncher"], project, env)
            check(result.returncode == 0, "gradle windowsLauncher succeeds")
            return "windowsLauncher UP-TO-DATE" not in result.stdout

        # The first build learns its inputs from the depfile it writes; the
        # second runs again for them; from then on nothing changed.
        check(gradle(), "Gradle builds the launcher")
        gradle()
        check(not gradle(), "Gradle does not run the builder again when nothing changed")
        built = os.path.join(project, "build", "myapp.exe")
        check(read(built) == reference, "Gradle builds the same launcher")
        check(depfile_inputs(os.path.join(project, "build", "myapp.exe.d")) ==
              ["tools/vantrel/vantrel-base.exe", "src/main/launcher/myapp.toml", "src/main/launcher/my app.ico"],
              "Gradle's depfile names every input")
        # An icon of other contents: the task runs and the launcher changes.
        with open(icon, "r+b") as f:
            data = bytearray(f.read())
            data[-1] ^= 0xFF  # the end of the last image's mask (the images are bitmaps)
            f.seek(0)
            f.write(data)
        check(gradle(), "Gradle runs the builder again when the icon changed")
        check(read(built) != reference, "the rebuilt launcher has the new icon")
        check(not gradle(), "and then not again")
    print(f"{len(failures)} checks failed" if failures else "every check passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
