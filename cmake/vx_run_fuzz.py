#!/usr/bin/python3
"""Runs one fuzz target for its share of the fuzz pass's budget:
    vx_run_fuzz.py <seconds> <launcher> <program> <libFuzzer arguments...>

libFuzzer's own -max_total_time counts whole seconds and stops only once more than that many
have passed: a share of one second ran two. Here the target runs every seed first whatever its
share; once its seeds are in ("INITED") and the share is spent, it is asked to stop (SIGUSR1:
libFuzzer ends between two inputs and exits 0). A share of 0 sets no limit here. The run's
status is libFuzzer's: a fault found fails it as before.
"""
import signal
import subprocess
import sys
import threading
import time


def main():
    share = float(sys.argv[1])
    start = time.monotonic()
    fuzzer = subprocess.Popen(sys.argv[2:], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    inited = threading.Event()

    def relay():
        for line in fuzzer.stdout:
            sys.stdout.buffer.write(line)
            if b'INITED' in line:
                inited.set()
        sys.stdout.buffer.flush()

    reader = threading.Thread(target=relay)
    reader.start()
    asked = False
    while fuzzer.poll() is None:
        # libFuzzer's handler is in place once it reports its seeds run.
        if share > 0 and not asked and inited.is_set() and time.monotonic() - start >= share:
            fuzzer.send_signal(signal.SIGUSR1)
            asked = True
        time.sleep(0.02)
    status = fuzzer.wait()
    reader.join()
    if asked and status == 0:
        print('stopped at its share of the fuzz budget (%.2f s)' % share, flush=True)
    return status if status >= 0 else 128 - status


if __name__ == '__main__':
    sys.exit(main())
