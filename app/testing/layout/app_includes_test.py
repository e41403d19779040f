"""The interface's include check over small trees of folders, each with its wrong include
planted."""

import io
import subprocess
import sys
import tempfile
import unittest
from contextlib import redirect_stdout
from pathlib import Path

import check_app_includes

# Lowest first: a base, a feature with a nested part, a feature above it and the top.
FOLDERS = ["base", "features/low", "features/low/part", "features/high", "top"]
GOOD = {
    "app/base/value.h": '#pragma once\n#include <string>\n#include "names.h"\n',
    "app/features/low/low.h": '#pragma once\n#include "base/value.h"\n',
    "app/features/low/low.cpp": ('#include "features/low/low.h"\n'
                                 '#include "features/low/part/part.h"\n'),
    "app/features/low/part/part.h": '#pragma once\n#include "features/low/low.h"\n',
    "app/features/high/high.cpp": '#include "features/low/low.h"\n#include "base/value.h"\n',
    "app/features/high/tests/rig.h": '#pragma once\n#include "top/top.h"\n',
    "app/features/low/tests/low_test.cpp": ('#include "features/high/tests/rig.h"\n'
                                            '#include "testing/kit.h"\n'),
    "app/testing/kit.h": '#pragma once\n#include "top/top.h"\n',
    "app/top/top.h": '#pragma once\n#include "features/high/high.cpp"\n',
    "host/main.cpp": '#include "top/top.h"\n#include "features/low/tests/low_test.cpp"\n',
    "host/own.h": "#pragma once\n",
    "host/own.cpp": '#include "own.h"\n',
}

CASES = [
    ("the folders in their order, tests and the host above them", {}, FOLDERS, []),
    ("a folder including one listed after it",
     {"app/features/low/up.h": '// up\n\n  #  include "features/high/high.cpp"\n'}, FOLDERS,
     ["{app}/features/low/up.h:3: features/low includes features/high/, which is listed after "
      "it"]),
    ("the nested part including past its parent",
     {"app/features/low/part/up.cpp": '#include "top/top.h"\n'}, FOLDERS,
     ["{app}/features/low/part/up.cpp:1: features/low/part includes top/, which is listed "
      "after it"]),
    ("a folder's source including a test's file",
     {"app/top/uses_rig.cpp": '#include "features/high/tests/rig.h"\n'}, FOLDERS,
     ["{app}/top/uses_rig.cpp:1: top includes features/high/tests/rig.h, a test's file"]),
    ("a folder's source including the test kit",
     {"app/top/uses_kit.cpp": '#include "testing/kit.h"\n'}, FOLDERS,
     ["{app}/top/uses_kit.cpp:1: top includes testing/kit.h, a test's file"]),
    ("a folder's source including a file in no listed folder",
     {"app/assets/tool.h": "#pragma once\n", "app/base/tool_use.cpp": '#include "assets/tool.h"\n'},
     FOLDERS, ["{app}/base/tool_use.cpp:1: base includes assets/tool.h, which is in no listed "
               "folder"]),
    ("a header included by its bare name beside it",
     {"app/features/high/high.h": "#pragma once\n",
      "app/features/high/more.cpp": '#include "high.h"\n'}, FOLDERS,
     ['{app}/features/high/more.cpp:1: "high.h" is spelled from beside the file; spell it '
      '"features/high/high.h"']),
    ("a test including through ..",
     {"app/features/high/tests/up.cpp": '#include "../../low/low.h"\n'}, FOLDERS,
     ['{app}/features/high/tests/up.cpp:1: "../../low/low.h" is spelled from beside the file; '
      'spell it "features/low/low.h"']),
    ("a later folder through .. is both misspelled and out of order",
     {"app/base/up.cpp": '#include "../top/top.h"\n'}, FOLDERS,
     ['{app}/base/up.cpp:1: "../top/top.h" is spelled from beside the file; spell it '
      '"top/top.h"',
      "{app}/base/up.cpp:1: base includes top/, which is listed after it"]),
    ("a listed folder that is not there",
     {}, FOLDERS + ["gone"], ["gone: listed, but no such folder"]),
    ("a folder listed lower than it includes",
     {}, ["features/low", "base", "features/low/part", "features/high", "top"],
     ["{app}/features/low/low.h:2: features/low includes base/, which is listed after it"]),
    ("commented-out includes, angle brackets and names outside app/ count for nothing",
     {"app/base/quiet.h": ('// #include "top/top.h"\n#include <top/top.h>\n'
                           '#include "runtime/text.h"\n')}, FOLDERS, []),
]


def make_tree(root, files):
    for name, text in {**GOOD, **files}.items():
        path = Path(root) / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)


def write_folders(root, folders):
    path = Path(root) / "folders.txt"
    path.write_text("".join(f"{folder}\n" for folder in folders))
    return path


class AppIncludes(unittest.TestCase):
    def test_cases(self):
        for title, files, folders, expected in CASES:
            with self.subTest(title), tempfile.TemporaryDirectory() as root:
                root = str(Path(root).resolve())
                make_tree(root, files)
                found = check_app_includes.mismatches(f"{root}/app", folders, [f"{root}/host"])
                self.assertEqual(found, [line.format(app=f"{root}/app") for line in expected])

    def test_host_bare_include_of_an_interface_file_is_refused(self):
        with tempfile.TemporaryDirectory() as root:
            root = str(Path(root).resolve())
            make_tree(root, {"host/tools/top.h": "#pragma once\n",
                             "host/tools/use.cpp": '#include "../../app/top/top.h"\n'})
            found = check_app_includes.mismatches(f"{root}/app", FOLDERS, [f"{root}/host"])
            self.assertEqual(found, [f'{root}/host/tools/use.cpp:1: "../../app/top/top.h" is '
                                     'spelled from beside the file; spell it "top/top.h"'])

    def test_command_fails_and_names_the_planted_include(self):
        with tempfile.TemporaryDirectory() as root:
            root = str(Path(root).resolve())
            make_tree(root, {"app/base/bad.cpp": '#include "features/low/low.h"\n'})
            run = subprocess.run([sys.executable, check_app_includes.__file__, f"{root}/app",
                                  str(write_folders(root, FOLDERS)), f"{root}/host"],
                                 capture_output=True, text=True)
            self.assertEqual(run.returncode, 1)
            self.assertEqual(run.stdout, f"{root}/app/base/bad.cpp:1: base includes "
                                         "features/low/, which is listed after it\n")

    def test_command_passes_a_true_tree_silently(self):
        with tempfile.TemporaryDirectory() as root:
            root = str(Path(root).resolve())
            make_tree(root, {})
            out = io.StringIO()
            with redirect_stdout(out):
                status = check_app_includes.main(
                    ["check", f"{root}/app", str(write_folders(root, FOLDERS)), f"{root}/host"])
            self.assertEqual((status, out.getvalue()), (0, ""))


if __name__ == "__main__":
    unittest.main()
