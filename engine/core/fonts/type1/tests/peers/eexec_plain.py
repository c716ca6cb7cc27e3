# The clear text of the encrypted part of Type 1 programs, by fontTools: for each program
# given, <out>/<name>.plain holds the decrypted bytes after the four random ones.
# Usage: eexec_plain.py <out> <program>...
import os, sys
from fontTools import t1Lib
from fontTools.misc import eexec

out = sys.argv[1]
for path in sys.argv[2:]:
    data = open(path, 'rb').read()
    cipher = [c for e, c in t1Lib.findEncryptedChunks(data) if e][0]
    plain, _ = eexec.decrypt(cipher, 55665)
    with open(os.path.join(out, os.path.basename(path) + '.plain'), 'wb') as f:
        f.write(plain[4:])
    # The hex (PFA) form of the same program.
    stem = os.path.join(out, os.path.splitext(os.path.basename(path))[0])
    t1Lib.writeOther(stem + '.pfa', data, dohex=True)
    t1Lib.writePFB(stem + '.pfb', data)
