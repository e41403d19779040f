#!/usr/bin/env python3
"""Checks that the core's areas declare the dependencies their includes make.

Usage: check_area_includes.py SOURCE_DIR DEPENDS_FILE [BASE_AREA]

SOURCE_DIR holds one folder an area (core/src). DEPENDS_FILE has one line an area, its name and
then the areas its DEPENDS names; "*" stands for every area (the start-up links them all). Every
`#include "x/..."` in an area's folder whose x is another area must name an area of its DEPENDS,
and every area a DEPENDS names must be included by at least one of its files. BASE_AREA is below
every other and linked by each without being named, so its includes are always allowed. Each
mismatch is printed as one line; the exit status is 1 when there is any.
"""

import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/')


def read_depends(path):
    depends = {}
    for line in Path(path).read_text().splitlines():
        words = line.split()
        if words:
            depends[words[0]] = words[1:]
    return depends


def area_includes(folder):
    """Each other area's folder that a file includes, with the first place it does."""
    found = {}
    for file in sorted(folder.rglob("*")):
        if file.suffix not in (".h", ".cpp") or not file.is_file():
            continue
        for number, line in enumerate(file.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if match:
                found.setdefault(match.group(1), f"{file}:{number}")
    return found


def mismatches(source_dir, depends, base=None):
    areas = set(depends)
    out = []
    for area in sorted(areas):
        declared = depends[area]
        every = "*" in declared
        used = {name: place for name, place in area_includes(Path(source_dir) / area).items()
                if name in areas and name != area}
        for name, place in sorted(used.items(), key=lambda item: item[1]):
            if not every and name not in declared and name != base:
                out.append(f"{place}: {area} includes {name}/, which its DEPENDS does not name")
        for name in declared:
            if name == "*":
                continue
            if name not in areas:
                out.append(f"{area}: DEPENDS names {name}, which is not an area")
            elif name not in used:
                out.append(f"{area}: DEPENDS names {name}, which none of its files includes")
    return out


def main(argv):
    if len(argv) not in (3, 4):
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    found = mismatches(argv[1], read_depends(argv[2]), argv[3] if len(argv) == 4 else None)
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
