#!/usr/bin/env python3
"""check_exports.py DLL: the test runtime exports the three JNI Invocation API
functions under their plain names and imports only system DLLs."""
import sys

import pefile

EXPECTED = {"JNI_CreateJavaVM", "JNI_GetDefaultJavaVMInitArgs", "JNI_GetCreatedJavaVMs"}
SYSTEM = {"kernel32.dll", "user32.dll", "msvcrt.dll", "advapi32.dll", "gdi32.dll"}

image = pefile.PE(sys.argv[1])
exports = {symbol.name.decode() for symbol in image.DIRECTORY_ENTRY_EXPORT.symbols if symbol.name}
imports = {entry.dll.decode().lower() for entry in image.DIRECTORY_ENTRY_IMPORT}
problems = []
if exports != EXPECTED:
    problems.append(f"exports {sorted(exports)}, expected {sorted(EXPECTED)}")
if not imports <= SYSTEM:
    problems.append(f"imports non-system DLLs {sorted(imports - SYSTEM)}")
for problem in problems:
    print(problem)
sys.exit(1 if problems else 0)
