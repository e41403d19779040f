#!/usr/bin/env python3
"""Writes the headers of the core's command and event names from names.def.

Usage: write_names.py NAMES_DEF OUT_DIR

Each VT_AREA(x) section of NAMES_DEF becomes OUT_DIR/names/x.h with its names as constants
(VT_CMD(livetv, play) is cmd::livetv_play = "livetv.play", VT_CMD_BARE(discover) is
cmd::discover, VT_EVENT(home) is event::home), and OUT_DIR/names/all.h includes them all. A
header is written only when its text changed, so the files that include an untouched section
are not rebuilt; the header of a section that is gone is removed. A line that is not one of
these, a name listed twice or a name before the first section is printed as "file:line: why",
and the exit status is 1; nothing is written then.
"""

import os
import re
import sys
from pathlib import Path

WORD = r"\s*([A-Za-z][A-Za-z0-9]*)\s*"
LINES = [
    ("area", re.compile(rf"VT_AREA\({WORD}\)")),
    ("cmd", re.compile(rf"VT_CMD\({WORD},{WORD}\)")),
    ("bare", re.compile(rf"VT_CMD_BARE\({WORD}\)")),
    ("event", re.compile(rf"VT_EVENT\({WORD}\)")),
]


def read_sections(path):
    """The sections in order, each (area, commands, events) with (constant, name) pairs, and
    the faults found."""
    sections, faults, seen = [], [], {}
    for number, raw in enumerate(Path(path).read_text().splitlines(), 1):
        line = raw.split("//", 1)[0].strip()
        if not line:
            continue
        place = f"{path}:{number}"
        kind, match = next(((k, m) for k, p in LINES if (m := p.fullmatch(line))), (None, None))
        if kind is None:
            faults.append(f"{place}: not a VT_AREA, VT_CMD, VT_CMD_BARE or VT_EVENT line")
            continue
        if kind == "area":
            area = match.group(1)
            if any(s[0] == area for s in sections):
                faults.append(f"{place}: the section {area} is listed twice")
            sections.append((area, [], []))
            continue
        if not sections:
            faults.append(f"{place}: a name before the first VT_AREA")
            continue
        if kind == "cmd":
            constant, name = "_".join(match.groups()), ".".join(match.groups())
        else:
            constant = name = match.group(1)
        key = ("event" if kind == "event" else "cmd", constant)
        if key in seen:
            faults.append(f"{place}: {name} is listed twice (first at line {seen[key]})")
            continue
        seen[key] = number
        sections[-1][2 if kind == "event" else 1].append((constant, name))
    return sections, faults


def header(area, commands, events):
    out = [
        f"// The {area} area's command and event names, written by the configure step from",
        "// core/include/names.def: add a name there, not here.",
        "#pragma once",
        "",
        "namespace vt::names {",
    ]
    for space, names in (("cmd", commands), ("event", events)):
        if names:
            out.append(f"namespace {space} {{")
            out += [f'inline constexpr char {c}[] = "{n}";' for c, n in names]
            out.append(f"}} // namespace {space}")
    out.append("} // namespace vt::names")
    return "\n".join(out) + "\n"


def write_if_changed(path, text):
    if path.exists() and path.read_text() == text:
        return
    # Whole or not at all: two build folders may configure at once.
    part = path.with_name(f".{path.name}.{os.getpid()}")
    part.write_text(text)
    os.replace(part, path)


def main(names_def, out_dir):
    sections, faults = read_sections(names_def)
    if faults:
        print("\n".join(faults))
        return 1
    folder = Path(out_dir) / "names"
    folder.mkdir(parents=True, exist_ok=True)
    wanted = {"all.h"}
    for area, commands, events in sections:
        wanted.add(f"{area}.h")
        write_if_changed(folder / f"{area}.h", header(area, commands, events))
    every = ["// Every area's names (names.def).", "#pragma once", ""]
    every += [f'#include "{area}.h"' for area, _, _ in sections]
    write_if_changed(folder / "all.h", "\n".join(every) + "\n")
    for old in folder.glob("*.h"):
        if old.name not in wanted:
            old.unlink()
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
