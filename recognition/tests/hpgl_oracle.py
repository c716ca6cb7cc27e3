#!/usr/bin/python3
"""Tells HP-GL (242) from HP-GL/2 (243) by the dialect-only mnemonics among a plot's first
commands, independently of the engine's scanner: escape sequences and labels are dropped,
the rest is read as two-letter mnemonics each followed by its non-letter parameters."""
import re
import sys

HPGL_ONLY = set("AF AH CA CM CS CV DS FS IM PT".split())
HPGL2_ONLY = set("AC AD AS AT CF CR FI FN IR LA MC MT NP PC PW QL RF RT SB SD ST SV TD TR UL WU BP PE".split())
OTHER = set(("AA AR BE BR BZ CI CP CT CW DC DF DI DL DP DR DV EA EC EP ER ES EW FP FR FT IN IP IW LM LO LT NR OD OE "
             "OH OP OS PA PD PG PM PP PR PS PU QM RA RO RP RR SA SC SI SL SP SR SS VS WG CO DT LB MG SM").split())
# The scanner judges a plot on the commands of its first window.
FIRST = 26


def number(data):
    data = re.sub(rb"\x1b[^A-Z]*[A-Z]", b"", data[:4096])
    data = re.sub(rb"LB[^\x03]*\x03", b"LB;", data)
    old = new = seen = 0
    # A command is a mnemonic and the non-letters that follow it.
    for m in re.finditer(rb"([A-Za-z])[ \r\n\0]*([A-Za-z])[^A-Za-z]*", data):
        name = (m.group(1) + m.group(2)).upper().decode()
        if name not in HPGL_ONLY and name not in HPGL2_ONLY and name not in OTHER:
            continue
        old += name in HPGL_ONLY
        new += name in HPGL2_ONLY
        seen += 1
        if seen == FIRST:
            break
    return 242 if old and not new else 243


for path in sys.argv[1:]:
    with open(path, "rb") as f:
        print(path, number(f.read()))
