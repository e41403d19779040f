#!/usr/bin/env python3
"""Checks that the interface's folders include each other only in their declared order.

Usage: check_app_includes.py APP_DIR FOLDERS_FILE [OTHER_DIR...]

APP_DIR is app/; FOLDERS_FILE lists its folders one a line, lowest first, as vt_app_folders
does. A file belongs to the deepest listed folder that holds it, and a listed folder inside
another listed one (features/livetv/player in features/livetv) counts as part of that one.
- A folder's own sources may include its own headers and those of the folders listed before
  it, never a later folder's, a test's (anything under a tests/ folder) or the test kit's
  (testing/).
- Tests (a tests/ folder anywhere under APP_DIR), the test kit, the files in no listed folder
  (the picture tools in assets/) and the programs above the interface (each OTHER_DIR: the
  host, the benches, the fuzz targets) stand above every folder and may include any of them.
- Every include of a file under APP_DIR, in any file read, is spelled from APP_DIR
  (`#include "features/home/home_model.h"`), never by a bare name beside the including file or
  through "..": the include path holds only APP_DIR.
Each mismatch is printed as one line; the exit status is 1 when there is any.
"""

import sys
from pathlib import Path
import re

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SUFFIXES = (".h", ".hpp", ".cpp", ".cc")


def read_folders(path):
    return [line.strip() for line in Path(path).read_text().splitlines() if line.strip()]


def owners(folders):
    """Each listed folder's index in the order, a nested folder taking its parent's."""
    index = {}
    for position, folder in enumerate(folders):
        parent = next((other for other in folders[:position] if folder.startswith(other + "/")),
                      None)
        index[folder] = index[parent] if parent else position
    return index


def folder_of(relative, folders):
    """The deepest listed folder holding the file (a path from APP_DIR), or None."""
    best = None
    for folder in folders:
        if relative.startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    return best


def is_test(relative):
    parts = relative.split("/")
    return "tests" in parts[:-1] or parts[0] == "testing"


def source_files(top):
    return [file for file in sorted(Path(top).rglob("*"))
            if file.suffix in SUFFIXES and file.is_file()]


def mismatches(app_dir, folders, other_dirs=()):
    app = Path(app_dir).resolve()
    index = owners(folders)
    out = [f"{folder}: listed, but no such folder" for folder in folders
           if not (app / folder).is_dir()]
    for top in [app] + [Path(d).resolve() for d in other_dirs]:
        for file in source_files(top):
            relative = file.relative_to(app).as_posix() if app in file.parents else None
            home = folder_of(relative, folders) if relative else None
            above = relative is None or home is None or is_test(relative)
            lines = file.read_text(errors="replace").splitlines()
            for number, line in enumerate(lines, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                name = match.group(1)
                place = f"{file}:{number}"
                beside = (file.parent / name).resolve()
                target = beside if beside.is_file() else (app / name).resolve()
                if not target.is_file() or app not in target.parents:
                    continue
                spelled = target.relative_to(app).as_posix()
                if spelled != name:
                    out.append(f'{place}: "{name}" is spelled from beside the file; '
                               f'spell it "{spelled}"')
                if above:
                    continue
                if is_test(spelled):
                    out.append(f"{place}: {home} includes {spelled}, a test's file")
                    continue
                there = folder_of(spelled, folders)
                if there is None:
                    out.append(f"{place}: {home} includes {spelled}, which is in no listed folder")
                elif index[there] > index[home]:
                    out.append(f"{place}: {home} includes {there}/, which is listed after it")
    return out


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    found = mismatches(argv[1], read_folders(argv[2]), argv[3:])
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
