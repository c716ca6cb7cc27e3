// DGN font resource files made by the tests: the container's directory and item tables
// around the font items.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fonts/readers/fnt_dgn_resources.h"

namespace dgntest {

using Bytes = std::vector<uint8_t>;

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
    std::vector<std::pair<uint32_t, std::vector<std::pair<uint32_t, Bytes>>>> types;
    void Add(uint32_t type, uint32_t id, Bytes data) {
        for (auto& t : types)
            if (t.first == type) {
                t.second.push_back({id, std::move(data)});
                return;
            }
        types.push_back({type, {{id, std::move(data)}}});
    }
    Bytes Build(bool emptyDirectory = false) const {
        Bytes b(96, 0);
        memcpy(b.data() + 72, "5lFr", 4);
        std::vector<std::vector<std::pair<uint32_t, uint32_t>>> places;   // offset, size per item
        for (auto& t : types) {
            places.emplace_back();
            for (auto& item : t.second) {
                places.back().push_back({uint32_t(b.size()), uint32_t(item.second.size())});
                b.insert(b.end(), item.second.begin(), item.second.end());
            }
        }
        std::vector<uint32_t> tables;
        for (size_t i = 0; i < types.size(); ++i) {
            tables.push_back(uint32_t(b.size()));
            for (size_t k = 0; k < types[i].second.size(); ++k) {
                U32(b, 0);
                U32(b, types[i].second[k].first);
                U32(b, places[i][k].first);
                U32(b, places[i][k].second);
                for (int z = 0; z < 4; ++z) U32(b, 0);
            }
        }
        const uint32_t directory = uint32_t(b.size());
        for (size_t i = 0; i < types.size(); ++i) {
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
    std::vector<std::vector<std::pair<int16_t, int16_t>>> strokes;
};

struct Font {
    std::string name;
    int32_t number = 0;
    uint16_t height = 1000, secondHeight = 0, charWidth = 800, defaultCode = 65;
    std::vector<Glyph> glyphs;
};

struct Options {
    bool names = true, labels = true, defaultName = true;
    std::string defaultFont;
};

inline Bytes FontFile(const std::vector<Font>& fonts, const Options& o = {}) {
    using vx::fnt::DgnResourceType;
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
        c.Add(DgnResourceType("ftHD"), uint32_t(i), head);
        Bytes chars, offsets, data;
        for (const Glyph& g : f.glyphs) {
            U16(chars, g.code);
            U16(chars, g.width);
            chars.resize(chars.size() + 16, 0);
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
        c.Add(DgnResourceType("ftCH"), uint32_t(i), chars);
        c.Add(DgnResourceType("ftVO"), uint32_t(i), offsets);
        c.Add(DgnResourceType("ftVC"), uint32_t(i), data);
    }
    if (o.names) c.Add(DgnResourceType("ftNM"), 1, names);
    if (o.labels) c.Add(DgnResourceType("ftLB"), 1, labels);
    if (o.defaultName) {
        Bytes d;
        Text(d, o.defaultFont.empty() && !fonts.empty() ? fonts[0].name : o.defaultFont);
        d.push_back(0);
        c.Add(DgnResourceType("ftDF"), 1, d);
    }
    return c.Build();
}

} // namespace dgntest
