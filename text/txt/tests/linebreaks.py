# The share of a PDF text's line ends (pdftotext -layout) that another text (officecat --lines)
# ends a line at too: both taken as their letters and digits (East Asian letters left out),
# aligned, and each line end of the first looked up at its aligned place in the second.
#   linebreaks.py THEIRS OURS [v]   prints the line counts and the share; with v, the misses
import sys, difflib
def stream(path):
    chars, ends, paras = [], [], 0
    for l in open(path,encoding='utf-8',errors='replace').read().replace('\f','\n').split('\n'):
        c=[ch for ch in l if ch.isalnum() and ord(ch) < 0x3000]
        if c:
            chars += c
            ends.append(len(chars))
    return ''.join(chars), ends
a, ea = stream(sys.argv[1]); b, eb = stream(sys.argv[2])
sm = difflib.SequenceMatcher(None, a, b, autojunk=False)
blocks = sm.get_matching_blocks()
def mapped(p):
    for i, j, n in blocks:
        if i < p <= i + n: return j + (p - i)
    return None
sb = set(eb)
hits = sum(1 for e in ea if mapped(e) in sb)
print(len(ea), len(eb), hits / len(ea))
if len(sys.argv) > 3:
    lines=[l for l in open(sys.argv[1],encoding='utf-8',errors='replace').read().replace('\f','\n').split('\n') if any(ch.isalnum() and ord(ch)<0x3000 for ch in l)]
    for e, l in zip(ea, lines):
        if mapped(e) not in sb: print('miss', l.strip()[-60:])
