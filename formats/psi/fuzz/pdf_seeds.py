#!/usr/bin/env python3
"""Seeds of the PDF page and image fuzz targets from real files: the content streams of
their first pages and their image XObjects, taken through qpdf's QDF form (streams
uncompressed), in the targets' input layouts. Usage: pdf_seeds.py PAGE_DIR IMAGE_DIR PDF..."""
import hashlib
import os
import re
import subprocess
import sys
import tempfile

# Bytes a seed keeps: small, so that each input runs quickly.
MAX_PAGE, MAX_IMAGE = 16 << 10, 8 << 10


def qdf(path):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "q.pdf")
        r = subprocess.run(["qpdf", "--qdf", "--object-streams=disable", "--decode-level=generalized", path, out],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if r.returncode not in (0, 3) or not os.path.exists(out):
            return b""
        with open(out, "rb") as f:
            return f.read()


def objects(text):
    # "N 0 obj ... endobj", with the stream's bytes when there is one.
    for m in re.finditer(rb"\n(\d+) 0 obj\n(.*?)\nendobj", text, re.S):
        body = m.group(2)
        s = body.find(b"stream\n")
        if s < 0:
            yield m.group(1), body, None
            continue
        e = body.rfind(b"\nendstream")
        yield m.group(1), body[:s], body[s + 7:e if e > s else len(body)]


def save(folder, data, most):
    data = data[:most]
    name = hashlib.sha1(data).hexdigest()
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    pages, images = sys.argv[1], sys.argv[2]
    os.makedirs(pages, exist_ok=True)
    os.makedirs(images, exist_ok=True)
    for path in sys.argv[3:]:
        if not os.path.exists(path):
            continue
        text = qdf(path)
        contents = 0
        for label in re.finditer(rb"%% Contents for page \d+\n%% Original object ID: [^\n]*\n(\d+) 0 obj", text):
            if contents >= 6:
                break
            for num, head, data in objects(text[label.start() - 1:]):
                if data is not None:
                    save(pages, b"\x00" + data, MAX_PAGE)
                    contents += 1
                break
        found = 0
        for num, head, data in objects(text):
            if data is None or b"/Subtype /Image" not in head or found >= 6:
                continue
            entries = re.sub(rb"/Length \d+( 0 R)?", b"", head).strip()
            if entries.startswith(b"<<") and entries.endswith(b">>"):
                entries = entries[2:-2]
            save(images, entries.strip() + b"\x00" + data, MAX_IMAGE)
            found += 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
