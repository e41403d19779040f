#!/usr/bin/python3
"""Reads exported iCalendar files as a calendar application does, with python3-icalendar.

For each file named on the command line: the problems of its physical lines (each at most 75
octets, ending in CR LF, holding no bare CR or LF and no part of a split UTF-8 sequence), the
names of every component the parser found, and each event's properties as read back. Prints
one JSON object keyed by the file's path.
"""
import json
import sys

from icalendar import Calendar


def line_problems(data):
    problems = []
    if not data.endswith(b"\r\n"):
        problems.append("the file does not end in CR LF")
    for number, line in enumerate(data.split(b"\r\n")[:-1], 1):
        if b"\r" in line or b"\n" in line:
            problems.append("line %d holds a bare CR or LF" % number)
        if len(line) > 75:
            problems.append("line %d has %d octets" % (number, len(line)))
        try:
            line.decode("utf-8")
        except UnicodeDecodeError:
            problems.append("line %d splits a UTF-8 sequence" % number)
    return problems


def value(prop):
    if prop is None:
        return None
    if hasattr(prop, "to_ical") and not isinstance(prop, str):
        return prop.to_ical().decode("utf-8")
    return str(prop)


def event(component):
    return {
        "properties": sorted(component.keys()),
        "uid": str(component.get("UID")),
        "dtstart": value(component.get("DTSTART")),
        "dtend": value(component.get("DTEND")),
        "summary": str(component.get("SUMMARY")),
        "description": str(component.get("DESCRIPTION")),
        "url": value(component.get("URL")),
        "transp": value(component.get("TRANSP")),
    }


def main():
    out = {}
    for path in sys.argv[1:]:
        with open(path, "rb") as f:
            data = f.read()
        calendar = Calendar.from_ical(data)
        out[path] = {
            "problems": line_problems(data),
            "components": [c.name for c in calendar.walk()],
            "events": [event(c) for c in calendar.walk("VEVENT")],
        }
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main()
