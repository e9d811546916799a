#!/usr/bin/env python3
"""Checks the manual page docs/calvox.1.

  man_page_test.py CALVOX ROOT

  - groff renders it with every warning enabled and gives none (skipped,
    exit 77, when groff is missing);
  - it names every option and environment variable of `calvox --help`, and
    no option the program does not have;
  - it names every member of the JSON document of `calvox --solve --json`.
"""

import json
import os
import re
import shutil
import subprocess
import sys


def members(item, found):
    if isinstance(item, dict):
        for key, value in item.items():
            found.add(key)
            members(value, found)
    elif isinstance(item, list):
        for value in item:
            members(value, found)
    return found


def main():
    calvox, root = sys.argv[1:3]
    page_file = os.path.join(root, "docs", "calvox.1")
    if not shutil.which("groff"):
        print("groff not installed: skipped")
        return 77
    failures = []
    out = subprocess.run(["groff", "-man", "-ww", "-z", page_file], capture_output=True,
                         text=True, timeout=60)
    if out.returncode != 0 or out.stderr:
        failures.append(f"groff warns (status {out.returncode}):\n{out.stderr}")

    page = open(page_file, encoding="utf-8").read().replace("\\-", "-")
    usage = subprocess.run([calvox, "--help"], capture_output=True, text=True,
                           timeout=60).stdout
    option = re.compile(r"(?<![\w-])--[a-z][a-z-]*")
    variable = re.compile(r"\b(?:CALVOX_[A-Z_]+|NO_COLOR)\b")
    for name in sorted(set(option.findall(usage)) - set(option.findall(page))):
        failures.append(f"option {name} is not in the manual page")
    for name in sorted(set(option.findall(page)) - set(option.findall(usage))):
        failures.append(f"the manual page names {name}, which calvox --help does not")
    for name in sorted(set(variable.findall(usage)) - set(variable.findall(page))):
        failures.append(f"environment variable {name} is not in the manual page")

    solved = subprocess.run([calvox, "--solve", os.path.join(root, "examples", "units.qv"),
                             "--json"], capture_output=True, text=True, timeout=60)
    for name in sorted(members(json.loads(solved.stdout), set())):
        if not re.search(rf"^\.B[R]? {re.escape(name)}\b", page, re.MULTILINE):
            failures.append(f"JSON member {name} is not in the manual page")

    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
