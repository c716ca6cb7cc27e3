"""What the tests of the tree checks share: files written into a made tree, and a check run
over it."""
import os
import subprocess
import sys


def write(root, path, text="x\n"):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        f.write(text)


def run_check(check, root, *extra):
    """(exit code, output) of the check script over the tree."""
    done = subprocess.run([sys.executable, check, *extra, root], capture_output=True, text=True)
    return done.returncode, done.stdout
