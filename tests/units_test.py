#!/usr/bin/env python3
"""Checks the unit library in units/.

  units_test.py factors UNITS_DIR
      every row's multiply-by and add-offset against GNU units, to 1e-9 relative
  units_test.py program CALVOX UNITS_DIR
      through the program: a save of each loaded file gives the same bytes, and
      every pair of units of one file converts (value entry in the display
      unit, saved in the calculation unit) to what the file's rows give

Both also check the files' form: the unit sheet's row limit, CR LF lines, and
no unit name in two files (a user merges several files into one sheet).
Exit status 0 passed, 1 failed, 77 skipped (GNU units missing).
"""

import os
import shutil
import subprocess
import sys
import tempfile

ROW_LIMIT = 32      # rows of the unit sheet
RELATIVE = 1e-9
PAIRS_PER_RUN = 20  # variable rows one window shows

# Each unit of the library as GNU units knows it. A unit given as
# ("function", NAME) is a temperature scale with a zero of its own: a value x
# is written NAME(x) and converted to NAME.
GNU = {
    # length
    "m": "m", "km": "km", "cm": "cm", "mm": "mm", "um": "micrometer", "nm": "nm",
    "in": "inch", "ft": "ft", "yd": "yd", "mi": "mile", "nmi": "nmi", "mil": "mil",
    # area
    "m2": "m^2", "km2": "km^2", "ha": "hectare", "cm2": "cm^2", "mm2": "mm^2",
    "in2": "inch^2", "ft2": "ft^2", "yd2": "yd^2", "acre": "acre", "mi2": "mile^2",
    # volume
    "m3": "m^3", "L": "liter", "mL": "milliliter", "cm3": "cm^3", "in3": "inch^3",
    "ft3": "ft^3", "yd3": "yd^3", "gal": "usgallon", "qt": "usquart", "pt": "uspint",
    "cup": "uscup", "floz": "usfloz", "tbsp": "ustablespoon", "tsp": "usteaspoon",
    "bbl": "bbl", "galUK": "imperialgallon",
    # mass
    "kg": "kg", "g": "gram", "mg": "mg", "t": "tonne", "lb": "lb", "oz": "oz",
    "ton": "shortton", "st": "stone", "gr": "grain", "slug": "slug",
    # time
    "s": "s", "ms": "ms", "us": "microsecond", "ns": "ns", "min": "minute", "h": "hour",
    "d": "day", "wk": "week", "yr": "julianyear",
    # velocity
    "m/s": "m/s", "km/h": "km/hour", "mph": "mile/hour", "ft/s": "ft/s",
    "ft/min": "ft/minute", "cm/s": "cm/s", "kn": "knot",
    # acceleration
    "m/s2": "m/s^2", "ft/s2": "ft/s^2", "in/s2": "inch/s^2", "cm/s2": "cm/s^2",
    "gn": "gravity",
    # force
    "N": "N", "kN": "kN", "MN": "MN", "dyn": "dyne", "kgf": "kgf", "lbf": "lbf",
    "kip": "kip", "ozf": "oz force", "pdl": "poundal",
    # pressure
    "Pa": "Pa", "kPa": "kPa", "MPa": "MPa", "hPa": "hPa", "bar": "bar", "mbar": "mbar",
    "atm": "atm", "torr": "torr", "mmHg": "mmHg", "inHg": "inHg", "inH2O": "inH2O",
    "psi": "psi", "ksi": "ksi",
    # energy
    "J": "J", "kJ": "kJ", "MJ": "MJ", "Wh": "Wh", "kWh": "kWh", "cal": "calorie_th",
    "kcal": "kcal", "BTU": "btu_IT", "ftlbf": "ft lbf", "eV": "eV", "erg": "erg",
    # power
    "W": "W", "kW": "kW", "MW": "MW", "mW": "mW", "hp": "horsepower",
    "PS": "metrichorsepower", "BTU/h": "btu_IT/hour", "TR": "tonrefrigeration",
    "ftlbf/s": "ft lbf/s",
    # temperature
    "K": "K", "degC": ("function", "tempC"), "degF": ("function", "tempF"),
    "degR": ("function", "tempR"),
    # angle
    "rad": "radian", "deg": "degree", "arcmin": "arcmin", "arcsec": "arcsec",
    "rev": "revolution", "grad": "gon", "mrad": "milliradian",
    # volume flow
    "m3/s": "m^3/s", "m3/h": "m^3/hour", "L/s": "liter/s", "L/min": "liter/minute",
    "gpm": "usgallon/minute", "cfm": "ft^3/minute", "cfs": "ft^3/s",
    # data
    "B": "byte", "bit": "bit", "kB": "kB", "MB": "MB", "GB": "GB", "TB": "TB",
    "KiB": "KiB", "MiB": "MiB", "GiB": "GiB", "TiB": "TiB", "kbit": "kbit",
    "Mbit": "Mbit", "Gbit": "Gbit",
}


class Failures:
    def __init__(self):
        self.lines = []

    def add(self, text):
        self.lines.append(text)
        print("FAIL " + text)


# ---------------------------------------------------------------- unit files

class Row:
    def __init__(self, number, fields):
        self.number = number
        self.source = fields.get("f", "")
        self.target = fields.get("t", "")
        self.multiply_by = float(fields.get("m", "1"))
        self.add_offset = float(fields.get("a", "0"))

    def forward(self, x):
        return x * self.multiply_by + self.add_offset

    def backward(self, x):
        return (x - self.add_offset) / self.multiply_by


def read_unit_file(path, failures):
    """The rows of a unit file, with its form checked strictly: the signature,
    one unit section, rows in order, and only the fields a save writes."""
    name = os.path.basename(path)
    with open(path, "rb") as f:
        data = f.read()
    if not data.endswith(b"\r\n") or b"\n" in data.replace(b"\r\n", b""):
        failures.add(f"{name}: every line must end in CR LF")
    lines = data.decode("ascii").split("\r\n")[:-1]
    if lines[:2] != ["QV!2", "=u"]:
        failures.add(f"{name}: must start with the lines QV!2 and =u")
        return []
    rows, i = [], 2
    while i < len(lines):
        if not lines[i].startswith("#") or lines[i][1:] != str(len(rows) + 1):
            failures.add(f"{name}: line {i + 1}: expected row #{len(rows) + 1}, got {lines[i]!r}")
            return rows
        number, fields = len(rows) + 1, {}
        i += 1
        while i < len(lines) and not lines[i].startswith("#"):
            marker = lines[i]
            if marker not in (":f", ":t", ":m", ":a") or i + 1 >= len(lines):
                failures.add(f"{name}: line {i + 1}: unexpected {marker!r}")
                return rows
            fields[marker[1]] = lines[i + 1]
            i += 2
        if not fields.get("f") or not fields.get("t"):
            failures.add(f"{name}: row {number} needs a from unit and a to unit")
        rows.append(Row(number, fields))
    if len(rows) > ROW_LIMIT:
        failures.add(f"{name}: {len(rows)} rows, the unit sheet holds {ROW_LIMIT}")
    return rows


def unit_files(units_dir):
    return sorted(os.path.join(units_dir, n) for n in os.listdir(units_dir)
                  if n.lower().endswith(".qv"))


def units_of(rows):
    seen = []
    for r in rows:
        for u in (r.source, r.target):
            if u not in seen:
                seen.append(u)
    return seen


def read_library(units_dir, failures):
    library = {}
    owner = {}
    for path in unit_files(units_dir):
        name = os.path.basename(path)
        rows = read_unit_file(path, failures)
        library[path] = rows
        for u in units_of(rows):
            if u in owner:
                failures.add(f"{name}: unit {u} is also in {owner[u]}")
            owner[u] = name
    if not library:
        failures.add(f"no unit files in {units_dir}")
    return library


def close(got, want, scale=None):
    scale = abs(want) if scale is None else scale
    return abs(got - want) <= RELATIVE * scale


# ---------------------------------------------------------------- GNU units

def gnu_value(unit, x):
    spec = GNU[unit]
    if isinstance(spec, tuple):
        return f"{spec[1]}({x!r})"
    return f"{x!r} {spec}"


def gnu_target(unit):
    spec = GNU[unit]
    return spec[1] if isinstance(spec, tuple) else spec


def gnu_convert(source, target, x):
    out = subprocess.run(["units", "-t", "-o", "%.17g", gnu_value(source, x), gnu_target(target)],
                         capture_output=True, text=True, env=dict(os.environ, LC_ALL="C"))
    text = out.stdout.strip()
    try:
        return float(text)
    except ValueError:
        raise RuntimeError(f"GNU units on {gnu_value(source, x)} -> {gnu_target(target)}: "
                           f"{text or out.stderr.strip()}")


def check_factors(units_dir):
    if shutil.which("units") is None:
        print("GNU units is not installed (bash scripts/deps installs it): skipped")
        return 77
    failures = Failures()
    library = read_library(units_dir, failures)
    checked = 0
    for path, rows in library.items():
        name = os.path.basename(path)
        for r in rows:
            missing = [u for u in (r.source, r.target) if u not in GNU]
            if missing:
                failures.add(f"{name}: row {r.number}: no GNU units name for {', '.join(missing)}")
                continue
            try:
                zero = gnu_convert(r.source, r.target, 0.0)
                one = gnu_convert(r.source, r.target, 1.0)
            except RuntimeError as e:
                failures.add(f"{name}: row {r.number}: {e}")
                continue
            # The offset is what 0 becomes; the factor what a unit step becomes.
            if not close(r.add_offset, zero, max(abs(zero), abs(r.add_offset))):
                failures.add(f"{name}: row {r.number} {r.source} -> {r.target}: add offset "
                             f"{r.add_offset!r}, GNU units {zero!r}")
            if not close(r.multiply_by, one - zero):
                failures.add(f"{name}: row {r.number} {r.source} -> {r.target}: multiply by "
                             f"{r.multiply_by!r}, GNU units {one - zero!r}")
            checked += 1
    print(f"{checked} rows checked against GNU units")
    return report(failures)


# ---------------------------------------------------------------- the program

def expected_conversion(rows, source, target, x):
    """What the rows make of x in `source` in the unit `target`: the path
    between them through the rows (each row read forwards or backwards)."""
    paths = {source: x}
    pending = [source]
    while pending:
        unit = pending.pop()
        for r in rows:
            if r.source == unit and r.target not in paths:
                paths[r.target] = r.forward(paths[unit])
                pending.append(r.target)
            elif r.target == unit and r.source not in paths:
                paths[r.source] = r.backward(paths[unit])
                pending.append(r.source)
    return paths.get(target)


def crlf(lines):
    return "".join(line + "\r\n" for line in lines).encode("ascii")


def play(calvox, work, keys, *args):
    script = os.path.join(work, "keys")
    with open(script, "w") as f:
        f.write(keys)
    env = {k: v for k, v in os.environ.items()
           if k not in ("CALVOX_PRINTER", "CALVOX_MEMORY", "CALVOX_KEY_LOG", "NO_COLOR")}
    env["TERM"] = "dumb"
    return subprocess.run([calvox, "--play", script, *args], cwd=work, capture_output=True,
                          text=True, env=env, timeout=60)


def saved_values(path):
    """name -> the saved value text of each variable of a saved model."""
    lines = open(path, "rb").read().decode("latin-1").split("\r\n")
    values, name, section = {}, None, None
    for i, line in enumerate(lines):
        if line.startswith("="):
            section = line[1:]
        elif section == "v" and line == ":n":
            name = lines[i + 1]
        elif section == "v" and line == ":v" and name is not None:
            values[name] = lines[i + 1]
    return values


def check_round_trip(calvox, work, path, failures):
    name = os.path.basename(path)
    shutil.copy(path, os.path.join(work, name))
    out = play(calvox, work, f"<F3>{name}<Enter>/susaved<Enter>")
    saved = os.path.join(work, "saved.QV")
    if out.returncode != 0 or out.stderr or not os.path.exists(saved):
        failures.add(f"{name}: load and save: status {out.returncode}, {out.stderr.strip()}")
        return
    with open(path, "rb") as a, open(saved, "rb") as b:
        if a.read() != b.read():
            failures.add(f"{name}: a save of the loaded file differs from the file")
    os.remove(saved)


def check_pairs(calvox, work, path, rows, failures):
    """Every ordered pair of the file's units: a variable with calculation unit
    a and display unit b gets the input 1 (in b); the saved model holds it in a."""
    name = os.path.basename(path)
    units = units_of(rows)
    pairs = [(a, b) for a in units for b in units if a != b]
    x = 1.0
    for start in range(0, len(pairs), PAIRS_PER_RUN):
        chunk = pairs[start:start + PAIRS_PER_RUN]
        model = ["QV!2", "=v"]
        for k, (a, b) in enumerate(chunk):
            model += [f"#{k + 1}", ":n", f"p{k}", ":u", a, ":d", b]
        model.append("%Tv,f,0,1,0,1,0")
        with open(os.path.join(work, "pairs.qv"), "wb") as f:
            f.write(crlf(model))
        keys = f"<F3>{name}<Enter>" + "1<Enter><Down>" * len(chunk) + "<F4>saved<Enter>"
        out = play(calvox, work, keys, "pairs.qv")
        saved = os.path.join(work, "saved.QV")
        if out.returncode != 0 or out.stderr or not os.path.exists(saved):
            failures.add(f"{name}: pairs: status {out.returncode}, {out.stderr.strip()}")
            return
        values = saved_values(saved)
        os.remove(saved)
        # A value shown with "?" in front found no conversion.
        screen = out.stdout.split("\n")
        unconverted = [line for line in screen[4:24] if line[3:13].startswith("?")]
        for k, (a, b) in enumerate(chunk):
            want = expected_conversion(rows, b, a, x)
            text = values.get(f"p{k}")
            what = f"{name}: {x:g} {b} in {a}"
            if want is None:
                failures.add(f"{what}: the file's rows do not connect the two units")
            elif text is None:
                failures.add(f"{what}: no value saved")
            elif not close(float(text), want):
                failures.add(f"{what}: got {text}, expected {want!r}")
        for line in unconverted:
            failures.add(f"{name}: not converted: {line.rstrip()}")
    return len(pairs)


def check_program(calvox, units_dir):
    failures = Failures()
    library = read_library(units_dir, failures)
    pairs = 0
    with tempfile.TemporaryDirectory() as work:
        for path, rows in library.items():
            check_round_trip(calvox, work, path, failures)
            pairs += check_pairs(calvox, work, path, rows, failures) or 0
    print(f"{len(library)} unit files loaded and saved, {pairs} pairs of units converted")
    return report(failures)


def report(failures):
    if failures.lines:
        print(f"{len(failures.lines)} failures")
        return 1
    return 0


def main(argv):
    if len(argv) == 3 and argv[1] == "factors":
        return check_factors(argv[2])
    if len(argv) == 4 and argv[1] == "program":
        return check_program(os.path.abspath(argv[2]), argv[3])
    print(__doc__.strip(), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
