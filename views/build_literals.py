#!/usr/bin/env python3
"""Turns the annotated markup of the views into their companion literal files.

Each component's markup is written as views/<dir>/<source>.literals.html. In it

  {{ ... }}   marks where the component writes something between two literal
              slots (a value, a nested component, the edge of a loop or of a
              condition); the text inside is a note for the reader,
  {# ... #}   is a comment and is dropped.

The text between the marks is slot 1, 2, ... in order. Layout whitespace is
dropped: a run of whitespace that holds a line break disappears between two
tags, next to a mark and at either end of the file, and becomes one space
anywhere else. Each slot is then written as one line of
<source>_literals.txt, as the body of a double-quoted string.

The _literals.txt files are what the program reads; commit them with the
markup. Run this script after editing a .literals.html file; with --check it
changes nothing and fails when a literal file is not what its markup gives.
"""

import argparse
import pathlib
import re
import sys

VIEWS = pathlib.Path(__file__).resolve().parent

# How many slots each component writes; a template that gives another number
# would shift every later slot of the page.
SLOTS = {
    "layouts/base": 5,
    "components/navbar": 6,
    "components/capture_card": 9,
    "components/ended_card": 10,
    "components/ended_list": 2,
    "components/ended_note": 5,
    "components/capture_table": 25,
    "components/input": 7,
    "home/index": 1,
    "capture/capture": 9,
    "capture/capture_form": 5,
    "sign_in/sign_in_form": 5,
    "notifications/notifications_page": 29,
    "players/coloured_name": 3,
    "players/leaderboard": 34,
    "players/player": 41,
    "badge/capture_badge": 7,
}

COMMENT = re.compile(r"\{#.*?#\}", re.S)
MARK = re.compile(r"\{\{.*?\}\}", re.S)
BREAK = re.compile(r"\s*\n\s*")


def collapse_breaks(piece):
    """Drops the layout whitespace of one piece, which has a mark or an end of
    the file on either side."""

    def replace(match):
        before = piece[: match.start()]
        after = piece[match.end() :]
        if not before or not after or (before.endswith(">") and after.startswith("<")):
            return ""
        return " "

    return BREAK.sub(replace, piece)


def quote_body(text):
    out = []
    for ch in text:
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\t":
            out.append("\\t")
        elif ord(ch) < 0x20 or ord(ch) == 0x7F:
            out.append("\\x%02x" % ord(ch))
        else:
            out.append(ch)
    return "".join(out)


def literal_lines(markup):
    pieces = MARK.split(COMMENT.sub("", markup))
    return [quote_body(collapse_breaks(piece)) for piece in pieces]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="only compare, write nothing")
    args = parser.parse_args()

    stale = []
    for source, slots in sorted(SLOTS.items()):
        markup_path = VIEWS / f"{source}.literals.html"
        literal_path = VIEWS / f"{source}_literals.txt"
        lines = literal_lines(markup_path.read_text(encoding="utf-8"))
        if len(lines) != slots:
            sys.exit(f"{markup_path}: {len(lines)} slots, the component writes {slots}")
        content = "\n".join(lines) + "\n"
        current = literal_path.read_text(encoding="utf-8") if literal_path.exists() else None
        if current == content:
            continue
        stale.append(literal_path)
        if not args.check:
            literal_path.write_text(content, encoding="utf-8")

    for path in stale:
        print(f"{'stale' if args.check else 'wrote'} {path.relative_to(VIEWS.parent)}")
    if args.check and stale:
        sys.exit(1)


if __name__ == "__main__":
    main()
