// A python3 script that wraps bare T.6 (G4) bytes as a one-strip bilevel TIFF of the given
// size, for Debian's tools to read: wrap.py <t6 file> <width> <height> <tiff out>.
#pragma once

namespace vxtest {

inline const char* kWrapT6Script =
    "import struct, sys\n"
    "data = open(sys.argv[1], 'rb').read()\n"
    "w, h = int(sys.argv[2]), int(sys.argv[3])\n"
    "tags = [(256, 4, w), (257, 4, h), (258, 3, 1), (259, 3, 4), (262, 3, 0),\n"
    "        (273, 4, 8), (277, 3, 1), (278, 4, h), (279, 4, len(data))]\n"
    "ifd = struct.pack('<H', len(tags)) + b''.join(struct.pack('<HHII', t, k, 1, v) for t, k, v in tags)\n"
    "ifd += struct.pack('<I', 0)\n"
    "off = 8 + len(data)\n"
    "open(sys.argv[4], 'wb').write(b'II*\\0' + struct.pack('<I', off) + data + ifd)\n";

} // namespace vxtest
