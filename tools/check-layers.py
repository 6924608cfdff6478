#!/usr/bin/env python3
"""Fail when a source file includes a header from a layer it may not use.

The game is built in layers, ground up: the cutting and play code must stay
usable without the front end, and only platform/ and gui/ may see Qt, so the
rules live here instead of in everyone's memory.

Usage: tools/check-layers.py [--root DIR]

Prints one line per offending include and exits 1, or prints a one-line
summary and exits 0.
"""

import argparse
import os
import re
import sys

# Qt a layer may include.
NO_QT = "none"
QT_NO_WIDGETS = "Qt without Widgets"
QT_WIDGETS = "Qt with Widgets"

# Any folder at all, layer or not.
ANY = ("*",)

# The layer order, ground up: folder -> (folders it may use, Qt it may use).
# A folder may always include its own headers and the C and C++ libraries.
LAYERS = {
    "base": ((), NO_QT),
    "platform": (("base",), QT_NO_WIDGETS),
    "ui": (("base", "platform"), NO_QT),
    "cutting": (("base", "platform"), NO_QT),
    "play": (("base", "platform", "ui", "cutting"), NO_QT),
    "files": (("base", "platform", "ui", "cutting", "play"), NO_QT),
    "library": (("base", "platform", "ui", "cutting", "play", "files"), NO_QT),
    "app": (("base", "platform", "ui", "cutting", "play", "files", "library"), NO_QT),
    "gui": (ANY, QT_WIDGETS),
}

# Qt Widgets headers by class name. Not the whole module, just what a
# front end typically reaches for; the module prefixes below catch the rest.
QT_WIDGETS_CLASSES = frozenset("""
    QAbstractButton QAbstractItemDelegate QAbstractItemView QAbstractScrollArea
    QAbstractSlider QAbstractSpinBox QAction QActionGroup QApplication QBoxLayout
    QButtonGroup QCheckBox QColorDialog QColumnView QComboBox QCommandLinkButton
    QCommonStyle QCompleter QDateEdit QDateTimeEdit QDesktopWidget QDial QDialog
    QDialogButtonBox QDockWidget QDoubleSpinBox QErrorMessage QFileDialog
    QFileIconProvider QFocusFrame QFontComboBox QFontDialog QFormLayout QFrame
    QGesture QGestureEvent QGraphicsEffect QGraphicsItem QGraphicsPixmapItem
    QGraphicsScene QGraphicsView QGraphicsWidget QGridLayout QGroupBox QHBoxLayout
    QHeaderView QInputDialog QItemDelegate QKeySequenceEdit QLCDNumber QLabel
    QLayout QLayoutItem QLineEdit QListView QListWidget QListWidgetItem
    QMainWindow QMdiArea QMdiSubWindow QMenu QMenuBar QMessageBox QOpenGLWidget
    QPlainTextEdit QPrintDialog QPrintPreviewDialog QProgressBar QProgressDialog
    QProxyStyle QPushButton QRadioButton QRubberBand QScrollArea QScrollBar
    QScroller QShortcut QSizeGrip QSizePolicy QSlider QSpacerItem QSpinBox
    QSplashScreen QSplitter QStackedLayout QStackedWidget QStatusBar QStyle
    QStyleFactory QStyleOption QStylePainter QStyledItemDelegate QSystemTrayIcon
    QTabBar QTabWidget QTableView QTableWidget QTableWidgetItem QTextBrowser
    QTextEdit QTimeEdit QToolBar QToolBox QToolButton QToolTip QTreeView
    QTreeWidget QTreeWidgetItem QUndoView QVBoxLayout QVideoWidget QWhatsThis
    QWidget QWidgetAction QWizard QWizardPage QtWidgets
""".split())
# QAction, QActionGroup and QShortcut moved to QtGui in Qt 6, but they only
# make sense next to widgets, so outside gui/ they are as suspect as QWidget.
QT_WIDGETS_PREFIXES = ("QtWidgets/", "QtOpenGLWidgets/", "QtMultimediaWidgets/",
                       "QtPrintSupport/", "QStyleOption", "QGraphics")

SOURCE_SUFFIXES = (".h", ".cpp", ".hpp", ".cc", ".cxx", ".hh")

INCLUDE_RE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
STRING_RE = re.compile(r'"(?:\\.|[^"\\])*"|\'(?:\\.|[^\'\\])*\'')


def is_qt(delim, name):
    # "QtGui/QImage" in quotes is still Qt; a bare quoted name is our own file.
    return name.startswith("Q") and (delim == "<" or name.startswith("Qt") and "/" in name)


def is_qt_widgets(name):
    return name in QT_WIDGETS_CLASSES or name.startswith(QT_WIDGETS_PREFIXES)


def skipped_dir(name, path):
    # Build trees hold generated and copied sources that are not ours to judge.
    # Only layer folders are walked, so top-level build*/ is never entered; this
    # catches a build tree someone made inside one.
    return (name.startswith(".") or name == "CMakeFiles" or name.endswith("_autogen")
            or os.path.exists(os.path.join(path, "CMakeCache.txt")))


def includes(path):
    """Yield (line number, delimiter, included name), skipping commented-out ones."""
    in_comment = False
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            if in_comment:
                end = line.find("*/")
                if end < 0:
                    continue
                line = line[end + 2:]
                in_comment = False
            m = INCLUDE_RE.match(line)
            if m:
                yield number, m.group(1), m.group(2).strip()
                continue
            # Track block comments only well enough to skip includes inside them;
            # strings go first so a "/*" in a glob pattern opens no comment.
            code = STRING_RE.sub('""', line).split("//", 1)[0]
            start = code.rfind("/*")
            if start >= 0 and code.find("*/", start + 2) < 0:
                in_comment = True


def target_folder(root, rel_dir, delim, name):
    """The top-level folder an include refers to, or None if it is not ours."""
    if name.startswith("./") or name.startswith("../"):
        resolved = os.path.normpath(os.path.join(rel_dir, name))
        if resolved.startswith(".."):
            return None, name
        return resolved.split(os.sep)[0], resolved.replace(os.sep, "/")
    if "/" not in name:
        # A bare name is the including file's neighbour (or a system header).
        return None, name
    first = name.split("/", 1)[0]
    if delim == "<":
        # <play/field.h> still means our header; <sys/stat.h> does not.
        if first in LAYERS and os.path.exists(os.path.join(root, name)):
            return first, name
        return None, name
    if first in LAYERS or os.path.isdir(os.path.join(root, first)):
        return first, name
    # Not written from the root: a subfolder next to the including file.
    return None, name


def describe(folder, target):
    uses, _ = LAYERS[folder]
    allowed = ", ".join(uses) if uses else "no other folder"
    if target not in LAYERS:
        why = f"{target} is not a layer"
    elif folder in LAYERS[target][0] or LAYERS[target][0] == ANY:
        why = f"{target} is built on {folder}"
    else:
        why = f"{target} and {folder} are independent layers"
    return f"{why}; {folder} may use {allowed}"


def check_file(root, rel_path, folder):
    uses, qt = LAYERS[folder]
    rel_dir = os.path.dirname(rel_path)
    for number, delim, name in includes(os.path.join(root, rel_path)):
        where = f"{rel_path}:{number}: {folder} may not include"
        if is_qt(delim, name):
            if is_qt_widgets(name) and qt != QT_WIDGETS:
                yield f"{where} {name} (Qt Widgets belongs in gui only)"
            elif qt == NO_QT:
                yield f"{where} {name} (Qt belongs in platform and gui only)"
            continue
        target, shown = target_folder(root, rel_dir, delim, name)
        if target is None or target == folder or uses == ANY or target in uses:
            continue
        yield f"{where} {shown} ({describe(folder, target)})"


def check_tree(root):
    violations = []
    checked = 0
    for folder in LAYERS:
        top = os.path.join(root, folder)
        if not os.path.isdir(top):
            continue
        for dirpath, dirnames, filenames in os.walk(top):
            dirnames[:] = sorted(d for d in dirnames
                                 if not skipped_dir(d, os.path.join(dirpath, d)))
            for filename in sorted(filenames):
                if not filename.endswith(SOURCE_SUFFIXES):
                    continue
                rel_path = os.path.relpath(os.path.join(dirpath, filename), root)
                checked += 1
                violations.extend(check_file(root, rel_path.replace(os.sep, "/"), folder))
    return checked, violations


def main():
    default_root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", default=default_root,
                        help="source root to check (default: the repository root)")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    if not os.path.isdir(root):
        print(f"check-layers: no such directory: {root}", file=sys.stderr)
        return 2

    checked, violations = check_tree(root)
    for line in violations:
        print(line)
    if violations:
        print(f"check-layers: {len(violations)} include(s) break the layer order "
              f"in {checked} files", file=sys.stderr)
        return 1
    print(f"check-layers: {checked} files in {len(LAYERS)} layers, all includes in order")
    return 0


if __name__ == "__main__":
    sys.exit(main())
