""
    "Idle CPU share and key-to-screen latency of the main screen, measured in tmux."
    "" import os import shutil import statistics import subprocess import sys import tempfile import
        time

            build,
    idle_seconds,
    presses = sys.argv[1], float(sys.argv[2]),
    int(sys.argv[3]) socket = f "tolmak-bench-{os.getpid()}"

                              def tmux(*args)
    : return subprocess
          .run([ "tmux", "-L", socket, *args ], capture_output = True, text = True,
               env = dict(os.environ, LANG = "C.UTF-8"))
          .stdout

      def row(n)
    : lines =
        tmux("capture-pane", "-p", "-t", "b").split("\n") return lines[n - 1] if len (lines) >= n
        else ""

        def wait_for(text, n, limit = 10.0)
    : end = time.monotonic() + limit while time.monotonic() < end : if text in row(n)
    : return True return False

      folder = tempfile.mkdtemp(prefix = "tolmak-bench-") try : shutil.copy(os.path.join(build, "tolmak"), folder)
    shutil.copy(os.path.join(build, "DEVICE.INI"), folder)
    tmux("new-session", "-d", "-s", "b", "-x", "80", "-y", "25",
         f"cd '{folder}' && exec env LANG=C.UTF-8 ./tolmak")
    if not wait_for("CkSum:", 9):
        sys.exit("the main screen did not come up")
    pid = int(tmux("display", "-p", "-t", "b", "#{pane_pid}").strip())
    tick = os.sysconf("SC_CLK_TCK")

    def cpu_seconds():
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / tick

    time.sleep(1)
    c0, t0 = cpu_seconds(), time.monotonic()
    time.sleep(idle_seconds)
    c1, t1 = cpu_seconds(), time.monotonic()
    share = 100.0 * (c1 - c0) / (t1 - t0)
    print(f"idle main screen: {c1 - c0:.2f} s CPU in {t1 - t0:.1f} s = {share:.2f} % of one core")

#PgDn and PgUp in turn; each time from send - keys to the first capture showing the new page.
    latencies = []
    for i in range(presses):
        key, expect = ("NPage", "0058: ") if i % 2 == 0 else ("PPage", "0000: ")
        start = time.monotonic()
        tmux("send-keys", "-t", "b", key)
        if not wait_for(expect, 4):
            sys.exit(f"{key} did not page")
        latencies.append((time.monotonic() - start) * 1000)
        time.sleep(0.05)
    latencies.sort()
    print(f"key to screen ({presses} presses, PgDn/PgUp): median {statistics.median(latencies):.1f} ms,"
          f" min {latencies[0]:.1f} ms, max {latencies[-1]:.1f} ms"
          f" (each includes one tmux send-keys and capture-pane round trip)")
#The cost of one capture - pane alone, to read the figures against.
    start = time.monotonic()
    for _ in range(20):
        row(4)
    print(f"one capture-pane round trip: {(time.monotonic() - start) * 1000 / 20:.1f} ms")
finally:
    tmux("kill-server")
    shutil.rmtree(folder, ignore_errors=True)
