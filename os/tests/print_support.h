// Helpers of the printing tests: configured printers, the drawing every job prints, and
// page files read back through the peers (poppler, libtiff's tools).
#pragma once

#include <gtest/gtest.h>

#include "font_support.h"
#include "os/font.h"
#include "os/gdi.h"
#include "os/journal.h"
#include "os/print.h"
#include "os/printer.h"
#include "os/process.h"

#include <tiffio.h>
#include "test_support.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace printtest {

using os::bitmap::HDC;

// Only fills in a description; registering it as a printer is left to the caller. The page sizes
// are in tenths of a millimetre (A4 is 210.0 x 297.0 mm). The colour argument sets both the
// device's ability and its color value, so the two agree.
inline os::printer::Printer Device(const std::string& name, bool colour, os::printer::Output out) {
    os::printer::Printer p;
    p.name = name;
    p.driver = "vxpage";
    p.port = "FILE:";
    p.colourDevice = colour;
    p.color = colour ? 2 : 1;
    p.output = out;
    p.pageSizes = {{"A4", 2100, 2970, 9}, {"Letter", 2159, 2794, 1}};
    p.bins = {{7, "Automatically Select"}, {1, "Upper Tray"}};
    return p;
}

// Gives the mode as its serialised bytes, always kDevModeSize long. A failed GetDevMode marks the
// test as failed but does not stop it, so the caller still gets a buffer.
inline std::vector<uint8_t> Mode(HDC dc) {
    os::print::DevMode d;
    EXPECT_TRUE(os::print::GetDevMode(dc, &d));
    std::vector<uint8_t> b(os::print::kDevModeSize);
    os::print::WriteDevMode(d, b.data(), b.size());
    return b;
}

// The context's device mode with only `fields` marked, after `set` changed it.
inline std::vector<uint8_t> ModeWith(HDC dc, uint32_t fields, const std::function<void(os::print::DevMode&)>& set) {
    std::vector<uint8_t> b = Mode(dc);
    os::print::DevMode d;
    EXPECT_TRUE(os::print::ReadDevMode(b.data(), b.size(), &d));
    // Set before the callback runs, so the callback may still change the mask itself.
    d.fields = fields;
    set(d);
    os::print::WriteDevMode(d, b.data(), b.size());
    return b;
}

// Lines, text and two DIBs (1-bit and 24-bit), all in device pixels.
inline void Draw(HDC dc, int page) {
    namespace g = os::gdi;
    fonttest::FixFolders();
    g::HPEN pen = g::CreatePen(g::PS_SOLID, 5, g::RGB(0, 0, 0));
    g::HGDIOBJ oldPen = g::SelectObject(dc, pen);
    for (int i = 0; i < 10; ++i) {
        g::MoveToEx(dc, 100 + i * 40, 100, nullptr);
        g::LineTo(dc, 900 - i * 30, 700 + page * 50);
    }
    g::Rectangle(dc, 1200, 200, 1800, 600);
    // The old pen goes back first, because GDI objects must not be deleted while a context has
    // them selected.
    g::SelectObject(dc, oldPen);
    g::DeleteObject(pen);
    os::font::LogFontA lf = fonttest::Record("DejaVu Sans", -80);
    os::font::HFONT font = os::font::CreateFontIndirectA(&lf);
    g::HGDIOBJ oldFont = g::SelectObject(dc, font);
    std::string text = "Page " + std::to_string(page) + ": printing";
    os::font::TextOutA(dc, 150, 900, text.c_str(), static_cast<int>(text.size()));
    g::SelectObject(dc, oldFont);
    g::DeleteObject(font);

    // 1-bit: a 16 x 16 checkerboard with a black and a white entry.
    uint8_t info1[40 + 8] = {};
    os::bitmap::BitmapInfoHeader h;
    h.width = 16;
    h.height = 16;
    h.bitCount = 1;
    os::bitmap::WriteInfoHeader(h, info1);
    // The colour table follows the 40-byte header, four bytes an entry. Entry 0 stays black from
    // the zero initialiser; bytes 44 to 46 make entry 1 white, so a set bit is white.
    info1[40 + 4] = info1[40 + 5] = info1[40 + 6] = 0xFF;
    // 16 pixels need two bytes, but DIB rows are padded to four; the last two of each row stay
    // zero.
    std::vector<uint8_t> bits1(16 * 4);
    // 0x33 is 00110011 and 0xCC its inverse, swapped every two rows, so a square is 2 x 2 pixels.
    // Stretched 40 times, it covers 80 x 80 device pixels.
    for (int y = 0; y < 16; ++y) bits1[y * 4] = bits1[y * 4 + 1] = (y & 2) ? 0xCC : 0x33;
    g::StretchDIBits(dc, 200, 1200, 640, 640, 0, 0, 16, 16, bits1.data(), bits1.size(), info1, sizeof info1,
                     g::DIB_RGB_COLORS, g::SRCCOPY);
    // 24-bit: a colour ramp.
    uint8_t info24[40];
    h.width = 64;
    h.height = 32;
    h.bitCount = 24;
    os::bitmap::WriteInfoHeader(h, info24);
    // 64 * 3 = 192 is already a multiple of four, so rows need no padding and pixels can be
    // indexed straight through.
    std::vector<uint8_t> bits24(64 * 3 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = &bits24[(y * 64 + x) * 3];
            // DIB byte order is blue, green, red: blue rises from 0 to 252 across while red falls
            // from 255 to 3, and green follows the row.
            p[0] = static_cast<uint8_t>(x * 4), p[1] = static_cast<uint8_t>(y * 8), p[2] = static_cast<uint8_t>(255 - x * 4);
        }
    g::StretchDIBits(dc, 1000, 1200, 1280, 640, 0, 0, 64, 32, bits24.data(), bits24.size(), info24, sizeof info24,
                     g::DIB_RGB_COLORS, g::SRCCOPY);
}

// The same drawing on a memory context of w x h at the depth given, as RGB triplets.
inline std::vector<uint8_t> Reference(int w, int h, uint32_t bits, int page, std::vector<uint8_t>* raw = nullptr) {
    HDC mem = os::gdi::CreateCompatibleDC(0);
    os::bitmap::HBITMAP bmp;
    // The depth must be 1 or 32: whatever is not 1 draws on a 32-bit bitmap, and the unpacking
    // below then takes four bytes a pixel.
    if (bits == 1) {
        bmp = os::bitmap::CreateBitmap(w, h, 1, 1, nullptr);
    } else {
        os::bitmap::BitmapInfoHeader hd;
        hd.width = w;
        hd.height = -h;
        hd.bitCount = 32;
        bmp = os::bitmap::CreateDIBitmap(0, &hd, 0, nullptr, nullptr, 0);
    }
    os::gdi::HGDIOBJ old = os::gdi::SelectObject(mem, bmp);
    // Draw does not paint its background, so the white paper has to be laid down first.
    os::gdi::PatBlt(mem, 0, 0, w, h, os::gdi::WHITENESS);
    Draw(mem, page);
    os::bitmap::BitmapInfoHeader q;
    q.width = w;
    // A negative height asks for the top row first, the order a PPM has.
    q.height = -h;
    q.bitCount = static_cast<uint16_t>(bits);
    uint32_t rb = os::bitmap::DibRowBytes(w, bits);
    std::vector<uint8_t> dib(static_cast<size_t>(rb) * h);
    os::bitmap::RGBQuad pal[2];
    os::bitmap::GetDIBits(mem, bmp, 0, h, dib.data(), &q, pal, 0);
    os::gdi::SelectObject(mem, old);
    os::gdi::DeleteObject(bmp);
    os::gdi::DeleteDC(mem);
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* row = dib.data() + static_cast<size_t>(y) * rb;
            uint8_t* o = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            if (bits == 1) {
                // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1.
                uint8_t v = (row[x >> 3] >> (7 - (x & 7)) & 1) ? 255 : 0;
                o[0] = o[1] = o[2] = v;
            } else {
                o[0] = row[x * 4 + 2], o[1] = row[x * 4 + 1], o[2] = row[x * 4];
            }
        }
    // The raw copy keeps the DIB's own layout, rows of rb bytes with any padding included.
    if (raw) *raw = dib;
    return rgb;
}

// A binary PPM's pixels (comment lines allowed in the header); empty when it is not one.
inline std::vector<uint8_t> ReadPpm(const std::string& file, int* w, int* h) {
    std::string s = vxtest::ReadAll(file);
    size_t at = 0;
    long vals[4] = {};
    for (int i = 0; i < 4; ++i) {
        // Runs before each of the four header fields. A comment is skipped up to its newline,
        // which the next round takes as a blank.
        while (at < s.size() && (isspace(static_cast<unsigned char>(s[at])) || s[at] == '#')) {
            if (s[at] == '#')
                while (at < s.size() && s[at] != '\n') ++at;
            else
                ++at;
        }
        if (i == 0) {
            if (s.compare(at, 2, "P6") != 0) return {};
            at += 2;
            continue;
        }
        size_t start = at;
        while (at < s.size() && isdigit(static_cast<unsigned char>(s[at]))) ++at;
        if (start == at) return {};
        vals[i] = std::stol(s.substr(start, at - start));
    }
    *w = static_cast<int>(vals[1]);
    *h = static_cast<int>(vals[2]);
    size_t need = static_cast<size_t>(*w) * *h * 3;
    // Exactly one blank separates the maximum value from the pixels, hence the + 1. For "P6\n4
    // 2\n255\n" at is 10, need is 24 and the file must hold 35 bytes; bytes beyond that are
    // ignored. The sizes are stored even when the result is empty.
    if (vals[3] != 255 || s.size() < at + 1 + need) return {};
    return std::vector<uint8_t>(s.begin() + at + 1, s.begin() + at + 1 + need);
}

// Counts pixels of RGB triplets, not bytes. Buffers of unequal length give SIZE_MAX, which no
// limit on differences lets through. With the default tolerance a channel that is off by 8 passes
// and one off by 9 counts.
inline size_t Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance = 8) {
    if (a.size() != b.size()) return SIZE_MAX;
    size_t n = 0;
    for (size_t i = 0; i < a.size(); i += 3)
        for (int c = 0; c < 3; ++c)
            if (std::abs(a[i + c] - b[i + c]) > tolerance) {
                ++n;
                // One channel is enough; going on would count the same pixel up to three times.
                break;
            }
    return n;
}

// Text of the last "print" entry in the journal, or an empty string when there is none.
inline std::string LastJob() {
    auto v = os::journal::Of("print");
    return v.empty() ? std::string() : v.back().text;
}

} // namespace printtest
