// The OLE2FRAME reader: the frame's header groups and the OLE object's bytes, whose first 128
// carry the frame's four corners.
#include "dxf_reader.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

namespace {

// An OLE object larger than this is refused; the file gives its size before its bytes.
const int32_t kMaxOleBytes = 256 << 20;
const int32_t kHeaderBytes = 128;

int32_t g_filled = 0;
bool g_refused = false, g_failed = false;

double orZero(double v) { return isfinite(v) ? v : 0; }


} // namespace

void dxf_ReleaseOle(DxfReader* r) {
    if (!r->oleHeld) return;
    free(r->body.ole.data);
    r->body.ole.data = nullptr;
    r->body.ole.dataLength = 0;
    r->oleHeld = 0;
}

void dxf_BeginOle(DxfReader* r) {
    r->oleHeld = 1;
    g_filled = 0;
    g_refused = g_failed = false;
}

bool dxf_OleGroup(DxfReader* r, int16_t code) {
    AcdOleFrameBody& b = r->body.ole;
    switch (code) {
    case 70: b.version = dxf_ReadInt16(r); return true;
    case 3: {
        char text[1025];
        dxf_ReadString(r, text, sizeof text);
        snprintf(b.typeText, sizeof b.typeText, "%s", text);
        return true;
    }
    case 10: case 20: case 30: b.corners[0][code / 10 - 1] = orZero(dxf_ReadDouble(r)); return true;
    case 11: case 21: case 31: b.corners[2][code / 10 - 1] = orZero(dxf_ReadDouble(r)); return true;
    case 71: b.objectType = uint16_t(dxf_ReadInt16(r)); return true;
    case 72: b.tileMode = uint16_t(dxf_ReadInt16(r)); return true;
    case 90: {
        const int32_t n = dxf_ReadInt32(r);
        // One length only: a second would leave the bytes already read without room.
        if (n < 0 || n > kMaxOleBytes || b.data) {
            g_refused = true;
            return true;
        }
        b.dataLength = n;
        if (n > 0 && !(b.data = static_cast<uint8_t*>(malloc(size_t(n))))) g_failed = true;
        return true;
    }
    case 310: dxf_AppendBinaryChunk(r, b.data, b.dataLength, &g_filled); return true;
    default: return false;
    }
}

int32_t dxf_FinishOle(DxfReader* r) {
    AcdOleFrameBody& b = r->body.ole;
    if (g_failed) return DXF_NO_MEMORY;
    if (g_refused) return DXF_FAILED;
    b.dataLength = g_filled;
    if (g_filled >= kHeaderBytes) {
        // Twelve reals at bytes 2, 10, ... 90 of the header: the four corners in order.
        double* reals = &b.corners[0][0];
        for (int i = 0; i < 12; ++i) reals[i] = orZero(dxf_LittleReal(b.data + 2 + 8 * i));
        memmove(b.data, b.data + kHeaderBytes, size_t(g_filled - kHeaderBytes));
        b.dataLength = g_filled - kHeaderBytes;
    }
    return 0;
}
