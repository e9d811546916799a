#!/usr/bin/env python3
"""Installs the build into a temporary prefix and runs the installed program.

  install_test.py CMAKE BUILD ROOT

Checks that `cmake --install BUILD --prefix P` puts exactly the program, the
help file, the unit library, the example models and the manual page under P,
and then, from an empty working directory elsewhere, that the installed
program
  - solves every installed example to its known answers (tests/examples.txt),
    with a unit file of the library named only by its name;
  - opens its help window from share/calvox/CALVOX.HLP;
  - finds `--units length` in share/calvox/units/.
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import examples_test  # noqa: E402


def files_under(top):
    found = set()
    for folder, _, names in os.walk(top):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), top))
    return found


def expected_files(root):
    want = {"bin/calvox", "share/calvox/CALVOX.HLP", "share/man/man1/calvox.1",
            "share/calvox/units/README.md"}
    for folder in ("units", "examples"):
        for name in os.listdir(os.path.join(root, folder)):
            if name.endswith(".qv"):
                want.add(f"share/calvox/{folder}/{name}")
    return want


def play(calvox, work, keys, *args):
    out = subprocess.run([calvox, "--keys", keys, *args], cwd=work, capture_output=True,
                         text=True, timeout=60)
    return out.returncode, out.stdout


def main():
    cmake, build, root = sys.argv[1:4]
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        prefix = os.path.join(scratch, "prefix")
        work = os.path.join(scratch, "elsewhere")
        os.makedirs(work)
        out = subprocess.run([cmake, "--install", build, "--prefix", prefix],
                             capture_output=True, text=True, timeout=120)
        if out.returncode != 0:
            print(f"FAILED: cmake --install exits {out.returncode}:\n{out.stdout}{out.stderr}")
            return 1
        got, want = files_under(prefix), expected_files(root)
        for name in sorted(want - got):
            failures.append(f"not installed: {name}")
        for name in sorted(got - want):
            failures.append(f"installed, but not expected: {name}")
        for source, installed in (("docs/calvox.1", "share/man/man1/calvox.1"),
                                  ("units/README.md", "share/calvox/units/README.md"),
                                  ("examples/loan.qv", "share/calvox/examples/loan.qv")):
            a, b = os.path.join(root, source), os.path.join(prefix, installed)
            if os.path.exists(b) and open(a, "rb").read() != open(b, "rb").read():
                failures.append(f"{installed} is not {source}")
        calvox = os.path.join(prefix, "bin", "calvox")
        if failures or not os.access(calvox, os.X_OK):
            for f in failures:
                print("FAILED:", f)
            return 1

        # The examples, from their installed place; a --units file of the
        # library by its bare name (units/time.qv becomes time).
        share = os.path.join(prefix, "share", "calvox")
        cases = examples_test.read_table(os.path.join(root, "tests", "examples.txt"))
        for case in cases:
            case.model = os.path.join(share, case.model)
            case.options = [os.path.basename(o)[:-3] if o.startswith("units/") else o
                            for o in case.options]
            examples_test.run_solve(calvox, work, case, failures)

        status, screen = play(calvox, work, "<F1><dump>")
        if status != 0 or "PgDn   PgUp   Last topic   Index" not in screen:
            failures.append(f"F1 shows no help window (status {status}):\n{screen}")
        if "Help file not found" in screen:
            failures.append("the installed program does not find its help file")

        status, screen = play(calvox, work, "=U", "--units", "length")
        if status != 0 or "km        m         1000" not in screen:
            failures.append(f"--units length does not merge the installed library:\n{screen}")
    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
