"""The QML id check over small files, each with its fault planted, through the real qmllint."""

import os
import tempfile
import unittest
from pathlib import Path

import check_qml_ids

QMLLINT = os.environ.get("VT_QMLLINT", "/usr/lib/qt6/bin/qmllint")

SCREEN = """import QtQuick

FocusScope {{
    id: screen
    property real edge: 12
    property var measure: function(n) {{ return n }}
    Item {{
        id: inner
        readonly property real cornerBottom: 40
        Rectangle {{ id: box; width: 10 }}
        Rectangle {{
            {binding}
        }}
    }}
}}
"""

CASES = [
    ("a property its id's object declares", "y: inner.cornerBottom + screen.edge", []),
    ("one the id's object lacks, declared by an inner item",
     "y: parent.height - screen.cornerBottom", ["screen.cornerBottom"]),
    ("one no object has, through an inline id", "x: box.cornerBottom", ["box.cornerBottom"]),
    ("a base type's own property", "width: screen.width + box.height", []),
    ("a function held in a property, called", "width: screen.measure(3)", []),
    ("a method no object has, called", "width: box.reshape(3)", ["box.reshape"]),
    # What the linter can't judge on this tree is left alone: reads through parent, and a
    # script's own name that shadows an id.
    ("read through parent", "width: parent.parent.nothing", []),
    ("a local named as an id", "function f() { var box = {}; return box.cornerBottom }", []),
]


class QmlIdsCheck(unittest.TestCase):
    def test_cases(self):
        for what, binding, expected in CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                path = Path(root) / "Planted.qml"
                path.write_text(SCREEN.format(binding=binding))
                report = check_qml_ids.run([QMLLINT, str(path)])
                self.assertIsNotNone(report, "qmllint wrote a report")
                found = [f.split(": ")[1] for f in check_qml_ids.findings(report)]
                self.assertEqual(found, expected)


if __name__ == "__main__":
    unittest.main()
