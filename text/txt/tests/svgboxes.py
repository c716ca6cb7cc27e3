# The boxes of the drawn shapes and pictures of an SVG page pdftocairo wrote: stroked paths
# (glyphs are filled without a stroke) and placed images, in twips, each once, in drawing
# order: "path|image left top right bottom" a line each.
import re
import sys

NUMBER = re.compile(r'-?\d+(?:\.\d+)?(?:e-?\d+)?')


def matrix(text):
    m = re.search(r'matrix\(([^)]*)\)', text or '')
    return [float(v) for v in NUMBER.findall(m.group(1))] if m else [1, 0, 0, 1, 0, 0]


def apply(m, x, y):
    return m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]


def main():
    svg = open(sys.argv[1]).read()
    images = {m.group(1): (float(m.group(2)), float(m.group(3)))
              for m in re.finditer(r'<image id="([^"]+)" width="([\d.]+)" height="([\d.]+)"', svg)}
    seen, out = set(), []
    for m in re.finditer(r'<(path|use)\b([^>]*)>', svg):
        kind, attrs = m.group(1), m.group(2)
        if kind == 'path':
            if 'stroke-width' not in attrs:
                continue
            d = re.search(r' d="([^"]*)"', attrs)
            values = [float(v) for v in NUMBER.findall(d.group(1))] if d else []
            points = [apply(matrix(re.search(r'transform="([^"]*)"', attrs) and re.search(r'transform="([^"]*)"', attrs).group(1)),
                            values[i], values[i + 1]) for i in range(0, len(values) - 1, 2)]
            name = 'path'
        else:
            ref = re.search(r'href="#([^"]+)"', attrs)
            if not ref or ref.group(1) not in images:
                continue
            w, h = images[ref.group(1)]
            t = matrix(re.search(r'transform="([^"]*)"', attrs).group(1))
            points = [apply(t, 0, 0), apply(t, w, h)]
            name = 'image'
        if not points:
            continue
        box = (name, round(min(p[0] for p in points) * 20), round(min(p[1] for p in points) * 20),
               round(max(p[0] for p in points) * 20), round(max(p[1] for p in points) * 20))
        if box not in seen:
            seen.add(box)
            out.append(box)
    for b in out:
        print(*b)


main()
