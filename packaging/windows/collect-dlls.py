#!/usr/bin/env python3
"""Copies into FOLDER the DLLs that the programs and plugins in it import,
and theirs in turn, from the given search folders. Windows' own DLLs are in
no search folder and stay out.

    collect-dlls.py FOLDER SEARCH_FOLDER...
"""
import os
import shutil
import subprocess
import sys


def imports(path):
    out = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", path], check=True,
                         capture_output=True, text=True).stdout
    return [line.split("DLL Name:", 1)[1].strip() for line in out.splitlines() if "DLL Name:" in line]


def main():
    folder, search = sys.argv[1], sys.argv[2:]
    known = {}
    for d in search:
        if os.path.isdir(d):
            for name in os.listdir(d):
                if name.lower().endswith(".dll"):
                    known.setdefault(name.lower(), os.path.join(d, name))
    todo = []
    for root, _, files in os.walk(folder):
        todo += [os.path.join(root, f) for f in files if f.lower().endswith((".exe", ".dll"))]
    done = set()
    while todo:
        path = todo.pop()
        for dll in imports(path):
            key = dll.lower()
            if key in done or key not in known:
                continue
            done.add(key)
            target = os.path.join(folder, os.path.basename(known[key]))
            if not os.path.exists(target):
                shutil.copy2(known[key], target)
            todo.append(target)


if __name__ == "__main__":
    main()
