#!/usr/bin/env python3
"""Whole-game measurements of the analytics on a Release build, against the local test backend.

  bench/analytics/app_runs.py [--build build/rel] [--matches 100] [--kill-after 12] [--starts 5]

1. Lines: a run of --matches matches with the backend up, and one with the backend killed
   (SIGKILL) --kill-after seconds in; prints the lines each wrote (standard output and error).
2. Start: stores events by a run of --matches matches against no backend (no host set: every
   event stays stored), copies them with new ids up to 10,000 (a match raises a couple of events
   only), then times --starts starts from the program's launch to its "Game started" line.
3. Exit: for each of those starts (one match), the time from its summary line (written after
   its last frame) to the process's end.

Times are wall-clock and depend on the machine and its load: run it on a quiet machine.
"""

import argparse
import os
import re
import signal
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import uuid


def start_backend(binary, cert_dir):
    proc = subprocess.Popen([binary, "--cert-dir", cert_dir], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            text=True)
    line = proc.stdout.readline()
    match = re.search(r"127\.0\.0\.1:(\d+)", line)
    if not match:
        proc.kill()
        sys.exit("the test backend did not say its address: " + line)
    # Keep reading, so a full pipe never blocks it.
    threading.Thread(target=lambda: [None for _ in proc.stdout], daemon=True).start()
    return proc, int(match.group(1))


def run_lines(cupduel, data_dir, matches, port, ca, kill_backend=None, kill_after=0.0):
    args = [cupduel, "--headless", "--accept-consent", "--seed", "7", "--autoplay", str(matches), "--data-dir",
            data_dir]
    if port:
        args += ["--backend", "127.0.0.1:%d" % port, "--backend-ca", ca]
    proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    lines = []
    reader = threading.Thread(target=lambda: lines.extend(proc.stdout), daemon=True)
    reader.start()
    if kill_backend is not None:
        time.sleep(kill_after)
        kill_backend.send_signal(signal.SIGKILL)
        kill_backend.wait()
    status = proc.wait()
    reader.join()
    return status, lines


def stored_events(data_dir):
    # Closed at once: the game refuses a database another program holds open.
    db = sqlite3.connect(os.path.join(data_dir, "prefs.sqlite"))
    try:
        return db.execute("SELECT COUNT(*) FROM analytics_events").fetchone()[0]
    finally:
        db.close()


def fill_stored(data_dir, count):
    """Copies the stored events of the run with new ids until `count` are stored."""
    db = sqlite3.connect(os.path.join(data_dir, "prefs.sqlite"))
    try:
        rows = db.execute("SELECT id, body FROM analytics_events ORDER BY seq").fetchall()
        stored = len(rows)
        n = 0
        while stored < count:
            old_id, body = rows[n % len(rows)]
            new_id = str(uuid.uuid4())
            db.execute("INSERT INTO analytics_events (id, body) VALUES (?, ?)", (new_id, body.replace(old_id, new_id)))
            stored += 1
            n += 1
        db.commit()
    finally:
        db.close()


def timed_start(cupduel, data_dir):
    """Seconds from launch to "Game started", and from the summary line (written after the last
    frame) to the process's end, of a one-match run."""
    begin = time.monotonic()
    proc = subprocess.Popen([cupduel, "--headless", "--autoplay", "1", "--seed", "7", "--data-dir", data_dir],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, bufsize=1)
    started = summary = None
    for line in proc.stdout:
        now = time.monotonic()
        if started is None and "Game started" in line:
            started = now - begin
        if line.startswith('{"matches":'):
            summary = now
    proc.wait()
    end = time.monotonic()
    return started, None if summary is None else end - summary, proc.returncode


def time_starts(cupduel, data_dir, starts, label):
    begins, exits = [], []
    for _ in range(starts):
        started, exit_after, status = timed_start(cupduel, data_dir)
        if started is None or exit_after is None:
            sys.exit("no \"Game started\" or summary line (exit %d)" % status)
        begins.append(started * 1000)
        exits.append(exit_after * 1000)
    print("%s: start to \"Game started\" (ms): %s; median %.1f" %
          (label, " ".join("%.1f" % v for v in begins), sorted(begins)[len(begins) // 2]))
    print("%s: summary line to exit (ms): %s; median %.1f" %
          (label, " ".join("%.1f" % v for v in exits), sorted(exits)[len(exits) // 2]))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/rel")
    parser.add_argument("--matches", type=int, default=100)
    parser.add_argument("--kill-after", type=float, default=12.0)
    parser.add_argument("--starts", type=int, default=5)
    parser.add_argument("--skip-lines", action="store_true")
    options = parser.parse_args()
    cupduel = os.path.join(options.build, "app", "cupduel")
    backend_binary = os.path.join(options.build, "tools", "test_backend", "test_backend")

    with tempfile.TemporaryDirectory(prefix="cupduel-runs-") as work:
        certs = os.path.join(work, "certs")
        ca = os.path.join(certs, "ca.pem")
        if not options.skip_lines:
            counts = {}
            for name, kill in (("backend up", False), ("backend killed", True)):
                backend, port = start_backend(backend_binary, certs)
                data = os.path.join(work, name.replace(" ", "_"))
                os.mkdir(data)
                status, lines = run_lines(cupduel, data, options.matches, port, ca, backend if kill else None,
                                          options.kill_after)
                if not kill:
                    backend.send_signal(signal.SIGTERM)
                    backend.wait()
                counts[name] = len(lines)
                print("%s: exit %d, %d lines, %d events left stored" % (name, status, len(lines),
                                                                         stored_events(data)))
            print("lines more with the backend killed: %d" % (counts["backend killed"] - counts["backend up"]))

        data = os.path.join(work, "stored")
        os.mkdir(data)
        status, _ = run_lines(cupduel, data, options.matches, 0, ca)
        played = stored_events(data)
        time_starts(cupduel, data, options.starts, "%d stored" % played)
        fill_stored(data, 10000)
        print("stored events: %d after %d matches (exit %d), copied with new ids to %d" %
              (played, options.matches, status, stored_events(data)))
        time_starts(cupduel, data, options.starts, "%d stored" % stored_events(data))


if __name__ == "__main__":
    main()
