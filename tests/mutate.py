#!/usr/bin/env python3
"""Checks that the tests catch small plausible mistakes.

Applies the text changes of a table (tests/mutants.txt unless told) one at a
time to the source tree, rebuilds, runs a subset of the tests with the right
to set the clock dropped, and says of each change whether the tests caught
it. The file is put back after each change, whatever happens, and the build
is brought back to the unchanged sources at the end.

    tests/mutate.py [--build build] [--table FILE] [NAME ...]

NAME picks mutants of the table by name (a prefix is enough); without one
every mutant is tried. Before the first change the chosen tests must pass on
the unchanged sources. Ends with status 0 when every change was caught (or
is marked equivalent in the table), 1 when one survived, 2 on a bad table or
a failing start.

Table format: lines whose first character is "#" and blank lines are
ignored. A mutant is a block:

    mutant NAME        begins a mutant; NAME is [a-z0-9_]+
    file PATH          the file changed, from the top of the tree
    from TEXT          the text replaced: it must occur exactly once (or
                       see "occurrence")
    to TEXT            what replaces it (may be empty: "to" alone)
    occurrence N       the Nth occurrence of TEXT (from 1), when not unique
    tests REGEX        run the tests that match (ctest -R) instead of the
                       default subset
    equivalent WHY     the change alters nothing a user can see; a survivor
                       is then counted apart, with this reason

TEXT is everything after the one blank that follows the key word, taken as
it stands. "from" or "to" again adds a line to its text: the text is the
lines joined by line ends.
"""

import argparse
import os
import re
import signal
import subprocess
import sys
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

DROP_CLOCK_RIGHT = ["setpriv", "--bounding-set", "-sys_time", "--inh-caps",
                    "-sys_time", "--"]

# Everything but the QEMU guests, DOSBox, the Debian package and the fresh
# Debian root (a download and a build of their own for each mutant): the unit
# tests, the programs in a pty, the screen cases in tmux, the install tree.
DEFAULT_SELECTION = ["-LE", "^(system|system_systemd|system_console|dos|fresh_root)$",
                     "-E", "^packaging_(deb_|boot_files$)"]


class TableError(Exception):
    pass


def read_table(path):
    mutants = []
    current = None
    with open(path, encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            line = line.rstrip("\n")
            where = f"{path}:{number}"
            if line == "" or line.startswith("#"):
                continue
            key, _, value = line.partition(" ")
            if key == "mutant":
                if not re.fullmatch(r"[a-z0-9_]+", value):
                    raise TableError(f"{where}: bad mutant name '{value}'")
                if any(m["name"] == value for m in mutants):
                    raise TableError(f"{where}: mutant '{value}' twice")
                current = {"name": value, "where": where, "occurrence": 1,
                           "counted": False}
                mutants.append(current)
                continue
            if current is None:
                raise TableError(f"{where}: '{key}' before any mutant")
            if key in ("file", "tests", "equivalent"):
                current[key] = value
            elif key in ("from", "to"):
                # A key word again adds a line.
                current[key] = (current[key] + "\n" + value
                                if key in current else value)
            elif key == "occurrence":
                if not value.isdigit() or int(value) < 1:
                    raise TableError(f"{where}: bad occurrence '{value}'")
                current["occurrence"] = int(value)
                current["counted"] = True
            else:
                raise TableError(f"{where}: unknown key word '{key}'")
    for m in mutants:
        for needed in ("file", "from", "to"):
            if needed not in m:
                raise TableError(f"{m['where']}: mutant {m['name']} has no "
                                 f"'{needed}'")
        if m["from"] == m["to"]:
            raise TableError(f"{m['where']}: mutant {m['name']} changes "
                             "nothing")
    return mutants


def mutated_text(mutant, original):
    """The file's text with the change made; a TableError when the text to
    replace is not there as the table says."""
    old = mutant["from"]
    count = original.count(old)
    wanted = mutant["occurrence"]
    if count == 0 or count < wanted or (count > 1 and not mutant["counted"]):
        raise TableError(
            f"{mutant['where']}: {mutant['name']}: the text occurs {count} "
            f"time(s) in {mutant['file']}"
            + (": give 'occurrence N'" if count > 1 else ""))
    at = -1
    for _ in range(wanted):
        at = original.index(old, at + 1)
    return original[:at] + mutant["to"] + original[at + len(old):]


def run(command, log, **kwargs):
    log.write("$ " + " ".join(command) + "\n")
    log.flush()
    return subprocess.run(command, stdout=log, stderr=subprocess.STDOUT,
                          cwd=TOP, **kwargs).returncode


def build(args, log):
    return run(["cmake", "--build", args.build, f"-j{args.jobs}"], log) == 0


def failed_tests(log_path, start):
    """The names of the failed tests in the log after offset start."""
    with open(log_path, encoding="utf-8", errors="replace") as log:
        log.seek(start)
        text = log.read()
    names = re.findall(r"^\s*\d+ - (\S+)", text, re.MULTILINE)
    return names


def run_tests(args, mutant, log):
    selection = (["-R", mutant["tests"]] if mutant and mutant.get("tests")
                 else DEFAULT_SELECTION)
    command = DROP_CLOCK_RIGHT + ["ctest", "--test-dir", args.build,
                                  f"-j{args.ctest_jobs}",
                                  "--stop-on-failure"] + selection
    return run(command, log) == 0


def main():
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0],
        formatter_class=argparse.RawDescriptionHelpFormatter,
        epilog="\n\n".join(__doc__.split("\n\n")[1:]))
    parser.add_argument("--build", default="build",
                        help="the configured build directory (default build)")
    parser.add_argument("--table", default="tests/mutants.txt")
    parser.add_argument("--jobs", type=int, default=6,
                        help="build jobs (default 6)")
    parser.add_argument("--ctest-jobs", type=int, default=4,
                        help="tests run at once (default 4)")
    parser.add_argument("--log", default=None,
                        help="where the builds and test runs are written "
                        "(default BUILD/mutate.log)")
    parser.add_argument("--no-baseline", action="store_true",
                        help="skip the run on the unchanged sources")
    parser.add_argument("names", nargs="*")
    args = parser.parse_args()
    args.build = os.path.join(TOP, args.build)
    table = os.path.join(TOP, args.table)

    try:
        mutants = read_table(table)
        if args.names:
            mutants = [m for m in mutants
                       if any(m["name"].startswith(n) for n in args.names)]
            if not mutants:
                raise TableError("no mutant of that name")
        # Every change is checked against the tree before any is made.
        for m in mutants:
            path = os.path.join(TOP, m["file"])
            if not os.path.isfile(path):
                raise TableError(f"{m['where']}: {m['name']}: no file "
                                 f"{m['file']}")
            with open(path, encoding="utf-8") as f:
                mutated_text(m, f.read())
    except TableError as error:
        print(f"mutate: {error}", file=sys.stderr)
        return 2

    log_path = args.log or os.path.join(args.build, "mutate.log")
    log = open(log_path, "w", encoding="utf-8")
    print(f"mutate: {len(mutants)} mutant(s); builds and runs in {log_path}")

    if not args.no_baseline:
        if not build(args, log) or not run_tests(args, None, log):
            print("mutate: the tests fail on the unchanged sources",
                  file=sys.stderr)
            return 2
        selected = {m.get("tests") for m in mutants} - {None}
        for regex in sorted(selected):
            if not run_tests(args, {"tests": regex}, log):
                print(f"mutate: the tests '{regex}' fail on the unchanged "
                      "sources", file=sys.stderr)
                return 2

    # A signal to end the run still puts the file back first.
    def interrupted(signal_number, _frame):
        raise KeyboardInterrupt(signal_number)

    signal.signal(signal.SIGTERM, interrupted)
    signal.signal(signal.SIGHUP, interrupted)

    results = []
    try:
        for m in mutants:
            path = os.path.join(TOP, m["file"])
            with open(path, "rb") as f:
                original = f.read()
            started = time.monotonic()
            log.write(f"\n=== mutant {m['name']} ({m['file']})\n")
            mark = log.tell()
            try:
                with open(path, "w", encoding="utf-8") as f:
                    f.write(mutated_text(m, original.decode("utf-8")))
                if not build(args, log):
                    verdict = "does not build"
                elif run_tests(args, m, log):
                    verdict = "equivalent" if "equivalent" in m else "SURVIVED"
                else:
                    verdict = "caught"
            finally:
                with open(path, "wb") as f:
                    f.write(original)
            log.flush()
            names = failed_tests(log_path, mark) if verdict == "caught" else []
            seconds = time.monotonic() - started
            results.append((m, verdict, names))
            shown = f" by {names[0]}" if names else ""
            if verdict == "equivalent":
                shown = f": {m['equivalent']}"
            print(f"{verdict:>14}  {m['name']} ({seconds:.0f} s){shown}",
                  flush=True)
    except KeyboardInterrupt:
        print("mutate: interrupted; the file is back as it was",
              file=sys.stderr)
        build(args, log)
        return 2

    # The build as the sources are.
    build(args, log)
    log.close()
    counts = {}
    for _, verdict, _ in results:
        counts[verdict] = counts.get(verdict, 0) + 1
    print(f"mutate: {len(results)} run, {counts.get('caught', 0)} caught, "
          f"{counts.get('SURVIVED', 0)} survived, "
          f"{counts.get('equivalent', 0)} equivalent, "
          f"{counts.get('does not build', 0)} did not build")
    return 1 if counts.get("SURVIVED", 0) else 0


if __name__ == "__main__":
    sys.exit(main())
