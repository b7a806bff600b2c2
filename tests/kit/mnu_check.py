#!/usr/bin/python3
"""Reads a menu definition file on its own and checks it: CR LF after every
line, labels in capitals, the field count of every record line, name lengths,
numbers where numbers belong, and that every name a record refers to is
defined. The callback names come from the game's callback table source.
Usage: mnu_check.py br2.mnu mnu_callbacks.cpp"""
import re
import sys

FIELDS = {"SOUND": 4, "ARGB": 5, "FONT": 8, "IMAGE": 5, "MENU": 8, "AP": 3, "BUTTON": 20}
SECTION = {"SOUNDS": "SOUND", "ARGBS": "ARGB", "FONTS": "FONT", "IMAGES": "IMAGE",
           "MENUS": "MENU", "APS": "AP", "BUTTONS": "BUTTON"}


def fail(msg):
    print("br2.mnu: " + msg)
    sys.exit(1)


def main():
    data = open(sys.argv[1], "rb").read()
    callbacks = set(n.lower() for n in re.findall(r'\{"([A-Za-z0-9_]+)", ', open(sys.argv[2]).read()))
    if len(callbacks) != 218:
        fail("callback table holds %d names" % len(callbacks))
    if not data.endswith(b"\r\n"):
        fail("the last line has no CR LF")
    lines = data[:-2].split(b"\r\n")
    for n, raw in enumerate(lines, 1):
        if b"\n" in raw or b"\r" in raw:
            fail("line %d: a line end other than CR LF" % n)
    records = {k: [] for k in FIELDS}
    section = None
    for n, raw in enumerate(lines, 1):
        line = raw.decode("ascii")
        if line.startswith(";") or not line.strip():
            continue
        if line.startswith("["):
            m = re.fullmatch(r"\[([A-Z0-9_]+)\]", line)
            if not m or m.group(1) not in SECTION:
                fail("line %d: bad label %r" % (n, line))
            section = m.group(1)
            continue
        m = re.fullmatch(r"([A-Z]+) = (.*)", line)
        if not m:
            fail("line %d: not a KEY = value line" % n)
        key, value = m.groups()
        if section is None or SECTION[section] != key:
            fail("line %d: %s outside its section" % (n, key))
        if len(value) > 255:
            fail("line %d: value over 255 characters" % n)
        fields = [f for f in re.split(r"[ ,\t]+", value) if f]
        if len(fields) != FIELDS[key]:
            fail("line %d: %d fields, %s takes %d" % (n, len(fields), key, FIELDS[key]))
        if any(";" in f for f in fields):
            fail("line %d: a field holds ';'" % n)
        records[key].append((n, fields))

    def names(key):
        out = set()
        for n, f in records[key]:
            if len(f[0]) > 31:
                fail("line %d: name over 31 characters" % n)
            out.add(f[0].lower())
        return out

    def number(n, text):
        if not re.fullmatch(r"-?[0-9]+", text):
            fail("line %d: %r is no number" % (n, text))
        return int(text)

    argbs, fonts, images = names("ARGB"), names("FONT"), names("IMAGE")
    menus, aps, buttons = names("MENU"), names("AP"), names("BUTTON")
    names("SOUND")
    for n, f in records["SOUND"]:
        if not 0 <= number(n, f[3]) <= 255:
            fail("line %d: volume outside 0..255" % n)
    for n, f in records["ARGB"]:
        for v in f[1:]:
            if not 0 <= number(n, v) <= 255:
                fail("line %d: colour value outside 0..255" % n)
    for n, f in records["FONT"]:
        for c in (f[2], f[4], f[6]):
            if c.lower() not in argbs:
                fail("line %d: colour %s not defined" % (n, c))
    for n, f in records["IMAGE"]:
        if number(n, f[3]) < 1:
            fail("line %d: frames below 1" % n)
        if number(n, f[4]) not in (0, 1):
            fail("line %d: preload not 0 or 1" % n)
    for n, f in records["MENU"]:
        if f[2] != "NULL" and f[2].lower() not in images:
            fail("line %d: background %s not defined" % (n, f[2]))
        for v in f[3:]:
            number(n, v)
    for n, f in records["AP"]:
        number(n, f[1]), number(n, f[2])
    for n, f in records["BUTTON"]:
        if f[1].lower() not in menus:
            fail("line %d: menu %s not defined" % (n, f[1]))
        if f[2].lower() not in aps:
            fail("line %d: anchor %s not defined" % (n, f[2]))
        if f[6] != "NULL" and f[6].lower() not in callbacks:
            fail("line %d: callback %s not in the table" % (n, f[6]))
        if f[9].lower() not in fonts:
            fail("line %d: font %s not defined" % (n, f[9]))
        if f[10] != "NULL" and f[10].lower() not in images:
            fail("line %d: image %s not defined" % (n, f[10]))
        kind = number(n, f[3])
        for v in [f[3]] + f[7:9] + f[11:20]:
            number(n, v)
        if not 0 <= kind <= 4:
            fail("line %d: kind outside 0..4" % n)
        if not 0 <= int(f[14]) <= 4:
            fail("line %d: state outside 0..4" % n)
        if kind in (2, 3) and int(f[13]) <= 0:
            fail("line %d: slider track length below 1" % n)
    print("br2.mnu: %d lines, %d menus, %d buttons: good" % (len(lines), len(menus), len(buttons)))


main()
