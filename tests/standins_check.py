#!/usr/bin/python3
"""Fails when a weak stand-in and a real definition of the same function are
both in the module libraries. The linker takes whichever archive member it
meets first, so a stand-in left beside its real module can silently replace it
in the program. Usage: standins_check.py NM LIB..."""
import subprocess
import sys


def defined(nm, lib):
    out = subprocess.run([nm, "-C", "--defined-only", lib], check=True, capture_output=True, text=True).stdout
    member = ""
    for line in out.splitlines():
        if line.endswith(":") and " " not in line.rstrip(":"):
            member = line[:-1]
            continue
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] in ("T", "W"):
            yield parts[1], parts[2], lib.rsplit("/", 1)[-1] + ":" + member


def main():
    nm, libs = sys.argv[1], sys.argv[2:]
    weak, strong = {}, {}
    for lib in libs:
        for kind, name, where in defined(nm, lib):
            (weak if kind == "W" else strong).setdefault(name, where)
    clashes = sorted(n for n in weak if n in strong and "::" not in n.split("(")[0])
    for n in clashes:
        print(f"stand-in {weak[n]} shadows {strong[n]}: {n}")
    return 1 if clashes else 0


if __name__ == "__main__":
    sys.exit(main())
