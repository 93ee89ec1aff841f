#!/usr/bin/env python3
"""Fails when a source file includes a file of a layer it must not reach.

The layers, lowest first: platform/ < models/ < services/ and views/ (peers,
neither includes the other) < routes/ < the root (main.cpp, public.*). A layer
includes only itself and the layers below it. The one fenced arrow:
models/build_table.cpp includes views/relative_time.h, so views/relative_time.*
includes nothing else of views/. tools/ stands beside the program and includes
only platform/ and models/.

Usage: check_layers.py --source <repository root>. Prints one line per broken
rule, "<file>:<line>: includes "<path>": <rule>", and exits 1 when there is any.
"""

import argparse
import pathlib
import re
import sys

CHECKED = ("platform", "models", "services", "views", "routes", "tools")
RANK = {"platform": 0, "models": 1, "services": 2, "views": 2, "routes": 3, "": 4}
FENCED_ARROW = ("models/build_table.cpp", "views/relative_time.h")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def layer_of(path):
    """"views/render.h" -> "views"; a file at the root ("public.h") -> ""."""
    head, slash, _ = path.partition("/")
    return head if slash else ""


def broken_rule(source, target):
    """The rule that `source` breaks by including `target` (both relative to the
    repository root), or None when the include is allowed."""
    src, dst = layer_of(source), layer_of(target)
    if source.startswith("views/relative_time.") and dst == "views":
        if not target.startswith("views/relative_time."):
            return "views/relative_time.* includes nothing else of views/ (models/ includes it)"
    if src == dst:
        return None
    if src == "tools":
        if dst in ("platform", "models"):
            return None
        return "tools/ includes only platform/ and models/"
    if src == "platform":
        return "platform/ includes no other layer"
    if (source, target) == FENCED_ARROW:
        return None
    if src == "models" and dst == "views":
        return "models/ includes views/ only as models/build_table.cpp -> views/relative_time.h"
    if {src, dst} == {"services", "views"}:
        return "services/ and views/ do not include each other"
    if dst not in RANK:
        return f"{dst}/ is no layer of the program"
    if RANK[dst] > RANK[src]:
        return "no layer includes a higher one (platform < models < services, views < routes < root)"
    return None


def resolve(root, source, target):
    """`target` relative to the repository root: as written, unless only a file
    beside `source` has that name."""
    if (root / target).exists():
        return target
    beside = pathlib.PurePosixPath(source).parent / target
    return beside.as_posix() if (root / beside).exists() else target


def violations(root):
    """(file, line number, included path, rule) of every broken rule under `root`."""
    found = []
    for folder in CHECKED:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp") or not path.is_file():
                continue
            source = path.relative_to(root).as_posix()
            lines = path.read_text(encoding="utf-8").splitlines()
            for number, line in enumerate(lines, start=1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = resolve(root, source, match.group(1))
                rule = broken_rule(source, target)
                if rule:
                    found.append((source, number, match.group(1), rule))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", type=pathlib.Path, required=True)
    args = parser.parse_args()
    found = violations(args.source)
    for source, number, target, rule in found:
        print(f'{source}:{number}: includes "{target}": {rule}')
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
