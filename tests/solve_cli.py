#!/usr/bin/env python3
"""solve_cli.py CALVOX EXAMPLES VERSION

Runs `calvox --solve` (and --help, --version) as a user would, in a fresh
temporary directory, and checks the exit status, standard output and
standard error of each case. Prints every failure and exits 1 if any.
"""

import json
import math
import os
import resource
import shutil
import subprocess
import sys
import tempfile

calvox, examples, version = sys.argv[1], sys.argv[2], sys.argv[3]
failures = []


def check(name, ok, detail=""):
    if not ok:
        failures.append(f"{name}: {detail}")


def run(*args, stdin=None, input=None):
    env = {k: v for k, v in os.environ.items() if k not in ("CALVOX_MEMORY", "CALVOX_PRINTER")}
    p = subprocess.run([calvox, *args], capture_output=True, text=True, env=env, timeout=60,
                       stdin=stdin, input=input)
    return p.returncode, p.stdout, p.stderr


def run_bytes(args, **how):
    """(status, stdout bytes, stderr text) of a run with stdin as `how` says."""
    env = {k: v for k, v in os.environ.items() if k not in ("CALVOX_MEMORY", "CALVOX_PRINTER")}
    p = subprocess.run([calvox, *args], capture_output=True, env=env, timeout=60, **how)
    return p.returncode, p.stdout, p.stderr.decode("utf-8", "replace")


def storage_file(path, *lines):
    with open(path, "w", newline="") as f:
        f.write("".join(line + "\r\n" for line in ("QV!2",) + lines))


def variable(row, name, value=None, status=None, unit=None, display=None, comment=None, guess=None):
    lines = [f"#{row}", ":n", name]
    for letter, text in (("v", value), ("s", status), ("u", unit), ("d", display),
                         ("c", comment), ("f", guess)):
        if text is not None:
            lines += [":" + letter, text]
    return lines


def rules(*texts):
    lines = ["=r"]
    for i, text in enumerate(texts, 1):
        lines += [f"#{i}", ":r", text]
    return lines


def solve_json(name, *args):
    status, out, err = run("--solve", *args, "--json")
    try:
        doc = json.loads(out)
    except ValueError as e:
        check(name, False, f"not JSON ({e}): {out!r} {err!r}")
        return status, None, err
    return status, doc, err


def values_of(doc):
    return {v["name"]: v for v in doc["variables"]}


def significant_digits(text):
    mantissa = text.lstrip("-").lower().split("e")[0].replace(".", "").lstrip("0")
    return len(mantissa)


work = tempfile.mkdtemp(prefix="calvox_solve_")
try:
    os.chdir(work)
    for f in os.listdir(examples):
        shutil.copy(os.path.join(examples, f), f)

    # ---- Every example solves to its known answers ----
    R, T, P = 8.314462618, 298.15, 101325.0
    known = {
        "loan.qv": {"rate": 6.5 / 1200, "n": 360, "pmt": 1264.136046985931,
                    "total": 455088.976914935, "intrst": 255088.976914935},
        "idealgas.qv": {"V": R * T / P * 1000, "T": 25, "P": 101.325},  # L, C, kPa
        "projectile.qv": {"x": 20 * math.cos(math.radians(45)),
                          "range": 400 / 9.81, "hmax": 100 / 9.81, "tfly": 40 * math.sqrt(0.5) / 9.81},
        "system2x2.qv": {"x": 3, "y": 4},
        "units.qv": {"speed": 42195 / 12600 / 0.44704, "dist": 42.195, "time": 3.5},
    }
    for model, answers in known.items():
        status, doc, err = solve_json(model, model)
        check(model, status == 0 and err == "", f"status {status}, stderr {err!r}")
        if not doc:
            continue
        check(model, doc["outcome"]["result"] == "solved", doc["outcome"])
        check(model, all(r["status"] in (0, -2) for r in doc["rules"]), doc["rules"])
        got = values_of(doc)
        for name, want in answers.items():
            value = got.get(name, {}).get("value")
            check(f"{model} {name}", isinstance(value, (int, float)) and
                  math.isclose(value, want, rel_tol=1e-9), f"{value} != {want}")
        plain_status, plain, _ = run("--solve", model)
        check(f"{model} plain", plain_status == 0 and
              plain.rstrip("\n").endswith("Solved: every rule is satisfied"), plain)

    # ---- JSON holds values at full precision, in their shortest text ----
    status, out, _ = run("--solve", "loan.qv", "--json")
    raw = json.loads(out, parse_float=lambda s: s)
    texts = {v["name"]: v["value"] for v in raw["variables"]}
    check("loan full precision", texts["rate"] == "0.005416666666666667", texts["rate"])
    for name, text in texts.items():
        if isinstance(text, str):
            check(f"loan shortest {name}",
                  significant_digits(text) == significant_digits(repr(float(text))), text)
    loan = values_of(json.loads(out))
    check("loan exact rate", loan["rate"]["value"] == 6.5 / 1200, loan["rate"])
    check("loan states", [loan[n]["state"] for n in ("pmt", "princ")] == ["output", "input"], loan)
    check("loan rules", [r["status_text"] for r in json.loads(out)["rules"]][:2] ==
          ["Comment", "Satisfied"], out)
    status, plain, _ = run("--solve", "loan.qv")
    check("loan plain exact format", "  Output  rate    .005416666666666667        monthly interest rate\n"
          in plain, plain)
    check("loan plain rule line", "  3    Satisfied  rate = apr / 1200" in plain, plain)

    # ---- Settings are typed into the Input field, in the display unit ----
    status, doc, err = solve_json("set", "loan.qv", "--set", "apr=7", "--set", "years=10+5")
    got = values_of(doc)
    check("set", status == 0 and got["n"]["value"] == 180 and got["rate"]["value"] == 7 / 1200,
          (status, err, got["n"]))
    status, doc, _ = solve_json("set output", "loan.qv", "--set", "total=500000", "--set", "princ=")
    got = values_of(doc) if doc else {}
    r = 6.5 / 1200
    check("set output becomes input, blank takes an input away",
          status == 0 and got["total"]["state"] == "input" and got["princ"]["state"] == "output"
          and math.isclose(got["princ"]["value"], 500000 / 360 * (1 - (1 + r) ** -360) / r,
                           rel_tol=1e-12), got.get("princ"))
    status, doc, _ = solve_json("set guess", "system2x2.qv", "--set", "x=3")
    got = values_of(doc) if doc else {}
    check("set guess becomes input", status == 0 and got["x"]["state"] == "input" and
          got["y"]["value"] == 4, got)
    status, doc, _ = solve_json("set display unit", "idealgas.qv", "--set", "T=0")
    got = values_of(doc) if doc else {}
    check("set display unit", status == 0 and got["T"]["value"] == 0 and
          math.isclose(got["V"]["value"], R * 273.15 / P * 1000, rel_tol=1e-12), got.get("V"))

    # ---- Symbolic values, unit files ----
    storage_file("colour.qv", "=v", *variable(1, "c", comment="a colour"),
                 *variable(2, "paint"), *rules("c = paint", "IF c = 'red THEN stop = 1"),
                 )
    status, doc, err = solve_json("symbolic", "colour.qv", "--set", "paint='red")
    got = values_of(doc) if doc else {}
    check("symbolic", got.get("c", {}).get("value") == "'red" and
          got["c"]["value_text"] == "'red", (status, err, got))

    storage_file("dist.QV", "=v", *variable(1, "d", "5000", "i", "m", "km"),
                 *variable(2, "e", unit="m", display="m"), *rules("e = d"))
    storage_file("km.qv", "=u", "#1", ":f", "km", ":t", "m", ":m", "1000")
    status, doc, _ = solve_json("no units", "dist")
    got = values_of(doc) if doc else {}
    check("no unit file", got.get("d", {}).get("value_text") == "?5000" and
          got["d"]["value_unit"] == "m", got)
    status, doc, _ = solve_json("units", "dist", "--units", "km.qv", "--set", "d=3")
    got = values_of(doc) if doc else {}
    check("unit file merged", status == 0 and got["d"]["value"] == 3 and
          got["d"]["value_unit"] == "km" and got["e"]["value"] == 3000, got)
    status, doc, _ = solve_json("units twice", "dist", "--units", "km.qv", "--units=km")
    check("unit file twice", status == 0 and doc is not None, status)

    # ---- A value typed in its display unit is printed as it was typed ----
    storage_file("imperial.qv", "=v", *variable(1, "L", status="i", unit="m", display="ft"),
                 *variable(2, "P", status="i", unit="Pa", display="psi"),
                 *variable(3, "A", unit="m", display="ft"),
                 "=u", "#1", ":f", "ft", ":t", "m", ":m", ".3048",
                 "#2", ":f", "psi", ":t", "Pa", ":m", "6894.757293168361",
                 *rules("A = L * 3 + P / 1E12"))
    status, out, _ = run("--solve", "imperial.qv", "--set", "L=7", "--set", "P=1000", "--json")
    raw = {v["name"]: v for v in json.loads(out, parse_float=lambda s: s)["variables"]}
    check("display unit value in JSON", [(raw[n]["value"], raw[n]["value_text"]) for n in "LP"] ==
          [(7, "7"), (1000, "1000")], [(raw[n]["value"], raw[n]["value_text"]) for n in "LP"])
    status, out, _ = run("--solve", "imperial.qv", "--set", "L=7", "--set", "P=1000")
    check("display unit value in plain", "  Input   L     7 " in out and "  Input   P     1000 " in out,
          out)

    # ---- A program and a model in a deep folder ----
    deep = os.path.join(work, *["a_rather_long_folder_name"] * 10)
    os.makedirs(deep)
    deep_calvox = os.path.join(deep, "calvox")
    shutil.copy(calvox, deep_calvox)
    shutil.copytree(os.path.join(os.path.dirname(examples), "units"), os.path.join(deep, "units"))
    shutil.copy("dist.QV", os.path.join(deep, "dist.QV"))
    p = subprocess.run([deep_calvox, "--solve", os.path.join(deep, "dist"), "--units", "length",
                        "--set", "d=3", "--json"], capture_output=True, text=True, timeout=60)
    try:
        got = values_of(json.loads(p.stdout))
    except ValueError:
        got = {}
    check("deep folder: the model and the unit library found",
          p.returncode == 0 and got.get("e", {}).get("value") == 3000, (p.returncode, p.stderr))
    os.remove(deep_calvox)

    # ---- Failures: exit status and the one line on standard error ----
    with open("notes.txt", "w") as f:
        f.write("not a model\n")
    storage_file("broken.qv", *rules("x = 1"), "#2", ":q", "what")
    storage_file("spare.qv", "=v", *variable(1, "x", "2", "i"), *variable(2, "y"),
                 *rules("x = 2"))
    storage_file("unparsed.qv", "=v", *variable(1, "x", "2", "i"), *rules("x = (2"))
    cases = [
        (["--solve", "missing.qv"], 2, ["calvox: missing.qv: File Does Not Exist"]),
        (["--solve", "notes.txt"], 2, ["calvox: notes.txt:1: Not a valid storage file"]),
        (["--solve", "broken.qv"], 2, ["calvox: broken.qv:7: Incomplete load: RULE SHEET"]),
        (["--solve", "loan.qv", "--units", "none.qv"], 2, ["calvox: none.qv: File Does Not Exist"]),
        (["--solve", "loan.qv", "--frob"], 3, ["calvox: unknown option '--frob'"]),
        (["--frob", "--solve", "loan.qv"], 3, ["calvox: unknown option '--frob'"]),
        (["--solve", "loan.qv", "extra"], 3,
         ["calvox: unexpected argument 'extra' (--solve names the model)"]),
        (["--solve"], 3, ["calvox: option --solve needs a value"]),
        (["--solve", "loan.qv", "--set", "apr"], 3, ["calvox: --set: not NAME=VALUE: 'apr'"]),
        (["--solve", "loan.qv", "--set", "zz=1"], 3, ["calvox: --set zz=1: no variable named 'zz'"]),
        (["--solve", "loan.qv", "--set", "apr=1+"], 3, ["calvox: --set apr=1+: Missing operand"]),
        (["--solve", "loan.qv", "--set", "apr=nope"], 3,
         ["calvox: --set apr=nope: Undefined variable"]),
        (["--solve", "loan.qv", "--play", "k"], 3,
         ["calvox: --solve cannot be combined with --play or --keys"]),
        (["--solve", "loan.qv", "--set", "pmt=1000"], 1,
         ["calvox: Not solved: rule 2: Inconsistent"]),
        # With a guess: the inconsistent rule is why there was no iteration.
        (["--solve", "colebrook.qv", "--set", "Re=1e8"], 1,
         ["calvox: Not solved: rule 2: Inconsistent"]),
        (["--solve", "spare.qv"], 1, ["calvox: Not solved: unknown left: y"]),
        (["--solve", "unparsed.qv"], 1,
         ["calvox: unparsed.qv:13: RULE SHEET row 1: 'x = (2' kept as text: it does not compile",
          "calvox: unparsed.qv: Warning: parser errors detected during loading",
          "calvox: Not solved: rule 1 not satisfied"]),
        (["--solve", "loan.qv", "--units", "/tmp"], 2,
         ["calvox: --units /tmp: a directory, not a unit file"]),
        (["--solve", "/tmp"], 2, ["calvox: /tmp: a directory, not a model file"]),
        (["--solve", "loan.qv", "--units", "/dev/null"], 2,
         ["calvox: --units /dev/null: not a file (a device or a pipe), so not a unit file"]),
        (["--solve", "loan.qv", "--memory", "5G"], 3,
         ["calvox: --memory: not a memory size (bytes, or K for kilobytes, at most 1073741824 "
          "or 1048576K): '5G'"]),
        (["--solve", "loan.qv", "--memory", "0"], 2,
         ["calvox: the memory budget of 0 bytes is too small even for an empty model (--memory "
          "or CALVOX_MEMORY; the default is 65536)"]),
        (["--json"], 2, ["calvox: option --json needs --solve or --describe",
                         "Try 'calvox --help' for more information."]),
    ]
    for args, want_status, want_err in cases:
        status, out, err = run(*args)
        name = " ".join(args)
        check(name, status == want_status, f"status {status}, expected {want_status}")
        check(name, err.splitlines() == want_err, f"stderr {err!r}")
        check(name, (out == "") == (want_status >= 2), f"stdout {out!r}")
    status, out, _ = run("--solve", "loan.qv", "--set", "pmt=1000")
    check("inconsistent rule shown", "  2    > Inconsistent  pmt = princ" in out, out)
    status, doc, _ = solve_json("unknown json", "spare.qv")
    check("unknown in JSON", doc is not None and doc["outcome"]["unknowns"] == ["y"] and
          doc["outcome"]["exit_status"] == 1 and values_of(doc)["y"]["value"] is None, doc)

    # ---- The iteration, in both modes ----
    storage_file("far.qv", "=v", *variable(1, "x", "3000", "g"), *variable(2, "y", "-1", "g"),
                 *rules("x * x + y * y = 25", "x * y = 12"))
    storage_file("kepler47.qv", "=v", *variable(1, "E", guess="1.5"),
                 *variable(2, "e", "0.97", "i"), *variable(3, "M", "47", "i"),
                 *rules("M = E - e * 180 / PI() * SIND(E)"))
    storage_file("noroot.qv", "=v", *variable(1, "x", "3", "g"), *variable(2, "y"),
                 *rules("x * x + y = -1", "y = x * x"))
    # From f = 1 Newton's steps leave the domain of SQRT.
    storage_file("cole.qv", "=v", *variable(1, "f", guess="1"), *variable(2, "Re", "1e8", "i"),
                 *variable(3, "r", "1e-6", "i"),
                 *rules("1 / SQRT(f) = -2 * LOG(r / 3.7 + 2.51 / (Re * SQRT(f)))"))
    cases = [  # model, Newton alone solves it, the method that finds the root, a root
        ("far.qv", False, "safeguarded_newton", {"x": 4, "y": 3}),
        ("kepler47.qv", True, "newton", {"E": 101.46746615930157}),
        ("cole.qv", False, "safeguarded_newton", {"f": 0.006432556519692278}),
        ("noroot.qv", False, "none", {}),
    ]
    for model, newton_solves, found_by, roots in cases:
        _, newton, _ = solve_json(model, model, "--iteration", "plain")
        status, doc, err = solve_json(model, model)  # extended, the default
        if not newton or not doc:
            continue
        it, nit = doc["iteration"], newton["iteration"]
        check(f"{model} modes", (it["mode"], nit["mode"]) == ("extended", "plain"), (it, nit))
        check(f"{model} Newton alone", (newton["outcome"]["result"] == "solved") == newton_solves
              and (nit["reason"] == "converged") == newton_solves, nit)
        check(f"{model} extended", it["found_by"] == found_by and
              (it["reason"] == "converged") == (found_by != "none") and
              (it["newton_reason"] == "not_run") == newton_solves, it)
        got = values_of(doc)
        for name, want in roots.items():
            check(f"{model} {name}", doc["outcome"]["result"] == "solved" and
                  math.isclose(got[name]["value"], want, rel_tol=1e-6), got[name])
        if found_by != "none":
            check(f"{model} polished", it["stage"] == "polish" and it["largest_residual"] < 1e-9 and
                  status == 0 and err == "", (status, err, it))
    # Polished to the last bit: E = 101.467466159301569885... degrees.
    _, doc, _ = solve_json("kepler47", "kepler47.qv")
    check("kepler47 exact", values_of(doc)["E"]["value"] == 101.46746615930157, values_of(doc)["E"])
    status, out, _ = run("--solve", "kepler47.qv")
    check("kepler47 plain iteration line", "\nIteration (extended): converged by Newton, polished in "
          in out, out)

    # No root: the sheets as Newton's method leaves them, one line more.
    s_status, s_out, s_err = run("--solve", "noroot.qv", "--iteration", "plain")
    e_status, e_out, e_err = run("--solve", "noroot.qv")
    body = lambda out: out.split("\nIteration (")[0]
    check("no root: same sheets", s_status == e_status == 1 and body(s_out) == body(e_out),
          (s_out, e_out))
    check("no root: plain line", "\nIteration (plain): Newton: Iteration limit reached, "
          "iterations: 10, residual: " in s_out, s_out)
    check("no root: extended line", "\nIteration (extended): Levenberg-Marquardt: No progress in "
          "extended iteration, iterations: " in e_out and "; Newton: limit after 10 iterations"
          in e_out, e_out)
    check("no root: the rules and the iteration, no helper variable",
          "Not solved: rules 1, 2 not satisfied; iteration: No progress in "
          "extended iteration, iterations: " in e_out and "unknowns left" not in e_out, e_out)
    check("no root: the message line", e_err.startswith("calvox: No progress in extended "
          "iteration, iterations: ") and "F9 goes on" not in e_err and s_err.count("\n") == 1,
          e_err)
    _, s_doc, _ = solve_json("no root plain", "noroot.qv", "--iteration", "plain")
    _, e_doc, _ = solve_json("no root extended", "noroot.qv")
    check("no root: same JSON sheets", s_doc["variables"] == e_doc["variables"] and
          s_doc["rules"] == e_doc["rules"], (s_doc, e_doc))
    check("no root: what the extended methods reached", e_doc["iteration"]["reason"] ==
          "no_progress" and math.isclose(e_doc["iteration"]["largest_residual"], 1, rel_tol=1e-6),
          e_doc["iteration"])

    # The configuration file chooses the mode; the option wins over it.
    with open("CALVOX.CFG", "w") as f:
        f.write("Iteration extended: N\r\n")
    _, doc, _ = solve_json("cfg", "far.qv")
    check("CALVOX.CFG I line", doc["iteration"]["mode"] == "plain", doc["iteration"])
    _, doc, _ = solve_json("cfg option", "far.qv", "--iteration", "extended")
    check("--iteration wins", doc["iteration"]["mode"] == "extended" and
          doc["outcome"]["result"] == "solved", doc["iteration"])
    # A file the interactive program refuses is named on standard error; the
    # solve goes on in the default mode.
    with open("CALVOX.CFG", "w") as f:
        f.write("Iteration extended: maybe\r\n")
    status, doc, err = solve_json("bad cfg", "far.qv")
    check("invalid CALVOX.CFG", status == 0 and doc["iteration"]["mode"] == "extended" and
          err == "calvox: CALVOX.CFG: Invalid configuration file\n", (status, err))
    os.remove("CALVOX.CFG")
    status, out, err = run("--solve", "far.qv", "--iteration", "newton")
    check("bad --iteration", status == 3 and out == "" and
          err == "calvox: --iteration: not plain or extended: 'newton'\n", (status, err))
    _, doc, _ = solve_json("no iteration", "loan.qv")
    check("no iteration ran", doc["iteration"]["stage"] == "none" and
          doc["iteration"]["reason"] == "not_run", doc["iteration"])

    # ---- A model by name, from standard input, a FIFO, process substitution ----
    shutil.copy("units.qv", "plain")  # a model file without extension
    by_name = run_bytes(["--solve", "units.qv", "--json"])
    check("by name", by_name[0] == 0 and by_name[1], by_name)
    with open("units.qv", "rb") as f:
        model_bytes = f.read()
    os.mkfifo("fifo")
    feeder = subprocess.Popen(["sh", "-c", "cat units.qv > fifo"])
    ways = {
        "without extension, NAME.QV": run_bytes(["--solve", "units", "--json"]),
        "without extension, NAME itself": run_bytes(["--solve", "plain", "--json"]),
        "- on standard input": run_bytes(["--solve", "-", "--json"], input=model_bytes),
        "/dev/stdin from a pipe": run_bytes(["--solve", "/dev/stdin", "--json"], input=model_bytes),
        "a FIFO": run_bytes(["--solve", "fifo", "--json"]),
    }
    feeder.wait(timeout=10)
    p = subprocess.run(["bash", "-c", f"'{calvox}' --solve <(cat units.qv) --json"],
                       capture_output=True, timeout=60)
    ways["process substitution"] = (p.returncode, p.stdout, p.stderr.decode())
    for way, got in ways.items():
        status, out, err = got
        # The file name is the only difference: it is not in the output.
        check(f"model {way}", (status, out, err) == by_name, (status, err, out[:80]))
    status, out, err = run("--solve", "-", stdin=subprocess.DEVNULL)
    check("- with nothing on standard input", status == 2 and out == "" and
          err == "calvox: -:1: Not a valid storage file\n", (status, err))

    # ---- --guess: a guess starting at VALUE; --set keeps making inputs ----
    status, _, err = run("--keys", "p = 2*(w + h)<Enter><Down>d^2 = w^2 + h^2<Enter><F4>rect<Enter>")
    check("rectangle saved", status == 0 and os.path.exists("rect.QV"), err)
    for start, want_w, want_h in ((3, 5, 12), (10, 12, 5)):
        status, doc, err = solve_json(f"guess {start}", "rect", "--set", "p=34", "--set", "d=13",
                                      "--guess", f"w={start}")
        got = values_of(doc) if doc else {}
        check(f"guess {start}", status == 0 and err == "" and
              math.isclose(got["w"]["value"], want_w, rel_tol=1e-9) and
              math.isclose(got["h"]["value"], want_h, rel_tol=1e-9) and
              got["w"]["state"] == "output", (status, err, got))
    status, doc, err = solve_json("set is not a guess", "rect", "--set", "p=34", "--set", "d=13",
                                  "--set", "w=3")
    check("--set w=3 makes an input", status == 1 and values_of(doc)["w"]["state"] == "input",
          (status, err))
    status, doc, err = solve_json("guess on a guess", "system2x2.qv", "--guess", "x=2.5")
    check("--guess on a guess sets its start", status == 0 and
          math.isclose(values_of(doc)["x"]["value"], 3, rel_tol=1e-9), (status, err))
    status, doc, err = solve_json("guess other crossing", "system2x2.qv", "--guess", "x=5")
    check("--guess from another start", status == 0 and
          math.isclose(values_of(doc)["x"]["value"], 4, rel_tol=1e-9), (status, err))

    # ---- --unit: the display unit, with a route or refused ----
    cases = [
        (["--unit", "dist=mi"], 0, "", ("dist", 42.195 / 1.609344, "mi")),
        (["--unit", "speed=km/h", "--set", "time=3"], 0, "", ("speed", 42.195 / 3, "km/h")),
        (["--unit", "dist=furlong"], 3, "calvox: --unit dist=furlong: no conversion from m to furlong\n",
         None),
        (["--unit", "nobody=m"], 3, "calvox: --unit nobody=m: no variable named 'nobody'\n", None),
    ]
    for args, want_status, want_err, want in cases:
        status, out, err = run("--solve", "units.qv", *args, "--json")
        name = "--unit " + " ".join(args)
        check(name, status == want_status and err == want_err, (status, err))
        if want and status == 0:
            got = values_of(json.loads(out))[want[0]]
            check(name, math.isclose(got["value"], want[1], rel_tol=1e-12) and
                  got["display_unit"] == want[2] and got["value_unit"] == want[2], got)

    # ---- --describe: what a model takes and gives, unsolved ----
    storage_file("desc.qv", "=v", *variable(1, "x", "2", "i", "m", "ft", "length"),
                 *variable(2, "y", "1", "g", guess="0.5", comment="start"), *variable(3, "z"),
                 *rules("\" Two rules", "y^2 = x  \"the root", "z = y + 1"))
    status, out, err = run("--describe", "desc.qv", "--json")
    doc = json.loads(out) if status == 0 else {}
    check("describe json", status == 0 and err == "", (status, err))
    if doc:
        v = {x["name"]: x for x in doc["variables"]}
        check("describe variables", [x["name"] for x in doc["variables"]] == ["x", "y", "z"] and
              v["x"]["state"] == "input" and v["x"]["display_unit"] == "ft" and
              v["x"]["calculation_unit"] == "m" and v["x"]["value_unit"] == "m" and
              v["x"]["value"] == 2 and v["x"]["comment"] == "length" and
              v["y"]["state"] == "guess" and v["y"]["first_guess"] == 0.5 and
              v["y"]["value"] == 1 and v["z"]["state"] == "undefined", doc["variables"])
        check("describe rules", doc["rules"] == [
            {"row": 1, "text": "", "comment": "Two rules"},
            {"row": 2, "text": "y^2 = x", "comment": "the root"},
            {"row": 3, "text": "z = y + 1", "comment": ""}], doc["rules"])
    status, out, err = run("--describe", "desc.qv")
    check("describe text", status == 0 and out.splitlines() == [
        "Variables",
        "  Row  Status     Name  Value  Display unit  Calculation unit  First guess  Comment",
        "  1    Input      x     ?2     ft            m                              length",
        "  2    Guess      y     1                                      0.5          start",
        "  3    Undefined  z",
        "Rules",
        "  Row  Rule       Comment",
        "  1               Two rules",
        "  2    y^2 = x    the root",
        "  3    z = y + 1",
    ], out)
    status, out, err = run("--describe", "missing.qv")
    check("describe missing", (status, out, err) == (2, "", "calvox: missing.qv: File Does Not Exist\n"),
          (status, err))

    # ---- Files written elsewhere: UTF-8 and code page 437 read the same ----
    def temperature(path, degrees, comment, bom=b""):
        lines = ["QV!2", "=v", "#1", ":n", "T", ":v", "20", ":s", "i", ":u", degrees, ":c", comment]
        with open(path, "wb") as f:
            f.write(bom + "".join(line + "\r\n" for line in lines).encode("latin-1"
                    if degrees == "\xf8C" else "utf-8"))
    temperature("cp437.qv", "\xf8C", "\x9b5 per \xe0 ray")
    temperature("utf8.qv", "°C", "¢5 per α ray")
    temperature("bom.qv", "°C", "¢5 per α ray", b"\xef\xbb\xbf")
    temperature("lacking.qv", "°C", "€5 per ✓ ray")
    reads = {name: run("--describe", name + ".qv", "--json") for name in ("cp437", "utf8", "bom", "lacking")}
    for name, (status, out, err) in reads.items():
        t = json.loads(out)["variables"][0] if status == 0 else {}
        want = "?5 per ? ray" if name == "lacking" else "¢5 per α ray"
        check(f"encoding {name}", status == 0 and t.get("calculation_unit") == "°C" and
              t.get("comment") == want, (status, err, t))

    # ---- Damaged files: what was dropped, with its line; the load goes on ----
    storage_file("damaged.qv", "=v", *variable(1, "x", "1+", "i"), ":q", "who knows",
                 *variable(2, "y", "3", "i", guess="SQRT(-4)"), *rules("z = x + y"))
    status, out, err = run("--solve", "damaged.qv")
    check("damaged model warnings", status == 1 and err.splitlines() == [
        "calvox: damaged.qv:7: VARIABLE SHEET row 1: field v '1+' dropped: Missing operand",
        "calvox: damaged.qv:10: VARIABLE SHEET row 1: field q dropped: unknown field letter",
        "calvox: damaged.qv:20: VARIABLE SHEET row 2: field f 'SQRT(-4)' dropped: SQRT: Argument error",
        "calvox: 1 rule left for 2 unknowns: give a value to one of x, z",
        "calvox: Not solved: rule 1 not satisfied; unknown left: x",
    ], err)
    # A section this program does not have, and a rule kept as text.
    storage_file("sections.qv", "=v", *variable(1, "x", "2", "i"), "=z", "#1", ":q", "foo",
                 *rules("x = = 1", "y = 2*x"))
    status, out, err = run("--solve", "sections.qv")
    check("unknown section and unparsed rule", err.splitlines()[:3] == [
        "calvox: sections.qv:10: section '=z' dropped: unknown section letter",
        "calvox: sections.qv:17: RULE SHEET row 1: 'x = = 1' kept as text: it does not compile",
        "calvox: sections.qv: Warning: parser errors detected during loading",
    ], err)
    storage_file("stops.qv", "=v", *variable(1, "x", "1+", "i"), *rules("z = x", "a" * 300))
    # Named without its extension, the file is named as it is on disk.
    for args in (["--solve", "stops.qv"], ["--describe", "stops.qv"],
                 ["--table", "stops.qv", "--vary", "x=1"], ["--solve", "stops"]):
        status, out, err = run(*args)
        check(f"{args[0]} stops.qv", status == 2 and out == "" and err.splitlines() == [
            "calvox: stops.qv:7: VARIABLE SHEET row 1: field v '1+' dropped: Missing operand",
            "calvox: stops.qv:16: Line Too Long"], (status, err))

    # ---- The key-script player and the texts: a bound on scripts, write errors ----
    def run_to(args, out, before=None, stdin=None):
        with open(out, "w") if out else open(os.devnull, "w") as f:
            p = subprocess.run([calvox, *args], stdout=f, stderr=subprocess.PIPE, stdin=stdin,
                               text=True, timeout=60, preexec_fn=before)
        return p.returncode, p.stderr

    def close_stdout():
        os.close(1)

    def file_size_limit():
        resource.setrlimit(resource.RLIMIT_FSIZE, (1000, 1000))

    dumps = "x=1<dump>y=2<dump>z=3<dump>"
    with open("keys.txt", "w") as f:
        f.write(dumps)
    longest = 4 << 20
    too_long = (f"key script '-' is longer than {longest} bytes (4 MiB), the most a key script "
                "may have")
    write_cases = [
        (["--keys", dumps], "/dev/full", None, "cannot write the screen: No space left on device"),
        (["--play", "keys.txt"], "/dev/full", None,
         "cannot write the screen: No space left on device"),
        (["--keys", dumps], None, close_stdout, "cannot write the screen: Bad file descriptor"),
        (["--keys", dumps], "cut.txt", file_size_limit, "cannot write the screen: File too large"),
        (["--help"], "/dev/full", None, "cannot write the help text: No space left on device"),
        (["--version"], "/dev/full", None, "cannot write the version: No space left on device"),
        (["--version"], None, close_stdout, "cannot write the version: Bad file descriptor"),
        (["--play", "/dev/zero"], None, None, too_long.replace("'-'", "'/dev/zero'")),
    ]
    for args, out, before, want in write_cases:
        status, err = run_to(args, out, before)
        name = f"{' '.join(args)} > {out or ('closed' if before else 'null')}"
        check(name, status == 2 and err.splitlines()[:1] == ["calvox: " + want], (status, err))
    yes = subprocess.Popen(["yes"], stdout=subprocess.PIPE)
    status, err = run_to(["--play", "-"], None, stdin=yes.stdout)
    yes.kill()
    yes.wait()
    check("endless key script", status == 2 and err.splitlines()[:1] == ["calvox: " + too_long],
          (status, err))
    with open("longest.keys", "w") as f:
        f.write("\n" * (longest - 3) + "x=1")  # line breaks are no keys
    status, err = run_to(["--play", "longest.keys"], "longest.screen")
    check("the longest key script is played", status == 0 and err == "" and
          "x=1" in open("longest.screen").read(), (status, err[:200]))

    # ---- Automatic guesses: rules left with as many unknowns as rules ----
    storage_file("rect.qv", "=v", *variable(1, "p", "34", "i"), *variable(2, "w"),
                 *variable(3, "h"), *variable(4, "d", "13", "i"),
                 *rules("p = 2*(w + h)", "d^2 = w^2 + h^2"))
    storage_file("anomaly.qv", "=v", *variable(1, "E"), *variable(2, "M"),
                 *variable(3, "e", "0.5", "i"), *variable(4, "t", "0.25", "i"),
                 *variable(5, "T", "1", "i"),
                 *rules("M = 2 * PI() * t / T", "M = E - e * SIN(E)"))
    xyz = [*variable(1, "x"), *variable(2, "y"), *variable(3, "z")]
    storage_file("under.qv", "=v", *xyz, *rules("x + y + z = 6", "x*y = z"))
    storage_file("over.qv", "=v", *xyz[:6], *rules("x + y = 3", "x - y = 1", "x*y = 2"))
    storage_file("noroot_auto.qv", "=v", *xyz[:3], *rules("x*x = -1"))
    rate = None
    for name, args, answers in [
        ("rectangle, no G", ["rect.qv"], {"w": 5, "h": 12}),
        ("loan rate, no guess", ["loan.qv", "--set", "pmt=1500", "--set", "apr="], {}),
        ("Kepler E, no guess", ["anomaly.qv"], {}),
    ]:
        status, doc, err = solve_json(name, *args)
        if not doc:
            continue
        got = values_of(doc)
        guess = {"rectangle, no G": "w", "loan rate, no guess": "rate",
                 "Kepler E, no guess": "E"}[name]
        check(name, status == 0 and doc["outcome"]["result"] == "solved", (status, err))
        check(name, doc["iteration"]["automatic_guesses"] == [guess], doc["iteration"])
        check(name, doc["messages"] == [f"Solved by iteration on {guess}"], doc["messages"])
        check(name, got[guess]["state"] == "output", got[guess])
        for var, want in answers.items():
            check(f"{name} {var}", math.isclose(got[var]["value"], want, rel_tol=1e-6), got[var])
        if guess == "rate":
            r = got["rate"]["value"]
            check(name, math.isclose(200000 * r / (1 - (1 + r) ** -360), 1500, rel_tol=1e-6) and
                  math.isclose(got["apr"]["value"], 1200 * r, rel_tol=1e-9), got)
        if guess == "E":
            E = got["E"]["value"]
            check(name, math.isclose(E - 0.5 * math.sin(E), math.pi / 2, rel_tol=1e-6), E)
    status, out, err = run("--solve", "rect.qv")
    check("rectangle plain", status == 0 and err == "calvox: Solved by iteration on w\n", err)
    for model, status_wanted, lines, guesses in [
        ("under.qv", 1, ["calvox: 2 rules left for 3 unknowns: give a value to one of x, y, z",
                         "calvox: Not solved: rules 1, 2 not satisfied; unknowns left: x, y, z"], []),
        ("over.qv", 1, ["calvox: 3 rules left for 2 unknowns: one rule too many for x, y",
                        "calvox: Not solved: rules 1, 2, 3 not satisfied; unknowns left: x, y"], []),
        # The iteration says why it ended; x is unknown again, as the Direct Solver left it.
        ("noroot_auto.qv", 1, ["calvox: No solution found by iteration on x",
                               "calvox: Not solved: rule 1 not satisfied; "
                               "iteration: No progress in extended iteration, iterations: 122, "
                               "residual: 1"], ["x"]),
    ]:
        status, out, err = run("--solve", model)
        check(model, status == status_wanted and err.splitlines()[-2:] == lines,
              (status, err))
        status, doc, _ = solve_json(model, model)
        check(f"{model} JSON", doc is not None and
              doc["iteration"]["automatic_guesses"] == guesses, doc and doc["iteration"])

    # ---- Help and version ----
    status, out, err = run("--help")
    check("--help", status == 0 and err == "" and all(
        s in out for s in ("--solve MODEL", "--set NAME=VALUE", "--units FILE", "--json",
                           "F9", "calvox(1)")), out)
    status, out, err = run("--version")
    check("--version", status == 0 and out == f"calvox {version}\n" and err == "", out)
finally:
    os.chdir("/")
    shutil.rmtree(work, ignore_errors=True)

for f in failures:
    print(f)
print(f"{len(failures)} failure(s)" if failures else "all solve cases passed")
sys.exit(1 if failures else 0)
