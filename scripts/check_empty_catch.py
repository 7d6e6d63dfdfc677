#!/usr/bin/env python3
"""Fails when a `catch (...)` block under the given folder is empty or holds only comments.

A swallowed failure leaves no trace: every catch-all either handles the failure (logs what it
was, or turns it into a value) or hands the task to the launch helper, which does. Only the
async kernel (src/core/async), which implements that helper, may end a failure silently.

    check_empty_catch.py <source folder> [<source folder> ...]
"""

import pathlib
import re
import sys

EMPTY_CATCH = re.compile(r"catch\s*\(\s*\.\.\.\s*\)\s*\{((?:\s|//[^\n]*\n|/\*.*?\*/)*)\}", re.S)
ALLOWED = ("core/async/",)
SUFFIXES = {".cpp", ".h"}


def empty_catches(root: pathlib.Path):
    for path in sorted(root.rglob("*")):
        if path.suffix not in SUFFIXES or not path.is_file():
            continue
        relative = path.relative_to(root).as_posix()
        if relative.startswith(ALLOWED):
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for match in EMPTY_CATCH.finditer(text):
            line = text.count("\n", 0, match.start()) + 1
            yield f"{root.name}/{relative}:{line}"


def main(folders):
    if not folders:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    found = [where for folder in folders for where in empty_catches(pathlib.Path(folder))]
    for where in found:
        print(f"{where}: empty catch (...): handle the failure or launch the task through launchTask")
    if found:
        print(f"{len(found)} empty catch (...) block(s)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
