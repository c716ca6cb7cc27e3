# What t1disasm's text of a Type 1 program says of its counts, hint arrays, lenIV, FontMatrix
# and encoding, one line each, in the form the parser test prints its face.
# Usage: t1disasm_summary.py <program>
import re, subprocess, sys

text = subprocess.run(['t1disasm', sys.argv[1]], capture_output=True, check=True).stdout.decode('latin-1')
lines = text.splitlines()
def array(key):
    m = re.search(r'/' + key + r'\s*[\[{]([^\]}]*)[\]}]', text)
    return ' '.join('%g' % float(v) for v in m.group(1).split()) if m else ''
char_at = next(i for i, l in enumerate(lines) if '/CharStrings' in l)
print('charstrings', sum(1 for l in lines[char_at + 1:] if re.match(r'^/\S+\s*\{', l)))
print('subrs', sum(1 for l in lines[:char_at] if re.match(r'^dup \d+\s*\{', l)))
for key in ['BlueValues', 'OtherBlues', 'StdHW', 'StdVW', 'StemSnapH', 'StemSnapV', 'FontMatrix']:
    print(key, array(key))
m = re.search(r'/lenIV\s+(-?\d+)', text)
print('lenIV', m.group(1) if m else 4)
if re.search(r'/Encoding\s+StandardEncoding', text):
    print('encoding standard')
else:
    codes = {}
    for code, name in re.findall(r'dup (\d+) */(\S+) put', text):
        codes[int(code)] = name
    for code in sorted(codes):
        if codes[code] != '.notdef': print('enc', code, codes[code])
