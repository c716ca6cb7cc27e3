// Random UTF-16 (lone surrogates, controls, every script) and random buffer counts into every
// entry of the complex-script module. Guard words after each buffer catch a write past its
// count; caches and analysed strings never outlive the run.
#include "byte_reader.h"
#include "os/font.h"
#include "os/usp.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace os::usp;

namespace {

struct Reader : osfuzz::ByteReader {
};

constexpr uint32_t kGuard = 0xA5A5A5A5u;

// Holds n usable elements followed by four guard elements filled with 0xA5 bytes.
// Guarded<uint16_t>(10) holds 14 elements, and Check aborts if any of the 8 bytes in elements 10
// to 13 has changed. A count of zero still gives a valid pointer, with the guard starting at its
// first element.
template <typename T>
struct Guarded {
    std::vector<T> v;
    std::vector<uint32_t> tail;
    explicit Guarded(size_t n) : v(n + 4), tail(4, kGuard) {
        for (size_t i = n; i < v.size(); ++i) std::memset(&v[i], 0xA5, sizeof(T));
        count = n;
    }
    size_t count;
    T* data() { return v.data(); }
    void Check() const {
        for (size_t i = count; i < v.size(); ++i) {
            const auto* b = reinterpret_cast<const uint8_t*>(&v[i]);
            for (size_t k = 0; k < sizeof(T); ++k)
                if (b[k] != 0xA5) abort();
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    static os::gdi::HDC dc = [] {
        os::gdi::HDC d = os::gdi::CreateCompatibleDC(0);
        os::font::LogFontA lf;
        lf.height = -16;
        std::strcpy(lf.faceName, "DejaVu Sans");
        os::gdi::SelectObject(d, os::font::CreateFontIndirectA(&lf));
        return d;
    }();
    Reader r{{data, size}};
    // Zero is a possible count for both, so the calls also meet buffers with no room at all.
    const int maxItems = r.Byte() % 12;
    const int maxGlyphs = r.Byte() % 40;
    const uint8_t mode = r.Byte();
    std::u16string text;
    while (r.n >= 2 && text.size() < 512) {
        char16_t c = static_cast<char16_t>(r.Byte() | r.Byte() << 8);
        // Mostly the scripts that shape, sometimes anything.
        if (!(mode & 1)) {
            static const char16_t bases[] = {0x0020, 0x0600, 0x0900, 0x3040, 0x4E00, 0x05D0, 0xD800, 0x0300};
            // The low three bits pick the base and the next seven the offset: 0x0019 gives base 1
            // and offset 3, so 0x0603. The 0xD800 base yields high surrogates with no low half.
            c = static_cast<char16_t>(bases[c & 7] + ((c >> 3) & 0x7F));
        }
        text += c;
    }
    const int count = static_cast<int>(text.size());
    if (count == 0) return 0;

    Guarded<ScriptItem> items(static_cast<size_t>(maxItems));
    int n = 0;
    int32_t hr = ScriptItemize(text.data(), count, maxItems, nullptr, nullptr, items.data(), &n);
    items.Check();
    // A refused itemization only skips the shaping loop; breaking and string analysis still run on
    // the text.
    if (hr != S_OK) n = 0;

    Guarded<ScriptLogAttr> attrs(static_cast<size_t>(count));
    ScriptAnalysis a;
    ScriptBreak(text.data(), count, &a, attrs.data());
    attrs.Check();

    ScriptCache cache = 0;
    for (int i = 0; i < n; ++i) {
        // An item ends where the next begins, so n items need an end entry at index n, whose
        // position closes the last one.
        const int at = items.v[i].charPos, len = items.v[i + 1].charPos - at;
        if (at < 0 || len <= 0 || at + len > count) abort();
        Guarded<uint16_t> glyphs(static_cast<size_t>(maxGlyphs)), clusters(static_cast<size_t>(len));
        Guarded<ScriptVisAttr> vis(static_cast<size_t>(maxGlyphs));
        int g = 0;
        ScriptAnalysis sa = items.v[i].a;
        // sa is a copy, so changing the script leaves the itemized entry as it was.
        if (mode & 2) sa.script = 0;
        hr = ScriptShape((mode & 4) ? 0 : dc, &cache, text.data() + at, len, maxGlyphs, &sa, glyphs.data(),
                         clusters.data(), vis.data(), &g);
        // The guards are checked before hr, so a failed call is held to its buffer counts too.
        glyphs.Check();
        clusters.Check();
        vis.Check();
        if (hr != S_OK) continue;
        if (g > maxGlyphs) abort();
        // These are sized by the g glyphs returned, not by maxGlyphs, so placing may write no more
        // than g entries; dx has one entry per code unit.
        Guarded<int32_t> adv(static_cast<size_t>(g)), dx(static_cast<size_t>(len));
        Guarded<GOffset> off(static_cast<size_t>(g));
        Abc abc;
        if (g > 0 && ScriptPlace(dc, &cache, glyphs.data(), g, vis.data(), &sa, adv.data(), off.data(), &abc) == S_OK)
            ScriptGetLogicalWidths(&sa, len, g, adv.data(), clusters.data(), vis.data(), dx.data());
        adv.Check();
        off.Check();
        dx.Check();
    }
    ScriptFreeCache(&cache);

    ScriptStringAnalysis ssa = 0;
    const int32_t* given = nullptr;
    std::vector<int32_t> widths;
    if (mode & 8) {
        // Every width gets the same value, which can be negative: mode 8 gives -120 and mode 255
        // gives 127.
        widths.assign(static_cast<size_t>(count), static_cast<int32_t>(mode) - 128);
        given = widths.data();
    }
    // The two flag values differ only in bit 0x40.
    if (ScriptStringAnalyse(dc, text.data(), count, 0, -1, (mode & 16) ? 0xE0 : 0xA0, 0, nullptr, nullptr, given,
                            nullptr, nullptr, &ssa) == S_OK) {
        Guarded<int32_t> dx(static_cast<size_t>(count));
        ScriptStringGetLogicalWidths(ssa, dx.data());
        dx.Check();
        ScriptString_pSize(ssa);
        ScriptStringFree(&ssa);
    }
    // This count comes after both frees, and ssa is freed only on success, so a failed analysis
    // must leave nothing alive itself.
    if (LiveObjects() != 0) abort();
    return 0;
}
