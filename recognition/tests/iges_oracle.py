#!/usr/bin/python3
"""Prints, for each IGES file given, its path, a tab and the 23rd global parameter (the
version flag) as an integer, or "none". The Global section is parsed in full: the
delimiters from the first two parameters, Hollerith strings by their counts."""
import re
import sys


def records(data):
    if b"\n" in data or b"\r" in data:
        return data.splitlines()
    return [data[i:i + 80] for i in range(0, len(data), 80)]


def parameters(text):
    d, r = ",", ";"
    i, out = 0, []
    for k in (0, 1):
        m = re.match(r" *1H(.)", text[i:])
        if m:
            if k == 0:
                d = m.group(1)
            else:
                r = m.group(1)
            out.append(m.group(1))
            i += m.end()
        else:
            out.append("")
        while i < len(text) and text[i] == " ":
            i += 1
        if i < len(text) and text[i] in (d, r):
            if text[i] == r:
                return out
            i += 1
    while i < len(text):
        while i < len(text) and text[i] == " ":
            i += 1
        m = re.match(r"(\d+)H", text[i:])
        if m:
            n = int(m.group(1))
            start = i + m.end()
            out.append(text[start:start + n])
            i = start + n
        else:
            j = i
            while j < len(text) and text[j] not in (d, r):
                j += 1
            out.append(text[i:j].strip())
            i = j
        while i < len(text) and text[i] == " ":
            i += 1
        if i >= len(text) or text[i] == r:
            break
        i += 1
    return out


for path in sys.argv[1:]:
    lines = records(open(path, "rb").read())
    text = "".join(l[:72].decode("latin-1") for l in lines if len(l) >= 73 and l[72:73] == b"G")
    p = parameters(text)
    flag = "none"
    if len(p) > 22:
        m = re.match(r"\s*([+-]?\d+)", p[22])
        if m:
            flag = str(int(m.group(1)))
    print("%s\t%s" % (path, flag))
