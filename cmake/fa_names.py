#!/usr/bin/env python3
"""Writes the icon-name table of the solid icon set from Font Awesome's icons.yml.

One line per icon, "name codepoint", sorted by name: icons drawn in the solid style, each with
its code point in the private-use area. An icon whose main code point is an ASCII character
("plus" is "+") is listed under its private-use alias when it has one; brands and icons without
a private-use code point are left out. The metadata is read with a small line reader so the
build needs no YAML module.
"""
import sys


def unquote(s):
    s = s.strip()
    if len(s) >= 2 and s[0] == s[-1] and s[0] in "'\"":
        s = s[1:-1]
    return s


def pua(cp):
    return 0xE000 <= cp <= 0xF8FF


def main(src, dst):
    icons = {}
    name = None
    path = []  # keys of the nested mappings above the current line
    for raw in open(src, encoding="utf-8"):
        line = raw.rstrip("\n")
        if not line.strip():
            continue
        indent = len(line) - len(line.lstrip(" "))
        text = line.strip()
        if indent == 0:
            name = unquote(text.rstrip(":"))
            icons[name] = {"styles": [], "unicode": None, "alias": []}
            path = []
            continue
        depth = indent // 2
        if text.startswith("- "):
            item = unquote(text[2:])
            if path[:1] == ["styles"]:
                icons[name]["styles"].append(item)
            elif path == ["aliases", "unicodes", "primary"]:
                icons[name]["alias"].append(item)
            continue
        key, _, val = text.partition(":")
        path = path[: depth - 1] + [key]
        if depth == 1 and key == "unicode":
            icons[name]["unicode"] = unquote(val)
    rows = []
    for n, info in icons.items():
        if "solid" not in info["styles"] or not info["unicode"]:
            continue
        cp = int(info["unicode"], 16)
        if not pua(cp):
            cp = next((int(a, 16) for a in info["alias"] if pua(int(a, 16))), None)
            if cp is None:
                continue
        rows.append(f"{n} {cp:x}")
    rows.sort(key=lambda r: r.split(" ")[0].encode())
    with open(dst, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
