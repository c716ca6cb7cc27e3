# Peer of the settings category tests: writes pen files and hatch pattern files the way
# other programs would.
import configparser
import sys


def penfile(path):
    cp = configparser.ConfigParser(interpolation=None)
    cp.optionxform = str
    cp["HPGL"] = {
        "Pen 3": "0.35 mm 5",
        "Pen 7": "0.5 in 10,20,30 [2 1 0.5 1 9]",
        "Pen 200": "2 pt 254",
    }
    with open(path, "w") as f:
        cp.write(f)


def hatchfile(path):
    lines = [
        "; hatch patterns",
        "stray line before any pattern",
        "*GRID, a square grid",
        "0, 0,0, 0,0.125",
        "  90, 0,0, 0,0.125, 0.5,-0.25",
        "",
        "*BRICK,bricks",
        "0 0 0 0 0.25",
        "*grid, again: keeps the first family",
        "45, 1,2, 3,4, 1,-1,1,-1",
    ]
    with open(path, "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")


if __name__ == "__main__":
    {"penfile": penfile, "hatchfile": hatchfile}[sys.argv[1]](sys.argv[2])
