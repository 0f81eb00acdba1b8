#!/usr/bin/env python3
"""Runs the zorqlt command lines of documentation pages as shown.

usage: command_lines.py ZORQLT PAGE...

Every line of a block fenced as `sh` is a zorqlt command line (a trailing
backslash continues it). The lines of a page run in order, in an empty
directory of their own, against the simulated analyser built into zorqlt,
each for at most LINE_SECONDS, with a history of their own in it. A line passes when it ends with status 0, or
with the status its comment names ("# ... status 1"). Blocks fenced as
`sh manual` (a terminal, a browser, a server, a real device, minutes) are not
run. Exit status 0 when every line passed, 1 otherwise, 2 for bad usage.
"""
import os
import re
import shlex
import subprocess
import sys
import tempfile
import time

LINE_SECONDS = 20


def comment_of(line):
    """The text after the first '#' that starts a shell comment, or ''."""
    quote = None
    for i, c in enumerate(line):
        if quote:
            if c == quote:
                quote = None
        elif c in "'\"":
            quote = c
        elif c == "#" and (i == 0 or line[i - 1].isspace()):
            return line[i + 1:]
    return ""


def command_lines(path):
    """(line number, command line) of every line in the page's `sh` blocks."""
    found, fence, pending, start = [], None, "", 0
    with open(path, encoding="utf-8") as page:
        for number, raw in enumerate(page, 1):
            text = raw.rstrip("\n")
            if text.startswith("```"):
                fence = None if fence is not None else text[3:].strip()
                continue
            if fence != "sh":
                continue
            if not pending:
                start = number
            if text.endswith("\\"):
                pending += text[:-1] + " "
                continue
            line, pending = pending + text, ""
            if line.strip() and not line.lstrip().startswith("#"):
                found.append((start, line.strip()))
    return found


def run_page(zorqlt, path):
    """Runs a page's lines; returns the messages of those that failed."""
    failures = []
    with tempfile.TemporaryDirectory(prefix="zorqlt-docs-") as directory:
        # The page's lines record into a history of their own, in its directory.
        environment = {k: v for k, v in os.environ.items() if k != "ZORQLT_HISTORY"}
        environment["XDG_DATA_HOME"] = directory
        for number, line in command_lines(path):
            where = f"{path}:{number}: {line}"
            try:
                words = shlex.split(line, comments=True)
            except ValueError as e:
                failures.append(f"{where}\n  not a command line: {e}")
                continue
            if words[0] != "zorqlt":
                failures.append(f"{where}\n  not a zorqlt command line (fence the block as `sh manual`)")
                continue
            wanted = re.search(r"\bstatus (\d+)", comment_of(line))
            expected = int(wanted.group(1)) if wanted else 0
            began = time.monotonic()
            try:
                done = subprocess.run([zorqlt] + words[1:], cwd=directory, env=environment, stdin=subprocess.DEVNULL,
                                      capture_output=True, text=True, timeout=LINE_SECONDS)
            except subprocess.TimeoutExpired:
                failures.append(f"{where}\n  did not end within {LINE_SECONDS} s")
                continue
            took = time.monotonic() - began
            print(f"{path}:{number}: status {done.returncode} in {took:.1f} s: {line}")
            if done.returncode != expected:
                tail = "\n".join((done.stdout + done.stderr).splitlines()[-8:])
                failures.append(f"{where}\n  status {done.returncode}, expected {expected}\n{tail}")
    return failures


def main(args):
    if len(args) < 2 or args[0] in ("-h", "--help"):
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    zorqlt = os.path.abspath(args[0])
    if not os.access(zorqlt, os.X_OK):
        print(f"command_lines.py: {zorqlt}: no program", file=sys.stderr)
        return 2
    failures = []
    for path in args[1:]:
        failures += run_page(zorqlt, path)
    for failure in failures:
        print("FAILED " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
