#!/usr/bin/env python3
"""Checks that the tests catch small plausible mistakes.

Applies the text changes of a table (tests/mutants.txt unless told) one at a
time to the source tree, rebuilds, runs the tests that can reach the change
with the right to set the clock dropped, and says of each change whether
the tests caught it. The file is put back after each change, whatever
happens, and the build is brought back to the unchanged sources at the end.

    tests/mutate.py [--build build] [--table FILE] [--labels L,...]
                    [--list] [NAME ...]

NAME picks mutants of the table by name (a prefix is enough); without one
every mutant is tried. Before the first change the chosen tests must pass on
the unchanged sources. Ends with status 0 when every change was caught (or
is marked equivalent in the table), 1 when one survived, 2 on a bad table or
a failing start.

The tests are run by labels, each a group of ctest tests, cheapest first;
the first group that fails catches the mutant, and the groups after it are
not run:

    host            everything on this machine but the groups below: the
                    unit tests, the programs in a pseudo-terminal, the
                    screen cases, the install tree
    e2e_32bit       the end-to-end tests against the 32-bit x86 programs
    boot_files      the boot-time helper and units from contrib/
    deb             the Debian package: build, contents, lintian, programs
    dos             the DOS programs in DOSBox
    windows         the Windows programs under Wine
    system          the Linux programs booted in QEMU
    system_systemd  the same under systemd in QEMU

A mutant runs the groups that can reach its file: linux/ the host, 32-bit
and QEMU groups; dos/ dos; windows/ windows; common/, askdate/ and asktime/
every group that runs a program; contrib/ host, boot_files, deb and QEMU;
po/ and man/ host and deb; debian/ deb; any other file host. "labels" in
the table names the groups instead. --labels runs only the groups named
(a quicker, partial judgement; the verdict says which groups were left
out). A group whose tests were skipped (no QEMU, no DOSBox) is named in the
verdict too: it judged nothing.

Table format: lines whose first character is "#" and blank lines are
ignored. A mutant is a block:

    mutant NAME        begins a mutant; NAME is [a-z0-9_]+
    file PATH          the file changed, from the top of the tree
    from TEXT          the text replaced: it must occur exactly once (or
                       see "occurrence")
    to TEXT            what replaces it (may be empty: "to" alone)
    occurrence N       the Nth occurrence of TEXT (from 1), when not unique
    labels L ...       the groups of tests that can reach the change, in
                       place of those of its file
    tests REGEX        run only the tests that match (ctest -R), in place
                       of the groups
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

# The groups of tests, cheapest first, each as ctest selects it.
# The fresh Debian root, a download and a build of its own, is no group.
GUESTS = ("^(system|system_systemd|system_console|dos|windows|e2e_32bit|"
          "fresh_root)$")
GROUPS = {
    # Not the check of this table itself, which a change always fails.
    "host": ["-LE", GUESTS, "-E",
             "^(packaging_(deb_|boot_files$)|mutants_table$)"],
    "e2e_32bit": ["-L", "^e2e_32bit$"],
    "boot_files": ["-R", "^packaging_boot_files$"],
    "deb": ["-R", "^packaging_deb_"],
    "dos": ["-L", "^dos$"],
    "windows": ["-L", "^windows$"],
    "system": ["-L", "^system$"],
    "system_systemd": ["-L", "^system_systemd$"],
    # The questions on QEMU's screen: four guests of their own, some
    # minutes; only for the mutants that name it.
    "system_console": ["-L", "^system_console$"],
}
ORDER = list(GROUPS)

# What can reach a file, by where it is: the first prefix that matches.
PROGRAMS = ["host", "e2e_32bit", "dos", "windows", "system",
            "system_systemd"]
REACHED_FROM = [
    ("linux/", ["host", "e2e_32bit", "system", "system_systemd"]),
    ("dos/", ["dos"]),
    ("windows/", ["windows"]),
    ("common/", PROGRAMS),
    ("askdate/", PROGRAMS),
    ("asktime/", PROGRAMS),
    ("contrib/", ["host", "boot_files", "deb", "system", "system_systemd"]),
    ("po/", ["host", "deb"]),
    ("man/", ["host", "deb"]),
    ("debian/", ["deb"]),
]


def groups_of(mutant):
    """The groups that can reach the mutant, cheapest first."""
    if "labels" in mutant:
        named = mutant["labels"]
    else:
        named = next((groups for prefix, groups in REACHED_FROM
                      if mutant["file"].startswith(prefix)), ["host"])
    return [g for g in ORDER if g in named]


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
            elif key == "labels":
                names = value.split()
                unknown = [n for n in names if n not in GROUPS]
                if not names or unknown:
                    raise TableError(f"{where}: unknown label(s) "
                                     f"'{' '.join(unknown)}'; known: "
                                     f"{' '.join(ORDER)}")
                current["labels"] = names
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


def log_since(log_path, start):
    with open(log_path, encoding="utf-8", errors="replace") as log:
        log.seek(start)
        return log.read()


def failed_tests(text):
    """The names of the failed tests in a piece of the log."""
    return re.findall(r"^\s*\d+ - (\S+)", text, re.MULTILINE)


def skipped_tests(text):
    return re.findall(r"Test\s+#\d+: (\S+).*?\*+Skipped", text)


def run_selection(args, selection, log):
    command = DROP_CLOCK_RIGHT + ["ctest", "--test-dir", args.build,
                                  f"-j{args.ctest_jobs}",
                                  "--stop-on-failure"] + selection
    return run(command, log) == 0


def runs_of(args, mutant):
    """What is run for a mutant: (name, ctest selection) in order."""
    if mutant.get("tests"):
        return [(f"tests {mutant['tests']}", ["-R", mutant["tests"]])]
    return [(g, GROUPS[g]) for g in groups_of(mutant)
            if args.labels is None or g in args.labels]


class BaselineFailed(Exception):
    pass


def judge(args, mutant, log, log_path, unchanged):
    """Runs the mutant's groups in turn until one fails. Gives whether one
    failed, the failed tests, and the groups that judged nothing because
    all their tests were skipped. unchanged(name, selection) checks a group
    on the unchanged sources before its first use."""
    unjudged = []
    for name, selection in runs_of(args, mutant):
        unchanged(name, selection)
        mark = log.tell()
        passed = run_selection(args, selection, log)
        log.flush()
        text = log_since(log_path, mark)
        if not passed:
            return True, failed_tests(text), unjudged
        ran = len(re.findall(r"Test\s+#\d+: ", text))
        if ran == 0 or len(skipped_tests(text)) == ran:
            unjudged.append(name)
    return False, [], unjudged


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
    parser.add_argument("--labels", default=None,
                        help="run only these groups of tests, "
                        "comma-separated: " + ",".join(ORDER))
    parser.add_argument("--list", action="store_true",
                        help="show each mutant's groups of tests, run "
                        "nothing")
    parser.add_argument("names", nargs="*")
    args = parser.parse_args()
    args.build = os.path.join(TOP, args.build)
    table = os.path.join(TOP, args.table)
    if args.labels is not None:
        args.labels = [g for g in args.labels.split(",") if g]
        unknown = [g for g in args.labels if g not in GROUPS]
        if unknown:
            print(f"mutate: unknown label(s) {','.join(unknown)}; known: "
                  f"{','.join(ORDER)}", file=sys.stderr)
            return 2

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

    if args.list:
        for m in mutants:
            runs = ", ".join(name for name, _ in runs_of(args, m))
            print(f"{m['name']} ({m['file']}): {runs or 'nothing'}")
        return 0

    log_path = args.log or os.path.join(args.build, "mutate.log")
    log = open(log_path, "w", encoding="utf-8")
    print(f"mutate: {len(mutants)} mutant(s); builds and runs in {log_path}")

    # Each group of tests must pass on the unchanged sources before it
    # judges a mutant: the first group of each mutant is checked before any
    # change is made, a later one (reached only by a survivor of the
    # groups before it) when it is first needed, with the file put back
    # meanwhile.
    checked = set()
    current = {}

    def check_unchanged(name, selection):
        if args.no_baseline or name in checked:
            return
        checked.add(name)
        if current:
            with open(current["path"], "wb") as f:
                f.write(current["original"])
        try:
            log.write(f"\n=== the tests of {name} on the unchanged "
                      "sources\n")
            if not build(args, log) or not run_selection(args, selection,
                                                         log):
                raise BaselineFailed(f"the tests of {name}")
        finally:
            if current:
                with open(current["path"], "w", encoding="utf-8") as f:
                    f.write(current["mutated"])
                build(args, log)

    try:
        if not args.no_baseline and not build(args, log):
            raise BaselineFailed("the build")
        for m in mutants:
            runs = runs_of(args, m)
            if runs:
                check_unchanged(*runs[0])
    except BaselineFailed as failed:
        print(f"mutate: {failed} fail(s) on the unchanged sources",
              file=sys.stderr)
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
            names, unjudged = [], []
            mutated = mutated_text(m, original.decode("utf-8"))
            current.update(path=path, original=original, mutated=mutated)
            try:
                with open(path, "w", encoding="utf-8") as f:
                    f.write(mutated)
                if not build(args, log):
                    verdict = "does not build"
                else:
                    failed, names, unjudged = judge(args, m, log, log_path,
                                                    check_unchanged)
                    if failed and names and all(
                            n.endswith("_programs_build") for n in names):
                        verdict = "does not build"
                    elif failed:
                        verdict = "caught"
                    elif "equivalent" in m:
                        verdict = "equivalent"
                    else:
                        verdict = "SURVIVED"
            finally:
                with open(path, "wb") as f:
                    f.write(original)
                current.clear()
            log.flush()
            seconds = time.monotonic() - started
            results.append((m, verdict, names))
            shown = f" by {names[0]}" if names and verdict == "caught" else ""
            if verdict == "equivalent":
                shown = f": {m['equivalent']}"
            left_out = ([g for g in groups_of(m) if g not in args.labels]
                        if args.labels is not None and not m.get("tests")
                        else [])
            if verdict != "caught" and left_out:
                shown += f" (not run: {' '.join(left_out)})"
            if verdict != "caught" and unjudged:
                shown += f" (all skipped: {' '.join(unjudged)})"
            print(f"{verdict:>14}  {m['name']} ({seconds:.0f} s){shown}",
                  flush=True)
    except KeyboardInterrupt:
        print("mutate: interrupted; the file is back as it was",
              file=sys.stderr)
        build(args, log)
        return 2
    except BaselineFailed as failed:
        print(f"mutate: {failed} fail(s) on the unchanged sources; the "
              "file is back as it was", file=sys.stderr)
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
