#!/usr/bin/env python3
"""Reads an ALSA file device's output from a FIFO at the device's byte rate.

With a one-page pipe buffer the device's writes block until this reader takes
the bytes, so the device plays in real time. Every time the device opens the
FIFO is one session: its bytes go to OUT/session-N.raw, and when the device
closes it a line "N BYTES" is added to OUT/sessions.

The reader's own lateness is kept too: whenever it comes to its next read
more than 5 ms after it meant to (it overslept, or the machine ran other
work), a line "SECONDS LATE" goes to OUT/late-N: how far into the session's
sound it was and by how much it was late. The device's writes wait for the
reader meanwhile, so a gap heard there may be the capture's own, not the
player's. Time spent waiting in a read (the device had nothing to give) is
not lateness.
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
    late_log = open(os.path.join(out, "late-%d" % session), "w")
    with open(os.path.join(out, "session-%d.raw" % session), "wb", buffering=0) as f:
        returned = start  # when the last read returned
        while True:
            late = time.monotonic() - max(start + total / rate, returned)
            if total > 0 and late > 0.005:
                late_log.write("%.4f %.4f\n" % (total / rate, late))
                late_log.flush()
            chunk = os.read(fd, 1024)
            returned = time.monotonic()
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
    late_log.close()
    with open(os.path.join(out, "sessions"), "a") as log:
        log.write("%d %d\n" % (session, total))
    session += 1
