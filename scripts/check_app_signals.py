#!/usr/bin/env python3
"""Checks that no interface object puts more than a handful of properties on one signal.

Usage: check_app_signals.py APP_DIR

Every header under APP_DIR outside the tests (a tests/ folder) and the test kit (testing/) is
read; each Q_PROPERTY's NOTIFY signal is counted for the class it is declared in. A signal that
notifies more than LIMIT properties makes every binding on any of them re-evaluate when one
moves, so what changes together notifies together and the rest has a signal of its own. Each
signal over the limit is printed as one line, at its first property; the exit status is 1 when
there is any.
"""

import re
import sys
from pathlib import Path

LIMIT = 5

CLASS = re.compile(r"^\s*(?:class|struct)\s+(?:\w+\s+)*?(\w+)\s*(?:final\s*)?(?::[^;{]*)?\{?\s*$")
PROPERTY = re.compile(r"\bQ_PROPERTY\s*\(")
NAME = re.compile(r"\bQ_PROPERTY\s*\(\s*[\w:<>,\s*&]+?\b(\w+)\s+(?:READ|MEMBER|WRITE|BINDABLE)\b")
NOTIFY = re.compile(r"\bNOTIFY\s+(\w+)")


def strip_comment(line):
    return line.split("//", 1)[0]


def properties(text):
    """Each Q_PROPERTY of one header as (line, class, property, signal or None)."""
    lines = text.splitlines()
    out = []
    owner = None
    i = 0
    while i < len(lines):
        line = strip_comment(lines[i])
        match = CLASS.match(line)
        if match:
            owner = match.group(1)
        if PROPERTY.search(line):
            first = i
            declaration = line
            # A declaration may run over several lines; it ends at its closing parenthesis.
            while declaration.count("(") > declaration.count(")") and i + 1 < len(lines):
                i += 1
                declaration += " " + strip_comment(lines[i])
            name = NAME.search(declaration)
            notify = NOTIFY.search(declaration)
            out.append((first + 1, owner, name.group(1) if name else "?",
                        notify.group(1) if notify else None))
        i += 1
    return out


def over_limit(app_dir):
    app = Path(app_dir)
    found = []
    for header in sorted(app.rglob("*.h")):
        parts = header.relative_to(app).parts
        if "tests" in parts or parts[0] == "testing":
            continue
        groups = {}
        for line, owner, name, signal in properties(header.read_text()):
            if signal:
                groups.setdefault((owner, signal), []).append((line, name))
        for (owner, signal), members in groups.items():
            if len(members) > LIMIT:
                names = ", ".join(name for _, name in members)
                found.append(f"{header}:{members[0][0]}: {owner}::{signal} notifies "
                             f"{len(members)} properties ({names}); give each group that "
                             f"changes together its own signal (at most {LIMIT} on one)")
    return found


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    found = over_limit(argv[1])
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
