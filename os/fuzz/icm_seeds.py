"""Seeds of the profile and device-mode fuzzers: the installed colord profiles, each also
truncated and with bits flipped, and device-mode blocks of our layout."""
import os
import struct
import sys

profiles_out, devmode_out = sys.argv[1], sys.argv[2]
os.makedirs(profiles_out, exist_ok=True)
os.makedirs(devmode_out, exist_ok=True)
src = '/usr/share/color/icc/colord'
if os.path.isdir(src):
    for name in sorted(os.listdir(src)):
        data = open(os.path.join(src, name), 'rb').read()
        if len(data) > 65536:
            continue
        base = os.path.join(profiles_out, name)
        open(base, 'wb').write(data)
        open(base + '.cut', 'wb').write(data[:len(data) // 2])
        flipped = bytearray(data)
        for i in range(0, len(flipped), max(1, len(flipped) // 16)):
            flipped[i] ^= 0x5A
        open(base + '.flip', 'wb').write(bytes(flipped))


def devmode(fields, orientation, paper, length, width, copies):
    b = bytearray(112)
    b[0:4] = b'Fuzz'
    struct.pack_into('<HHHHI', b, 32, 0x401, 1, 96, 16, fields)
    struct.pack_into('<hhhhhhhhhhhh', b, 44, orientation, paper, length, width, 100, copies, 7, 300, 2, 1,
                     300, 0)
    struct.pack_into('<II', b, 96, 0x52445856, 1)
    return bytes(b)


for i, args in enumerate([(0x1, 2, 9, 0, 0, 1), (0x202, 1, 1, 0, 0, 1), (0x10C, 1, 9, 2100, 1480, 3),
                          (0xFFFFFFFF, 2, 256, 32767, -5, 999)]):
    open(os.path.join(devmode_out, 'mode%d' % i), 'wb').write(devmode(*args))
