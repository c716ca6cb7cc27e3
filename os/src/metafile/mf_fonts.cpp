// The logical-font records of both formats, written and read field by field. Face names
// are UTF-8 inside; the enhanced format keeps them as UTF-16, the Windows format as bytes
// of the Western code page.
#include "mf_internal.h"

#include "os/text.h"

#include <algorithm>

namespace os::metafile::internal {
namespace {

// A face name cut to what the record's 32 characters hold, never inside a character.
void SetFace(os::font::LogFontA* lf, const std::string& name) {
    // One of the 32 bytes is kept for the terminator, so n is at most 31. When a longer name has a
    // UTF-8 continuation byte (10xxxxxx) at the cut, n steps back to that character's first byte
    // and the character is dropped whole.
    size_t n = std::min<size_t>(name.size(), sizeof lf->faceName - 1);
    while (n > 0 && n < name.size() && (static_cast<uint8_t>(name[n]) & 0xC0) == 0x80) --n;
    std::fill(std::begin(lf->faceName), std::end(lf->faceName), '\0');
    std::copy(name.begin(), name.begin() + static_cast<long>(n), lf->faceName);
}

void Fields(Writer& w, const os::font::LogFontA& lf) {
    // This order is the byte order in the record, which the reading overload mirrors as p[0] to
    // p[7]; change both together.
    for (uint8_t b : {lf.italic, lf.underline, lf.strikeOut, lf.charSet, lf.outPrecision, lf.clipPrecision, lf.quality,
                      lf.pitchAndFamily})
        w.u8(b);
}
void Fields(Reader& r, uint64_t at, os::font::LogFontA* lf) {
    if (!r.has(at, 8)) return;
    const uint8_t* p = r.p + at;
    lf->italic = p[0], lf->underline = p[1], lf->strikeOut = p[2], lf->charSet = p[3];
    lf->outPrecision = p[4], lf->clipPrecision = p[5], lf->quality = p[6], lf->pitchAndFamily = p[7];
}

// strnlen stops at the field's end, so a face with no terminator gives 32 characters and no read
// beyond it.
std::string FaceOf(const char (&face)[32]) { return std::string(face, strnlen(face, sizeof face)); }

} // namespace

void LogFontWOut(Writer& w, const os::font::LogFontA& lf) {
    // Five 4-byte fields, the 8 single bytes and 32 UTF-16 units make 20 + 8 + 64 = 92 bytes, the
    // length LogFontWIn asks for.
    for (int32_t v : {lf.height, lf.width, lf.escapement, lf.orientation, lf.weight}) w.i32(v);
    Fields(w, lf);
    std::u16string face = os::text::ToUtf16(os::text::CP_UTF8, FaceOf(lf.faceName));
    // Cutting to 31 units first leaves the 32nd as a zero terminator; the second resize pads a
    // shorter name to the fixed width.
    face.resize(std::min<size_t>(face.size(), 31));
    face.resize(32, u'\0');
    for (char16_t c : face) w.u16(c);
}

os::font::LogFontA LogFontWIn(Reader& r, uint64_t at) {
    os::font::LogFontA lf;
    // A short record gives a default font, and has() leaves r marked bad for the caller to see.
    if (!r.has(at, 92)) return lf;
    lf.height = r.i32(at), lf.width = r.i32(at + 4), lf.escapement = r.i32(at + 8), lf.orientation = r.i32(at + 12);
    lf.weight = r.i32(at + 16);
    Fields(r, at + 20, &lf);
    std::u16string face;
    for (int i = 0; i < 32; ++i) {
        char16_t c = static_cast<char16_t>(r.u16(at + 28 + 2ull * i));
        if (!c) break;
        face.push_back(c);
    }
    SetFace(&lf, os::text::FromUtf16(os::text::CP_UTF8, face));
    return lf;
}

void LogFont16Out(Writer& w, const os::font::LogFontA& lf, int32_t height) {
    // i16 keeps just the low 16 bits, so an unclamped 40000 would be read back as -25536; clamped
    // it is 32767.
    auto c16 = [](int32_t v) { return std::clamp(v, -32768, 32767); };
    for (int32_t v : {height, lf.width, lf.escapement, lf.orientation, lf.weight}) w.i16(c16(v));
    Fields(w, lf);
    std::string face = os::text::FromUtf16(1252, os::text::ToUtf16(os::text::CP_UTF8, FaceOf(lf.faceName)));
    face.resize(std::min<size_t>(face.size(), 31));
    face.resize(32, '\0');
    w.bytes(face.data(), face.size());
}

os::font::LogFontA LogFont16In(Reader& r, uint64_t at, uint64_t end) {
    os::font::LogFontA lf;
    if (!r.has(at, 18)) return lf;
    lf.height = r.i16(at), lf.width = r.i16(at + 2), lf.escapement = r.i16(at + 4), lf.orientation = r.i16(at + 6);
    lf.weight = r.i16(at + 8);
    Fields(r, at + 10, &lf);
    std::string face;
    // The face may be stored shorter than 32 bytes, so a zero byte, the record's end or the
    // 32-byte limit ends it, whichever comes first.
    for (uint64_t k = at + 18; k < end && k < at + 18 + 32 && r.has(k, 1); ++k) {
        if (!r.p[k]) break;
        face.push_back(static_cast<char>(r.p[k]));
    }
    SetFace(&lf, os::text::FromUtf16(os::text::CP_UTF8, os::text::ToUtf16(1252, face)));
    return lf;
}

} // namespace os::metafile::internal
