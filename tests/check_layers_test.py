#!/usr/bin/env python3
"""tools/check-layers.py against small trees with one include planted in each.

Run from anywhere: python3 tests/check_layers_test.py
"""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                      "tools", "check-layers.py")

# A tree in which every layer includes everything it may, so a planted include
# is the only thing that can make it fail.
CLEAN_TREE = {
    "base/geometry.h": "#pragma once\n#include <cstdint>\n",
    "platform/canvas.h": '#include "base/geometry.h"\n#include <QImage>\n',
    "ui/lang.h": '#include "platform/canvas.h"\n#include <string>\n',
    "cutting/cut.h": '#include "platform/canvas.h"\n#include "base/geometry.h"\n',
    "play/field.h": '#include "ui/lang.h"\n#include "cutting/cut.h"\n',
    "files/jigfile.h": '#include "play/field.h"\n',
    "library/listfiles.h": '#include "files/jigfile.h"\n',
    "app/game.h": '#include "library/listfiles.h"\n#include "ui/lang.h"\n',
    "gui/mainwindow.h": '#include "app/game.h"\n#include <QMainWindow>\n',
}

# name, files to add or replace, expected exit code, text the report must contain
CASES = [
    ("clean tree passes", {}, 0, "all includes in order"),
    ("cutting including play fails",
     {"cutting/cut.cpp": '#include "cutting/cut.h"\n#include "play/field.h"\n'},
     1, "cutting/cut.cpp:2: cutting may not include play/field.h"),
    ("platform including app fails",
     {"platform/canvas.cpp": '#include <cstdio>\n#include "app/game.h"\n'},
     1, "platform/canvas.cpp:2: platform may not include app/game.h"),
    ("ui including its sibling cutting fails",
     {"ui/lang.cpp": '#include "cutting/cut.h"\n'},
     1, "ui/lang.cpp:1: ui may not include cutting/cut.h"),
    ("Qt in cutting fails",
     {"cutting/cut.cpp": "#include <vector>\n#include <QString>\n"},
     1, "cutting/cut.cpp:2: cutting may not include QString"),
    ("QtWidgets in platform fails",
     {"platform/canvas.cpp": "#include <QtWidgets/QWidget>\n"},
     1, "platform/canvas.cpp:1: platform may not include QtWidgets/QWidget"),
    ("a Widgets class in platform fails",
     {"platform/canvas.cpp": "#include <QImage>\n#include <QLabel>\n"},
     1, "platform/canvas.cpp:2: platform may not include QLabel"),
    ("QtGui in platform passes",
     {"platform/canvas.cpp": "#include <QtGui/QImage>\n#include <QPainter>\n"}, 0, ""),
    ("gui including anything passes",
     {"tests/support/fieldgame.h": "#pragma once\n",
      "gui/fieldwidget.cpp":
      "".join(f'#include "{f}"\n' for f in CLEAN_TREE)
      + '#include "tests/support/fieldgame.h"\n'
      + "#include <QApplication>\n#include <QtWidgets/QDialog>\n"},
     0, ""),
    ("a same-folder header without a slash passes",
     {"cutting/voronoi.cpp": '#include "voronoi.h"\n#include "cut.h"\n'}, 0, ""),
    ("tests/ is not checked",
     {"tests/test_cut.cpp": '#include "gui/mainwindow.h"\n#include <QWidget>\n'}, 0, ""),
    ("a layer including tests/ fails",
     {"tests/support/fieldgame.h": "#pragma once\n",
      "play/field.cpp": '#include "tests/support/fieldgame.h"\n'},
     1, "play/field.cpp:1: play may not include tests/support/fieldgame.h"),
    ("a commented-out include is ignored",
     {"cutting/cut.cpp": '/* old:\n#include "play/field.h"\n*/\n// #include <QWidget>\n'},
     0, ""),
    ("a build tree inside a layer is skipped",
     {"cutting/build/CMakeCache.txt": "",
      "cutting/build/moc_cut.cpp": '#include "app/game.h"\n'},
     0, ""),
]


def write_tree(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def run_check(root):
    return subprocess.run([sys.executable, SCRIPT, "--root", root],
                          capture_output=True, text=True, check=False)


class CheckLayersTest(unittest.TestCase):
    def test_cases(self):
        for name, extra, code, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                write_tree(root, {**CLEAN_TREE, **extra})
                result = run_check(root)
                self.assertEqual(result.returncode, code, result.stdout + result.stderr)
                self.assertIn(expected, result.stdout)
                if code == 1:
                    # The planted include is the only one reported.
                    self.assertEqual(len(result.stdout.splitlines()), 1, result.stdout)

    def test_every_violation_is_one_line(self):
        with tempfile.TemporaryDirectory() as root:
            files = dict(CLEAN_TREE)
            files["base/geometry.cpp"] = ('#include "platform/canvas.h"\n'
                                          "#include <QPoint>\n"
                                          '#include "base/geometry.h"\n'
                                          '#include "gui/mainwindow.h"\n')
            write_tree(root, files)
            lines = run_check(root).stdout.splitlines()
            self.assertEqual(lines, [
                "base/geometry.cpp:1: base may not include platform/canvas.h "
                "(platform is built on base; base may use no other folder)",
                "base/geometry.cpp:2: base may not include QPoint "
                "(Qt belongs in platform and gui only)",
                "base/geometry.cpp:4: base may not include gui/mainwindow.h "
                "(gui is built on base; base may use no other folder)",
            ])


if __name__ == "__main__":
    unittest.main()
