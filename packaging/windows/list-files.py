#!/usr/bin/env python3
"""Writes the NSIS lines that install the files of STAGE and, for the
uninstaller, remove exactly those files and then their folders if empty, so
that the uninstaller never deletes what it did not install.

    list-files.py STAGE OUTPUT.nsh
"""
import os
import sys


def main():
    stage, output = sys.argv[1], sys.argv[2]
    install, remove, folders = [], [], []
    for root, dirs, files in sorted(os.walk(stage)):
        rel = os.path.relpath(root, stage)
        win = "" if rel == "." else "\\" + rel.replace("/", "\\")
        install.append('SetOutPath "$INSTDIR%s"' % win)
        for f in sorted(files):
            install.append('File "%s"' % os.path.join(root, f))
            remove.append('Delete "$INSTDIR%s\\%s"' % (win, f))
        if win:
            folders.append('RMDir "$INSTDIR%s"' % win)
    with open(output, "w") as out:
        out.write("!macro STCR_INSTALL_FILES\n" + "\n".join(install) + "\n!macroend\n")
        out.write("!macro STCR_REMOVE_FILES\n" + "\n".join(remove) + "\n")
        out.write("\n".join(sorted(folders, key=len, reverse=True)) + "\n!macroend\n")


if __name__ == "__main__":
    main()
