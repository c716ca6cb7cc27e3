#!/usr/bin/env python3
"""Seeds of the RTF layout fuzz targets from real files: RTF written by the writers the
reader's real-file tests use (pandoc, Pygments, enscript, LibreOffice) from this project's own texts, and
the RTF example Debian ships, each behind the targets' leading bytes (a page height and flags
for the sections target, an arrangement and a sheet order for the pages target). A writer
that is missing adds nothing. Usage: etx_seeds.py SECTIONS_DIR PAGES_DIR SOURCE_ROOT"""
import hashlib
import os
import subprocess
import sys
import tempfile

# Bytes of RTF a seed keeps: below the targets' input limit, so that each input runs quickly.
MOST = 12 << 10
# Letter, a short page and a page of a few lines (twips, little-endian), with and without
# balancing and output.
SECTION_HEADS = [bytes([15840 & 255, 15840 >> 8, 3]), bytes([3000 & 255, 3000 >> 8, 1]), bytes([720 & 255, 720 >> 8, 2])]
# Arrangements 0 and 8, sheets asked 0,1,2,3 with elements and 3,2,1,0 without.
PAGE_HEADS = [bytes([0, 0b11100100]), bytes([5, 0b00011011 | 0x80])]


def run(args, out, stdin=None):
    try:
        subprocess.run(args, input=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
    except (OSError, subprocess.SubprocessError):
        return b""
    try:
        with open(out, "rb") as f:
            return f.read()
    except OSError:
        return b""


def files(root, tmp):
    readme = os.path.join(root, "README.md")
    with open(readme, "rb") as f:
        text = f.read()[:6000]
    md = os.path.join(tmp, "in.md")
    with open(md, "wb") as f:
        f.write(text)
    yield run(["pandoc", "-s", "-f", "markdown", "-t", "rtf", "-o", os.path.join(tmp, "p.rtf"), md], os.path.join(tmp, "p.rtf"))
    script = os.path.join(root, "formats", "psi", "fuzz", "pdf_seeds.py")
    yield run(["/usr/bin/python3", "-m", "pygments", "-f", "rtf", "-l", "python", "-o", os.path.join(tmp, "g.rtf"), script],
              os.path.join(tmp, "g.rtf"))
    yield run(["enscript", "-q", "--language=rtf", "-o", os.path.join(tmp, "e.rtf"), script], os.path.join(tmp, "e.rtf"))
    # LibreOffice from the README as HTML (tables and styles of its own), in a profile of its own.
    html = os.path.join(tmp, "in.html")
    run(["pandoc", "-s", "-f", "markdown", "-t", "html", "-o", html, md], html)
    yield run(["soffice", "-env:UserInstallation=file://" + os.path.join(tmp, "profile"), "--headless",
               "--infilter=HTML (StarWriter)", "--convert-to", "rtf:Rich Text Format", "--outdir", os.path.join(tmp, "lo"), html],
              os.path.join(tmp, "lo", "in.rtf"))
    try:
        with open("/usr/share/doc/librtf-writer-perl/examples/la_dame.rtf", "rb") as f:
            yield f.read()
    except OSError:
        pass


def save(folder, data):
    with open(os.path.join(folder, hashlib.sha1(data).hexdigest()), "wb") as f:
        f.write(data)


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    sections, pages, root = sys.argv[1:]
    os.makedirs(sections, exist_ok=True)
    os.makedirs(pages, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        for rtf in files(root, tmp):
            if not rtf:
                continue
            rtf = rtf[:MOST]
            for head in SECTION_HEADS:
                save(sections, head + rtf)
            for head in PAGE_HEADS:
                save(pages, head + rtf)
    return 0


if __name__ == "__main__":
    sys.exit(main())
