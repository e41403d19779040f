"""The areas' include check over small trees of areas, each with its wrong include planted."""

import io
import subprocess
import sys
import tempfile
import unittest
from contextlib import redirect_stdout
from pathlib import Path

import check_area_includes

# Three layers over the base that each links unnamed: low below mid below top; "every" stands
# for the start-up, which links them all.
DEPENDS = {"base": [], "low": [], "mid": ["low"], "top": ["mid"], "every": ["*"]}
GOOD = {
    "base/text.h": '#pragma once\n',
    "low/value.h": ('#pragma once\n#include <string>\n#include "low/own.h"\n'
                    '#include "base/text.h"\n'),
    "mid/use.h": '#pragma once\n#include "low/value.h"\n#include "platform/thing.h"\n',
    "top/use.cpp": '#include "mid/use.h"\n',
    "every/all.cpp": '#include "top/use.cpp"\n',
}

CASES = [
    ("the layers as declared", {}, DEPENDS, []),
    ("an include of an area above",
     {"low/up.h": '// low\n\n  #  include "top/use.cpp"\n'}, DEPENDS,
     ["{root}/low/up.h:3: low includes top/, which its DEPENDS does not name"]),
    ("an include of a lower area reached only through another",
     {"top/deep.cpp": '#include "low/value.h"\n'}, DEPENDS,
     ["{root}/top/deep.cpp:1: top includes low/, which its DEPENDS does not name"]),
    ("the base named but not included",
     {}, {**DEPENDS, "mid": ["low", "base"]},
     ["mid: DEPENDS names base, which none of its files includes"]),
    ("an include in a folder below the area's",
     {"mid/parts/x.h": '#include "top/use.cpp"\n'}, DEPENDS,
     ["{root}/mid/parts/x.h:1: mid includes top/, which its DEPENDS does not name"]),
    ("a DEPENDS no file includes",
     {}, {**DEPENDS, "top": ["mid", "low"]},
     ["top: DEPENDS names low, which none of its files includes"]),
    ("a DEPENDS that is no area",
     {}, {**DEPENDS, "mid": ["low", "gone"]},
     ["mid: DEPENDS names gone, which is not an area"]),
    ("a commented-out include and one in angle brackets count for nothing",
     {"low/quiet.h": '// #include "top/use.cpp"\n#include <top/use.cpp>\n'}, DEPENDS, []),
]


def make_tree(root, files):
    for name, text in {**GOOD, **files}.items():
        path = Path(root) / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)


def write_depends(root, depends):
    path = Path(root) / "depends.txt"
    path.write_text("".join(f"{area} {' '.join(names)}\n" for area, names in depends.items()))
    return path


class AreaIncludes(unittest.TestCase):
    def test_cases(self):
        for title, files, depends, expected in CASES:
            with self.subTest(title), tempfile.TemporaryDirectory() as root:
                make_tree(f"{root}/src", files)
                found = check_area_includes.mismatches(f"{root}/src", depends, "base")
                self.assertEqual(found, [line.format(root=f"{root}/src") for line in expected])

    def test_command_fails_and_names_the_planted_include(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(f"{root}/src", {"mid/bad.cpp": '#include "top/use.cpp"\n'})
            depends = write_depends(root, DEPENDS)
            run = subprocess.run([sys.executable, check_area_includes.__file__, f"{root}/src",
                                  str(depends), "base"], capture_output=True, text=True)
            self.assertEqual(run.returncode, 1)
            self.assertEqual(run.stdout,
                             f"{root}/src/mid/bad.cpp:1: mid includes top/, which its DEPENDS "
                             "does not name\n")

    def test_command_passes_a_true_tree_silently(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(f"{root}/src", {})
            out = io.StringIO()
            with redirect_stdout(out):
                status = check_area_includes.main(
                    ["check", f"{root}/src", str(write_depends(root, DEPENDS)), "base"])
            self.assertEqual((status, out.getvalue()), (0, ""))


if __name__ == "__main__":
    unittest.main()
