#!/usr/bin/env python3
"""Prints how long vantrel-build takes to embed 100 MB of archives compared
with `cp` of the same bytes. A figure, not a test: nothing here fails on a
slow machine.

usage: benchmark.py VANTREL-BUILD BASE.exe [RUNS]
"""
import glob
import os
import subprocess
import sys
import tempfile
import time


def timed(command, outputs):
    """Seconds `command` takes. Its outputs are removed and the disks synced
    first, so that no run pays for the writeback of the one before or for
    freeing the file it replaces."""
    for path in outputs:
        os.remove(path)
    os.sync()
    start = time.perf_counter()
    subprocess.run(command, check=True)
    return time.perf_counter() - start


def main():
    builder, base = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 7
    with tempfile.TemporaryDirectory(prefix="vantrel-bench-") as work:
        names = []
        for i in range(4):  # four archives of 25 MB
            name = os.path.join(work, "part%d.jar" % i)
            with open(name, "wb") as f:
                f.write(os.urandom(25 << 20))
            names.append(name)
        toml = os.path.join(work, "app.toml")
        with open(toml, "w") as f:
            f.write('main-class = "bench.Main"\n[archives]\nfiles = [%s]\n' % ", ".join('"%s"' % n for n in names))
        copy_dir = os.path.join(work, "copy")
        os.mkdir(copy_dir)
        output = os.path.join(work, "app.exe")
        build = [builder, "--launcher", base, "--config", toml, "--output", output]
        copy = ["cp"] + names + [copy_dir]
        # Alternating runs meet the same load on a shared machine; the best
        # of each is the figure least disturbed by it.
        build_time = copy_time = float("inf")
        for _ in range(runs):
            build_time = min(build_time, timed(build, glob.glob(output)))
            copy_time = min(copy_time, timed(copy, glob.glob(os.path.join(copy_dir, "*"))))
        size = sum(os.path.getsize(n) for n in names)
        print("archives: %.1f MB, best of %d runs each" % (size / 1e6, runs))
        print("vantrel-build: %.3f s" % build_time)
        print("cp:            %.3f s" % copy_time)
        print("ratio build/cp: %.2f (goal: at most 2)" % (build_time / copy_time))


if __name__ == "__main__":
    main()
