// The RTF scanner on random pieces of the input into a counting source, and the name
// lookup on names up to 4 KB. The first byte picks the piece sizes.
#include "rtfctlwd.h"
#include "rtfscan.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct Counting {
    const uint8_t* begin;
    const uint8_t* end;
    size_t tokens;
};

int32_t Count(void* source, const EtxToken* t, int32_t count) {
    auto* c = static_cast<Counting*>(source);
    if (count <= 0 || count > etx::kScannerBatch) abort();
    for (int32_t i = 0; i < count; ++i) {
        if (t[i].id < 0 || t[i].id >= ETX_TOKEN_COUNT) abort();
        // "bin" in capitals is a plain word with id 65: no data, nothing to point at.
        const bool data = t[i].id == ETX_TOKEN_TEXT || (t[i].id == ETX_TOKEN_BIN && t[i].text);
        if (data) {
            const auto* p = static_cast<const uint8_t*>(t[i].text);
            if (t[i].length <= 0 || p < c->begin || p + t[i].length > c->end) abort();
        } else if (t[i].id == ETX_TOKEN_UNICODE) {
            // \quorelunicodebin's 16-bit characters: pairs in the input, or one character the
            // scanner completed across two pieces in a pair of its own.
            const auto* p = static_cast<const uint8_t*>(t[i].text);
            if (!p || t[i].length <= 0) abort();
            const bool inside = p >= c->begin && p < c->end;
            if (inside ? size_t(c->end - p) < 2 * size_t(t[i].length) : t[i].length != 1) abort();
        } else if (t[i].text || t[i].length) {
            abort();
        }
    }
    c->tokens += size_t(count);
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint32_t seed = data[0];
    ++data;
    --size;
    Counting c{data, data + size, 0};
    etx::RtfScanner* s = etx::rtfparse_ScannerCreate(&c, etx::ScannerHooks{Count, etx::rtfparse_TokenLookupInfoByName});
    if (!s) return 0;
    uint32_t state = seed * 2654435761u + 1;
    size_t at = 0;
    while (at < size) {
        state = state * 1103515245u + 12345u;
        size_t piece = seed == 0 ? size - at : 1 + (state >> 16) % (seed < 128 ? 8u : 200u);
        if (piece > size - at) piece = size - at;
        etx::rtfparse_ScannerAppend(s, reinterpret_cast<const char*>(data + at), int32_t(piece));
        at += piece;
    }
    etx::rtfparse_ScannerDestroy(s);
    const size_t n = size < 4096 ? size : 4096;
    const EtxControlWord* w = etx::rtfparse_TokenLookupInfoByName(reinterpret_cast<const char*>(data), int32_t(n));
    if (!w || w->tokenId < 0 || w->tokenId >= ETX_TOKEN_COUNT) abort();
    return 0;
}
