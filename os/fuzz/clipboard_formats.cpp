// Outside bytes put on the clipboard as a packed bitmap, text, an enhanced metafile and a
// metafile picture (with its inner metafile), then every format the clipboard can make asked.
#include "os/bitmap.h"
#include "os/clipboard.h"
#include "os/gmem.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace os::clipboard;
    namespace gm = os::gmem;
    if (size < 1) return 0;
    // The first byte picks what the rest is; a split point cuts a picture from its metafile.
    uint8_t kind = data[0] % 5;
    const uint8_t* body = data + 1;
    size_t n = size - 1;
    OpenClipboard(0);
    EmptyClipboard();
    switch (kind) {
    case 0: SetClipboardData(CF_DIB, gm::FromBytes(0, body, n)); break;
    case 1: SetClipboardData(CF_TEXT, gm::FromBytes(0, body, n)); break;
    case 2: SetClipboardData(CF_UNICODETEXT, gm::FromBytes(0, body, n)); break;
    case 3: SetClipboardData(CF_ENHMETAFILE, gm::FromBytes(0, body, n)); break;
    case 4: {
        size_t cut = n < 16 ? n : 16;
        gm::HGLOBAL inner = gm::FromBytes(0, body + cut, n - cut);
        uint8_t pict[kMetafilePictSize] = {};
        std::memcpy(pict, body, cut);
        // Half the time the picture names the real inner block.
        if (cut == 16 && (body[0] & 1)) {
            for (int i = 0; i < 4; ++i) pict[12 + i] = uint8_t(inner >> (8 * i));
        }
        SetClipboardData(CF_METAFILEPICT, gm::FromBytes(0, pict, cut));
        if (!(cut == 16 && (body[0] & 1))) gm::GlobalFree(inner);
        break;
    }
    }
    for (uint32_t f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) GetClipboardData(f);
    for (uint32_t f : {CF_TEXT, CF_BITMAP, CF_METAFILEPICT, CF_OEMTEXT, CF_DIB, CF_UNICODETEXT, CF_ENHMETAFILE})
        GetClipboardData(f);
    CloseClipboard();
    ResetAll();
    if (gm::BlockCount() != 0 || os::bitmap::ObjectCount() != 0) __builtin_trap();
    return 0;
}
