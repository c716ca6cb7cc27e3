// Pools for the tests: two fonts described through the metrics stream, and a text dump of
// every row to compare pools by.
#pragma once

#include "testsupport/files.h"
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fonts/fnt_internal.h"

namespace fnttest {

using namespace vx::fnt;

using vxtest::ReadAll;
using vxtest::WriteAll;

// Builds pools from metrics streams and prints them as text. A stream is a list of tags with raw
// bytes, put together by the small helpers; AddFont registers a name and feeds the stream to
// BuildInfoRow through Enumerate, and Dump later writes out the rows for comparison. The two ready
// streams differ in kind, in number of sizes and in how their widths are grouped.
inline FLR_FileSpec Spec(const std::string& full) {
    FLR_FileSpec s{};
    FLR_SplitPath(full.c_str(), s.folder, s.name);
    return s;
}

// One tag of a metrics stream.
struct T {
    int32_t tag;
    std::vector<uint8_t> data;
};

inline T N(int32_t tag) { return {tag, {}}; }
inline T B(int32_t tag, uint8_t v) { return {tag, {v}}; }
// Low byte first: 2048 is 0x0800 and is stored as 00 08. The cast to unsigned keeps the sign of a
// negative value out of the shift.
inline T S(int32_t tag, int16_t v) { return {tag, {uint8_t(v), uint8_t(uint16_t(v) >> 8)}}; }
inline T W(int32_t tag, const std::vector<int16_t>& w) {
    T t{tag, {}};
    for (int16_t v : w) t.data.push_back(uint8_t(v)), t.data.push_back(uint8_t(uint16_t(v) >> 8));
    return t;
}
// The text goes in without its closing null; its length is that of the data.
inline T Str(int32_t tag, const char* s) { return {tag, std::vector<uint8_t>(s, s + strlen(s))}; }

// record is the vector itself, passed as an untyped pointer. A tag without data reaches the
// callback as null and length 0, and the callback's own result isn't looked at.
inline int32_t Enumerate(void* record, MetricsProc proc, void* context) {
    for (const T& t : *static_cast<std::vector<T>*>(record))
        proc(context, t.tag, t.data.empty() ? nullptr : t.data.data(), int32_t(t.data.size()));
    return 0;
}

// Tags 10 and 11 enclose the font, and 65 and 66 each size. Within a size, 76 opens a group with a
// width per character and 77 one with a single width. The list in tag 80 must match its limits: 32
// to 36 needs five widths, 32 to 35 four.
inline std::vector<T> SansStream() {
    return {N(10), B(59, 1), B(53, 0), S(74, 0x22),
            {52, {1, 2, 3, 4, 5, 6, 7, 8, 9}}, Str(81, "TS Heavy"),
            N(65), S(67, 2048), S(68, 1854), S(69, 434), S(70, 67), S(71, 240), S(73, 0), S(75, 1000),
            N(76), S(78, 32), S(79, 36), W(80, {569, 300, 727, 1139, 1139}),
            N(77), S(78, 65), S(79, 70), S(80, 500), N(66),
            N(65), S(67, 12), S(68, 10), S(69, 2), S(70, 0), S(71, 1), S(73, 6), S(75, 7),
            N(76), S(78, 32), S(79, 35), W(80, {3, 4, 5, 6}), N(66),
            N(11)};
}

// One size whose single fixed group covers 0 to 255, with no match bytes and no alias.
inline std::vector<T> MonoStream() {
    std::vector<T> s = {N(10), B(59, 6), B(53, 36), S(74, 0x31),
                        N(65), S(67, 100), S(68, 80), S(69, 20), S(70, 0), S(71, 0), S(73, 60), S(75, 60),
                        N(77), S(78, 0), S(79, 255), S(80, 60), N(66), N(11)};
    return s;
}

inline int32_t AddFont(FontPool* pool, const char* name, std::vector<T> stream) {
    int32_t row = -1;
    // The name goes first because it yields the row that the metrics are built into. Either
    // failure gives -1.
    if (AddName(PoolNames(pool), name, &row) != 0) return -1;
    if (BuildInfoRow(pool, &stream, Enumerate, row) != 0) return -1;
    return row;
}

// Every row as text: names, aliases, head, sizes, groups, match bytes.
inline std::string Dump(FontPool* pool) {
    std::ostringstream o;
    FontNameTable* names = PoolNames(pool);
    FontInfoTable* info = PoolInfo(pool);
    for (int32_t r = 0; r < names->count; ++r) {
        // The dash stays if the row has no name to give.
        char n[100] = "-";
        NameOfRow(names, r, n);
        o << r << " " << n;
        // The aliases field also links one alias to the next, so the same member is followed to
        // the end.
        for (const FontNameEntry* a = names->entries[r].aliases; a; a = a->aliases)
            o << " alias=" << a->name << "/" << a->weight << "/" << a->italic;
        // Brings in a row that still waits in the database. A dump therefore changes which rows
        // count as loaded.
        if (EnsureRowLoaded(info, r) != 0) {
            o << " unloaded\n";
            continue;
        }
        const FontInfoRow& row = info->rows[r];
        o << " kind=" << int(row.data.kind) << " set=" << int(row.data.charset)
          << " pf=" << row.data.pitchFamily << " sizes=" << row.data.sizeCount;
        // Zeroed first, and the query's result isn't checked: a row without match data prints nine
        // zeros.
        uint8_t m[9] = {};
        MatchTblQueryInfo(PoolMatch(pool), r, m);
        o << " match=";
        for (uint8_t b : m) o << int(b) << ",";
        o << "\n";
        for (int32_t i = 0; i < row.data.sizeCount; ++i) {
            const SizeRecord& s = row.sizes[i];
            o << "  size " << s.height << " " << s.ascent << " " << s.descent << " " << s.externalLeading
              << " " << s.internalLeading << " " << s.missingWidth << " " << s.averageWidth << "\n";
            for (const WidthGroup* g = s.groups; g; g = g->next) {
                o << "   " << (g->kind == FNT_GROUP_FIXED ? "fixed " : "prop ") << g->first << ".." << g->last << ":";
                // The 32-bit counter can step past a last character of 255, where a byte would
                // wrap to 0 and never end.
                for (uint32_t c = g->first; c <= g->last; ++c) o << " " << GroupWidth(g, c);
                o << "\n";
            }
        }
    }
    return o.str();
}

} // namespace fnttest
