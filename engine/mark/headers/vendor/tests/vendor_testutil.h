// Helpers of the scanner, fax and engineering header tests: files assembled by the layout
// builder, records written by a format's writer with data behind them, and boxes counted.
#pragma once

#include "hdr_testutil.h"

namespace vendortest {

using namespace hdrtest;

inline std::string Builder() { return "/usr/bin/python3 " + std::string(VX_TEST_SOURCE_DIR) + "/vendor_fixtures.py "; }

// Assembles `out` as the builder's `format` with the key=value arguments; its bytes.
inline Bytes Build(const std::string& format, const std::string& out, const std::string& args) {
    Shell(Builder() + format + " " + out + " " + args);
    return ReadFile(out);
}

// A record converted to the family's default header with the fields a writer takes.
struct Record {
    OBJ_Object* obj = nullptr;
    Record(int32_t format, int32_t width, int32_t length, double dpi, uint32_t strips = 1) {
        OpenLib();
        OBJ_Object* src = HEL_AllocateHeader();
        Header* s = HEL_Data(src);
        // From another family, so that the conversion gives the default header.
        s->format = 768 | 4;
        s->width = width, s->length = length;
        s->imageWidth = uint32_t(width), s->imageLength = uint32_t(length);
        s->tileWidth = uint32_t(width), s->tileLength = uint32_t(length);
        s->xres = s->yres = dpi;
        obj = Converted(s, format & 0xFF00);
        OBJ_DestroyObjectTrace(src, VX_HERE);
        if (!obj) return;
        Header* h = this->h();
        h->format = format;
        h->width = width, h->length = length;
        h->imageWidth = uint32_t(width), h->imageLength = uint32_t(length);
        h->tileWidth = uint32_t(width), h->tileLength = uint32_t(length);
        h->xres = h->yres = dpi;
        Tables(strips);
    }
    ~Record() {
        if (obj) OBJ_DestroyObjectTrace(obj, VX_HERE);
    }
    Header* h() const { return HEL_Data(obj); }
    void Tables(uint32_t n) {
        Header* x = h();
        RMM_Free(x->stripOffsets);
        RMM_Free(x->stripByteCounts);
        x->stripOffsets = static_cast<uint32_t*>(RMM_CallocName(n + 1, 4, "vendortest", __LINE__));
        x->stripByteCounts = static_cast<uint32_t*>(RMM_CallocName(n + 1, 4, "vendortest", __LINE__));
        x->stripCount = n;
    }
};

// The file a writer makes of the record, `after` written behind the header.
inline Bytes WriteWith(HEL_WriteProc writer, Header* h, const std::string& path, const Bytes& after = {}, int32_t* result = nullptr) {
    return WriteFileWith(path, [&](OBJ_Object* f) {
        const int32_t r = writer(h, f);
        if (result) *result = r;
        if (r == 0) Put(f, after);
    });
}

// Boxes shown while it lives, by their text.
struct Boxes {
    std::vector<std::string> texts;
    Boxes() {
        os::dialog::SetPresenter([this](const os::dialog::Box& b) {
            texts.push_back(b.text);
            return os::dialog::DefaultButton(b.flags);
        });
    }
    ~Boxes() { os::dialog::SetPresenter({}); }
};

inline uint32_t Le16At(const Bytes& b, size_t at) { return uint8_t(b[at]) | uint32_t(uint8_t(b[at + 1])) << 8; }
inline uint32_t Le32At(const Bytes& b, size_t at) { return Le16At(b, at) | Le16At(b, at + 2) << 16; }
inline uint32_t Be16At(const Bytes& b, size_t at) { return uint32_t(uint8_t(b[at])) << 8 | uint8_t(b[at + 1]); }
inline uint32_t Be32At(const Bytes& b, size_t at) { return Be16At(b, at) << 16 | Be16At(b, at + 2); }

} // namespace vendortest
