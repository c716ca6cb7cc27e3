#!/usr/bin/python3
"""Random B-spline curves and their points as scipy evaluates them at the adapter's sample
parameters: the knot vector and the sampling are rebuilt here from the rules, the basis values
come from scipy.interpolate.BSpline, and each product is cut to whole units as the adapter does.

Output, one case after another (whitespace-separated):
  C order closed n knotCount rational   then 3n poles, knotCount knots, n weights when rational
  E count                               then 3 * count expected coordinates (x, y, z)
"""
import sys

import numpy as np
from scipy.interpolate import BSpline


def knot_vector(given, k, closed, q):
    if given is not None:
        s = k - 1 if closed else k
        m = len(given) + 2 * k - 2 if closed else q + k
        return np.array([0.0] * s + list(given) + [1.0] * s, dtype=float)[:m] if len(given) == m - 2 * s else None
    m = q + k
    return np.array([0.0 if i < k else 1.0 if i >= m - k else (i - k + 1) / (m - 2 * k + 1) for i in range(m)])


def trunc(a):
    return np.trunc(np.clip(a, -2147483648.0, 2147483647.0))


def sample(poles, weights, knots_given, k, closed):
    n = len(poles)
    extend = closed and k >= n - 1
    q = n + k - 1 if extend else n
    P = np.array([poles[i % n] for i in range(q)], dtype=float)
    W = None if weights is None else np.array([weights[i % n] for i in range(q)], dtype=float)
    knots = knot_vector(knots_given, k, closed, q)
    f = 10 * n
    step = 1.0 / (f - 1)
    i0 = next(i for i in range(f + 1) if i / f >= knots[k - 1])
    j1 = max(j for j in range(f + 1) if j / f <= knots[q])
    c = j1 - i0
    if extend:
        i0 += k
        c = j1 - i0 - k
    if c < 1:
        return np.zeros((0, 3))
    ts = np.array([(i0 + i) * step for i in range(c - 1)] + [i0 * step if closed else 0.99999999])
    # Every basis function at once: the spline whose coefficients are the identity.
    N = BSpline(knots, np.eye(q), k - 1, extrapolate=False)(ts)
    N = np.nan_to_num(N)
    if W is None:
        return trunc(N[:, :, None] * P[None, :, :]).sum(axis=1)
    w = N @ W
    w[w == 0] = 1
    num = trunc(N[:, :, None] * (P * W[:, None])[None, :, :]).sum(axis=1)
    return trunc(num / w[:, None])


def main():
    rng = np.random.default_rng(int(sys.argv[1]) if len(sys.argv) > 1 else 7)
    out = []
    for k in range(2, 7):
        for closed in (False, True):
            for given in (False, True):
                for rational in (False, True):
                    n = int(rng.integers(k + 1, k + 9)) if not (closed and given) else int(rng.integers(k + 1, k + 9))
                    if closed and not given and rng.random() < 0.5:
                        n = max(2, k - 1)  # order at least n - 1: the poles are extended
                    poles = rng.uniform(-50000, 50000, (n, 3)).round(3)
                    weights = rng.uniform(0.2, 3.0, n).round(4) if rational else None
                    if given:
                        # open: n - k interior knots; closed: m - 2(k - 1) with m = count + 2k - 2,
                        # so that the vector serves n + k - 1 or n poles.
                        extend = closed and k >= n - 1
                        q = n + k - 1 if extend else n
                        count = q - k if not closed else q - k + 2
                        knots = np.sort(rng.uniform(0.02, 0.98, count)).round(5) if count > 0 else np.zeros(0)
                        if closed and count < 1:
                            continue
                    else:
                        knots = None
                    pts = sample(poles, weights, knots, k, closed)
                    head = [k, int(closed), n, 0 if knots is None else len(knots), int(rational)]
                    vals = list(poles.ravel()) + ([] if knots is None else list(knots)) + ([] if weights is None else list(weights))
                    out.append("C " + " ".join(map(str, head)) + "\n" + " ".join(repr(float(v)) for v in vals))
                    out.append("E %d\n%s" % (len(pts), " ".join(str(int(v)) for v in pts.ravel())))
    print("\n".join(out))


if __name__ == "__main__":
    main()
