#!/usr/bin/env python3
"""Fails when a function of the program grows harder to follow than the tree allows.

Runs clang-tidy's readability-function-cognitive-complexity over every source file of the program
and the tools (not tests, benchmarks or fuzz targets) that the build's compile_commands.json
names. A function above THRESHOLD fails the check, unless it is one of the few written down in
KNOWN below, and then only while it stays at or under the figure written there. A function that
got simpler than its figure is reported, so that the figure can come down with it.

Usage: check_complexity.py [BUILD_DIR] [--jobs N]
Needs clang-tidy (apt-get install clang-tidy); takes about half a minute with 8 jobs.
"""
import argparse
import concurrent.futures
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys

THRESHOLD = 25

# Functions above the threshold that are not reshaped yet: (file, function) -> the figure they
# may not exceed. Lower a figure when the function gets simpler; remove it once it is at or under
# the threshold.
KNOWN = {
    ("batch/batch_mode.cpp", "runRequest"): 26,
    ("image/hex_reader.cpp", "ReadHexRecords"): 34,
    ("operations/calibration_journal.cpp", "parseJournalLine"): 30,
    ("shell_core/settings.cpp", "readSettingsLines"): 37,
}

# Folders whose sources are not part of the program.
OUTSIDE = ("tests/", "bench/", "fuzz/", "build")

WARNING = re.compile(
    r"^(?P<file>[^:]+):(?P<line>\d+):\d+: warning: function '(?P<function>[^']+)' has cognitive "
    r"complexity of (?P<figure>\d+) \(threshold \d+\)"
)


def program_sources(root, build):
    commands = json.loads((build / "compile_commands.json").read_text())
    sources = set()
    for entry in commands:
        path = pathlib.Path(entry["directory"], entry["file"]).resolve()
        try:
            relative = path.relative_to(root).as_posix()
        except ValueError:
            continue  # a dependency fetched into the build
        if not relative.startswith(OUTSIDE):
            sources.add(relative)
    return sorted(sources)


def measure(clang_tidy, root, build, source):
    config = (
        "{Checks: '-*,readability-function-cognitive-complexity', CheckOptions: ["
        "{key: readability-function-cognitive-complexity.Threshold, value: %d}, "
        "{key: readability-function-cognitive-complexity.DescribeBasicIncrements, "
        "value: false}]}" % THRESHOLD
    )
    run = subprocess.run(
        [clang_tidy, "-p", str(build), "--config=" + config, "--quiet", str(root / source)],
        capture_output=True,
        text=True,
    )
    found = []
    for line in run.stdout.splitlines():
        match = WARNING.match(line)
        if not match:
            continue
        where = pathlib.Path(match["file"]).resolve()
        try:
            relative = where.relative_to(root).as_posix()
        except ValueError:
            continue
        # A header's function is reported once for each file that includes it.
        found.append((relative, int(match["line"]), match["function"], int(match["figure"])))
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    args = parser.parse_args()
    root = pathlib.Path(__file__).resolve().parent.parent
    build = (root / args.build).resolve()
    clang_tidy = shutil.which("clang-tidy")
    if clang_tidy is None:
        print("check_complexity: clang-tidy is not installed (apt-get install clang-tidy)")
        return 2
    if not (build / "compile_commands.json").is_file():
        print(f"check_complexity: no compile_commands.json in {build}: configure the build first")
        return 2

    sources = program_sources(root, build)
    results = set()
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for found in pool.map(lambda s: measure(clang_tidy, root, build, s), sources):
            results.update(found)

    failures, simpler = [], []
    seen = set()
    for relative, line, function, figure in sorted(results):
        key = (relative, function)
        seen.add(key)
        allowed = KNOWN.get(key)
        if allowed is None or figure > allowed:
            limit = THRESHOLD if allowed is None else allowed
            failures.append(f"{relative}:{line}: {function} has cognitive complexity {figure} "
                            f"(at most {limit})")
        elif figure < allowed:
            simpler.append(f"{relative}: {function} is down to {figure} (written down: {allowed})")
    for key, allowed in sorted(KNOWN.items()):
        if key not in seen:
            simpler.append(f"{key[0]}: {key[1]} is at or under {THRESHOLD} now "
                           f"(written down: {allowed}): remove it from KNOWN")
    for line in simpler:
        print("check_complexity: " + line)
    for line in failures:
        print("check_complexity: " + line)
    if failures:
        return 1
    print(f"check_complexity: {len(sources)} files, every function at or under {THRESHOLD} "
          f"but the {len(KNOWN)} written down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
