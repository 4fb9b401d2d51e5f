#!/usr/bin/env python3
"""Fails when a file of the tree still holds the marker lines of an unresolved merge.

A merge that stops on a conflict writes "<<<<<<< ", "||||||| " and ">>>>>>> " lines into the
file; committed by mistake they read as text in a document and break a source. A line of "="
alone is also a heading underline in Markdown, so it counts only between an opening and a
closing marker.

Usage: check_merge_markers.py [ROOT]
"""
import pathlib
import sys

SKIPPED = {".git", "build"}
# The check's own fixture holds markers on purpose.
FIXTURE = ("tests", "fixtures", "merge_markers")
OPENING, BASE, CLOSING = "<<<<<<< ", "||||||| ", ">>>>>>> "


def markers(path):
    """The (line number, line) of each merge marker in one file."""
    try:
        lines = path.read_text(encoding="utf-8").splitlines()
    except (UnicodeDecodeError, OSError):
        return []
    found, inside = [], False
    for number, line in enumerate(lines, 1):
        if line.startswith(OPENING):
            inside = True
            found.append((number, line))
        elif line.startswith(BASE) or (inside and line == "======="):
            found.append((number, line))
        elif line.startswith(CLOSING):
            inside = False
            found.append((number, line))
    return found


def files(root):
    for path in sorted(root.rglob("*")):
        relative = path.relative_to(root)
        if (path.is_file() and not SKIPPED.intersection(relative.parts[:-1])
                and relative.parts[:3] != FIXTURE):
            yield path, relative


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    count = 0
    for path, relative in files(root):
        for number, line in markers(path):
            print(f"{relative}:{number}: {line}")
            count += 1
    if count:
        print(f"{count} merge marker lines")
        return 1
    print("no merge marker lines")
    return 0


if __name__ == "__main__":
    sys.exit(main())
