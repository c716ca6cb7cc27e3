// Baseline JPEG markers read into the table record as the JFIF header reader fills it, for
// the tests and the benchmark (no test framework here).
#pragma once

#include <cstdint>
#include <string>

#include "vx/jpeg_tables.h"

namespace jpegtest {

using Bytes = std::string;

// Walks a JPEG's marker segments from the start-of-image marker and keeps two things apart: the
// tables and frame values go into the record, the coded bytes into data. Parse resets the record,
// lets each known segment fill its part, and succeeds only on reaching the scan header, so data is
// set last.
struct File {
    JPEG_TABLES tables{};
    Bytes data; // the entropy-coded data from the scan header on, with the end marker
};

// Big-endian. The casts to uint8_t keep a signed char from extending its sign: bytes 0xFF 0xD8
// give 0xFFD8.
inline uint32_t U16(const Bytes& b, size_t at) { return uint32_t(uint8_t(b[at])) << 8 | uint8_t(b[at + 1]); }

// Baseline markers into the record; false on anything else.
inline bool Parse(const Bytes& b, File& f) {
    JPEG_TABLES& t = f.tables;
    t = JPEG_TABLES{};
    // Stands when no Adobe segment is met; that segment replaces it with its own byte.
    t.colourTransform = 1;
    uint8_t ids[3] = {};
    if (b.size() < 4 || U16(b, 0) != 0xFFD8) return false;
    for (size_t at = 2; at + 4 <= b.size();) {
        const uint32_t marker = U16(b, at), len = U16(b, at + 2);
        // The length counts its own two bytes but not the marker: a segment at 2 with length 67
        // has its payload at 6 and ends at 71.
        const size_t seg = at + 4, end = at + 2 + len;
        if ((marker & 0xFF00) != 0xFF00 || end > b.size()) return false;
        switch (marker) {
        case 0xFFC0: case 0xFFC1: {
            t.height = uint16_t(U16(b, seg + 1));
            t.width = uint16_t(U16(b, seg + 3));
            t.components = uint8_t(b[seg + 5]);
            for (int i = 0; i < t.components && i < 3; ++i) {
                ids[i] = uint8_t(b[seg + 6 + 3 * i]);
                // Horizontal factor in the high half, vertical in the low: 0x21 gives 2 and 1.
                t.sampling[2 * i] = uint8_t(b[seg + 7 + 3 * i]) >> 4;
                t.sampling[2 * i + 1] = uint8_t(b[seg + 7 + 3 * i]) & 15;
                t.quantSelect[i] = uint8_t(b[seg + 8 + 3 * i]);
            }
            // A lone component is coded one block per MCU whatever factors the frame states.
            if (t.components == 1) t.sampling[0] = t.sampling[1] = 1;
            break;
        }
        case 0xFFC4:
            for (size_t p = seg; p < end;) {
                const int cls = uint8_t(b[p]) >> 4, id = uint8_t(b[p]) & 15;
                // DC tables take slots 0 and 1, AC tables 2 and 3: header byte 0x11 lands in slot
                // 3.
                JPEG_HUFF& h = t.huff[(cls ? 2 : 0) + (id ? 1 : 0)];
                h.symbolCount = 0;
                for (int i = 0; i < 16; ++i) h.symbolCount += (h.counts[i] = uint8_t(b[p + 1 + i]));
                for (uint32_t i = 0; i < h.symbolCount && i < 400; ++i) h.symbols[i] = uint8_t(b[p + 17 + i]);
                // One segment may hold several tables; 12 symbols advance p by 29.
                p += 17 + h.symbolCount;
            }
            break;
        case 0xFFDB:
            for (size_t p = seg; p < end; p += 65) {
                const int id = uint8_t(b[p]) & 3;
                for (int k = 0; k < 64; ++k) t.quant[id][k] = uint8_t(b[p + 1 + k]);
            }
            break;
        case 0xFFDD: t.restartInterval = uint16_t(U16(b, seg)); break;
        case 0xFFEE:
            if (len >= 12 && b.compare(seg, 5, "Adobe") == 0) {
                t.adobe = 1;
                t.colourTransform = uint8_t(b[seg + 11]);
            }
            break;
        case 0xFFDA: {
            t.scanComponents = uint8_t(b[seg]);
            for (int i = 0; i < t.scanComponents && i < 3; ++i) {
                t.scan[i].id = uint8_t(b[seg + 1 + 2 * i]);
                t.scan[i].tables = uint8_t(b[seg + 2 + 2 * i]);
            }
            const size_t s = seg + 1 + 2 * t.scanComponents;
            t.spectralStart = uint8_t(b[s]);
            t.spectralEnd = uint8_t(b[s + 1]);
            t.approximation = uint8_t(b[s + 2]);
            f.data = b.substr(end);
            (void)ids;
            return true;
        }
        default:
            if (marker >= 0xFFC2 && marker <= 0xFFCF && marker != 0xFFC4 && marker != 0xFFC8 && marker != 0xFFCC)
                return false; // not baseline
        }
        at = end;
    }
    return false;
}

} // namespace jpegtest
