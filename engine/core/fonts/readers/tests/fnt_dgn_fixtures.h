// DGN resource files made by the tests: the container's directory and item tables around
// font items and line-style items.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace dgntest {

using Bytes = std::vector<uint8_t>;

// A resource type of four letters, the first in the most significant byte.
constexpr uint32_t TypeOf(const char (&t)[5]) {
    // The uint8_t casts keep a negative char from spreading its sign bits over the other letters.
    // TypeOf("ftNM") gives 0x66744E4D, which U32 would write as the bytes "MNtf".
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
           uint32_t(uint8_t(t[3]));
}

// Low byte first; bits above the lower 16 are dropped. A coordinate of -2, cast to uint16_t by the
// caller, goes out as FE FF.
inline void U16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void U32(Bytes& b, uint32_t v) {
    U16(b, v & 0xFFFF);
    U16(b, v >> 16);
}
inline void Text(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

// Items by type and id, written as a resource file.
struct Container {
    // Types keep the order in which they were first added, and items their order within a type.
    // Build pairs items with their offsets by that order. Ids are not checked, so adding one twice
    // writes two entries.
    std::vector<std::pair<uint32_t, std::vector<std::pair<uint32_t, Bytes>>>> types;
    void Add(uint32_t type, uint32_t id, Bytes data) {
        for (auto& t : types)
            if (t.first == type) {
                t.second.push_back({id, std::move(data)});
                return;
            }
        types.push_back({type, {{id, std::move(data)}}});
    }
    // Writes a 96-byte header, the item data, one item table per type, and the directory last.
    // Each table refers only to parts already written, so its offsets are known; the header's
    // pointer to the directory is the one value patched in afterwards. With emptyDirectory the
    // data and tables stay in place and only the type count becomes 0.
    Bytes Build(bool emptyDirectory = false) const {
        Bytes b(96, 0);
        memcpy(b.data() + 72, "5lFr", 4);
        std::vector<std::vector<std::pair<uint32_t, uint32_t>>> places;   // offset, size per item
        for (auto& t : types) {
            places.emplace_back();
            for (auto& item : t.second) {
                // The offset is taken before the insert, so it is the item's first byte counted
                // from the start of the file; the first item lies at 96.
                places.back().push_back({uint32_t(b.size()), uint32_t(item.second.size())});
                b.insert(b.end(), item.second.begin(), item.second.end());
            }
        }
        std::vector<uint32_t> tables;
        for (size_t i = 0; i < types.size(); ++i) {
            tables.push_back(uint32_t(b.size()));
            for (size_t k = 0; k < types[i].second.size(); ++k) {
                // An item record takes 32 bytes: a zero word, id, offset, size and four zero
                // words.
                U32(b, 0);
                U32(b, types[i].second[k].first);
                U32(b, places[i][k].first);
                U32(b, places[i][k].second);
                for (int z = 0; z < 4; ++z) U32(b, 0);
            }
        }
        const uint32_t directory = uint32_t(b.size());
        for (size_t i = 0; i < types.size(); ++i) {
            // A directory record takes 24 bytes, with the type, its number of items and the file
            // offset of its item table between zero words.
            U32(b, 0);
            U32(b, types[i].first);
            U32(b, uint32_t(types[i].second.size()));
            U32(b, tables[i]);
            U32(b, 0);
            U32(b, 0);
        }
        b[76] = uint8_t(directory), b[77] = uint8_t(directory >> 8), b[78] = uint8_t(directory >> 16);
        b[79] = uint8_t(directory >> 24);
        const uint32_t count = emptyDirectory ? 0 : uint32_t(types.size());
        b[80] = uint8_t(count), b[81] = uint8_t(count >> 8);
        return b;
    }
};

struct Glyph {
    uint16_t code, width;
    // Polylines of (x, y) points. An empty list gives a character that has a width but draws
    // nothing.
    std::vector<std::vector<std::pair<int16_t, int16_t>>> strokes;
};

struct Font {
    std::string name;
    // Reaches the file only through the label table, so it is lost when Options::labels is off.
    int32_t number = 0;
    uint16_t height = 1000, secondHeight = 0, charWidth = 800, defaultCode = 65;
    std::vector<Glyph> glyphs;
};

struct Options {
    // Each flag leaves out one whole item; the four items per font are written regardless.
    bool names = true, labels = true, defaultName = true;
    std::string defaultFont;
};

// The four items of a font and its name entry all carry the font's index, which ties the name to
// the data. The label entry carries the font number instead and shares only the name.
inline Bytes FontFile(const std::vector<Font>& fonts, const Options& o = {}) {
    Container c;
    Bytes names;
    U32(names, 0);
    U32(names, uint32_t(fonts.size()));
    Bytes labels;
    U32(labels, 0);
    U32(labels, 0);
    for (size_t i = 0; i < fonts.size(); ++i) {
        const Font& f = fonts[i];
        Text(names, "MNtf");
        U32(names, uint32_t(i));
        U32(names, 0);
        // The length counts the closing zero byte, unlike the one in NameTable.
        U32(names, uint32_t(f.name.size() + 1));
        Text(names, f.name);
        names.push_back(0);
        U32(names, 0);
        Text(labels, "BLtf");
        U32(labels, uint32_t(f.number));
        U32(labels, 0);
        U32(labels, uint32_t(f.name.size() + 1));
        Text(labels, f.name);
        labels.push_back(0);
        Bytes head(64, 0);
        auto put16 = [&](size_t at, uint16_t v) { head[at] = uint8_t(v), head[at + 1] = uint8_t(v >> 8); };
        put16(32, uint16_t(f.glyphs.size()));
        put16(38, f.defaultCode);
        put16(50, f.secondHeight);
        put16(52, f.charWidth);
        put16(54, f.height);
        c.Add(TypeOf("ftHD"), uint32_t(i), head);
        Bytes chars, offsets, data;
        for (const Glyph& g : f.glyphs) {
            U16(chars, g.code);
            U16(chars, g.width);
            chars.resize(chars.size() + 16, 0);
            // Offsets count from the start of this font's ftVC item. In a font of the test's
            // Simple glyphs, code 65 takes 40 bytes (12, then strokes of 16 and 12), so code 66
            // starts at 40.
            U32(offsets, uint32_t(data.size()));
            U32(offsets, 0);
            data.resize(data.size() + 8, 0);
            U32(data, uint32_t(g.strokes.size()));
            for (auto& s : g.strokes) {
                U16(data, 0);
                U16(data, uint32_t(s.size()));
                for (auto& p : s) {
                    U16(data, uint16_t(p.first));
                    U16(data, uint16_t(p.second));
                }
            }
        }
        c.Add(TypeOf("ftCH"), uint32_t(i), chars);
        c.Add(TypeOf("ftVO"), uint32_t(i), offsets);
        c.Add(TypeOf("ftVC"), uint32_t(i), data);
    }
    if (o.names) c.Add(TypeOf("ftNM"), 1, names);
    if (o.labels) c.Add(TypeOf("ftLB"), 1, labels);
    if (o.defaultName) {
        Bytes d;
        Text(d, o.defaultFont.empty() && !fonts.empty() ? fonts[0].name : o.defaultFont);
        d.push_back(0);
        c.Add(TypeOf("ftDF"), 1, d);
    }
    return c.Build();
}

// ---- Line styles ----

inline void F64(Bytes& b, double v) {
    uint64_t u;
    memcpy(&u, &v, sizeof u);
    U32(b, uint32_t(u));
    U32(b, uint32_t(u >> 32));
}
// Overwrites four bytes in place, so b must already reach at + 4.
inline void At32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A name entry: the component's tag ("lsLC", "lsLP" or "lsLS", or any four letters) and id,
// behind `filler` bytes.
struct StyleName {
    std::string name;
    std::string tag = "lsLC";
    uint32_t id = 0;
    int filler = 0;
};

inline Bytes NameTable(const std::vector<StyleName>& names) {
    Bytes b;
    U32(b, 0);
    U32(b, uint32_t(names.size()));
    for (const StyleName& n : names) {
        b.insert(b.end(), size_t(n.filler), 'x');
        U32(b, 0);
        // Reads four letters, so the tag must have at least that many; further ones are ignored.
        const char t[5] = {n.tag[0], n.tag[1], n.tag[2], n.tag[3], 0};
        U32(b, TypeOf(t));
        U32(b, n.id);
        b.resize(b.size() + 20, 0);
        U32(b, uint32_t(n.name.size()));
        Text(b, n.name);
    }
    return b;
}

// A line code of strokes (length, dash).
inline Bytes LineCode(const std::vector<std::pair<double, bool>>& strokes) {
    Bytes b(208, 0);
    At32(b, 204, uint32_t(strokes.size()));
    for (auto [length, dash] : strokes) {
        // A stroke record takes 48 bytes: the length, two zero doubles, 20 zero bytes and the dash
        // flag.
        F64(b, length);
        F64(b, 0);
        F64(b, 0);
        b.resize(b.size() + 20, 0);
        U32(b, dash ? 1u : 0u);
    }
    return b;
}

// A point style over line code `code` placing the symbols named.
inline Bytes PointStyle(uint32_t code, const std::vector<uint32_t>& symbols) {
    // The header is 168 bytes with the symbol count in its last word; a 96-byte record per symbol
    // follows, its id at byte 4.
    Bytes b(168, 0);
    At32(b, 156, code);
    At32(b, 164, uint32_t(symbols.size()));
    for (uint32_t s : symbols) {
        Bytes e(96, 0);
        At32(e, 4, s);
        b.insert(b.end(), e.begin(), e.end());
    }
    return b;
}

inline Bytes PointSymbol(const Bytes& data) {
    Bytes b(328, 0);
    At32(b, 324, uint32_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// A compound of components (tag, id).
inline Bytes Compound(const std::vector<std::pair<std::string, uint32_t>>& parts) {
    Bytes b(172, 0);
    // The count is appended at byte 172, so the 56-byte component records begin at 176.
    U32(b, uint32_t(parts.size()));
    for (auto& [tag, id] : parts) {
        Bytes e(56, 0);
        const char t[5] = {tag[0], tag[1], tag[2], tag[3], 0};
        At32(e, 0, TypeOf(t));
        At32(e, 4, id);
        b.insert(b.end(), e.begin(), e.end());
    }
    return b;
}

} // namespace dgntest
