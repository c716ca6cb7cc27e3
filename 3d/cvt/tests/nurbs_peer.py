#!/usr/bin/python3
"""Evaluates the curves and surfaces of a JSON file with scipy's BSpline on the homogeneous
control points and prints, for each, the largest distance between scipy's points and the
points given (as JSON)."""
import json
import sys

import numpy as np
from scipy.interpolate import BSpline


def curve(c):
    spline = BSpline(np.array(c["knots"]), np.array(c["control"]), c["order"] - 1)
    h = spline(np.array(c["u"]))
    peer = h[:, :3] / h[:, 3:4]
    return float(np.abs(peer - np.array(c["points"])).max())


def surface(s):
    control = np.array(s["control"])  # nu x nv x 4
    rows = BSpline(np.array(s["uknots"]), control, s["uorder"] - 1)(np.array(s["u"]))  # len(u) x nv x 4
    peer = []
    for row in rows:
        h = BSpline(np.array(s["vknots"]), row, s["vorder"] - 1)(np.array(s["v"]))
        peer.extend(h[:, :3] / h[:, 3:4])
    return float(np.abs(np.array(peer) - np.array(s["points"])).max())


if __name__ == "__main__":
    data = json.load(open(sys.argv[1]))
    print(json.dumps({"curves": [curve(c) for c in data["curves"]], "surfaces": [surface(s) for s in data["surfaces"]]}))
