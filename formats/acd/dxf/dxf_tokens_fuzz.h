// The tokeniser walk the fuzz targets share: a reader over bytes in memory, every value
// reader in turn by the code just read, and the framing checked to move forward.
#pragma once

#include "dxf_reader.h"
#include "vx/flr.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace dxf_fuzz {

enum Kind { Ascii, Binary8, Binary16 };

inline void Walk(const uint8_t* data, size_t size, Kind kind) {
    std::string bytes;
    if (kind != Ascii) bytes.assign("AutoCAD Binary DXF\r\n\x1a\0", 22);
    bytes.append(reinterpret_cast<const char*>(data), size);
    OBJ_Object* file = nullptr;
    if (FLR_OpenMemory(bytes.data(), FLR_READ | FLR_RANDOM, int32_t(bytes.size()), &file) != 0 || !file) return;
    auto* r = static_cast<DxfReader*>(calloc(1, sizeof(DxfReader)));
    r->file = file;
    r->fileSize = bytes.size();
    r->ascii = kind == Ascii;
    r->bin8 = kind == Binary8;
    r->bin16 = kind == Binary16;
    r->header.codePage = size > 0 ? (data[0] % 4 == 0 ? 38 : data[0] % 4 == 1 ? 41 : 0) : 0;
    r->utf8 = size > 1 ? data[1] & 1 : 0;
    dxf_FillWindow(r, kind == Ascii ? 0 : 22);
    char text[1025];
    uint8_t chunk[128];
    uint64_t last = 0;
    // Every step reads at least one byte until the data ends; the count bounds the walk.
    for (size_t steps = 0; steps < bytes.size() + 8; ++steps) {
        const int16_t code = dxf_ReadGroupCode(r);
        switch (unsigned(code) % 7) {
        case 0: dxf_ReadString(r, text, int32_t(sizeof text)); break;
        case 1: dxf_ReadInt16(r); break;
        case 2: dxf_ReadDouble(r); break;
        case 3: { Handle h; dxf_ReadHandle(r, &h); break; }
        case 4: dxf_ReadBinaryChunk(r, chunk, int32_t(sizeof chunk)); break;
        case 5: { uint32_t a, b; dxf_ReadDatePair(r, &a, &b); break; }
        default: dxf_SkipValue(code, r); break;
        }
        const uint64_t now = dxf_Position(r);
        if (now > bytes.size()) abort();
        if (now == bytes.size() && last == now) break;
        last = now;
    }
    free(r);
    FLR_Close(file);
}

} // namespace dxf_fuzz
