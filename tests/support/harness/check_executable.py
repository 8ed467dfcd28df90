#!/usr/bin/python3
"""Host-side checks of the built launcher.

check_executable.py imports EXE...
    fails when an executable imports a DLL that is not part of Windows.
check_executable.py size LIMIT STRIP EXE
    fails when EXE, stripped with the tool STRIP, is larger than LIMIT bytes.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

import pefile

SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll", "msvcrt.dll"}
API_SET = re.compile(r"^api-ms-win-[a-z0-9-]+\.dll$")


def imported_dlls(path):
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"],
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT"],
    ])
    entries = getattr(pe, "DIRECTORY_ENTRY_IMPORT", []) + getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", [])
    return [entry.dll.decode("ascii", "replace") for entry in entries]


def check_imports(paths):
    ok = True
    for path in paths:
        dlls = imported_dlls(path)
        foreign = [dll for dll in dlls if dll.lower() not in SYSTEM_DLLS and not API_SET.match(dll.lower())]
        print(f"{os.path.basename(path)} imports: {', '.join(dlls)}")
        if foreign:
            print(f"FAIL: {os.path.basename(path)} imports DLLs that Windows does not have: {', '.join(foreign)}")
            ok = False
    return ok


def check_size(limit, strip, path):
    with tempfile.TemporaryDirectory() as scratch:
        stripped = os.path.join(scratch, os.path.basename(path))
        shutil.copyfile(path, stripped)
        subprocess.run([strip, "--strip-all", stripped], check=True)
        size = os.path.getsize(stripped)
    print(f"{os.path.basename(path)}: {size} bytes stripped ({os.path.getsize(path)} as built), limit {limit} bytes")
    if size > limit:
        print(f"FAIL: {size - limit} bytes over the limit")
        return False
    return True


def main(argv):
    if len(argv) >= 3 and argv[1] == "imports":
        return 0 if check_imports(argv[2:]) else 1
    if len(argv) == 5 and argv[1] == "size":
        return 0 if check_size(int(argv[2]), argv[3], argv[4]) else 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
