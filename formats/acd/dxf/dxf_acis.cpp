// REGION, 3DSOLID and BODY: the ACIS data of groups 1 and 3, each line decoded (the file
// stores every character c other than a blank as 159 - c) and joined into one text chunk.
#include "dxf_reader.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Past this the body is refused; no drawing's solid needs it.
const uint32_t kMaxAcisBytes = 64u << 20;

AcdChunk g_chunk;
AcdChunk* g_chunks[1];
uint32_t g_capacity = 0;
bool g_failed = false;

bool append(const char* text, size_t n) {
    if (g_chunk.byteCount + uint64_t(n) + 1 > kMaxAcisBytes) return false;
    const uint32_t want = g_chunk.byteCount + uint32_t(n) + 1;
    if (want > g_capacity) {
        uint32_t grown = g_capacity ? g_capacity * 2 : 1024;
        while (grown < want) grown *= 2;
        auto* bytes = static_cast<uint8_t*>(realloc(g_chunk.bytes, grown));
        if (!bytes) return false;
        g_chunk.bytes = bytes;
        g_capacity = grown;
    }
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = uint8_t(text[i]);
        g_chunk.bytes[g_chunk.byteCount++] = c == ' ' ? c : uint8_t(159 - c);
    }
    g_chunk.bytes[g_chunk.byteCount++] = '\n';
    return true;
}

} // namespace

void dxf_ReleaseAcis(DxfReader* r) {
    if (!r->acisHeld) return;
    free(g_chunk.bytes);
    memset(&g_chunk, 0, sizeof g_chunk);
    g_capacity = 0;
    r->acisHeld = 0;
}

void dxf_BeginAcis(DxfReader* r) {
    memset(&g_chunk, 0, sizeof g_chunk);
    g_capacity = 0;
    g_failed = false;
    r->acisHeld = 1;
}

bool dxf_AcisGroup(DxfReader* r, int16_t code) {
    if (code == 70) {
        dxf_ReadInt16(r);
        return true;
    }
    if (code != 1 && code != 3) return false;
    char text[1025];
    dxf_ReadString(r, text, sizeof text);
    if (!g_failed && !append(text, strlen(text))) g_failed = true;
    return true;
}

int32_t dxf_FinishAcis(DxfReader* r) {
    if (g_failed) return DXF_FAILED;
    g_chunks[0] = &g_chunk;
    r->body.acis.count = g_chunk.byteCount ? 1 : 0;
    r->body.acis.chunks = g_chunk.byteCount ? g_chunks : nullptr;
    acd_SetAcisFound();
    return 0;
}
