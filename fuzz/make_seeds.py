#!/usr/bin/env python3
"""make_seeds.py HELP_COMPILER

(Re)builds the seed corpora fuzz/corpus/NAME/ from the repository: the
example models, the unit library, the key scripts and files of the
end-to-end tests, texts quoted in the unit tests, and a small help file made
by the help compiler (HELP_COMPILER, e.g. build/default/help/calvox_help_compiler).
Inputs the fuzzer found and saved into a corpus directory stay; seeds made
here are named seed-*.
"""

import hashlib
import pathlib
import re
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORPUS = ROOT / "fuzz" / "corpus"


def put(target, name, data):
    if isinstance(data, str):
        data = data.encode("latin-1")
    d = CORPUS / target
    d.mkdir(parents=True, exist_ok=True)
    (d / f"seed-{name}").write_bytes(data)


def clear_seeds():
    for f in CORPUS.glob("*/seed-*"):
        f.unlink()


def string_literals(path):
    """The C++ string literals of a source file (no escapes but \\" kept)."""
    text = path.read_text(encoding="latin-1")
    out = []
    for m in re.finditer(r'"((?:[^"\\\n]|\\.)*)"', text):
        s = m.group(1)
        if "\\x" in s or "\\0" in s:
            continue
        s = s.replace('\\"', '"').replace("\\\\", "\\")
        if "\\" in s:
            continue
        out.append(s)
    return out


def storage_rows(path):
    """(section, {field: text}) for every row of a storage file."""
    rows, section, row, field = [], None, None, None
    for line in path.read_bytes().decode("latin-1").split("\r\n"):
        if field is not None:
            row[field] = line
            field = None
        elif line.startswith("="):
            section = line[1:]
        elif line.startswith("#"):
            row = {}
            rows.append((section, row))
        elif line.startswith(":") and row is not None:
            field = line[1:2]
    return rows


def chunks(lines, size):
    for i in range(0, len(lines), size):
        yield lines[i:i + size]


def rule_seeds():
    # The example models: their rules, and their inputs and guesses as settings.
    for qv in sorted((ROOT / "examples").glob("*.qv")):
        lines = []
        for section, row in storage_rows(qv):
            if section == "v" and "n" in row and "v" in row:
                status = row.get("s", "").lower()
                mark = {"i": "", "g": "~"}.get(status)
                if mark is not None:
                    lines.append(f"@{row['n']} {mark}{row['v']}")
            elif section == "r" and "r" in row:
                lines.append(row["r"])
        put("rule", qv.stem, "\n".join(lines) + "\n")
        put("rule", f"{qv.stem}-small", "@@1500\n" + "\n".join(lines) + "\n")
    # Every built-in function forwards and backwards.
    builtins = (ROOT / "functions" / "builtin_list.cpp").read_text()
    names = re.findall(r'E::\w+\("([A-Z_0-9]+)"', builtins)
    for name in names:
        put("rule", f"fn-{name}",
            f"y = {name}(x)\n@x 0.5\nz = {name}(x, 2, 3)\n0.25 = {name}(w)\n@w ?0.3\n"
            f"v = {name}()\n(a, b) = {name}((1, 2))\n")
    # Rules quoted in the tests of the compiler, the solvers and the functions.
    rules = []
    for folder in ("compiler", "solver", "functions"):
        for test in sorted((ROOT / folder).glob("*_test.cpp")):
            rules += [s for s in string_literals(test)
                      if 2 < len(s) <= 200 and re.search(r"[=<>]|IF|THEN", s)]
    seen = list(dict.fromkeys(rules))
    for i, part in enumerate(chunks(seen, 30)):
        put("rule", f"tests-{i:02d}", "\n".join(part) + "\n@x 2\n@y ~1\n")


def value_text_seeds():
    texts = []
    for test in (ROOT / "solver" / "value_text_test.cpp", ROOT / "eval" / "number_text_test.cpp"):
        texts += [s for s in string_literals(test) if 0 < len(s) <= 200]
    texts = list(dict.fromkeys(texts))
    for i, part in enumerate(chunks(texts, 8)):
        put("value_text", f"tests-{i:02d}", "\n".join(part) + "\n")
        put("value_text", f"tests-{i:02d}-small", "@@600\n" + "\n".join(part) + "\n")
    put("value_text", "forms", "2.5\nx*2\n'red\ng + SQRT(x)\n(1, 2)\n1E308*10\n-0\nc\n")


def model_file_seeds():
    files = sorted((ROOT / "examples").glob("*.qv")) + sorted((ROOT / "units").glob("*.qv"))
    files += sorted((ROOT / "tests" / "e2e").glob("*.files/*.[qQ][vV]"))
    for f in files:
        if f.is_file():
            put("model_file", f"{f.parent.name}-{f.name}", f.read_bytes())
    # A small budget: the loads run out of memory part of the way.
    for name, budget in (("loan", 1600), ("accircuit", 2400), ("idealgas", 1600)):
        put("model_file", f"small-{name}",
            f"@@{budget}\n".encode() + (ROOT / "examples" / f"{name}.qv").read_bytes())


HELP_SOURCE = """\
@topic !help
@title Using help
PgDn and PgUp page through a topic.
Left and Right pick a related topic.
@see /unknown
@topic /unknown
@title No help here
There is no help for this place.
@topic e60 pvi
@title Values
A value is a number or an expression.
@page
Second page of the values.
@page
Third page.
@see c419
@see !help Help on help
@topic c419
@title The command menu
Blank, Copy, Delete and more.
@see e60
@see /unknown
@see !help
"""


def help_seeds(compiler):
    with tempfile.TemporaryDirectory() as tmp:
        src = pathlib.Path(tmp) / "help.txt"
        src.write_text(HELP_SOURCE)
        out = pathlib.Path(tmp) / "CALVOX.HLP"
        subprocess.run([compiler, str(out), str(src)], check=True)
        small = out.read_bytes()
    e2e = (ROOT / "tests" / "e2e" / "help_error_message.files" / "CALVOX.HLP").read_bytes()
    keys = ["", "<PgDn><PgDn><PgUp><Right><Enter>L<Left><Enter>",
            "I<Down><Down><End><Home><Enter>L?<F1>QI<PgDn><Enter>",
            "<Right><Right><Right><Enter><Enter>LLx"]
    for i, k in enumerate(keys):
        put("help_file", f"small-{i}", k.encode() + b"\n" + small)
        put("help_file", f"e2e-{i}", k.encode() + b"\n" + e2e)


def config_seeds():
    lines = [s for s in string_literals(ROOT / "app" / "config_test.cpp") if len(s) <= 100]
    lines = [s for s in lines if "\r" not in s and "\n" not in s]
    put("config", "tests", "\r\n".join(lines) + "\r\n")
    for f in sorted((ROOT / "tests" / "e2e").glob("*.files/*.[cC][fF][gG]")):
        put("config", f"{f.parent.name}", f.read_bytes())
    put("config", "all", "Use colour: N\nBottom line: y\nSlow screen: N\nSolid lines: n\n")


def options_seeds():
    cases = [
        ["", "model"],
        ["", "--solve", "loan.qv", "--set", "rate=0.5", "--json", "--units", "km.qv"],
        ["64K", "--play", "-", "--attrs", "model"],
        ["", "--keys", "abc<Enter><F9><lt><Ctrl-A><Alt-X>", "--memory", "400"],
        ["1000", "--memory=2K", "--units=a.qv", "--", "--model"],
        ["", "--solve=m", "--set=x=", "--help"],
        ["", "--version"],
    ]
    for i, args in enumerate(cases):
        put("options", f"case-{i}", "\n".join(args) + "\n")


def key_script_seeds():
    for keys in sorted((ROOT / "tests" / "e2e").glob("*.keys")):
        args = keys.with_suffix(".args")
        head = b""
        if args.exists():
            words = [w for w in args.read_text().split() if w != "--attrs"]
            if words:
                head = ("-- " if not words[0].startswith("--") else "").encode() + \
                    " ".join(words).encode() + b"\n"
        put("key_script", keys.stem, head + keys.read_bytes())


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    clear_seeds()
    rule_seeds()
    value_text_seeds()
    model_file_seeds()
    help_seeds(sys.argv[1])
    config_seeds()
    options_seeds()
    key_script_seeds()


if __name__ == "__main__":
    main()
