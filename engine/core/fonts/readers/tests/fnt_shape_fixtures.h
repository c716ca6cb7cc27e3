// Shape font files made by the tests: stroke glyphs of LibreCAD's .lff fonts turned into
// shape programs, written as compiled, big, unicode and source files.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace shapetest {

using Bytes = std::vector<uint8_t>;
// Turns stroke glyphs into font files and turns outlines back into strokes, so that a test can
// compare what went in with what came out. Glyphs are read as integer polylines, encoded as shape
// programs, given a code and a name, and laid out by one of four builders that return bytes, which
// can be used from memory or written to disk. On the way back, outline records become polylines of
// the same point type, so the two sides compare with ==. The builders share the little-endian
// writers and the rule that a shape's stored size counts its name, the 0 after it and the program.
struct Pt {
    int32_t x, y;
    bool operator==(const Pt& o) const { return x == o.x && y == o.y; }
};
using Polyline = std::vector<Pt>;

// The glyphs of an .lff file, coordinates times scale rounded, references resolved and
// bulges taken as straight segments.
inline std::map<uint32_t, std::vector<Polyline>> ReadLff(const std::string& path, double scale,
                                                         size_t most = SIZE_MAX) {
    std::map<uint32_t, std::vector<Polyline>> out;
    std::ifstream in(path);
    std::string line;
    uint32_t code = 0;
    bool inGlyph = false;
    while (std::getline(in, line)) {
        // Without this a blank line in a CR LF file would not be empty and would not end the
        // glyph.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') {
            inGlyph = false;
            continue;
        }
        if (line[0] == '[') {
            // Checked only when a new glyph begins, so the last one taken is read to its end.
            if (out.size() >= most) break;
            // A line starting with [0041] gives code 0x41.
            code = uint32_t(std::stoul(line.substr(1, line.find(']') - 1), nullptr, 16));
            inGlyph = true;
            // Creates the entry even if no stroke follows, so a blank glyph is present with an
            // empty list and callers must check for that.
            out[code];
            continue;
        }
        if (!inGlyph) continue;
        if (line[0] == 'C') {
            const uint32_t ref = uint32_t(std::stoul(line.substr(1), nullptr, 16));
            auto it = out.find(ref);
            // Only glyphs read earlier can be found; a reference to a later one adds nothing.
            if (it != out.end()) {
                // The copy is needed because a glyph could name itself, and appending to the list
                // being walked would invalidate the loop's iterators.
                auto copy = it->second;
                for (auto& p : copy) out[code].push_back(p);
            }
            continue;
        }
        Polyline p;
        std::stringstream ss(line);
        std::string point;
        while (std::getline(ss, point, ';')) {
            double x = 0, y = 0;
            // Only the first two numbers are read, which is how a bulge after them gets dropped.
            // With scale 8, "1.5,2" becomes (12, 16).
            if (sscanf(point.c_str(), "%lf,%lf", &x, &y) != 2) continue;
            p.push_back({int32_t(std::lround(x * scale)), int32_t(std::lround(y * scale))});
        }
        if (p.size() >= 2) out[code].push_back(p);
    }
    return out;
}

// Moves of code 8 by (dx, dy), split into steps a signed byte holds.
inline void MoveBy(Bytes& b, int32_t dx, int32_t dy) {
    // A move of (300, -5) becomes (127, -5), (127, 0), (46, 0), and a move of nothing writes no
    // bytes. A split move drawn with the pen down gains points, so strokes compare equal only
    // while their moves stay within 127.
    while (dx != 0 || dy != 0) {
        const int32_t sx = dx > 127 ? 127 : dx < -127 ? -127 : dx;
        const int32_t sy = dy > 127 ? 127 : dy < -127 ? -127 : dy;
        b.push_back(8);
        b.push_back(uint8_t(int8_t(sx)));
        b.push_back(uint8_t(int8_t(sy)));
        dx -= sx, dy -= sy;
    }
}

// A program drawing the polylines and ending at (advance, 0).
inline Bytes Program(const std::vector<Polyline>& lines, int32_t advance) {
    // Codes 2 and 1 lift and lower the pen, and 0 ends the program. One line from (0,0) to (8,0)
    // with advance 80 gives 2, 1, 8, 8, 0, 2, 8, 72, 0, 0. Each polyline needs at least one point,
    // since its first is read unchecked.
    Bytes b;
    Pt at{0, 0};
    for (const Polyline& p : lines) {
        b.push_back(2);
        MoveBy(b, p[0].x - at.x, p[0].y - at.y);
        b.push_back(1);
        for (size_t i = 1; i < p.size(); ++i) MoveBy(b, p[i].x - p[i - 1].x, p[i].y - p[i - 1].y);
        at = p.back();
    }
    b.push_back(2);
    MoveBy(b, advance - at.x, -at.y);
    b.push_back(0);
    return b;
}

struct Shape {
    uint32_t code;
    std::string name;
    Bytes program;
};

// A shape "A" with program 0x10, 0 becomes the four bytes 0x41, 0, 0x10, 0.
inline Bytes WithName(const Shape& s) {
    Bytes b(s.name.begin(), s.name.end());
    b.push_back(0);
    b.insert(b.end(), s.program.begin(), s.program.end());
    return b;
}

// Low byte first, and bits above the sixteenth are dropped: 0x8141 is written as 0x41, 0x81.
inline void U16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void U32(Bytes& b, uint32_t v) {
    U16(b, v & 0xFFFF);
    U16(b, v >> 16);
}

// Shape 0 first: above, below, modes, 0.
inline Shape Zero(const std::string& name, uint8_t above, uint8_t below, uint8_t width = 0) {
    return {0, name, {above, below, 0, width}};
}

// The table holds codes and sizes but no offsets, so a reader has to add up the sizes to find a
// shape. The data must therefore follow in exactly the table's order.
inline Bytes Compiled(const std::vector<Shape>& shapes, bool crlf) {
    std::string head = crlf ? "AutoCAD-86 shapes 1.0\r\n\x1a" : "AutoCAD-86 shapes 1.0\n\x1a";
    Bytes b(head.begin(), head.end());
    U16(b, 1);
    U16(b, 255);
    U16(b, uint32_t(shapes.size()));
    std::vector<Bytes> data;
    for (const Shape& s : shapes) {
        data.push_back(WithName(s));
        U16(b, s.code);
        U16(b, uint32_t(data.back().size()));
    }
    for (const Bytes& d : data) b.insert(b.end(), d.begin(), d.end());
    return b;
}

inline Bytes Big(const std::vector<Shape>& shapes) {
    std::string head = "AutoCAD-86 bigfont 1.0\r\n\x1a";
    Bytes b(head.begin(), head.end());
    U16(b, 0);   // up to offset 27
    U16(b, uint32_t(shapes.size()));
    U16(b, 1);
    U16(b, 0x81), U16(b, 0xFE);   // one lead-byte range
    const size_t entries = b.size();
    // Offsets count from the start of the file. The table begins at 35 and takes 8 bytes per
    // shape, so with two shapes the first data lies at 35 + 16 = 51.
    size_t offset = entries + 8 * shapes.size();
    std::vector<Bytes> data;
    for (const Shape& s : shapes) {
        data.push_back(WithName(s));
        U16(b, s.code);
        U16(b, uint32_t(data.back().size()));
        U32(b, uint32_t(offset));
        offset += data.back().size();
    }
    for (const Bytes& d : data) b.insert(b.end(), d.begin(), d.end());
    return b;
}

// There is neither a table nor a count here: each code and size stands right before its data, and
// a reader steps from one shape to the next by the size.
inline Bytes Unicode(const std::vector<Shape>& shapes) {
    std::string head = "AutoCAD-86 unifont 1.0\r\n\x1a";
    Bytes b(head.begin(), head.end());
    U16(b, 0);
    for (const Shape& s : shapes) {
        Bytes d = WithName(s);
        U16(b, s.code);
        U16(b, uint32_t(d.size()));
        b.insert(b.end(), d.begin(), d.end());
    }
    return b;
}

// Three comment lines, then the shapes as text with their numbers split over lines.
inline Bytes Source(const std::vector<Shape>& shapes) {
    std::string t = ";; made by the tests\n; from stroke glyphs\n;\n";
    for (const Shape& s : shapes) {
        // The size in this line counts the program alone, without the name. Names must be short,
        // as a cut line would lose its newline.
        char head[64];
        if (s.code == 0) snprintf(head, sizeof head, "*0,%zu,%s\n", s.program.size(), s.name.c_str());
        else snprintf(head, sizeof head, "*%u,%zu,%s\n", s.code, s.program.size(), s.name.c_str());
        t += head;
        for (size_t i = 0; i < s.program.size(); ++i) {
            const int v = int(int8_t(s.program[i]));
            // Codes as hexadecimal (leading 0), the rest decimal with signs.
            if (i % 3 == 0) t += "0" + [&] { char h[8]; snprintf(h, sizeof h, "%X", s.program[i]); return std::string(h); }();
            else t += std::to_string(v);
            // A newline takes the place of the comma after every twelfth number, so a reader must
            // accept both as separators.
            t += i + 1 == s.program.size() ? "\n" : (i % 12 == 11 ? "\n" : ",");
        }
    }
    return Bytes(t.begin(), t.end());
}

inline bool Write(const std::string& path, const Bytes& b) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = fwrite(b.data(), 1, b.size(), f) == b.size();
    // fclose comes first in the expression so that the file is closed even after a short write,
    // and a failed flush counts as failure.
    return fclose(f) == 0 && ok;
}

// The open strokes of an outline record: each contour's start and line points.
inline std::vector<Polyline> Strokes(const uint8_t* o, int32_t n) {
    auto i32 = [&](int32_t at) { return int32_t(uint32_t(o[at]) | uint32_t(o[at + 1]) << 8 | uint32_t(o[at + 2]) << 16 | uint32_t(o[at + 3]) << 24); };
    auto u16 = [&](int32_t at) { return int32_t(o[at] | o[at + 1] << 8); };
    std::vector<Polyline> out;
    int32_t at = 0;
    while (at + 16 <= n) {
        const int32_t len = i32(at);
        // A length below the 16-byte header would stall the walk, and one past the end would read
        // outside the buffer.
        if (len < 16 || at + len > n) break;
        // Coordinates are 16.16 fixed point; the shift keeps the whole part and rounds negative
        // fractions down.
        Polyline p{{i32(at + 8) >> 16, i32(at + 12) >> 16}};
        for (int32_t c = at + 16; c + 4 <= at + len;) {
            const int32_t count = u16(c + 2);
            // The curve kind is not looked at, so control points of quadratic curves are listed
            // like line points.
            for (int32_t k = 0; k < count; ++k) p.push_back({i32(c + 4 + 8 * k) >> 16, i32(c + 8 + 8 * k) >> 16});
            c += 4 + 8 * count;
        }
        out.push_back(p);
        at += len;
    }
    return out;
}

} // namespace shapetest
