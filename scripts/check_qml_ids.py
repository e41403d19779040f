#!/usr/bin/env python3
"""Fails on a QML file that reads a property its object doesn't have through an id of that file.

Usage: check_qml_ids.py QMLLINT [QMLLINT ARGS...] FILES...

qmllint's type pass knows what every object named by an id declares, but on this tree it also
reports what Qt 6.4's type information can't answer (properties reached through `parent`, our
models' C++ types, JSON values). So the pass runs on its own, as JSON, and only one kind of its
findings counts here: "Property "p" not found on type "T"" where the text before the property is
`<id>.`, an id declared in the same file. That is the fault a moved or renamed property leaves
behind (a binding that quietly reads undefined), and the one the linter judges without doubt.
"""

import json
import re
import subprocess
import sys

NOT_FOUND = re.compile(r'^Property "([A-Za-z_]\w*)" not found on type "([^"]+)"$')
ID = re.compile(r"^\s*id\s*:\s*([A-Za-z_]\w*)\s*(?:;|$|//)", re.MULTILINE)
# The id's own inline form: `Item { id: name; ... }`.
INLINE_ID = re.compile(r"[{;]\s*id\s*:\s*([A-Za-z_]\w*)\s*[;}]")
READER = re.compile(r"([A-Za-z_]\w*)\s*\.\s*$")


PARAMS = re.compile(r"function\s*\w*\s*\(([^)]*)\)|\(([^()]*)\)\s*=>|\b([A-Za-z_]\w*)\s*=>")


def ids_of(text):
    return set(ID.findall(text)) | set(INLINE_ID.findall(text))


def locals_of(text):
    """Names a script of the file declares (var, let, const, parameters): such a name shadows an
    id where it is used, and the linter reads it as the id."""
    names = set(re.findall(r"\b(?:var|let|const)\s+([A-Za-z_]\w*)", text))
    for groups in PARAMS.findall(text):
        for group in groups:
            names.update(n.strip() for n in group.split(",") if n.strip())
    return names


def declares(text, name):
    return re.search(r"\bproperty\s+[\w<>.]+\s+" + re.escape(name) + r"\b", text) is not None


def findings(report):
    out = []
    for entry in report.get("files", []):
        name = entry["filename"]
        try:
            with open(name, encoding="utf-8") as f:
                text = f.read()
        except OSError:
            continue
        ids = ids_of(text) - locals_of(text)
        lines = text.splitlines()
        for w in entry.get("warnings", []):
            m = NOT_FOUND.match(w.get("message", ""))
            line, column = w.get("line", 0), w.get("column", 0)
            if not m or not 0 < line <= len(lines):
                continue
            before = lines[line - 1][: max(column - 1, 0)]
            reader = READER.search(before)
            after = lines[line - 1][column - 1 + len(m.group(1)):].lstrip()
            # Qt 6.4 looks a call up among methods only: a function held in a property the file
            # declares is found at run time.
            if after.startswith("(") and declares(text, m.group(1)):
                continue
            if reader and reader.group(1) in ids:
                out.append(f"{name}:{line}:{column}: {reader.group(1)}.{m.group(1)}: "
                           f"{w['message']}")
    return out


def run(args):
    """qmllint's type pass alone over the files, as its JSON report; None when it failed."""
    # Everything off but the type pass, which holds the property lookups.
    off = ["--unqualified", "--alias", "--deferred-property-id", "--import", "--required",
           "--signal", "--deprecated", "--property", "--with", "--inheritance-cycle",
           "--unused-imports", "--multiline-strings"]
    command = [args[0]]
    for category in off:
        command += [category, "disable"]
    command += ["--type", "warning", "--json", "-"] + args[1:]
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode not in (0, 255):  # 255: there were warnings
        sys.stdout.write(done.stdout + done.stderr)
        print(f"qmllint ended with status {done.returncode}")
        return None
    try:
        return json.loads(done.stdout)
    except ValueError:
        sys.stdout.write(done.stdout + done.stderr)
        print("qmllint wrote no report")
        return None


def main():
    report = run(sys.argv[1:])
    if report is None:
        return 1
    found = findings(report)
    for line in found:
        print("not allowed:", line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
