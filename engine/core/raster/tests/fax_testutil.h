// Fax test pages: a drawn page made by ImageMagick, coded by libtiff's tools, and the coded
// strips read back out of the TIFF file.
#pragma once

#include "stage_testutil.h"
#include "../fuzz/fuzz_stages.h"

namespace rastertest {

// The first directory of a TIFF file: the tags a fax test needs.
struct TiffStrips {
    // The defaults stand for absent tags: TIFF defines a missing FillOrder as 1, and a tileWidth
    // of 0 means the image is in strips.
    int width = 0, length = 0, rowsPerStrip = 0, compression = 0, fillOrder = 1;
    int tileWidth = 0, tileLength = 0;
    uint32_t t4Options = 0;
    std::vector<std::string> strips; // strips or tiles, file order
};

// Follows the header to the first directory, collects the tags, then cuts the pieces out by offset
// and count. Returns false for a file shorter than the header, for unequal numbers of offsets and
// counts, or for a piece past the end; t may be partly filled by then.
inline bool ReadTiff(const std::string& bytes, TiffStrips& t) {
    if (bytes.size() < 8) return false;
    const bool le = bytes[0] == 'I';
    auto u16 = [&](size_t at) -> uint32_t {
        // A read past the end gives 0, so the entries of a cut-off directory come out as tag 0,
        // which the switch ignores.
        if (at + 2 > bytes.size()) return 0;
        uint8_t a = uint8_t(bytes[at]), b = uint8_t(bytes[at + 1]);
        return le ? uint32_t(a | b << 8) : uint32_t(a << 8 | b);
    };
    auto u32 = [&](size_t at) -> uint32_t {
        // Built from two u16 reads, so the bounds check there covers this too.
        return le ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
    };
    size_t ifd = u32(4);
    uint32_t n = u16(ifd);
    std::vector<uint32_t> offsets, counts;
    for (uint32_t i = 0; i < n; ++i) {
        // The directory is a 2-byte entry count and then 12-byte entries: with ifd = 8, entry 1
        // starts at 8 + 2 + 12 = 22.
        size_t e = ifd + 2 + 12 * i;
        uint32_t tag = u16(e), type = u16(e + 2), count = u32(e + 4);
        auto value = [&](uint32_t k) -> uint32_t {
            size_t size = type == 3 ? 2 : 4;
            // Values that fit in 4 bytes sit in the entry itself, otherwise the entry holds their
            // file offset. Two 16-bit values (4 bytes) are read at e + 8; three (6 bytes) are read
            // from where e + 8 points.
            size_t at = count * size <= 4 ? e + 8 : u32(e + 8);
            return type == 3 ? u16(at + k * 2) : u32(at + k * 4);
        };
        auto all = [&](std::vector<uint32_t>& v) {
            for (uint32_t k = 0; k < count; ++k) v.push_back(value(k));
        };
        switch (tag) {
        case 256: t.width = int(value(0)); break;
        case 257: t.length = int(value(0)); break;
        case 259: t.compression = int(value(0)); break;
        case 266: t.fillOrder = int(value(0)); break;
        case 278: t.rowsPerStrip = int(value(0)); break;
        case 292: t.t4Options = value(0); break;
        case 322: t.tileWidth = int(value(0)); break;
        case 323: t.tileLength = int(value(0)); break;
        // Strip and tile tags fill the same vectors, so callers find either kind in strips.
        case 273: case 324: all(offsets); break;
        case 279: case 325: all(counts); break;
        }
    }
    if (offsets.size() != counts.size()) return false;
    for (size_t i = 0; i < offsets.size(); ++i) {
        // The sum is taken in 64 bits, since two 32-bit values could wrap and pass the check.
        if (offsets[i] + uint64_t(counts[i]) > bytes.size()) return false;
        t.strips.push_back(bytes.substr(offsets[i], counts[i]));
    }
    // A single strip may leave the tag out or give a larger number: 100000 rows per strip on a
    // 600-line page becomes 600.
    if (t.rowsPerStrip == 0 || t.rowsPerStrip > t.length) t.rowsPerStrip = t.length;
    return true;
}

inline TiffStrips ReadTiffFile(const std::string& path) {
    TiffStrips t;
    // EXPECT, as gtest's ASSERT macros need a function returning void; after a failure the caller
    // gets whatever was read.
    EXPECT_TRUE(ReadTiff(ReadBytes(path), t)) << path;
    return t;
}

// A page with text, lines, circles, hatching and noise: codes of every length show up.
inline std::string FaxPage(int width = 1728, int height = 600) {
    // The size is part of the name, so a page already on disk is reused just for the same width
    // and height.
    std::string pbm = Path("page_" + std::to_string(width) + "x" + std::to_string(height) + ".pbm");
    if (Have("/usr/bin/convert") || Have("/usr/local/bin/convert")) {
        if (access(pbm.c_str(), R_OK) == 0) return pbm;
        std::string size = std::to_string(width) + "x" + std::to_string(height);
        Run({"convert", "-size", size, "xc:white", "-fill", "black", "-stroke", "black",
             "-draw", "rectangle 10,10 300,80", "-draw", "circle 400,300 480,380",
             "-draw", "line 0,0 " + std::to_string(width - 1) + "," + std::to_string(height - 1),
             "-draw", "line 5," + std::to_string(height - 2) + " " + std::to_string(width - 1) + ",3",
             "-fill", "none", "-draw", "ellipse 900,300 300,150 0,360",
             "-fill", "black", "-pointsize", "28", "-annotate", "+600+120", "Fax page 0123456789 ABCDEFG",
             "-draw", "rectangle " + std::to_string(width - 40) + ",100 " + std::to_string(width - 1) + ",200",
             "-draw", "rectangle 0,400 60,460",
             "-monochrome", pbm});
    }
    // Without ImageMagick nothing is drawn, and the path is returned all the same.
    return pbm;
}

// A hatched and speckled page: many short runs and every vertical mode.
inline std::string BusyPage(int width, int height, const std::string& name) {
    std::string pbm = Path(name + ".pbm");
    std::string s = "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
    int bytes = (width + 7) / 8;
    // The fixed seed makes the same page on every run, so a failure can be repeated.
    uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        std::string row(size_t(bytes), '\0');
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            // Bits from 16 up are used because the low bits of such a generator repeat quickly.
            // The edge terms make lines that end in black (the last 4 columns) and, on every third
            // row, lines that start with black, which coders must open with a white run of 0.
            bool black = ((x + y) % 17 < 3) || ((seed >> 16) % 23 == 0) || (x > width - 5) ||
                         (y % 50 < 2) || (x < 3 && y % 3 == 0);
            if (black) row[size_t(x / 8)] |= char(0x80 >> (x % 8));
        }
        s += row;
    }
    WriteBytes(pbm, s);
    return pbm;
}

// Decoded lines of coded data, packed; the pipeline's data-error mark.
struct Decoded {
    std::vector<std::string> lines;
    int32_t dataError = 0;
    int32_t result = 0;
};

// Packed rows of the given width with the bits past the width cleared.
inline std::string CleanRows(const std::string& raster, int width) {
    std::string s = raster;
    const size_t bytes = size_t((width + 7) / 8);
    // For width 153 a row has 20 bytes and one used bit in the last, so bytes 19, 39 and so on are
    // masked with 0x80. A width divisible by 8 must skip this: the shift would be 8 and clear a
    // whole byte of pixels.
    if (width % 8)
        for (size_t at = bytes - 1; at < s.size(); at += bytes) s[at] = char(uint8_t(s[at]) & uint8_t(0xFF << (8 - width % 8)));
    return s;
}
inline std::string CleanRows(const Pnm& p) { return CleanRows(p.raster, p.width); }

// Pbm rows through run tables into an encoder opened by `open`; every output message.
template <typename Open>
std::vector<std::string> Encode(const Pnm& src, Open open) {
    Cutter cut{(src.width + 7) / 8, {}};
    Collected out;
    PipeLine* p = ICL_OpenPipeLine();
    int32_t r = TRL_OpenReadBuff(p, int32_t(src.raster.size()), src.raster.data()) | AddCutter(p, &cut) |
                TRL_OpenMSBtoTBL(p, src.width) | open(p) |
                ICL_AddTransToPipe(p, CollectEachProc, &out, 0, ICL_KIND_SINK, TRL_MSB);
    EXPECT_EQ(r, 0);
    // Copying runs just when every stage opened; the pipeline is closed either way, while cut and
    // out are still alive.
    if (r == 0) ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    return out.messages;
}

inline Decoded DecodeFax(const std::string& coded, int32_t width, int32_t length, int32_t form,
                         size_t piece = 0) {
    Decoded d;
    std::vector<uint8_t> sizes;
    // A piece size has to fit in one byte, so 255 is the largest that keeps its value; 0 leaves
    // the size list empty.
    if (piece) sizes.push_back(uint8_t(piece));
    fuzzstages::Pieces pieces = fuzzstages::Cut(sizes.data(), sizes.size(),
                                                reinterpret_cast<const uint8_t*>(coded.data()),
                                                coded.size());
    Collected out;
    PipeLine* p = ICL_OpenPipeLine();
    int32_t r = fuzzstages::AddPieces(p, &pieces) |
                TRL_OpenG4G3toTBL(p, width, length, 0, 0, form, nullptr) |
                TRL_OpenTBLtoMSB(p, width) | AddCollect(p, &out);
    EXPECT_EQ(r, 0);
    if (r == 0) d.result = ICL_PoolCopy(p);
    // Taken from the pipeline before it is closed.
    d.dataError = p->dataError;
    ICL_ClosePipeLine(p);
    d.lines = out.messages;
    return d;
}

// Rows of an uncompressed TIFF, one string per row.
inline std::vector<std::string> TiffRows(const std::string& path) {
    TiffStrips t = ReadTiffFile(path);
    std::string all;
    // Uncompressed rows each start on a byte boundary, so strips in file order join into one run
    // of rows. This holds for strips, not for tiles.
    for (auto& s : t.strips) all += s;
    if (t.fillOrder == 2) icl_FlipBits(reinterpret_cast<uint8_t*>(all.data()), int32_t(all.size()));
    std::vector<std::string> rows;
    size_t bytes = size_t((t.width + 7) / 8);
    // Stops at the image length or at the last whole row, so trailing bytes never become a row.
    for (size_t at = 0; at + bytes <= all.size() && int(rows.size()) < t.length; at += bytes)
        rows.push_back(all.substr(at, bytes));
    return rows;
}

inline std::string Join(const std::vector<std::string>& v) {
    std::string s;
    for (auto& x : v) s += x;
    return s;
}

// Low byte first; bits above the lower 16 are dropped.
inline void Le16(std::string& s, uint32_t v) { s += char(v & 255); s += char(v >> 8 & 255); }
inline void Le32(std::string& s, uint32_t v) { Le16(s, v & 0xFFFF); Le16(s, v >> 16); }

// A one-directory little-endian TIFF of coded strips (or tiles when tileWidth > 0).
inline std::string MinimalTiff(int width, int length, int compression, int fillOrder, int rowsPerStrip,
                        const std::vector<std::string>& pieces, int tileWidth = 0, int tileLength = 0,
                        uint32_t t4Options = 0) {
    std::string data;
    std::vector<uint32_t> offsets, counts;
    // The pieces start right after the 8-byte header.
    uint32_t at = 8;
    for (auto& s : pieces) {
        offsets.push_back(at);
        counts.push_back(uint32_t(s.size()));
        data += s;
        // TIFF wants offsets on even bytes. Pieces of 5 and 4 bytes get offsets 8 and 14, while
        // the counts stay 5 and 4 without the padding.
        if (s.size() & 1) data += '\0';
        at = 8 + uint32_t(data.size());
    }
    struct Entry { uint16_t tag, type; uint32_t count; std::vector<uint32_t> values; };
    // TIFF requires entries in ascending tag order, which is why 277 and 292 are added at
    // different places in the two branches below. Photometric 0 (tag 262) means 0 is white,
    // matching PBM rows.
    std::vector<Entry> e = {{256, 4, 1, {uint32_t(width)}}, {257, 4, 1, {uint32_t(length)}},
                            {258, 3, 1, {1}}, {259, 3, 1, {uint32_t(compression)}},
                            {262, 3, 1, {0}}, {266, 3, 1, {uint32_t(fillOrder)}}};
    if (tileWidth) {
        e.push_back({277, 3, 1, {1}});
        if (compression == 3) e.push_back({292, 4, 1, {t4Options}});
        e.push_back({322, 4, 1, {uint32_t(tileWidth)}});
        e.push_back({323, 4, 1, {uint32_t(tileLength)}});
        e.push_back({324, 4, uint32_t(offsets.size()), offsets});
        e.push_back({325, 4, uint32_t(counts.size()), counts});
    } else {
        e.push_back({273, 4, uint32_t(offsets.size()), offsets});
        e.push_back({277, 3, 1, {1}});
        e.push_back({278, 4, 1, {uint32_t(rowsPerStrip)}});
        e.push_back({279, 4, uint32_t(counts.size()), counts});
        if (compression == 3) e.push_back({292, 4, 1, {t4Options}});
    }
    uint32_t ifd = 8 + uint32_t(data.size());
    // Where the long value lists begin: after the entry count (2), the entries (12 each) and the
    // next-directory offset (4). Ten entries put it 126 bytes past ifd.
    uint32_t extra = ifd + 2 + 12 * uint32_t(e.size()) + 4;
    std::string dir, tail;
    Le16(dir, uint16_t(e.size()));
    for (auto& x : e) {
        Le16(dir, x.tag);
        Le16(dir, x.type);
        Le32(dir, x.count);
        if (x.count == 1) {
            // A 16-bit value takes the first half of the 4-byte field, and zeros fill the rest.
            if (x.type == 3) { Le16(dir, x.values[0]); Le16(dir, 0); } else Le32(dir, x.values[0]);
        } else {
            Le32(dir, extra + uint32_t(tail.size()));
            // Values here are written as 32 bits, which fits because just the offset and count
            // lists, both type 4, can have a count other than 1.
            for (uint32_t v : x.values) Le32(tail, v);
        }
    }
    // A next-directory offset of 0 ends the chain.
    Le32(dir, 0);
    std::string file = "II";
    Le16(file, 42);
    Le32(file, ifd);
    // The parts must be joined in this order, since ifd and extra were computed from it.
    return file + data + dir + tail;
}

} // namespace rastertest
