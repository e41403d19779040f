#!/usr/bin/env python3
"""Runs qmllint and fails on any warning but one known to be Debian's, not the tree's.

Usage: run_qmllint.py QMLLINT ARGS...

Debian's Qt5Compat.GraphicalEffects module names a private/plugins.qmltypes it doesn't ship, so
the first file that imports the module directly is warned that its types file doesn't exist,
whichever file that is. Those two lines are dropped; every other warning or error fails the run,
printed as qmllint wrote it.
"""

import subprocess
import sys

KNOWN = (
    'Warnings occurred while importing module "Qt5Compat.GraphicalEffects"',
    "Qt5Compat/GraphicalEffects/private/plugins.qmltypes",
)


def main():
    run = subprocess.run(sys.argv[1:], capture_output=True, text=True)
    text = run.stdout + run.stderr
    sys.stdout.write(text)
    if run.returncode not in (0, 255):  # 255: there were warnings
        print(f"qmllint ended with status {run.returncode}")
        return 1
    found = [line for line in text.splitlines()
             if line.startswith(("Warning:", "Error:")) and not any(k in line for k in KNOWN)]
    if run.returncode == 255 and not found and "Warning:" not in text:
        print("qmllint failed without a warning")
        return 1
    for line in found:
        print("not allowed:", line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
