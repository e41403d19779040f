"""The interface's signal check over small headers, each with its fault planted."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

import check_app_signals


def declare(cls, signal, count, start=0):
    lines = [f"class {cls} : public QObject {{", "    Q_OBJECT"]
    lines += [f"    Q_PROPERTY(QString p{k} READ p{k} NOTIFY {signal})"
              for k in range(start, start + count)]
    return "\n".join(lines + ["};", ""])


CASES = [
    ("five on one signal, and the rest on others", {
        "features/a/a.h": declare("A", "changed", 5) + declare("B", "statusChanged", 4)}, []),
    ("six on one signal", {"features/a/a.h": declare("A", "changed", 6)},
     ["features/a/a.h:3: A::changed notifies 6 properties (p0, p1, p2, p3, p4, p5)"]),
    ("two classes of one header count apart", {
        "features/a/a.h": declare("A", "changed", 3) + declare("B", "changed", 3)}, []),
    ("a declaration over several lines, a member and a constant", {
        "features/a/a.h": ("class A : public QObject {\n"
                           + "".join(f"    Q_PROPERTY(QString p{k} READ p{k} NOTIFY changed)\n"
                                     for k in range(5))
                           + "    Q_PROPERTY(\n        QList<QObject*> rows\n        READ rows\n"
                             "        NOTIFY changed)\n"
                           + "    Q_PROPERTY(QString kind MEMBER kind_)\n"
                           + "    Q_PROPERTY(int limit READ limit CONSTANT)\n};\n")},
     ["features/a/a.h:2: A::changed notifies 6 properties (p0, p1, p2, p3, p4, rows)"]),
    ("commented-out properties count for nothing", {
        "features/a/a.h": declare("A", "changed", 5)
        + "// Q_PROPERTY(QString x READ x NOTIFY changed)\n"}, []),
    ("the tests and the test kit are not the interface's objects", {
        "features/a/tests/rig.h": declare("Rig", "changed", 9),
        "testing/kit.h": declare("Kit", "changed", 9)}, []),
]


def make_tree(root, files):
    for name, text in files.items():
        path = Path(root) / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)


class AppSignals(unittest.TestCase):
    def test_cases(self):
        for title, files, expected in CASES:
            with self.subTest(title), tempfile.TemporaryDirectory() as root:
                make_tree(root, files)
                found = [line.split("; give")[0] for line in check_app_signals.over_limit(root)]
                self.assertEqual(found, [f"{root}/{line}" for line in expected])

    def test_command_fails_on_a_planted_signal_and_passes_a_true_tree(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {"features/a/a.h": declare("A", "changed", 5)})
            run = [sys.executable, check_app_signals.__file__, root]
            self.assertEqual(subprocess.run(run, capture_output=True, text=True).returncode, 0)
            make_tree(root, {"features/b/b.h": declare("B", "changed", 7)})
            failed = subprocess.run(run, capture_output=True, text=True)
            self.assertEqual(failed.returncode, 1)
            self.assertTrue(failed.stdout.startswith(f"{root}/features/b/b.h:3: B::changed "
                                                     "notifies 7 properties"), failed.stdout)


if __name__ == "__main__":
    unittest.main()
