#!/usr/bin/python3
"""Distance of points from their analytic conics. Each input line is a case name, the conic
("circle cx cy r" or "conic A B C D E F"), "|" and the points as x y pairs. Prints the worst
distance, the number of points and the worst case."""
import math
import sys

worst, count, where = 0.0, 0, "-"
for line in open(sys.argv[1]):
    head, _, tail = line.partition("|")
    words = head.split()
    name, kind, c = words[0], words[1], [float(v) for v in words[2:]]
    v = [float(x) for x in tail.split()]
    for x, y in zip(v[0::2], v[1::2]):
        if kind == "circle":
            d = abs(math.hypot(x - c[0], y - c[1]) - c[2])
        else:
            A, B, C, D, E, F = c
            f = A * x * x + B * x * y + C * y * y + D * x + E * y + F
            g = math.hypot(2 * A * x + B * y + D, B * x + 2 * C * y + E)
            d = abs(f) / g if g > 0 else abs(f)
        count += 1
        if d > worst:
            worst, where = d, name
print("%.3e %d %s" % (worst, count, where))
