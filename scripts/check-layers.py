#!/usr/bin/env python3
"""Fails when a file includes a folder above its own in the layer order of doc/architecture.md,
or when a file outside gui/, tests/ and bench/ includes Qt. Prints file:line for each fault."""

import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
ORDER_DOC = ROOT / "doc" / "architecture.md"
# Tests and benchmarks put layers together as they need; only windows use Qt.
FREE = ("tests/", "bench/")
QT_ALLOWED = ("gui/",) + FREE

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
QT_HEADER = re.compile(r"^(Q[A-Za-z0-9]*|Qt[A-Za-z0-9]*/.*)$")


def read_layers():
    """The numbered list under "## Layers": each item names its folders in backticks before its
    " - "; folders of one item sit side by side and may not include each other."""
    levels = {}
    in_section = False
    for line in ORDER_DOC.read_text(encoding="utf-8").splitlines():
        if line.startswith("## "):
            in_section = line.strip() == "## Layers"
            continue
        m = re.match(r"^(\d+)\.\s+(.*)$", line)
        if not in_section or not m:
            continue
        head = m.group(2).split(" - ", 1)[0]
        for folder in re.findall(r"`([^`]+/)`", head):
            levels[folder] = int(m.group(1))
    if not levels:
        sys.exit(f"{ORDER_DOC}: no numbered list of folders under '## Layers'")
    return levels


def folder_of(path, levels):
    best = None
    for folder in levels:
        if path.startswith(folder) and (best is None or len(folder) > len(best)):
            best = folder
    return best


def main():
    levels = read_layers()
    files = subprocess.run(
        ["git", "ls-files", "--cached", "--others", "--exclude-standard", "*.h", "*.cpp"],
        cwd=ROOT, check=True, capture_output=True, text=True).stdout.split()
    faults = []
    for name in files:
        if not (ROOT / name).is_file():
            continue  # deleted in the work tree
        free = name.startswith(FREE)
        own = folder_of(name, levels)
        if own is None and not free:
            faults.append(f"{name}: in no layer of {ORDER_DOC.relative_to(ROOT)}")
            continue
        text = (ROOT / name).read_text(encoding="utf-8", errors="replace")
        for number, line in enumerate(text.splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            kind, target = m.groups()
            if kind == "<":
                if QT_HEADER.match(target) and not name.startswith(QT_ALLOWED):
                    faults.append(f"{name}:{number}: includes Qt ({target}) outside gui/")
                continue
            if free:
                continue
            theirs = folder_of(target, levels)
            if theirs is None or theirs == own:
                continue
            if levels[theirs] >= levels[own]:
                where = "beside" if levels[theirs] == levels[own] else "above"
                faults.append(f"{name}:{number}: {own} includes {target}, {where} it")
    for fault in faults:
        print(fault)
    if faults:
        print(f"check-layers: {len(faults)} fault(s); the order is in "
              f"{ORDER_DOC.relative_to(ROOT)}", file=sys.stderr)
        return 1
    print("check-layers: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
