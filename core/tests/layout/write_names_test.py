"""The names headers written from a small names.def: their text, that an edit of one section
rewrites only that section's header, and the faults that stop the configure step."""

import io
import os
import tempfile
import unittest
from contextlib import redirect_stdout
from pathlib import Path

import write_names

DEF = """// two areas
VT_AREA(alpha)
VT_CMD(alpha, play)
VT_CMD(other, pick)   // a prefix that is not the section's
VT_CMD_BARE(discover)
VT_EVENT(alpha)

VT_AREA(beta)
VT_CMD(beta, stop)
VT_EVENT(betaDone)
"""

ALPHA = """// The alpha area's command and event names, written by the configure step from
// core/include/names.def: add a name there, not here.
#pragma once

namespace vt::names {
namespace cmd {
inline constexpr char alpha_play[] = "alpha.play";
inline constexpr char other_pick[] = "other.pick";
inline constexpr char discover[] = "discover";
} // namespace cmd
namespace event {
inline constexpr char alpha[] = "alpha";
} // namespace event
} // namespace vt::names
"""

OLD = 1_000_000_000  # a stamp no write of this run can leave


class WriteNames(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = Path(self.dir.name)
        self.def_path = self.root / "names.def"
        self.headers = self.root / "out" / "names"

    def tearDown(self):
        self.dir.cleanup()

    def run_with(self, text):
        self.def_path.write_text(text)
        out = io.StringIO()
        with redirect_stdout(out):
            status = write_names.main(str(self.def_path), str(self.root / "out"))
        return status, out.getvalue()

    def age_all(self):
        for path in self.headers.iterdir():
            os.utime(path, ns=(OLD, OLD))

    def rewritten(self):
        return sorted(p.name for p in self.headers.iterdir() if p.stat().st_mtime_ns != OLD)

    def test_each_section_becomes_a_header_and_all_includes_them(self):
        self.assertEqual(self.run_with(DEF), (0, ""))
        self.assertEqual(sorted(p.name for p in self.headers.iterdir()),
                         ["all.h", "alpha.h", "beta.h"])
        self.assertEqual((self.headers / "alpha.h").read_text(), ALPHA)
        self.assertIn('inline constexpr char betaDone[] = "betaDone";',
                      (self.headers / "beta.h").read_text())
        self.assertTrue((self.headers / "all.h").read_text().endswith(
            '#include "alpha.h"\n#include "beta.h"\n'))

    def test_an_edit_rewrites_only_the_headers_it_changes(self):
        self.run_with(DEF)
        cases = [
            ("the same list again", DEF, []),
            ("a comment added", "// more\n" + DEF, []),
            ("a name added to one section", DEF + "VT_CMD(beta, go)\n", ["beta.h"]),
            ("a section added", DEF + "VT_AREA(gamma)\nVT_EVENT(g)\n", ["all.h", "gamma.h"]),
        ]
        for title, text, expected in cases:
            with self.subTest(title):
                self.age_all()
                self.assertEqual(self.run_with(text), (0, ""))
                self.assertEqual(self.rewritten(), expected)
                self.run_with(DEF)

    def test_the_header_of_a_section_that_is_gone_is_removed(self):
        self.run_with(DEF)
        self.run_with(DEF.split("VT_AREA(beta)")[0])
        self.assertEqual(sorted(p.name for p in self.headers.iterdir()), ["all.h", "alpha.h"])
        self.assertNotIn("beta", (self.headers / "all.h").read_text())

    def test_faults_name_their_line_and_write_nothing(self):
        cases = [
            ("a line of another kind", DEF + "VT_COMMAND(beta, go)\n",
             ["{path}:11: not a VT_AREA, VT_CMD, VT_CMD_BARE or VT_EVENT line"]),
            ("a dot in a verb", DEF + "VT_CMD(beta, go.on)\n",
             ["{path}:11: not a VT_AREA, VT_CMD, VT_CMD_BARE or VT_EVENT line"]),
            ("a command listed twice, in another section", DEF + "VT_CMD(alpha, play)\n",
             ["{path}:11: alpha.play is listed twice (first at line 3)"]),
            ("an event listed twice", DEF + "VT_EVENT(alpha)\n",
             ["{path}:11: alpha is listed twice (first at line 6)"]),
            ("a name before the first section", "VT_EVENT(early)\n" + DEF,
             ["{path}:1: a name before the first VT_AREA"]),
            ("a section listed twice", DEF + "VT_AREA(alpha)\n",
             ["{path}:11: the section alpha is listed twice"]),
        ]
        for title, text, expected in cases:
            with self.subTest(title):
                status, out = self.run_with(text)
                self.assertEqual(status, 1)
                self.assertEqual(out.splitlines(),
                                 [line.format(path=self.def_path) for line in expected])
                self.assertFalse(self.headers.exists())

    def test_a_command_and_an_event_may_share_a_name(self):
        self.assertEqual(self.run_with(DEF + "VT_CMD_BARE(betaDone)\n"), (0, ""))


if __name__ == "__main__":
    unittest.main()
