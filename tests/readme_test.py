#!/usr/bin/env python3
"""Runs what README.md shows, so that it stays true.

  readme_test.py MODE ROOT BUILD

ROOT is the source tree, BUILD the build directory the test belongs to. The
README's shell commands are its fenced blocks marked `sh`; a `text` block
right after one is what the commands print (standard output and standard
error, trailing blanks aside). They run in a scratch copy of the tree (its
examples/, units/ and scripts/, with build/default standing for BUILD) and
a scratch home directory.

Modes:
  shell     every `sh` block but the set-up scripts, in order, with bash:
            each must succeed and print its `text` block
  terminal  every `bash scripts/run ...` block, in a tmux pane: the program
            must start past its banner and quit with / Q Y (status 0). The
            first-model command gets the README's key script typed in, which
            must leave the same rect.QV as the player's run of
            tests/e2e/first_model; the others must show what they open.
            Skipped (77) without tmux.
  scripts   `bash scripts/test` with cmake, ctest and apt-get replaced by
            recorders (the real thing is the run this test is part of): it
            must build and test both presets, default first, then build the
            release preset; warnings are errors in those two presets, not in
            a plain configure (run for real) nor in the release preset
  keys      the README's `keys` block is tests/e2e/first_model.keys (without
            its <dump>s) and the command before it starts the program with
            tests/e2e/first_model.args
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

# What a `bash scripts/run` command must show once it has started, by its
# arguments (the first-model command is checked through its key script).
OPENS = {
    "": "princ",  # the bundled loan model
    "rect": "p = 2*(w + h)",  # the model saved in the walk-through
}


def read_blocks(readme):
    """[(info, text, line)] of the fenced blocks."""
    blocks, info, lines, start = [], None, [], 0
    for number, line in enumerate(open(readme, encoding="utf-8"), 1):
        if line.startswith("```"):
            if info is None:
                info, lines, start = line[3:].strip(), [], number
            else:
                blocks.append((info, "".join(lines), start))
                info = None
        elif info is not None:
            lines.append(line)
    return blocks


def shell_blocks(blocks):
    """[(commands, expected output or None, line)] of the `sh` blocks."""
    out = []
    for i, (info, text, line) in enumerate(blocks):
        if info == "sh":
            following = blocks[i + 1] if i + 1 < len(blocks) else None
            expected = following[1] if following and following[0] == "text" else None
            out.append((text, expected, line))
    return out


def run_script_args(commands):
    """The arguments of a `bash scripts/run ...` block, else None."""
    lines = [l.strip() for l in commands.splitlines() if l.strip()]
    if len(lines) == 1 and (lines[0] + " ").startswith("bash scripts/run "):
        return lines[0][len("bash scripts/run"):].strip()
    return None


def is_setup(commands):
    return run_script_args(commands) is not None or commands.strip() == "bash scripts/test"


def normalised(text):
    lines = [l.rstrip() for l in text.splitlines()]
    while lines and not lines[-1]:
        lines.pop()
    return lines


def make_tree(root, build, scratch):
    tree = os.path.join(scratch, "tree")
    for folder in ("examples", "units", "scripts"):
        shutil.copytree(os.path.join(root, folder), os.path.join(tree, folder))
    os.makedirs(os.path.join(tree, "build"))
    os.symlink(os.path.abspath(build), os.path.join(tree, "build", "default"))
    home = os.path.join(scratch, "home")
    os.makedirs(home)
    env = dict(os.environ, HOME=home, LC_ALL="C.UTF-8", LANG="C.UTF-8")
    for name in ("CALVOX_MEMORY", "CALVOX_PRINTER", "CALVOX_KEY_LOG", "NO_COLOR"):
        env.pop(name, None)
    return tree, env


def recorders(scratch, env, names):
    """PATH entries that replace the commands `names` by scripts that log
    their arguments to the returned file and succeed."""
    folder = os.path.join(scratch, "recorders")
    log = os.path.join(scratch, "calls.log")
    os.makedirs(folder, exist_ok=True)
    for name in names:
        path = os.path.join(folder, name)
        with open(path, "w") as f:
            f.write(f'#!/bin/sh\necho "{name} $*" >>"{log}"\n')
        os.chmod(path, 0o755)
    env = dict(env, PATH=folder + os.pathsep + env["PATH"])
    return env, log


# ---------------------------------------------------------------- shell

def check_shell(blocks, tree, env, failures):
    env = dict(env, PATH=os.path.join(env["HOME"], ".local", "bin") + os.pathsep + env["PATH"])
    for commands, expected, line in shell_blocks(blocks):
        if is_setup(commands):
            continue
        out = subprocess.run(["bash", "-e", "-c", commands], cwd=tree, env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
        text = out.stdout.decode("utf-8", "replace")
        first = commands.strip().splitlines()[0]
        if out.returncode != 0:
            failures.append(f"README line {line}: `{first}` exits {out.returncode}:\n{text}")
        elif expected is not None and normalised(text) != normalised(expected):
            failures.append(f"README line {line}: `{first}` prints\n{text}\ninstead of\n{expected}")


# ---------------------------------------------------------------- terminal

TMUX_KEYS = {
    "Enter": "Enter", "Esc": "Escape", "Tab": "Tab", "BackTab": "BTab", "Bksp": "BSpace",
    "Del": "DC", "Ins": "IC", "Up": "Up", "Down": "Down", "Left": "Left", "Right": "Right",
    "Home": "Home", "End": "End", "PgUp": "PPage", "PgDn": "NPage", "lt": "<",
}


def script_keys(script):
    """The key script as tmux send-keys arguments, one key each."""
    keys = []
    text = script.replace("\n", "")
    i = 0
    while i < len(text):
        m = re.match(r"<([A-Za-z0-9-]+)>", text[i:])
        if m:
            name = m.group(1)
            if name in TMUX_KEYS:
                keys.append(TMUX_KEYS[name])
            elif re.fullmatch(r"F([1-9]|10)", name):
                keys.append(name)
            elif re.fullmatch(r"Ctrl-[A-Z]", name):
                keys.append("C-" + name[-1].lower())
            else:
                raise ValueError(f"no terminal key for <{name}>")
            i += m.end()
        else:
            keys.append(text[i])
            i += 1
    return keys


class Pane:
    """A tmux server of its own with one 80 x 25 pane running a command."""

    def __init__(self, scratch, name, cwd, env, command):
        self.sock = os.path.join(scratch, name + ".sock")
        self.status = os.path.join(scratch, name + ".status")
        self.log = os.path.join(scratch, name + ".keys.log")
        self.name = name
        conf = os.path.join(scratch, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set -g status off\nset -g remain-on-exit on\n"
                    'set -g default-terminal "tmux-256color"\nset -g escape-time 0\n')
        self.base = ["tmux", "-S", self.sock, "-f", conf]
        shell = (f"trap '' QUIT; cd '{cwd}' && CALVOX_KEY_LOG='{self.log}' {command}; "
                 f"echo $? >'{self.status}'")
        subprocess.run(self.base + ["new-session", "-d", "-x", "80", "-y", "25", "-s", name,
                                    shell], env=env, check=True)

    def tmux(self, *args):
        return subprocess.run(self.base + list(args), capture_output=True, text=True)

    def screen(self):
        return self.tmux("capture-pane", "-p", "-t", self.name).stdout

    def wait(self, condition, seconds=20):
        end = time.time() + seconds
        while time.time() < end:
            if condition():
                return True
            time.sleep(0.05)
        return condition()

    def shows(self, text, seconds=20):
        return self.wait(lambda: text in self.screen(), seconds)

    def logged(self):
        try:
            return len(open(self.log).read().split())
        except OSError:
            return 0

    def press(self, key):
        """Sends one key and waits until the program has read it."""
        before = self.logged()
        # A lone ";" would end the tmux command.
        literal = ["-l", "\\;" if key == ";" else key]
        self.tmux("send-keys", "-t", self.name, *(literal if len(key) == 1 else [key]))
        return self.wait(lambda: self.logged() > before)

    def exit_status(self):
        self.wait(lambda: os.path.exists(self.status) and open(self.status).read().strip())
        try:
            return open(self.status).read().strip()
        except OSError:
            return None

    def close(self):
        self.tmux("kill-server")


def check_terminal(blocks, root, tree, scratch, env, failures):
    env, _ = recorders(scratch, env, ["cmake", "apt-get", "sudo"])
    walk_args, walk_keys = first_model(blocks)
    expected_save = os.path.join(root, "tests", "e2e", "first_model.after", "rect.QV")
    if not any(run_script_args(c) is not None for c, _, _ in shell_blocks(blocks)):
        failures.append("README shows no `bash scripts/run`")
    for number, (commands, _, line) in enumerate(shell_blocks(blocks)):
        args = run_script_args(commands)
        if args is None:
            continue
        where = f"README line {line}: `{commands.strip()}`"
        pane = Pane(scratch, f"run{number}", tree, env, commands.strip())
        try:
            if not pane.shows("Press any key to begin."):
                failures.append(f"{where}: no banner:\n{pane.screen()}")
                continue
            pane.tmux("send-keys", "-t", pane.name, "x")
            if not pane.shows("VARIABLE SHEET"):
                failures.append(f"{where}: no sheets after the banner:\n{pane.screen()}")
                continue
            if args == walk_args:
                for key in script_keys(walk_keys):
                    if not pane.press(key):
                        failures.append(f"{where}: key {key} not read:\n{pane.screen()}")
                        break
            else:
                if args in OPENS and not pane.shows(OPENS[args]):
                    failures.append(f"{where}: {OPENS[args]!r} not shown:\n{pane.screen()}")
                pane.press("/")
                pane.press("Q")
                pane.shows("Quit the Calvox program?")
                pane.press("Y")
            status = pane.exit_status()
            if status != "0":
                failures.append(f"{where}: exit status {status}:\n{pane.screen()}")
            if args == walk_args:
                saved = os.path.join(tree, "rect.QV")
                if not os.path.exists(saved):
                    failures.append(f"{where}: the walk-through left no rect.QV")
                elif open(saved, "rb").read() != open(expected_save, "rb").read():
                    failures.append(f"{where}: rect.QV differs from {expected_save}")
        finally:
            pane.close()


# ---------------------------------------------------------------- scripts

def check_scripts(blocks, root, tree, scratch, env, failures):
    commands = [c for c, _, _ in shell_blocks(blocks) if c.strip() == "bash scripts/test"]
    if not commands:
        failures.append("README shows no `bash scripts/test`")
        return
    env, log = recorders(scratch, env, ["cmake", "ctest", "apt-get", "sudo"])
    out = subprocess.run(["bash", "-e", "-c", commands[0]], cwd=tree, env=env,
                         capture_output=True, text=True, timeout=300)
    if out.returncode != 0:
        failures.append(f"bash scripts/test exits {out.returncode}: {out.stderr}")
        return
    lines = open(log).read().splitlines() if os.path.exists(log) else []
    calls = [l.split() for l in lines if l.startswith(("cmake", "ctest"))]
    got = [c[:4] if c[1:2] == ["--build"] else c[:3] for c in calls]
    want = []
    for preset in ("default", "asan"):
        want += [["cmake", "--preset", preset], ["cmake", "--build", "--preset", preset],
                 ["ctest", "--preset", preset]]
    want += [["cmake", "--preset", "release"], ["cmake", "--build", "--preset", "release"]]
    if got != want:
        failures.append(f"bash scripts/test ran {got}, expected the configure, build and test "
                        f"of default, then of asan, then the configure and build of release")
    # Warnings are errors in the presets it tests, not in a packager's plain
    # configure (nor in its Release preset, which stands for that configure).
    presets = json.load(open(os.path.join(root, "CMakePresets.json")))
    werror = {p["name"]: p.get("cacheVariables", {}).get("CALVOX_WERROR")
              for p in presets["configurePresets"]}
    if (werror.get("default"), werror.get("asan"), werror.get("release")) != ("ON", "ON", None):
        failures.append(f"CALVOX_WERROR in the presets: {werror}")
    plain = os.path.join(scratch, "plain")
    out = subprocess.run(["cmake", "-S", root, "-B", plain, "-DCMAKE_BUILD_TYPE=Release"],
                         capture_output=True, text=True, timeout=300)
    cache = open(os.path.join(plain, "CMakeCache.txt")).read() if out.returncode == 0 else ""
    if "CALVOX_WERROR:BOOL=OFF" not in cache:
        failures.append(f"a plain configure does not leave CALVOX_WERROR off: {out.stderr}")


# ---------------------------------------------------------------- keys

def first_model(blocks):
    """The arguments of the command that starts the walk-through (the last
    `bash scripts/run` block before the `keys` block) and the key script."""
    args = None
    for info, text, _ in blocks:
        if info == "sh" and run_script_args(text) is not None:
            args = run_script_args(text)
        if info == "keys":
            return args, text
    return None, None


def check_keys(blocks, root, failures):
    args, keys = first_model(blocks)
    if keys is None:
        failures.append("README has no keys block")
        return
    e2e = os.path.join(root, "tests", "e2e", "first_model")
    played = open(e2e + ".keys").read().replace("<dump>", "").replace("\n", "")
    if keys.replace("\n", "") != played:
        failures.append(f"the README's key script is not {e2e}.keys:\n{keys}")
    want_args = open(e2e + ".args").read().strip()
    if args != want_args:
        failures.append(f"the walk-through starts with `bash scripts/run {args}`, "
                        f"{e2e}.args says {want_args!r}")


def main():
    mode, root, build = sys.argv[1:4]
    blocks = read_blocks(os.path.join(root, "README.md"))
    failures = []
    if mode == "terminal" and not shutil.which("tmux"):
        print("tmux not installed: skipped")
        return 77
    with tempfile.TemporaryDirectory() as scratch:
        tree, env = make_tree(root, build, scratch)
        if mode == "shell":
            check_shell(blocks, tree, env, failures)
        elif mode == "terminal":
            check_terminal(blocks, root, tree, scratch, env, failures)
        elif mode == "scripts":
            check_scripts(blocks, root, tree, scratch, env, failures)
        elif mode == "keys":
            check_keys(blocks, root, failures)
        else:
            print(f"unknown mode {mode}")
            return 2
    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
