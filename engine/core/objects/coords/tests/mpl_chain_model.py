# An independent numpy model of the WORK -> SCALE -> DISP chain of a map and back.
# Each input line: xres yres comp view scale aspect cx cy x1 x2 y1 y2 px py
# Each output line: DISP rect, WORK rect back from it, DISP point, PAGE rect.
import sys
import numpy as np

TURN = {
    0: [[1, 0], [0, 1]], 1: [[0, 1], [-1, 0]], 2: [[-1, 0], [0, -1]], 3: [[0, -1], [1, 0]],
    4: [[-1, 0], [0, 1]], 5: [[0, 1], [1, 0]], 6: [[1, 0], [0, -1]], 7: [[0, -1], [-1, 0]],
}


def norm(a, b):
    lo = np.minimum(a, b)
    hi = np.maximum(a, b)
    return [int(lo[0]), int(hi[0]), int(lo[1]), int(hi[1])]


for line in sys.stdin:
    f = line.split()
    if not f:
        continue
    xres, yres, comp, view = (int(v) for v in f[:4])
    scale, aspect = float(f[4]), float(f[5])
    corner = np.array([int(f[6]), int(f[7])], dtype=np.float64)
    x1, x2, y1, y2, px, py = (int(v) for v in f[8:14])
    ppw = np.array([1200.0 / xres, 1200.0 / yres])
    total = np.array([scale * ppw[0] * aspect, scale * ppw[1]])
    if comp & 1:
        ppw = ppw[::-1]
        total = total[::-1]
    inv = 1.0 / total
    R = np.array(TURN[view & 7], dtype=np.float64)
    Rb = R.T  # turns are orthogonal

    def to_disp(p):
        return R @ np.floor(np.array(p, dtype=np.float64) * total) - corner

    def to_work(p):
        return np.ceil((Rb @ (np.array(p, dtype=np.float64) + corner)) * inv)

    disp = norm(to_disp([x1, y1]), to_disp([x2, y2]))
    work = norm(to_work([disp[0], disp[2]]), to_work([disp[1], disp[3]]))
    pt = to_disp([px, py])
    page = [int(np.floor(x1 * ppw[0])), int(np.floor((x2 + 1) * ppw[0]) - 1),
            int(np.floor(y1 * ppw[1])), int(np.floor((y2 + 1) * ppw[1]) - 1)]
    print(*disp, *work, int(pt[0]), int(pt[1]), *page)
