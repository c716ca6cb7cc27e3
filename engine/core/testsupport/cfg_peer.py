# Peer of the settings tests: reads a settings file the way Python's configparser does and
# prints what it sees, or writes the fixture files the tests read.
import configparser
import sys


def esc(s):
    return s.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")


def dump(path):
    cp = configparser.ConfigParser(strict=False, interpolation=None)
    with open(path, encoding="latin-1") as f:
        cp.read_file(f)
    for sec in cp.sections():
        print("S\t" + esc(sec))
        for key, value in cp.items(sec, raw=True):
            print("K\t" + esc(sec) + "\t" + esc(key) + "\t" + esc(value))


def fixture(path):
    long_value = "L" * 2975
    lines = [
        "View Mode=before any section",
        "[sYsTeM]",
        "VIEW MODE=first",
        "view mode=second",
        "  Opt Mode  =   value with trailing blanks   ",
        "a line without equals",
        "",
        "Timing=",
        "Highlight Box Colour=3",
        "Merge DPI=10,20,30",
        "Unload Max=10,20",
        "DPI=1,2,3,4",
        "Vector Layer DPI=1 2 3",
        "Minimum Output Line Width=0.5 MM",
        "Minimum Output Text Width=0.5",
        "Merge Tile Width=42abc",
        "Font Search Path=" + long_value + "=planted",
        "Splash Screen=still here",
        "[second]",
        "View Mode=other section",
        "[system]",
        "Use ODMA=only in the repeated section",
    ]
    with open(path, "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")


if __name__ == "__main__":
    {"dump": dump, "fixture": fixture}[sys.argv[1]](sys.argv[2])
