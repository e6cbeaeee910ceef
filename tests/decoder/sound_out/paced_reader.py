#!/usr/bin/env python3
"""Reads an ALSA file device's output from a FIFO at the device's byte rate.

With a one-page pipe buffer the device's writes block until this reader takes
the bytes, so the device plays in real time. Every time the device opens the
FIFO is one session: its bytes go to OUT/session-N.raw, and when the device
closes it a line "N BYTES" is added to OUT/sessions.
Usage: paced_reader.py FIFO OUT BYTES_PER_SECOND
"""
import fcntl
import os
import sys
import time

F_SETPIPE_SZ = 1031  # Linux
fifo, out, rate = sys.argv[1], sys.argv[2], float(sys.argv[3])
session = 0
while True:
    fd = os.open(fifo, os.O_RDONLY)  # waits for the device to open it
    try:
        fcntl.fcntl(fd, F_SETPIPE_SZ, 4096)
    except OSError:
        pass
    total = 0
    start = time.monotonic()
    with open(os.path.join(out, "session-%d.raw" % session), "wb", buffering=0) as f:
        while True:
            chunk = os.read(fd, 1024)
            if not chunk:
                break
            f.write(chunk)
            total += len(chunk)
            now = time.monotonic()
            # A device that paused gets no more than 20 ms of credit.
            start = max(start, now - 0.02 - total / rate)
            wait = start + total / rate - now
            if wait > 0:
                time.sleep(wait)
    os.close(fd)
    with open(os.path.join(out, "sessions"), "a") as log:
        log.write("%d %d\n" % (session, total))
    session += 1
