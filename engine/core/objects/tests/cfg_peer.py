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
    long_value = "L" * 2990
    lines = [
        "stray=before any section",
        "[MiXeD Case]",
        "Alpha=first",
        "ALPHA=second",
        "  Spaced Key  =   value with trailing blanks   ",
        "a line without equals",
        "",
        "Empty=",
        "Colour3=3",
        "ColourRGB=10,20,30",
        "ColourBad=10,20",
        "Rect=1,2,3,4",
        "RectShort=1 2 3",
        "Measure=0.5 MM",
        "Int=42abc",
        "Long=" + long_value + "=planted",
        "After=still here",
        "[second]",
        "Alpha=other section",
        "[mixed case]",
        "Alpha=repeated section",
        "Beta=only in the repeat",
    ]
    with open(path, "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")


if __name__ == "__main__":
    {"dump": dump, "fixture": fixture}[sys.argv[1]](sys.argv[2])
