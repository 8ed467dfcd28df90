#!/usr/bin/env python3
"""library_checks_test.py CORPUS HOST_BUILDER WINDOWS_BUILDER WINE_RUN...

Input that breaks a check of the TOML library, or a table header that does
not start like a key, gives exit code 1 and one error line, the same from the
release builder for Linux (HOST_BUILDER) and from the Windows builder
(WINDOWS_BUILDER, run by the command WINE_RUN...). The inputs are three
written here and the library-check-*.toml files of the fuzz corpus CORPUS.
"""
import pathlib
import subprocess
import sys
import tempfile

UNREADABLE = "vantrel-build: app.toml: the configuration cannot be read near line {}"
BAD_HEADER = "vantrel-build: app.toml:1: a table header must name a table (a bare key or a quoted one)"


def main():
    corpus, host, windows = pathlib.Path(sys.argv[1]), sys.argv[2], sys.argv[3]
    wine_run = sys.argv[4:]
    cases = [(b"a = [}\n", UNREADABLE.format(1)), (b"[+a]\n", BAD_HEADER), (b"[[[\n", BAD_HEADER),
             (b'main-class = "a.Main"\n\nb = [ 1, }\n', UNREADABLE.format(3))]
    for found in sorted(corpus.glob("library-check-*.toml")):
        cases.append((found.read_bytes(), UNREADABLE.format(1)))
    builders = [("Linux", [host], "\n"), ("Windows", wine_run + [windows], "\r\n")]
    failures = 0
    with tempfile.TemporaryDirectory() as scratch:
        directory = pathlib.Path(scratch)
        for toml, message in cases:
            (directory / "app.toml").write_bytes(toml)
            for name, command, line_end in builders:
                run = subprocess.run(command + ["--config", "app.toml", "--output", "out.exe"], cwd=directory,
                                     capture_output=True, timeout=120)
                expected = (message + line_end).encode()
                if run.returncode != 1 or run.stderr != expected or run.stdout or (directory / "out.exe").exists():
                    failures += 1
                    print(f"{name} builder on {toml[:40]!r}: exit {run.returncode}, stderr {run.stderr!r}, "
                          f"stdout {run.stdout!r}; expected exit 1 and {expected!r}")
    print(f"{len(cases)} inputs, {failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
