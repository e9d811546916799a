#!/usr/bin/env python3
"""Solves the example models and checks their known answers (tests/examples.txt).

  examples_test.py solve CALVOX ROOT TABLE
      through `calvox --solve MODEL [options] --json`: exit status 0 and the
      expected values; skipped (exit 77) when the program has no --solve yet
  examples_test.py play CALVOX ROOT TABLE
      through the key-script player: the model is loaded without its saved
      outputs, --set values go into the file, a --units file is loaded with
      F3; F9 solves, F4 saves the model (values in the calculation units) and
      every rule's status is read from the status line

ROOT is the repository's top folder; the table's file names are relative to it.
"""

import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

RELATIVE = 1e-9
ABSOLUTE = 1e-12  # for expected values of 0

# What the status line may show for a rule after a good solve: a comment, a
# satisfied rule, and an IF rule whose condition is false.
GOOD_STATUSES = ("Satisfied", "Comment", "* Ignored")


class Case:
    def __init__(self, line, number):
        words = shlex.split(line)
        self.model, self.options = words[0], words[1:]
        self.title = line.strip()
        self.number = number
        self.expected = []  # (name, [(value, unit or None)...]) or (name, "'symbol")
        self.sets, self.units = [], []
        i = 0
        while i < len(self.options):
            option = self.options[i]
            if option in ("--set", "--units") and i + 1 < len(self.options):
                (self.sets if option == "--set" else self.units).append(self.options[i + 1])
                i += 2
            else:
                raise ValueError(f"line {number}: unknown option {option}")


def read_table(path):
    cases = []
    for number, line in enumerate(open(path), 1):
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        if not line[0].isspace():
            cases.append(Case(line, number))
            continue
        if not cases:
            raise ValueError(f"line {number}: an answer before the first model")
        words = line.split()
        name, rest = words[0], words[1:]
        if len(rest) == 1 and rest[0].startswith("'"):
            cases[-1].expected.append((name, rest[0]))
            continue
        if len(rest) not in (1, 2, 4):
            raise ValueError(f"line {number}: expected NAME VALUE [UNIT [VALUE UNIT]]")
        values = [(float(rest[k]), rest[k + 1] if k + 1 < len(rest) else None)
                  for k in range(0, len(rest), 2)]
        cases[-1].expected.append((name, values))
    return cases


def close(got, want):
    return abs(got - want) <= max(RELATIVE * abs(want), ABSOLUTE)


def symbol_text(value):
    """A symbolic value's name, whether written with its apostrophe or not."""
    return value[1:] if isinstance(value, str) and value.startswith("'") else value


def check_answers(case, lookup, failures):
    """lookup(name) gives (numbers, texts) found for the variable, or None."""
    for name, want in case.expected:
        found = lookup(name)
        if found is None:
            failures.append(f"{case.title}: no value for {name}")
            continue
        numbers, texts = found
        if isinstance(want, str):
            if symbol_text(want) not in {symbol_text(t) for t in texts}:
                failures.append(f"{case.title}: {name} is {texts or numbers}, expected {want}")
        elif not any(close(got, value) for value, _ in want for got in numbers):
            shown = ", ".join(f"{v!r} {u or ''}".strip() for v, u in want)
            failures.append(f"{case.title}: {name} is {numbers or texts}, expected {shown}")


# ---------------------------------------------------------------- --solve

def supports_solve(calvox):
    out = subprocess.run([calvox, "--help"], capture_output=True, text=True, timeout=60)
    return "--solve" in out.stdout + out.stderr


def json_entry(data, name):
    """The JSON object or value that describes the variable `name`: an object
    with "name": name anywhere, else a member `name` of "variables" or of the
    top-level object."""
    stack = [data]
    while stack:
        item = stack.pop()
        if isinstance(item, dict):
            if item.get("name") == name:
                return item
            stack.extend(item.values())
        elif isinstance(item, list):
            stack.extend(item)
    if isinstance(data, dict):
        variables = data.get("variables")
        if isinstance(variables, dict) and name in variables:
            return variables[name]
        if name in data:
            return data[name]
    return None


def leaves(item):
    """Every number and text inside a JSON value."""
    numbers, texts = [], []
    stack = [item]
    while stack:
        x = stack.pop()
        if isinstance(x, (bool, int, float)):
            numbers.append(float(x))
        elif isinstance(x, str):
            texts.append(x)
            try:
                numbers.append(float(x))
            except ValueError:
                pass
        elif isinstance(x, dict):
            stack.extend(v for k, v in x.items() if k != "name")
        elif isinstance(x, list):
            stack.extend(x)
    return numbers, texts


def run_solve(calvox, root, case, failures):
    command = [calvox, "--solve", case.model, *case.options, "--json"]
    out = subprocess.run(command, cwd=root, capture_output=True, text=True, timeout=120)
    if out.returncode != 0:
        failures.append(f"{case.title}: exit status {out.returncode}: {out.stderr.strip()}")
        return
    try:
        data = json.loads(out.stdout)
    except ValueError as e:
        failures.append(f"{case.title}: the output is no JSON ({e}): {out.stdout[:200]!r}")
        return

    def lookup(name):
        entry = json_entry(data, name)
        return None if entry is None else leaves(entry)

    check_answers(case, lookup, failures)


# ---------------------------------------------------------------- key scripts

def read_lines(path):
    return open(path, "rb").read().decode("latin-1").split("\r\n")


def prepared_model(lines, sets):
    """The model's lines without the saved outputs (so only the solve can give
    them), with each --set NAME=VALUE made an input of that value."""
    sets = dict(s.split("=", 1) for s in sets)
    rows, row, section, head = [], None, None, []
    for line in lines[:-1] if lines and lines[-1] == "" else lines:
        if line.startswith("=") or line.startswith("%"):
            section = line[1:] if line.startswith("=") else section
            row = None
            rows.append([line])
        elif line.startswith("#") and section == "v":
            row = [line]
            rows.append(row)
        elif row is not None:
            row.append(line)
        elif rows:
            rows[-1].append(line)
        else:
            head.append(line)
    out = list(head)
    for item in rows:
        if not item[0].startswith("#"):
            out += item
            continue
        fields, k = {}, 1
        order = []
        while k + 1 < len(item):
            fields[item[k]] = item[k + 1]
            order.append(item[k])
            k += 2
        name = fields.get(":n")
        if fields.get(":s") == "o":
            fields.pop(":v", None)
            fields[":s"] = "b"
        if name in sets:
            fields[":v"] = sets.pop(name)
            fields[":s"] = "i"
        out.append(item[0])
        for marker in (":n", ":v", ":s", ":u", ":d", ":c", ":f"):
            if marker in fields:
                out += [marker, fields[marker]]
    if sets:
        raise ValueError(f"--set names no variable of the model: {', '.join(sets)}")
    return "".join(line + "\r\n" for line in out).encode("latin-1")


def rule_rows(lines):
    """The highest row number of the rule section."""
    section, last = None, 0
    for line in lines:
        if line.startswith("="):
            section = line[1:]
        elif line.startswith("#") and section == "r":
            last = max(last, int(line[1:]))
    return last


def screens(stdout):
    return [s.split("\n") for s in stdout.split("=== screen\n")[1:]]


def status_text(status_line):
    """The rule status on the status line: "(3s) Status: * Ignored ... 61 /OK"."""
    text = status_line.split("Status:", 1)[1] if "Status:" in status_line else ""
    return text[:52].strip()


def saved_model(path):
    """name -> (numbers, texts) of the value each variable was saved with."""
    lines = read_lines(path)
    values, name, section = {}, None, None
    for i, line in enumerate(lines):
        if line.startswith("="):
            section = line[1:]
        elif section == "v" and line == ":n":
            name = lines[i + 1]
        elif section == "v" and line == ":v" and name is not None:
            text = lines[i + 1]
            try:
                values[name] = ([float(text)], [text])
            except ValueError:
                values[name] = ([], [text])
    return values


def run_play(calvox, root, case, failures):
    model = os.path.join(root, case.model)
    lines = read_lines(model)
    with tempfile.TemporaryDirectory() as work:
        name = os.path.basename(model)
        with open(os.path.join(work, name), "wb") as f:
            f.write(prepared_model(lines, case.sets))
        keys = ""
        for units in case.units:
            shutil.copy(os.path.join(root, units), work)
            keys += f"<F3>{os.path.basename(units)}<Enter>"
        rules = rule_rows(lines)
        keys += "<F9><dump><F4>solved<Enter>=r<F6><Home><BackTab>" + "<dump><Down>" * rules
        script = os.path.join(work, "keys")
        with open(script, "w") as f:
            f.write(keys)
        env = {k: v for k, v in os.environ.items()
               if k not in ("CALVOX_PRINTER", "CALVOX_MEMORY", "CALVOX_KEY_LOG", "NO_COLOR")}
        env["TERM"] = "dumb"
        out = subprocess.run([calvox, "--play", script, name], cwd=work, capture_output=True,
                             text=True, env=env, timeout=120)
        saved = os.path.join(work, "solved.QV")
        if out.returncode != 0 or out.stderr or not os.path.exists(saved):
            failures.append(f"{case.title}: status {out.returncode}, {out.stderr.strip()!r}, "
                            f"{'no' if not os.path.exists(saved) else 'a'} saved model")
            return
        shown = screens(out.stdout)
        if not shown[0][0].rstrip().endswith("/OK"):
            failures.append(f"{case.title}: after F9 the status line is {shown[0][0].strip()!r}")
        for row, screen in enumerate(shown[1:rules + 1], 1):
            status = status_text(screen[0])
            if status not in GOOD_STATUSES:
                failures.append(f"{case.title}: rule {row} is {status!r}")
        values = saved_model(saved)
        check_answers(case, values.get, failures)


def main(argv):
    if len(argv) != 5 or argv[1] not in ("solve", "play"):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    mode, calvox, root, table = argv[1], os.path.abspath(argv[2]), argv[3], argv[4]
    if mode == "solve" and not supports_solve(calvox):
        print("calvox has no --solve yet: skipped")
        return 77
    cases = read_table(table)
    failures = []
    for case in cases:
        (run_solve if mode == "solve" else run_play)(calvox, root, case, failures)
    for line in failures:
        print("FAIL " + line)
    checked = sum(len(c.expected) for c in cases)
    print(f"{len(cases)} cases, {checked} values checked, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
