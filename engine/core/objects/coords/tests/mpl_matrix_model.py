# numpy answers for the matrix checks. Each input line is a command and its numbers:
#   inv3 <9: rows of a 3 x 3>      -> the inverse, row by row, or "singular"
#   mul3 <9: A> <9: B>             -> A @ B
#   inv4 <16: rows of a 4 x 4>     -> the inverse
#   rot <rx> <ry> <rz> (degrees)   -> Rx @ Ry @ Rz
#   axis <ax> <ay> <az> <degrees>  -> rotation about the axis (Rodrigues)
import sys
import numpy as np


def rows(v, n):
    return np.array(v, dtype=np.float64).reshape(n, n)


def out(m):
    print(" ".join(repr(float(x)) for x in np.asarray(m).ravel()))


for line in sys.stdin:
    f = line.split()
    if not f:
        continue
    cmd, v = f[0], [float(x) for x in f[1:]]
    if cmd == "inv3":
        m = rows(v, 3)
        if abs(np.linalg.det(m)) < 1e-9:
            print("singular")
        else:
            out(np.linalg.inv(m))
    elif cmd == "mul3":
        out(rows(v[:9], 3) @ rows(v[9:], 3))
    elif cmd == "inv4":
        out(np.linalg.inv(rows(v, 4)))
    elif cmd == "rot":
        x, y, z = np.radians(v)
        Rx = np.array([[1, 0, 0], [0, np.cos(x), -np.sin(x)], [0, np.sin(x), np.cos(x)]])
        Ry = np.array([[np.cos(y), 0, np.sin(y)], [0, 1, 0], [-np.sin(y), 0, np.cos(y)]])
        Rz = np.array([[np.cos(z), -np.sin(z), 0], [np.sin(z), np.cos(z), 0], [0, 0, 1]])
        out(Rx @ Ry @ Rz)
    elif cmd == "axis":
        k = np.array(v[:3]) / np.linalg.norm(v[:3])
        t = np.radians(v[3])
        K = np.array([[0, -k[2], k[1]], [k[2], 0, -k[0]], [-k[1], k[0], 0]])
        out(np.eye(3) + np.sin(t) * K + (1 - np.cos(t)) * (K @ K))
