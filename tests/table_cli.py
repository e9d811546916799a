#!/usr/bin/env python3
"""table_cli.py CALVOX ROOT

Runs `calvox --table` as a user would, in a fresh temporary directory with a
copy of ROOT/examples, and checks the exit status, standard output and
standard error of each case; also the table example in ROOT/README.md.
Prints every failure and exits 1 if any.
"""

import csv
import io
import json
import math
import os
import re
import resource
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

calvox, root = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
failures = []


def check(name, ok, detail=""):
    if not ok:
        failures.append(f"{name}: {detail}")


def environment(**extra):
    env = {k: v for k, v in os.environ.items()
           if k not in ("CALVOX_MEMORY", "COLUMNS", "LINES", "LC_ALL", "LC_CTYPE", "LANG",
                        "NO_COLOR")}
    env.update(extra)
    return env


def run(*args, **env):
    p = subprocess.run([calvox, *args], capture_output=True, text=True, env=environment(**env),
                       timeout=300)
    return p.returncode, p.stdout, p.stderr


def table(*args, **env):
    """The CSV table as a list of dicts (all texts), with status and stderr."""
    status, out, err = run("--table", *args, "--format", "csv", **env)
    return status, list(csv.DictReader(io.StringIO(out))), err


def solve(model, *sets, options=()):
    args = ["--solve", model, "--json", *options]
    for s in sets:
        args += ["--set", s]
    _, out, _ = run(*args)
    doc = json.loads(out)
    return doc, {v["name"]: v["value"] for v in doc["variables"]}


def storage_file(path, *lines):
    with open(path, "w", newline="") as f:
        f.write("".join(line + "\r\n" for line in ("QV!2",) + lines))


work = tempfile.mkdtemp(prefix="calvox_table_")
try:
    os.chdir(work)
    shutil.copytree(os.path.join(root, "examples"), "examples")
    for f in os.listdir("examples"):
        shutil.copy(os.path.join("examples", f), f)

    # ---- Each range form gives its values, typed in as --set types them ----
    ranges = [
        ("t=0:0.5:0.125", [0, 0.125, 0.25, 0.375, 0.5]),
        ("t=0:1/5", [0, 0.25, 0.5, 0.75, 1]),
        ("t=0.1,0.2,2/5", [0.1, 0.2, 0.4]),
        ("t=0:2*0.5:1/4", [0, 0.25, 0.5, 0.75, 1]),           # expressions
        ("t=0:0.3:0.1", [0, 0.1, 0.2, 0.3]),                  # TO kept, no 0.30000000000000004
        ("t=1:0:-0.5", [1, 0.5, 0]),
        ("t=0:1:0.3", [0, 0.3, 0.6, 0.8999999999999999]),     # FROM + 3 * STEP, not a sum
        ("t=0.25", [0.25]),
    ]
    for vary, want in ranges:
        status, rows, err = table("kepler", "--vary", vary, "--show", "t")
        got = [float(r["t"]) for r in rows]
        check(f"range {vary}", status == 0 and got == want and err == "", (status, got, err))
        check(f"range {vary} numbers", [int(r["row"]) for r in rows] == list(range(1, len(want) + 1)),
              rows)

    # Ranges across the whole scale: no value overflows (the rows may not solve).
    for vary, want in [("t=-1.7e308:1.7e308/5", [-1.7e308, -8.5e307, 0, 8.5e307, 1.7e308]),
                       ("t=1.7e308:-1.7e308:-1.7e308", [1.7e308, 0, -1.7e308])]:
        status, rows, err = table("kepler", "--vary", vary, "--show", "t")
        got = [float(r["t"]) if r["t"] else None for r in rows]
        check(f"range {vary}", got == want and not any("--vary" in r["outcome"] for r in rows),
              (status, got, err))

    # A value typed in its display unit is printed as it was typed (7 ft, not 6.999999999999999).
    storage_file("imperial.qv", "=v", "#1", ":n", "L", ":s", "i", ":u", "m", ":d", "ft",
                 "#2", ":n", "P", ":s", "i", ":u", "Pa", ":d", "psi",
                 "=u", "#1", ":f", "ft", ":t", "m", ":m", ".3048",
                 "#2", ":f", "psi", ":t", "Pa", ":m", "6894.757293168361",
                 "=r", "#1", ":r", "L * P = L * P")
    status, rows, err = table("imperial", "--vary", "L=7,0.1", "--vary", "P=1000")
    check("display unit values as typed", [(r["L"], r["P"]) for r in rows] ==
          [("7", "1000"), ("0.1", "1000")], (status, rows, err))

    # ---- Every row is what --solve gives for its values, to the last bit ----
    status, rows, _ = table("kepler", "--vary", "e=0.2,0.7", "--vary", "t=0.1,1/3,0.9",
                            "--set", "a=2")
    check("combinations count", status == 0 and len(rows) == 6, (status, len(rows)))
    order = [(r["e"], r["t"]) for r in rows]
    check("first --vary slowest", order == [("0.2", "0.1"), ("0.2", "0.3333333333333333"),
                                            ("0.2", "0.9"), ("0.7", "0.1"),
                                            ("0.7", "0.3333333333333333"), ("0.7", "0.9")], order)
    for r in rows:
        _, fresh = solve("kepler", f"e={r['e']}", f"t={r['t']}", "a=2")
        for name, value in fresh.items():
            check(f"row {r['row']} {name} as --solve", float(r[name]) == value, (r[name], value))
    check("columns in sheet order", list(rows[0].keys()) ==
          ["row", "E", "M", "e", "t", "T", "nu", "a", "r", "outcome"], list(rows[0].keys()))

    # ---- --show picks the columns ----
    status, out, _ = run("--table", "kepler", "--vary", "t=0,0.5", "--show", "nu,t", "--show=E",
                         "--format", "csv")
    check("--show", out.splitlines()[0] == "row,nu,t,E,outcome", out)

    # ---- A failing row: its outcome, its varied values only, the rest go on ----
    status, rows, err = table("kepler", "--vary", "t=0.25,1e21,0.5", "--show", "t,E")
    check("failing row status", status == 1, status)
    check("failing row", [r["outcome"] for r in rows] ==
          ["solved", "not solved: rules 2, 3, 4, 5 not satisfied; "
           "iteration: No progress in extended iteration, iterations: 25, "
           "residual: 6.2832E21", "solved"], rows)
    check("failing row values", rows[1]["t"] == "1e+21" and rows[1]["E"] == "" and
          float(rows[2]["E"]) == solve("kepler", "t=0.5")[1]["E"], rows)
    check("failing row stderr", err == "calvox: 1 of 3 rows not solved\n", err)

    # ---- Failed rows name the error and the rule, as --solve does, and keep their values ----
    storage_file("faults.qv", "=v", "#1", ":n", "x", ":v", "9", ":s", "i", "#2", ":n", "y",
                 "#3", ":n", "a", ":v", "1", ":s", "i", "#4", ":n", "b", ":v", "1", ":s", "i",
                 "#5", ":n", "p", "#6", ":n", "q", ":v", "2", ":s", "i",
                 "=r", "#1", ":r", "y = SQRT(x)", "#2", ":r", "a = b",
                 "#3", ":r", "IF x > 5 THEN p = q * 2")
    # No real root for c < 0: the iteration fails.
    storage_file("root.qv", "=v", "#1", ":n", "w", ":v", "1", ":s", "g",
                 "#2", ":n", "c", ":v", "4", ":s", "i", "=r", "#1", ":r", "w*w = c")
    failures_cases = [
        # what, model, options, the failed row's outcome (or how it starts: the iteration's
        # figures are --solve's), its varied value, and --solve's options for that row
        ("domain error", "faults", ["--vary", "x=-1,9"],
         "not solved: rule 1: SQRT: Argument error", "-1", ["--set", "x=-1"]),
        ("inconsistent rule", "faults", ["--vary", "a=2,1"], "not solved: rule 2: Inconsistent",
         "2", ["--set", "a=2"]),
        ("unknown left", "faults", ["--vary", "x=4,9"], "not solved: unknown left: p", "4",
         ["--set", "x=4"]),
        ("bad varied value", "faults", ["--vary", "x=1+,9"], "--vary x=1+: Missing operand", "",
         None),
        ("iteration fails", "root", ["--vary", "c=-4,9"],
         "not solved: rule 1 not satisfied; iteration: No progress in extended iteration, "
         "iterations: ", "-4", ["--set", "c=-4"]),
        # A guess's start, not where the iteration left it.
        ("Newton's iteration from a start", "root",
         ["--set", "c=-4", "--guess", "w=1", "--vary", "w=-3", "--iteration", "plain"],
         "not solved: rule 1 not satisfied; iteration: Iteration limit reached, iterations: 10, "
         "residual: ", "-3", ["--set", "c=-4", "--guess", "w=-3", "--iteration", "plain"]),
    ]
    for what, model, options, outcome, typed, solve_options in failures_cases:
        status, rows, err = table(model, *options)
        varied = next(o for o in reversed(options) if "=" in o)
        name = varied.split("=")[0]
        if solve_options:
            said = json.loads(run("--solve", model, "--json", *solve_options)[1])["outcome"]["text"]
            said = said[0].lower() + said[1:]
            check(f"failed row as --solve: {what}", said.startswith(outcome), (outcome, said))
            outcome = said
        # The row after it solves: nothing of the failure is left.
        n = len(varied.split(","))
        check(f"failed row: {what}", status == 1 and len(rows) == n and
              rows[0]["outcome"] == outcome and rows[0][name] == typed and
              all(v == "" for k, v in rows[0].items() if k not in ("row", name, "outcome")) and
              all(r["outcome"] == "solved" for r in rows[1:]) and
              err == f"calvox: 1 of {n} rows not solved\n", (status, rows, err))

    # ---- A JSON shard counts its own rows and failures, the whole table beside them ----
    whole = ["kepler", "--vary", "t=0.25,1e21,0.5,0.75,1e22", "--show", "t", "--format", "json"]
    docs = [json.loads(run("--table", *whole, "--shard", f"{k}/2")[1]) for k in (0, 1)]
    full = json.loads(run("--table", *whole)[1])
    check("json shard counts",
          [(d["total_rows"], d["failed_rows"], d["table_rows"]) for d in docs] ==
          [(2, 1, 5), (3, 1, 5)] and
          (full["total_rows"], full["failed_rows"], full["table_rows"]) == (5, 2, 5) and
          [len(d["rows"]) for d in docs] == [2, 3], [(d["total_rows"], d["failed_rows"]) for d in docs])

    # ---- --chain starts each row from the row before's solution ----
    storage_file("growth.qv", "=v", "#1", ":n", "x", ":v", "0", ":s", "g",
                 "#2", ":n", "a", ":v", "1", ":s", "i", "=r", "#1", ":r", "x + EXP(x) = a")
    # Newton's method alone solves a = 100 from 0 but not from the solution for 10.
    newton = ("--iteration", "plain")
    status, plain, _ = table("growth", "--vary", "a=10,100", "--show", "x", *newton)
    status_c, chained, _ = table("growth", "--vary", "a=10,100", "--show", "x", "--chain",
                                 *newton)
    storage_file("from.qv", "=v", "#1", ":n", "x", ":v", chained[0]["x"], ":s", "g",
                 "#2", ":n", "a", ":v", "1", ":s", "i", "=r", "#1", ":r", "x + EXP(x) = a")
    doc, _ = solve("from", "a=100", options=newton)
    check("chain: row 2 as a model guessing row 1's x",
          (chained[1]["outcome"] == "solved") == (doc["outcome"]["result"] == "solved") and
          chained[1]["outcome"] != plain[1]["outcome"], (chained, plain, doc["outcome"]))
    # The extended iteration solves both, chained or not, each as --solve does.
    status_c, chained, _ = table("growth", "--vary", "a=10,100", "--show", "x", "--chain")
    doc, values = solve("from", "a=100")
    check("chain: extended", status_c == 0 and chained[1]["outcome"] == "solved" and
          float(chained[1]["x"]) == values["x"], (chained, values))
    status, rows, _ = table("kepler", "--vary", "t=0:1/21", "--chain", "--show", "E")
    _, ref, _ = table("kepler", "--vary", "t=0:1/21", "--show", "E")
    check("chain: the same roots", status == 0 and all(
        math.isclose(float(a["E"]), float(b["E"]), rel_tol=1e-9, abs_tol=1e-9)
        for a, b in zip(rows, ref)), rows)

    # ---- Formats: CSV (the default off a terminal), JSON, aligned text ----
    args = ["kepler", "--vary", "t=0:1/5", "--vary", "e=0.5", "--show", "t,E,nu"]
    status, default_out, _ = run("--table", *args)
    status, csv_out, _ = run("--table", *args, "--format", "csv")
    check("csv is the default off a terminal", default_out == csv_out, default_out)
    rows = list(csv.reader(io.StringIO(csv_out)))
    check("csv header", rows[0] == ["row", "t", "E", "nu", "outcome"], rows[0])
    # Full precision: the text reads back as --solve's number, and is no longer than needed.
    E = solve("kepler", "t=0.25")[1]["E"]
    check("csv full precision", float(rows[2][2]) == E and rows[2][2] == repr(E), rows[2])
    status, json_out, _ = run("--table", *args, "--format", "json")
    doc = json.loads(json_out)
    check("json columns", [c["name"] for c in doc["columns"]] == ["row", "t", "E", "nu", "outcome"]
          and doc["columns"][2]["unit"] == "deg" and doc["columns"][1]["varied"], doc["columns"])
    half = solve("kepler", "t=0.5")[1]
    check("json rows", len(doc["rows"]) == 5 and doc["rows"][2] ==
          [3, 0.5, half["E"], half["nu"], "solved"] and doc["total_rows"] == 5 and
          doc["failed_rows"] == 0, doc)
    check("json = csv", [[str(v) for v in r[1:4]] for r in doc["rows"]] ==
          [[x if "e" not in x else str(float(x)) for x in r[1:4]] for r in rows[1:]], doc["rows"])
    status, text_out, _ = run("--table", *args, "--format", "text")
    lines = text_out.splitlines()
    check("text header", lines[0].split() == ["row", "t", "E", "[deg]", "nu", "[deg]", "outcome"],
          lines[0])
    ends = [line.index("solved") for line in lines[1:]]
    check("text aligned", len(set(ends)) == 1 and len(lines) == 6 and
          all(len(line) == len(lines[1]) for line in lines[1:]), text_out)
    check("text values", lines[3].split()[:3] == ["3", "0.5", rows[3][2]], lines[3])
    storage_file("odd.qv", "=v", "#1", ":n", "c", "#2", ":n", "p", ":v", "'red", ":s", "i",
                 "=r", "#1", ":r", "c = p")
    status, out, _ = run("--table", "odd", "--vary", "p='red,'big", "--format", "csv")
    check("csv symbols", out == "row,c,p,outcome\n1,'red,'red,solved\n2,'big,'big,solved\n", out)

    # ---- --jobs: the same bytes as one thread, in every format ----
    big = ["kepler", "--vary", "e=0.1,0.5,1e300", "--vary", "t=0:1/400"]
    for fmt in ("csv", "json", "text"):
        _, one, _ = run("--table", *big, "--format", fmt)
        status, eight, _ = run("--table", *big, "--format", fmt, "--jobs", "8")
        check(f"--jobs 8 {fmt}", status == 1 and eight == one and len(one) > 100000,
              (status, len(one), len(eight)))

    # ---- --jobs 0: a thread per core the process may run on, the same bytes ----
    _, one, _ = run("--table", *big, "--format", "csv")
    allowed = sorted(os.sched_getaffinity(0))
    for cores in (None, str(allowed[0]), ",".join(map(str, allowed[:2]))):
        wrap = ["taskset", "-c", cores] if cores and shutil.which("taskset") else []
        if cores and not wrap:
            continue
        p = subprocess.run([*wrap, calvox, "--table", *big, "--format", "csv", "--jobs", "0"],
                           capture_output=True, text=True, env=environment(), timeout=300)
        check(f"--jobs 0 on cores {cores}", p.returncode == 1 and p.stdout == one, p.stderr)

    # ---- The model from standard input and a FIFO: the same bytes, every thread ----
    with open("kepler.qv", "rb") as f:
        kepler_bytes = f.read()
    os.mkfifo("kepler.fifo")
    feeder = subprocess.Popen(["sh", "-c", "cat kepler.qv > kepler.fifo"])
    for way, model, stdin in (("-", "-", kepler_bytes), ("FIFO", "kepler.fifo", None)):
        p = subprocess.run([calvox, "--table", model, *big[1:], "--format", "csv", "--jobs", "4"],
                           input=stdin, capture_output=True, env=environment(), timeout=300)
        check(f"model from {way}", p.returncode == 1 and p.stdout.decode() == one,
              p.stderr.decode())
    feeder.wait(timeout=10)

    # ---- --guess: a table of solutions from several starting points ----
    status, _, err = run("--keys", "p = 2*(w + h)<Enter><Down>d^2 = w^2 + h^2<Enter><F4>rect<Enter>")
    status, rows, err = table("rect", "--set", "p=34", "--set", "d=13", "--guess", "w=1",
                              "--vary", "w=1,3,11,20", "--show", "w,h")
    got = [(round(float(r["w"]), 9), round(float(r["h"]), 9)) for r in rows if r["outcome"] == "solved"]
    check("guess starting points", status == 0 and got == [(5, 12), (5, 12), (12, 5), (12, 5)],
          (status, err, rows))
    status, rows, err = table("rect", "--set", "p=34", "--set", "d=13", "--vary", "w=1,3",
                              "--show", "w,h")
    check("--vary without --guess makes inputs", status == 1 and
          [r["outcome"] for r in rows] == ["not solved: rule 2: Inconsistent"] * 2,
          (status, rows))

    # ---- --unit: the columns in the unit given ----
    status, rows, err = table("units", "--vary", "time=3,4", "--unit", "dist=mi", "--unit",
                              "speed=km/h", "--show", "dist,speed")
    status_csv, out, _ = run("--table", "units", "--vary", "time=3", "--unit", "dist=mi",
                             "--show", "dist", "--format", "json")
    check("--unit columns", status == 0 and
          math.isclose(float(rows[0]["dist"]), 42.195 / 1.609344, rel_tol=1e-12) and
          math.isclose(float(rows[1]["speed"]), 42.195 / 4, rel_tol=1e-12) and
          json.loads(out)["columns"][1]["unit"] == "mi", (status, err, rows, out))

    # ---- Shards through GNU parallel, merged by row number, are the table ----
    try:
        gnu = b"GNU parallel" in subprocess.run(["parallel", "--version"], capture_output=True,
                                                timeout=60).stdout
    except OSError:
        gnu = False
    if not gnu:
        print("skipped: shards through GNU parallel (install the Debian package parallel)")
    else:
        whole = ["kepler", "--vary", "t=0:1/1001", "--vary", "e=0.3,0.6", "--format", "csv"]
        _, expected, _ = run("--table", *whole)
        command = (shlex.join([calvox, "--table", *whole]) + " --shard {}/4 > shard{}.csv")
        p = subprocess.run(["parallel", "--will-cite", command, ":::", "0", "1", "2", "3"],
                           capture_output=True, text=True, env=environment(), timeout=300)
        check("parallel ran", p.returncode == 0, p.stderr)
        merge = ("{ head -n 1 shard0.csv; tail -q -n +2 shard0.csv shard1.csv shard2.csv "
                 "shard3.csv | sort -t, -k1,1n; } > merged.csv")
        subprocess.run(["bash", "-c", merge], check=True)
        merged = open("merged.csv").read()
        check("merged shards = whole table", merged == expected,
              f"{len(merged)} bytes, expected {len(expected)}")
        shard1 = list(csv.DictReader(open("shard1.csv")))
        check("shard rows keep their numbers", shard1[0]["row"] == "1" and shard1[1]["row"] == "5"
              and len(shard1) == 501, [r["row"] for r in shard1[:3]])

    # ---- Rows solve as --solve does: guesses chosen for rules left ----
    def variable(row, name, value=None, status=None):
        return [f"#{row}", ":n", name] + ([":v", value, ":s", status] if value else [])
    storage_file("rect.qv", "=v", *variable(1, "p", "34", "i"), *variable(2, "w"),
                 *variable(3, "h"), *variable(4, "d", "13", "i"),
                 "=r", "#1", ":r", "p = 2*(w + h)", "#2", ":r", "d^2 = w^2 + h^2")
    status, rows, err = table("rect.qv", "--vary", "p=34,30", "--show", "p,w,h")
    check("table automatic guesses", status == 0 and err == "" and len(rows) == 2, (status, err))
    for row in rows:
        p, w, h = (float(row[k]) for k in ("p", "w", "h"))
        check("table automatic guesses", math.isclose(2 * (w + h), p, rel_tol=1e-6) and
              math.isclose(w * w + h * h, 169, rel_tol=1e-6), row)

    # ---- Symbolic values a row types in leave no name behind for the next ----
    # Of two symbolic operands a sum is the one whose name came up last: in
    # every row as in --solve, though rows before met the names the other way.
    storage_file("sum.qv", "=v", *variable(1, "a"), *variable(2, "b"), *variable(3, "c"),
                 "=r", "#1", ":r", "c = a + b")
    status, rows, err = table("sum.qv", "--vary", "a='p,'q", "--vary", "b='q,'p")
    check("symbolic rows", status == 0 and err == "" and len(rows) == 4, (status, err))
    for row in rows:
        _, fresh = solve("sum.qv", f"a={row['a']}", f"b={row['b']}")
        check(f"symbolic row {row['row']} as --solve", row["c"] == fresh["c"], (row, fresh["c"]))

    # ---- Plots: a chart after the text table, and the SVG file ----
    plot = ["kepler", "--vary", "t=0:1/9", "--show", "t,E,nu", "--plot", "E,nu:t",
            "--format", "text"]
    status, out, err = run("--table", *plot, "--plot-file", "k.svg", COLUMNS="60", LINES="20",
                           LANG="C.UTF-8")
    lines = out.splitlines()
    chart = lines[10:]
    check("chart rows", status == 0 and len(lines) == 10 + 19 and err == "", (status, err, out))
    check("chart legend", chart[-1] == "● E [deg]   ■ nu [deg]", chart[-1:])
    check("chart x name", chart[-2].strip() == "t", chart[-2:])
    check("chart braille and width", any("\u2800" <= c <= "\u28ff" for c in out) and
          all(len(line) <= 60 for line in chart), chart)
    check("chart axes", chart[-4].lstrip().startswith("└") and "┤" in chart[0], chart)
    check("chart symbols", sum(line.count("●") for line in chart[:-1]) >= 5, chart)
    status, out, _ = run("--table", *plot, COLUMNS="60", LINES="20", LANG="C")
    check("ascii chart", all(ord(c) < 128 for c in out) and len(out.splitlines()) == 29 and
          out.splitlines()[-1] == "* E [deg]   o nu [deg]", out)
    status, out, err = run("--table", *plot[:-2], "--format", "csv", COLUMNS="60", LINES="20")
    check("chart on stderr after csv", len(out.splitlines()) == 10 and len(err.splitlines()) == 19,
          (out, err))
    try:
        svg = ET.parse("k.svg").getroot()
        ns = {"s": "http://www.w3.org/2000/svg"}
        series = svg.findall("s:g[@class='series']", ns)
        names = [g.get("data-name") for g in series]
        points = [sum(len(p.get("points").split()) for p in g.findall("s:polyline", ns))
                  for g in series]
        texts = [t.text for t in svg.iter("{http://www.w3.org/2000/svg}text")]
        check("svg series", names == ["E", "nu"] and points == [9, 9], (names, points))
        check("svg labels", "t" in texts and "E, nu [deg]" in texts and "E [deg]" in texts, texts)
        check("svg ticks", "0" in texts and "1.0" in texts and "400" in texts, texts)
    except (ET.ParseError, OSError) as e:
        check("svg parses", False, e)
    # Failed rows leave gaps: points only for solved rows.
    run("--table", "kepler", "--vary", "t=0,0.2,1e21,0.6,0.8", "--plot", "E:t", "--plot-file",
        "gap.svg")
    polylines = ET.parse("gap.svg").getroot().findall(".//{http://www.w3.org/2000/svg}polyline")
    check("svg gaps", [len(p.get("points").split()) for p in polylines] == [2, 2], len(polylines))

    # A chart that cannot be written whole (here a file-size limit) leaves the one there.
    shutil.copy("k.svg", "kept.svg")
    p = subprocess.run([calvox, "--table", *plot, "--plot-file", "kept.svg"], capture_output=True,
                       text=True, env=environment(), timeout=300,
                       preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (2000, 2000)))
    check("svg cut by a file-size limit", p.returncode == 2 and
          p.stderr == "calvox: cannot write kept.svg: Disk Space or Disk Directory Full\n" and
          open("kept.svg").read() == open("k.svg").read() and
          not [f for f in os.listdir(".") if f.startswith(".")], (p.returncode, p.stderr))

    # Several --vary: each group of rows is a series of its own colour, named in the legend.
    status, out, err = run("--table", "projectile", "--vary", "v0=10,20,30", "--vary",
                           "t=0:2:0.5", "--show", "t,y", "--plot", "y:t", "--plot-file",
                           "groups.svg", "--format", "csv", COLUMNS="80", LINES="24",
                           LANG="C.UTF-8")
    legend = err.splitlines()[-1] if err else ""
    check("chart groups legend", status == 0 and legend ==
          "● y [m] (v0 = 10 m/s)   ■ y [m] (v0 = 20 m/s)   ▲ y [m] (v0 = 30 m/s)", (status, err))
    try:
        svg = ET.parse("groups.svg").getroot()
        ns = {"s": "http://www.w3.org/2000/svg"}
        series = svg.findall("s:g[@class='series']", ns)
        groups = [g.get("data-group") for g in series]
        strokes = {g.get("stroke") for g in series}
        texts = [t.text for t in svg.iter("{http://www.w3.org/2000/svg}text")]
        check("svg groups", groups == ["v0 = 10 m/s", "v0 = 20 m/s", "v0 = 30 m/s"] and
              len(strokes) == 3, (groups, strokes))
        check("svg group legend", all(f"y [m] (v0 = {v} m/s)" in texts for v in (10, 20, 30)),
              texts)
    except (ET.ParseError, OSError) as e:
        check("svg groups parse", False, e)
    # Logarithmic axes: ticks at powers of ten; the point at t = 0 is left out and counted.
    status, out, err = run("--table", "projectile", "--vary", "t=0,0.01,0.1,1", "--show", "t,x",
                           "--plot", "x:t", "--plot-log", "xy", "--plot-file", "log.svg",
                           "--format", "csv", COLUMNS="60", LINES="20", LANG="C")
    check("log chart note", status == 0 and err.splitlines()[-1] ==
          "note: 1 point left out: not positive on a logarithmic axis", err)
    texts = [t.text for t in ET.parse("log.svg").getroot().iter("{http://www.w3.org/2000/svg}text")]
    check("log svg ticks", all(t in texts for t in ("0.01", "0.1", "1")), texts)
    check("plot-log needs plot", run("--table", "kepler", "--vary", "t=1", "--plot-log", "x")[:2] ==
          (3, ""), "")
    status, _, err = run("--table", "kepler", "--vary", "t=1", "--plot", "E:t", "--plot-log", "z")
    check("plot-log axes", status == 3 and err == "calvox: --plot-log: not x, y or xy: 'z'\n", err)

    # ---- Threads that cannot be made: the rows are solved on those there are ----
    def thread_limits():
        resource.setrlimit(resource.RLIMIT_STACK, (64 << 20, 64 << 20))  # each thread's stack
        resource.setrlimit(resource.RLIMIT_AS, (500 << 20, 500 << 20))

    def limited(*args):
        p = subprocess.run([calvox, *args], capture_output=True, text=True, env=environment(),
                           timeout=300, preexec_fn=thread_limits)
        return p.returncode, p.stdout, p.stderr

    wide = ["--table", "kepler", "--vary", "t=0:1/2000", "--format", "csv"]
    status, one, _ = run(*wide)
    if limited("--version")[0] == 0:  # a sanitizer build cannot start in 500 MB
        status, out, err = limited(*wide, "--jobs", "64")
        check("--jobs past the threads that can be made", status == 0 and out == one and
              re.fullmatch(r"calvox: --jobs 64: only \d+ threads could be started; the rows are "
                           r"solved on those\n", err), (status, err, len(out), len(one)))

    # ---- Rows come out while the table is solved; a closed output ends it ----
    big = [calvox, "--table", "kepler", "--vary", "t=0:1/2000000", "--show", "t", "--jobs", "2",
           "--format", "csv"]
    # The first rows are read long before the last is solved: a break then
    # leaves the rest interrupted.
    p = subprocess.Popen(big, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=environment())
    first = [p.stdout.readline(), p.stdout.readline()]
    p.send_signal(signal.SIGINT)
    out, _ = p.communicate(timeout=300)
    check("streamed rows", first == [b"row,t,outcome\n", b"1,0,solved\n"] and
          out.endswith(b"\n2000000,1,interrupted\n"), (first, out[-40:]))
    p = subprocess.Popen(big, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=environment())
    p.stdout.readline()
    p.stdout.close()
    check("closed output ends the table", p.wait(timeout=300) == -signal.SIGPIPE, p.returncode)
    # Rows that are only written are not kept: a table longer than a chart may
    # have runs; with a chart it is refused.
    p = subprocess.Popen([calvox, "--table", "kepler", "--vary", "t=0:1/2500000", "--show", "t",
                          "--format", "csv"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         env=environment())
    head = [p.stdout.readline(), p.stdout.readline()]
    p.stdout.close()
    p.wait(timeout=300)
    check("a long table streams", head == [b"row,t,outcome\n", b"1,0,solved\n"], head)
    status, _, err = run("--table", "kepler", "--vary", "t=0:1/2500000", "--plot", "E:t")
    check("a long chart is refused", status == 3 and err == "calvox: the table has 2500000 rows to "
          "solve; a chart keeps every row, and one process keeps at most 2000000 (use --shard)\n",
          (status, err))

    # ---- The break key and Ctrl-C stop every thread; what was solved is printed ----
    # Ctrl-\ (SIGQUIT) as Ctrl-C: the status is 128 plus the signal's number.
    for sig in (signal.SIGINT, signal.SIGQUIT):
        p = subprocess.Popen([calvox, "--table", "kepler", "--vary", "t=0:1/1000000", "--show",
                              "t", "--jobs", "2", "--format", "csv"], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, env=environment())
        time.sleep(0.5)
        p.send_signal(sig)
        out, err = p.communicate(timeout=300)
        rows = out.splitlines()
        # The rows solved by then (how many depends on the machine) and the rest, with their
        # values, in order: a run can be resumed from them.
        outcomes = {line.rsplit(",", 1)[-1] for line in rows[1:]}
        ts = [float(line.split(",")[1]) for line in rows[1:] if line.endswith(",interrupted")]
        check(f"interrupted by {sig.name}", p.returncode == 128 + sig and len(rows) == 1000001 and
              rows[-1] == "1000000,1,interrupted" and outcomes <= {"solved", "interrupted"} and
              len(ts) > 0 and all(a < b for a, b in zip(ts, ts[1:])) and
              "rows not solved (interrupted)" in err,
              (p.returncode, rows[:2], rows[-1:], err, "finished before the signal?"))

    # ---- Bad command lines and models ----
    cases = [
        (["--table", "kepler"], 3, "calvox: option --table needs --vary NAME=RANGE"),
        (["--vary", "t=1"], 2, "calvox: option --vary needs --table"),
        (["--table", "kepler", "--vary", "t"], 3, "calvox: --vary: not NAME=RANGE: 't'"),
        (["--table", "kepler", "--vary", "t=1", "--format", "xml"], 3,
         "calvox: --format: not text, csv or json: 'xml'"),
        (["--table", "kepler", "--vary", "t=1", "--shard", "4/4"], 3,
         "calvox: --shard: not K/N with 0 <= K < N: '4/4'"),
        (["--table", "kepler", "--vary", "t=1", "--jobs", "-1"], 3,
         "calvox: --jobs: not a number of threads from 0 (one per core) to 1024: '-1'"),
        (["--table", "kepler", "--vary", "t=1", "--chain", "--jobs", "2"], 3,
         "calvox: --chain solves the rows in order, one after the other: it cannot be combined "
         "with --jobs above 1 or with --shard"),
        (["--table", "kepler", "--vary", "t=1", "--plot-file", "x.svg"], 3,
         "calvox: option --plot-file needs --plot"),
        (["--table", "kepler", "--vary", "t=1", "--plot", "E"], 3,
         "calvox: --plot: not Y[,Y2...]:X: 'E'"),
        (["--table", "kepler", "--vary", "t=1", "--json"], 3,
         "calvox: option --json needs --solve or --describe (a table takes --format json)"),
        (["--table", "kepler", "--solve", "kepler"], 3,
         "calvox: only one of --solve, --table and --describe may be given"),
        (["--table", "units", "--vary", "time=1", "--unit", "dist=furlong"], 3,
         "calvox: --unit dist=furlong: no conversion from m to furlong"),
        (["--table", "kepler", "--vary", "q=1"], 3, "calvox: --vary q=1: no variable named 'q'"),
        (["--table", "kepler", "--vary", "t=0:1:-1"], 3,
         "calvox: --vary t=0:1:-1: the range is empty (STEP leads away from TO)"),
        (["--table", "kepler", "--vary", "t=0:x:1"], 3,
         "calvox: --vary t=0:x:1: TO 'x': Undefined variable"),
        (["--table", "kepler", "--vary", "t=1", "--plot", "E:q"], 3,
         "calvox: --plot: no variable named 'q'"),
        (["--table", "missing", "--vary", "t=1"], 2, "calvox: missing: File Does Not Exist"),
        (["--table", "kepler", "--vary", "t=1", "--memory", "0"], 2,
         "calvox: the memory budget of 0 bytes is too small even for an empty model (--memory or "
         "CALVOX_MEMORY; the default is 65536)"),
        (["--table", "kepler", "--vary", "t=1", "--units", "examples"], 2,
         "calvox: --units examples: a directory, not a unit file"),
    ]
    for args, want_status, want_err in cases:
        status, out, err = run(*args)
        name = " ".join(args)
        check(name, status == want_status, f"status {status}, expected {want_status}")
        check(name, err.splitlines()[:1] == [want_err], f"stderr {err!r}")
        check(name, out == "", f"stdout {out!r}")
    status, out, _ = run("--help")
    check("--help", all(s in out for s in ("--table MODEL", "--vary NAME=RANGE", "--shard K/N",
                                           "--plot Y,...:X", "rows count from 1", "1e-9")), out)

    # ---- The README's examples, as printed there ----
    readme = open(os.path.join(root, "README.md")).read().splitlines()
    starts = [i for i, line in enumerate(readme) if line.startswith("    $ calvox --table")]
    check("README has its table examples", len(starts) == 2, starts)
    for start in starts:
        command = shlex.split(readme[start][len("    $ "):])
        expected = []
        for line in readme[start + 1:]:
            if not line.startswith("    "):
                break
            expected.append(line[4:])
        p = subprocess.run([calvox, *command[1:]], capture_output=True, text=True, cwd=root,
                           env=environment(COLUMNS="72", LINES="16", LANG="C.UTF-8"))
        # The example of failed rows exits with 1; the others solve every row.
        want = 1 if any(",not solved: " in line or ",--vary " in line for line in expected) else 0
        check(f"README example {command[2]}", p.returncode == want and
              p.stdout.splitlines() == expected, f"{p.returncode} {p.stderr}\n{p.stdout}")
    # The README's chart of groups on a logarithmic axis, run as shown.
    at = next((i for i, line in enumerate(readme) if "--plot-log x --plot-file heights.svg" in line),
              None)
    check("README has a log chart example", at is not None)
    if at is not None:
        first = next(i for i in range(at, -1, -1) if readme[i].startswith("    calvox --table"))
        text = " ".join(line.strip().rstrip("\\") for line in readme[first:at + 1])
        command = shlex.split(text)
        p = subprocess.run([calvox, *command[1:]], capture_output=True, text=True, cwd=work,
                           env=environment(COLUMNS="80", LINES="24"))
        groups = [g.get("data-group") for g in ET.parse(os.path.join(work, "heights.svg"))
                  .getroot().findall("{http://www.w3.org/2000/svg}g[@class='series']")]
        check("README log chart example", p.returncode == 0 and len(groups) == 3,
              f"{p.returncode} {p.stderr} {groups}")
finally:
    os.chdir("/")
    shutil.rmtree(work, ignore_errors=True)

for f in failures:
    print(f)
print(f"{len(failures)} failure(s)" if failures else "all table cases passed")
sys.exit(1 if failures else 0)
