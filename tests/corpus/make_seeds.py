#!/usr/bin/env python3
"""Writes the seed files of the fuzzing corpus (run from this folder).

Each file is a small Kvel file, or a near miss of one, built byte by byte
from the layout in docs/kvel-format.md.
"""
import struct


def text(s):
    b = s.encode("utf-8")
    return struct.pack("<I", len(b)) + b


def int_entry(name, value):
    return b"\x01" + text(name) + struct.pack("<i", value)


def text_entry(name, value):
    return b"\x02" + text(name) + text(value)


def bag(*entries):
    return b"PBAG\x01" + struct.pack("<I", len(entries)) + b"".join(entries)


def kvel(items, index=None, version=0):
    if index is None:
        index = "".join(name + "/" for name, _ in items)
    return bag(int_entry("/version", version),
               *(text_entry(n, t) for n, t in items),
               text_entry("/index", index))


SEEDS = {
    "empty-bag.kvel": bag(),
    "default-document.kvel": kvel([("Default", "DefaultText\r\n")]),
    "chinese-names.kvel": kvel([("读书笔记", "红楼梦"), ("购物清单", "牛奶\r\n鸡蛋")]),
    "empty-texts.kvel": kvel([("a", ""), ("b", "")]),
    "crlf-texts.kvel": kvel([("lines", "one\r\ntwo\rthree\nfour\r\n")]),
    "duplicate-in-index.kvel": kvel([("a", "1"), ("b", "2")], index="a/b/a/"),
    "version-1.kvel": kvel([("a", "1")], version=1),
    "version-minus-1.kvel": kvel([("a", "1")], version=-1),
    "index-without-final-slash.kvel": kvel([("a", "1"), ("b", "2")], index="a/b"),
    "index-stops-at-empty-piece.kvel": kvel([("a", "1"), ("b", "2")], index="a//b/"),
    "version-as-text.kvel": bag(text_entry("/version", " 0 "), text_entry("a", "x"),
                                text_entry("/index", "a/")),
    "name-without-value.kvel": kvel([("a", "1")], index="a/ghost/"),
    "special-characters.kvel": kvel([("nul", "a\0b"), ("nbsp", "a\u00a0b\u2028c"),
                                     ("emoji", "\U0001F600")]),
    # A byte-order mark is a character of a name or text, never dropped.
    "byte-order-marks.kvel": kvel([("\ufeffbom", "\ufeffa\r\n"), ("plain", "\ufeff")]),
    "byte-order-mark-before-bag.kvel": b"\xef\xbb\xbf" + kvel([("a", "1")]),
}

for name, data in SEEDS.items():
    with open(name, "wb") as f:
        f.write(data)
