"""Holds the list of set-once cells in runtime/cells.h to the sources: every file of the core
that declares a `cells::Cell<` is named in that header's opening comment, and every file named
there declares one.

Usage: check_cells.py <core/src>. Prints one line a disagreement; exits 1 when there is one."""

import re
import sys
from pathlib import Path

HEADER = Path("runtime/cells.h")
NAMED = re.compile(r"\(([a-z_]+/[a-z_]+\.(?:cpp|h))\)")
DECLARED = re.compile(r"\bcells::Cell<")


def listed(header_text):
    """The files the header's opening comment names, in parentheses."""
    comment = []
    for line in header_text.splitlines():
        if not line.startswith("//"):
            break
        comment.append(line[2:])
    return set(NAMED.findall(" ".join(comment)))


def problems(root):
    root = Path(root)
    named = listed((root / HEADER).read_text())
    declaring = {
        path.relative_to(root).as_posix()
        for path in sorted(root.rglob("*"))
        if path.suffix in (".cpp", ".h") and path.relative_to(root) != HEADER
        and DECLARED.search(path.read_text(errors="replace"))
    }
    out = [f"{f} declares a cell that {HEADER.as_posix()} doesn't list"
           for f in sorted(declaring - named)]
    out += [f"{HEADER.as_posix()} lists {f}, which declares no cell"
            for f in sorted(named - declaring)]
    return out


def main(argv):
    if len(argv) != 2:
        print(__doc__.splitlines()[-1])
        return 2
    found = problems(argv[1])
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
