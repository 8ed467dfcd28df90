#!/usr/bin/env python3
"""Checks the launcher's layering.

  check_layers.py includes SOURCE_ROOT
      Every #include "folder/..." of a layer folder names the folder itself
      or one that its vantrel_layer() call in cmake/LauncherLayers.cmake
      declares (or those declare in turn).

  check_layers.py calls NM LIBRARY...
      No two source files of the launcher's libraries call each other, also
      not through others: the files that reference each other's symbols form
      no loop.

Prints each fault and exits 1 when there is one.
"""
import pathlib
import re
import subprocess
import sys


def declared_layers(root):
    """{folder: set of folders it may include}, from vantrel_layer() calls."""
    text = (root / "cmake" / "LauncherLayers.cmake").read_text() + (root / "cmake" / "Windows.cmake").read_text()
    visible = {}
    for match in re.finditer(r"vantrel_layer\((\w+)([^)]*)\)", text):
        folder, rest = match.group(1), match.group(2)
        uses = re.search(r"DEPENDS\s+([\w\s]+?)(?:\s+(?:PORTABLE|WINDOWS)\b|$)", rest)
        allowed = {folder}
        for used in (uses.group(1).split() if uses else []):
            allowed |= visible[used]
        visible[folder] = allowed
    return visible


def check_includes(root):
    faults = []
    visible = declared_layers(root)
    for folder, allowed in visible.items():
        for source in sorted((root / folder).glob("*")):
            if source.suffix not in (".h", ".cpp"):
                continue
            for number, line in enumerate(source.read_text().splitlines(), 1):
                match = re.match(r'\s*#\s*include\s+"(\w+)/', line)
                if match and match.group(1) in visible and match.group(1) not in allowed:
                    faults.append(f"{folder}/{source.name}:{number}: includes {match.group(1)}/, "
                                  f"which {folder}/ does not use")
    return faults


def library_symbols(nm, library):
    """{object: (defined, undefined)} of one static library."""
    output = subprocess.run([nm, "-A", library], capture_output=True, text=True, check=True).stdout
    objects = {}
    for line in output.splitlines():
        match = re.match(r"^[^:]+:([^:]+):\s*(?:[0-9a-fA-F]+)?\s+([A-Za-z])\s+(\S+)$", line)
        if not match:
            continue
        name, kind, symbol = match.groups()
        defined, undefined = objects.setdefault(name, (set(), set()))
        if kind == "U":
            undefined.add(symbol)
        elif kind.isupper():
            defined.add(symbol)
    return objects


def is_library_symbol(symbol):
    # Instances of the C++ library's templates, made in whichever file uses them.
    return re.match(r"_*Z(N|NK)?(St|9__gnu_cxx|S[abdios])", symbol) is not None


def check_calls(nm, libraries):
    objects = {}
    for library in libraries:
        objects.update(library_symbols(nm, library))
    owners = {}
    for name, (defined, _) in objects.items():
        for symbol in defined:
            owners.setdefault(symbol, set()).add(name)
    edges = {name: set() for name in objects}
    for name, (_, undefined) in objects.items():
        for symbol in undefined:
            owner = owners.get(symbol, set())
            if len(owner) == 1 and not is_library_symbol(symbol):
                target = next(iter(owner))
                if target != name:
                    edges[name].add(target)
    # Tarjan's strongly connected components: any with two or more files is a loop.
    index, low, stack, on_stack, loops, counter = {}, {}, [], set(), [], [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for target in sorted(edges[node]):
            if target not in index:
                visit(target)
                low[node] = min(low[node], low[target])
            elif target in on_stack:
                low[node] = min(low[node], index[target])
        if low[node] == index[node]:
            component = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.append(member)
                if member == node:
                    break
            if len(component) > 1:
                loops.append(sorted(component))

    sys.setrecursionlimit(10000)
    for node in sorted(edges):
        if node not in index:
            visit(node)
    return [f"these files call each other: {', '.join(loop)}" for loop in loops]


def main(arguments):
    if len(arguments) >= 2 and arguments[0] == "includes":
        faults = check_includes(pathlib.Path(arguments[1]))
    elif len(arguments) >= 3 and arguments[0] == "calls":
        faults = check_calls(arguments[1], arguments[2:])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
