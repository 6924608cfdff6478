#!/usr/bin/env python3
"""Checks that the desktop integration files agree with each other and with
what they point at: one id for the desktop entry, the AppStream component
and the icon; the same file types in the desktop entry, the AppStream
metadata and the MIME definitions; an icon of the right size for every size
installed; a manual page for every program the metadata names; and the
screenshots the metadata lists, with their sizes, in docs/screenshots/.

Usage: check-metadata.py PACKAGING_DIR SCREENSHOT_DIR SIZE...
"""

import configparser
import os
import struct
import sys
import xml.etree.ElementTree as ET

APP_ID = "example.orbane_games.VelorJigsaw"
MIME_NS = "{http://www.freedesktop.org/standards/shared-mime-info}"


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if len(head) < 24 or head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def main():
    pkg, shots, sizes = sys.argv[1], sys.argv[2], [int(s) for s in sys.argv[3:]]
    problems = []

    desktop = configparser.ConfigParser(interpolation=None, strict=True)
    desktop.optionxform = str
    desktop.read(os.path.join(pkg, APP_ID + ".desktop"), encoding="utf-8")
    entry = desktop["Desktop Entry"]
    desktop_types = {t for t in entry["MimeType"].split(";") if t}
    if entry["Icon"] != APP_ID:
        problems.append(f"desktop entry: Icon={entry['Icon']}, not {APP_ID}")
    if entry["Exec"].split()[0] != "velor-jigsaw":
        problems.append(f"desktop entry: Exec={entry['Exec']} does not start the game")

    meta = ET.parse(os.path.join(pkg, APP_ID + ".metainfo.xml")).getroot()
    if meta.findtext("id") != APP_ID:
        problems.append(f"metainfo: id {meta.findtext('id')}, not {APP_ID}")
    if meta.findtext("launchable[@type='desktop-id']") != APP_ID + ".desktop":
        problems.append("metainfo: the launchable is not the desktop entry")
    if meta.findtext("icon[@type='stock']") != APP_ID:
        problems.append("metainfo: the stock icon is not " + APP_ID)
    meta_types = {m.text for m in meta.iterfind("provides/mediatype")}
    binaries = {b.text for b in meta.iterfind("provides/binary")}

    mime = ET.parse(os.path.join(pkg, "velor-jigsaw.xml")).getroot()
    mime_types = {t.get("type") for t in mime.iterfind(MIME_NS + "mime-type")}
    if not desktop_types == meta_types == mime_types:
        problems.append(f"file types differ: desktop entry {sorted(desktop_types)}, "
                        f"metainfo {sorted(meta_types)}, MIME definitions {sorted(mime_types)}")

    pages = {f[:-len(".6.in")] for f in os.listdir(os.path.join(pkg, "man")) if f.endswith(".6.in")}
    if binaries != pages:
        problems.append(f"programs {sorted(binaries)} but manual pages {sorted(pages)}")

    icons = os.path.join(pkg, "icons")
    for size in sizes:
        path = os.path.join(icons, f"{size}x{size}.png")
        got = png_size(path) if os.path.exists(path) else None
        if got != (size, size):
            problems.append(f"icons/{size}x{size}.png: {got or 'missing or not a PNG'}")
    strays = {f for f in os.listdir(icons) if f.endswith(".png")} - {f"{s}x{s}.png" for s in sizes}
    if strays:
        problems.append(f"icons not installed: {sorted(strays)}")

    for image in meta.iterfind("screenshots/screenshot/image"):
        name = image.text.rsplit("/", 1)[-1]
        path = os.path.join(shots, name)
        want = (int(image.get("width")), int(image.get("height")))
        got = png_size(path) if os.path.exists(path) else None
        if got != want:
            problems.append(f"screenshot {name}: {got or 'missing'} in {shots}, metainfo says {want}")

    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
