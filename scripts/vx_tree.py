"""What the tree checks share: the tree's files and which of them are tests."""
import os
import re
import subprocess

TEST_FOLDERS = {"tests", "fuzz", "testsupport", "bench"}
TEST_NAME = re.compile(r"(_test|_tests|_bench)\.[^/]*$")
SOURCE = re.compile(r"\.(c|cc|cpp|cxx|h|hh|hpp|inc|ipp)$")


def tree_files(root):
    """The tree's files: git's tracked and untracked-but-not-ignored ones in a checkout
    (so build folders stay out wherever they are), every file below ROOT elsewhere."""
    if os.path.exists(os.path.join(root, ".git")):
        out = subprocess.run(
            ["git", "-C", root, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
            check=True, capture_output=True).stdout.decode("utf-8", "surrogateescape")
        # A tracked file deleted in the working tree is no longer part of it.
        return [f for f in out.split("\0") if f and os.path.lexists(os.path.join(root, f))]
    found = []
    for here, dirs, files in os.walk(root):
        rel = os.path.relpath(here, root)
        dirs[:] = [d for d in dirs if not d.startswith(".") and not (rel == "." and d.startswith("build"))]
        for f in files:
            found.append(os.path.normpath(os.path.join(rel, f)))
    return found


def is_test(path):
    """A test, fuzz target, test support or bench: a folder of those names on the path, or
    a *_test, *_tests or *_bench file."""
    return bool(TEST_FOLDERS.intersection(path.split("/")[:-1]) or TEST_NAME.search(path))


def is_source(path):
    return bool(SOURCE.search(path))
