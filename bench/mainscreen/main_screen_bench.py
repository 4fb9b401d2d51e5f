"""Idle cost and key-to-screen latency of the main screen, measured in tmux.

Usage: main_screen_bench.py BUILD IDLE_SECONDS PRESSES

The idle figures are read from /proc: the CPU time of the program (all its threads) and its
wakeups, counted as the voluntary context switches of every thread (a thread that blocks and is
woken again counts one).
"""
import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

build, idle_seconds, presses = sys.argv[1], float(sys.argv[2]), int(sys.argv[3])
socket = f"tolmak-bench-{os.getpid()}"


def tmux(*args):
    return subprocess.run(["tmux", "-L", socket, *args], capture_output=True, text=True,
                          env=dict(os.environ, LANG="C.UTF-8")).stdout


def row(n):
    lines = tmux("capture-pane", "-p", "-t", "b").split("\n")
    return lines[n - 1] if len(lines) >= n else ""


def wait_for(text, n, limit=10.0):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        if text in row(n):
            return True
        time.sleep(0.005)
    return False


def task_files(pid, name):
    """The first line of one /proc file of every thread of the program."""
    lines = []
    for path in glob.glob(f"/proc/{pid}/task/*/{name}"):
        try:
            with open(path) as f:
                lines.append(f.read())
        except FileNotFoundError:
            pass  # a thread that ended between the listing and the read
    return lines


def cpu_seconds(pid):
    # schedstat counts the time on a processor in nanoseconds (stat only in clock ticks).
    return sum(int(text.split()[0]) for text in task_files(pid, "schedstat")) / 1e9


def wakeups(pid):
    total = 0
    for text in task_files(pid, "status"):
        for line in text.splitlines():
            if line.startswith("voluntary_ctxt_switches:"):
                total += int(line.split()[1])
    return total


folder = tempfile.mkdtemp(prefix="tolmak-bench-")
try:
    shutil.copy(os.path.join(build, "tolmak"), folder)
    shutil.copy(os.path.join(build, "DEVICE.INI"), folder)
    tmux("new-session", "-d", "-s", "b", "-x", "80", "-y", "25",
         f"cd '{folder}' && exec env LANG=C.UTF-8 TOLMAK_LPT1=sim ./tolmak")
    if not wait_for("CkSum:", 9):
        sys.exit("the main screen did not come up")
    pid = int(tmux("display", "-p", "-t", "b", "#{pane_pid}").strip())

    time.sleep(1)
    c0, w0, t0 = cpu_seconds(pid), wakeups(pid), time.monotonic()
    time.sleep(idle_seconds)
    c1, w1, t1 = cpu_seconds(pid), wakeups(pid), time.monotonic()
    share = 100.0 * (c1 - c0) / (t1 - t0)
    print(f"idle main screen: {(c1 - c0) * 1000:.1f} ms CPU in {t1 - t0:.1f} s = {share:.3f} % of"
          " one core")
    print(f"idle main screen: {w1 - w0} wakeups in {t1 - t0:.1f} s = {(w1 - w0) / (t1 - t0):.1f}"
          " per second (voluntary context switches of all threads)")

    # PgDn and PgUp in turn; each time from send-keys to the first capture showing the new page.
    latencies = []
    for i in range(presses):
        key, expect = ("NPage", "0058: ") if i % 2 == 0 else ("PPage", "0000: ")
        start = time.monotonic()
        tmux("send-keys", "-t", "b", key)
        if not wait_for(expect, 4):
            sys.exit(f"{key} did not page")
        latencies.append((time.monotonic() - start) * 1000)
        time.sleep(0.05)
    if latencies:
        latencies.sort()
        print(f"key to screen ({presses} presses, PgDn/PgUp): median"
              f" {statistics.median(latencies):.1f} ms, min {latencies[0]:.1f} ms,"
              f" max {latencies[-1]:.1f} ms (each includes one tmux send-keys and capture-pane"
              " round trip)")
    # The cost of one capture-pane alone, to read the figures against.
    start = time.monotonic()
    for _ in range(20):
        row(4)
    print(f"one capture-pane round trip: {(time.monotonic() - start) * 1000 / 20:.1f} ms")
finally:
    tmux("kill-server")
    shutil.rmtree(folder, ignore_errors=True)
