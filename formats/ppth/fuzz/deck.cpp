// Bytes as the three streams of a presentation, cut at each "\nSTREAM\nX": "PowerPoint
// Document", "Current User" and "Pictures", written as a compound file by our own writer; the
// reader opens it, counts the slides and enumerates each of them and one past the end.
#include "ppth_internal.h"

#include "deck_streams.h"

#include "os/storage.h"
#include "os/text.h"
#include "temp_dir.h"
#include "vx/flr.h"
#include "vx/msg.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const std::string& File() {
    static std::string file;
    if (file.empty()) {
        const std::string dir = vxtest::MakeProcessTempDir("fuzzppth");
        if (dir.empty()) abort();
        file = dir + "/in.ppt";
        MSG_Login(nullptr, MSG_MODE_QUIET);
    }
    return file;
}

bool Write(const std::string& in) { return pptfuzz::WriteDeckStreams(File(), in); }

// Touches what each record carries; groups' children follow.
int32_t Receive(HReaderRecord* r) {
    volatile uint8_t touch = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(r + 1);
    for (uint32_t i = 0; i < r->size; i += 64) touch = touch + bytes[i];
    if (r->kind == PPTH_KIND_SHAPE) {
        const auto* s = reinterpret_cast<const PPTH_Shape*>(r);
        if (s->pictureData && s->pictureSize) touch = touch + static_cast<const uint8_t*>(s->pictureData)[s->pictureSize - 1];
    }
    if (r->kind == PPTH_KIND_FONT_LIST) {
        const auto* f = reinterpret_cast<const PPTH_FontList*>(r);
        for (uint32_t i = 0; i < f->count; ++i) touch = touch + uint8_t(f->fonts[i].faceName[31]);
    }
    (void)touch;
    return 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!Write(std::string(reinterpret_cast<const char*>(data), size))) return 0;
    OBJ_Object* storage = nullptr;
    if (FLR_OpenOleStorageFile(File().c_str(), FLR_READ, &storage) != 0 || !storage) return 0;
    HReaderOpenBlock open{};
    open.file = storage;
    if (PPtHandler_OpenReader(&open) == 0) {
        HReaderPropertyBlock p{};
        p.handle = open.handle;
        p.file = storage;
        p.propertyId = HREADER_PROPERTY_PAGE_COUNT;
        PPtHandler_QueryProperty(&p);
        const uint32_t count = p.length < 8 ? p.length : 8;
        for (uint32_t k = 1; k <= count + 1; ++k) {
            HReaderEnumBlock b{};
            b.handle = open.handle;
            b.file = storage;
            snprintf(b.selector, sizeof b.selector, "Slide %u", k == count + 1 ? 999u : k);
            b.userData = &b;
            b.callback = &Receive;
            PPtHandler_EnumerateData(&b);
        }
    }
    PPtHandler_CloseReader(&open.handle);
    FLR_Close(storage);
    return 0;
}
