"""The cells check over small trees, each with its disagreement planted."""

import tempfile
import unittest
from pathlib import Path

import check_cells

HEADER = ("// Set-once cells.\n"
          "// The record (startup/app.cpp) and the\n"
          "// game (remotes/registry.h).\n"
          "#pragma once\n"
          "// (later/comment.cpp) is past the opening comment\n")
GOOD = {
    "runtime/cells.h": HEADER,
    "startup/app.cpp": "constinit cells::Cell<int> record;\n",
    "remotes/registry.h": "struct R { cells::Cell<int> game; };\n",
    "home/rows.cpp": "int rows;\n",
}

CASES = [
    ("the list as the files are", {}, []),
    ("a cell the list leaves out",
     {"livetv/state.cpp": "constinit cells::Cell<long> state_cell;\n"},
     ["livetv/state.cpp declares a cell that runtime/cells.h doesn't list"]),
    ("a listed file whose cell is gone",
     {"startup/app.cpp": "std::shared_ptr<int> record;\n"},
     ["runtime/cells.h lists startup/app.cpp, which declares no cell"]),
    ("a file named only after the opening comment",
     {"later/comment.cpp": "cells::Cell<int> c;\n"},
     ["later/comment.cpp declares a cell that runtime/cells.h doesn't list"]),
]


class CellsCheck(unittest.TestCase):
    def test_cases(self):
        for what, planted, expected in CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                for name, text in {**GOOD, **planted}.items():
                    path = Path(root) / name
                    path.parent.mkdir(parents=True, exist_ok=True)
                    path.write_text(text)
                self.assertEqual(check_cells.problems(root), expected)


if __name__ == "__main__":
    unittest.main()
