// The font description file: every font of the pool as lines people can read and edit,
// written whole by the export and read back line by line by the import.
#include "fnt_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vx/rmm.h"
#include "vx/alloc_guard.h"

namespace vx::fnt {

namespace {

// Turns pool rows into text and back. The export gathers the text in memory, row by row through
// ExportRow, and writes it in one go. The import keeps its place in an Import: StartFont picks or
// makes the row a block is for, Item applies each line marked '>' to it, and the END OF FONT line
// stores the match values. Line order therefore matters: a size number comes before its metrics,
// and a group's kind, first and last character before its widths. The position of a key in this
// array is the position of its byte in the match values, both ways.
constexpr const char* kMatchKeys[kMatchInfo] = {
    "SERIF LENGTH",      "SERIF ROUNDING",  "STROKE CONTRAST",
    "STROKE WEIGHT",     "STROKE VARIATION", "LETTER SLANT",
    "LETTER PROPORTION", "LETTER ROUNDING", "LETTER X HEIGHT",
};

void Line(std::string& out, const char* text) {
    out += text;
    out += "\r\n";
}

void LineD(std::string& out, const char* key, long v) {
    char b[160];
    // The number is set right in nine columns, so 12 follows seven blanks; Number skips them on
    // the way back.
    snprintf(b, sizeof b, "%s%9ld", key, v);
    Line(out, b);
}

void LineU(std::string& out, const char* key, unsigned long v) {
    char b[160];
    snprintf(b, sizeof b, "%s%9lu", key, v);
    Line(out, b);
}

// Appends to out as it goes: a row that will not load adds nothing, while one whose name cannot be
// had has already added the warning line when -1 is returned.
int32_t ExportRow(FontPool* p, int32_t row, std::string& out) {
    FontInfoTable* info = p->info;
    if (EnsureRowLoaded(info, row) != 0) return -1;
    const FontInfoRow& r = info->rows[row];
    Line(out, "***** DO NOT CHANGE THE NEXT LINE *****");
    char name[100];
    if (NameOfRow(p->names, row, name) != 0) return -1;
    // The name and end lines carry no '>': the import takes lines without the mark as block limits
    // or passes over them.
    std::string l = "  FONT NAME: ";
    Line(out, (l + name).c_str());
    // The aliases field is also the link from one alias to the next. The name buffer is free for
    // reuse here, as the font's own name is already in the text.
    for (const FontNameEntry* a = p->names->entries[row].aliases; a; a = a->aliases) {
        WriteStyledName(a->name, a->weight, a->italic, name);
        Line(out, (std::string("> FONT ALIAS: ") + name).c_str());
    }
    const char* kind = KindName(r.data.kind);
    Line(out, (std::string("> FONT TYPE: ") + (kind ? kind : "Invalid Value!!!!")).c_str());
    LineD(out, "> NUMBER OF SIZES: ", r.data.sizeCount);
    for (int32_t i = 0; i < r.data.sizeCount; ++i) {
        const SizeRecord& s = r.sizes[i];
        LineD(out, "> SIZE NO: ", i + 1);
        LineD(out, ">      HEIGHT: ", s.height);
        LineD(out, ">      ASCENT: ", s.ascent);
        LineD(out, ">      DESCENT: ", s.descent);
        LineD(out, ">      XLEADING: ", s.externalLeading);
        LineD(out, ">      ILEADING: ", s.internalLeading);
        LineD(out, ">      LF_AVGWID: ", s.averageWidth);
        // One value holds both: 0x22 splits into pitch 0x02 and family 0x20, and the import adds
        // the two again. It belongs to the row, so each size repeats the same line.
        const char* pitch = PitchName(r.data.pitchFamily & 0x0F);
        const char* family = FamilyName(r.data.pitchFamily & 0xF0);
        Line(out, (std::string(">      LF_FFAMILY: ") + (pitch ? pitch : "") + " & " + (family ? family : "")).c_str());
        LineD(out, ">      MISSINGWID: ", s.missingWidth);
        for (const WidthGroup* g = s.groups; g; g = g->next) {
            bool fixed = g->kind == FNT_GROUP_FIXED;
            Line(out, fixed ? ">      FIXED WIDTH GROUP:" : ">      PROPORTIONAL WIDTH GROUP:");
            LineU(out, ">           FIRST CHARACTER: ", g->first);
            LineU(out, ">           LAST CHARACTER: ", g->last);
            if (fixed) {
                LineD(out, ">           WIDTH: ", g->width);
                continue;
            }
            Line(out, "                   CHARACTER           WIDTH");
            // The counter is wider than 16 bits because a group may end at 0xFFFF, which a 16-bit
            // counter could never pass.
            for (uint32_t c = g->first; c <= g->last; ++c) {
                char b[160];
                snprintf(b, sizeof b, ">           WIDTH:      %u        %9d", c, GroupWidth(g, c));
                Line(out, b);
            }
        }
        Line(out, "");
    }
    Line(out, "> START PANOSE INFO:");
    const char* set = CharsetName(r.data.charset);
    Line(out, (std::string(">      CHARACTER SET: ") + (set ? set : "")).c_str());
    uint8_t match[kMatchInfo] = {};
    MatchTblQueryInfo(p->match, row, match);
    for (int i = 0; i < kMatchInfo; ++i) {
        std::string key = std::string(">      ") + kMatchKeys[i] + ": ";
        LineU(out, key.c_str(), match[i]);
    }
    Line(out, "  END OF FONT      ***** DO NOT CHANGE THIS LINE *****");
    Line(out, "");
    Line(out, "");
    return 0;
}

// A decimal number after optional blanks and a sign; *end gets where it stopped.
long Number(const char* s, const char** end = nullptr) {
    while (*s == ' ' || *s == '\t') ++s;
    bool negative = *s == '-';
    if (*s == '-' || *s == '+') ++s;
    long v = 0;
    while (*s >= '0' && *s <= '9') {
        // Digits past the ninth are read but not added, which keeps v from overflowing: 1234567890
        // gives 123456789, and *end still lands after the whole number.
        if (v < 100000000) v = v * 10 + (*s - '0');
        ++s;
    }
    if (end) *end = s;
    return negative ? -v : v;
}

bool Begins(const char* text, const char* key) { return strncmp(text, key, strlen(key)) == 0; }

// What the import carries from one line to the next. The group pointer is borrowed from the row's
// size; the bit set belongs to the import and is freed at its end.
struct Import {
    FontPool* pool;
    // -1 outside a block, and inside one that is being skipped; '>' lines are then ignored.
    int32_t row = -1;
    int32_t size = 0;                 // 1-based; 0 when none
    int32_t kind = FNT_GROUP_PROPORTIONAL;
    WidthGroup* group = nullptr;
    uint16_t first = 0;
    // WIDTH lines taken for the current group, never more than it has characters.
    int32_t widthsRead = 0;
    uint8_t match[kMatchInfo] = {};
    FontBitSet* seen = nullptr;
};

// The row grows to at least n sizes, new sizes cleared; at most 15.
bool EnsureSizes(FontInfoRow& r, long n) {
    if (n > FNT_MAX_SIZES) n = FNT_MAX_SIZES;
    // Sizes are never taken away: a row with 4 keeps them all when the file says 2. A zero or
    // negative n also ends here as a success.
    if (n <= r.data.sizeCount) return true;
    auto* s = static_cast<SizeRecord*>(RMM_CallocName(size_t(n), sizeof(SizeRecord), VX_HERE));
    if (!s) return false;
    if (r.sizes) {
        // The copy carries the width group pointers over, so only the old array is freed and not
        // the groups; an Import's group pointer stays good across the growth.
        memcpy(s, r.sizes, sizeof(SizeRecord) * r.data.sizeCount);
        RMM_Free(r.sizes);
    }
    r.sizes = s;
    r.data.sizeCount = uint16_t(n);
    return true;
}

// A return of 0 with im.row still -1 skips the block, while -1 ends the whole import. A known row
// that loads is edited in place, so sizes and metrics the block leaves out keep their values; any
// other row starts out empty.
int32_t StartFont(Import& im, const char* name) {
    FontNameTable* names = im.pool->names;
    FontInfoTable* info = im.pool->info;
    im.row = -1;
    im.group = nullptr;
    // Match values start from zero even for a known row, so a key the block leaves out is stored
    // as 0.
    memset(im.match, 0, sizeof im.match);
    if (!name[0]) return 0;  // a block without a name has no row to go to
    int32_t row = FindName(names, name);
    if (row >= 0 && FontBitSetTest(im.seen, row) == 1) return 0;  // a repeated block
    if (row >= 0 && row < info->count && EnsureRowLoaded(info, row) == 0) {
        info->rows[row].flags |= kRowChanged;
    } else {
        bool fresh = row < 0;
        if (fresh && AddName(names, name, &row) != 0) return -1;
        if (InfoTblGrow(info, row) != 0) {
            // Only a name added just now is taken back; one that was already in the table stays.
            if (fresh) DropLastName(names);
            return -1;
        }
        MatchTblDefine(im.pool->match, row, nullptr);
        FontInfoRow& r = info->rows[row];
        FreeRowContents(&r);
        r.data = FontData{0, 1, 0, 0, 0};
        // FNT_PoolSave writes only rows that are both defined and changed. Loaded is set too,
        // since the row's contents are made here in memory.
        r.flags |= kRowDefined | kRowChanged | kRowLoaded;
    }
    if (FontBitSetSet(im.seen, row) != 0) return -1;
    im.row = row;
    // Metrics that come before any SIZE NO line go to the first size, if the row has one.
    im.size = 1;
    return 0;
}

void Item(Import& im, const char* key, const char* value) {
    FontInfoRow& r = im.pool->info->rows[im.row];
    // Null when no size is selected, and the metric lines are then dropped. EnsureSizes may free
    // the array this points into, so a branch that calls it must not use s afterwards.
    SizeRecord* s = im.size >= 1 && im.size <= r.data.sizeCount ? &r.sizes[im.size - 1] : nullptr;
    if (Begins(key, "FONT TYPE")) {
        r.data.kind = uint8_t(KindFromDescriptionName(value));
    } else if (Begins(key, "FONT ALIAS")) {
        AddAlias(im.pool->names, im.row, value);
    } else if (Begins(key, "NUMBER OF SIZES")) {
        EnsureSizes(r, Number(value));
    } else if (Begins(key, "SIZE NO")) {
        long n = Number(value);
        // Size numbers past the fifteen a row holds are skipped with their values.
        im.size = n >= 1 && n <= FNT_MAX_SIZES && EnsureSizes(r, n) ? int32_t(n) : 0;
        // The old group belongs to the size just left; widths must wait for a new LAST CHARACTER
        // line.
        im.group = nullptr;
    } else if (Begins(key, "HEIGHT")) {
        if (s) s->height = int16_t(Number(value));
    } else if (Begins(key, "ASCENT")) {
        if (s) s->ascent = int16_t(Number(value));
    } else if (Begins(key, "DESCENT")) {
        if (s) s->descent = int16_t(Number(value));
    } else if (Begins(key, "XLEADING")) {
        if (s) s->externalLeading = int16_t(Number(value));
    } else if (Begins(key, "ILEADING")) {
        if (s) s->internalLeading = int16_t(Number(value));
    } else if (Begins(key, "LF_AVGWID")) {
        if (s) s->averageWidth = int16_t(Number(value));
    } else if (Begins(key, "LF_FFAMILY")) {
        const char* amp = strstr(value, " & ");
        if (!amp) return;
        std::string pitch(value, size_t(amp - value));
        int32_t pv = PitchValue(pitch.c_str()), fv = FamilyValue(amp + 3);
        // Both names must be known, or the row keeps the value it had.
        if (pv >= 0 && fv >= 0) r.data.pitchFamily = uint16_t(fv + pv);
    } else if (Begins(key, "CHARACTER SET")) {
        // An unknown set name leaves 1, not the row's former set.
        r.data.charset = 1;
        int32_t c = CharsetFromPrefix(value);
        if (c >= 0) r.data.charset = uint8_t(c);
    } else if (Begins(key, "MISSINGWID")) {
        if (s) s->missingWidth = int16_t(Number(value));
    } else if (Begins(key, "PROPORTIONAL WIDTH GROUP")) {
        im.kind = FNT_GROUP_PROPORTIONAL;
    } else if (Begins(key, "FIXED WIDTH GROUP")) {
        im.kind = FNT_GROUP_FIXED;
    } else if (Begins(key, "FIRST CHARACTER")) {
        im.first = uint16_t(Number(value));
        im.widthsRead = 0;
    } else if (Begins(key, "LAST CHARACTER")) {
        long last = Number(value);
        im.group = nullptr;
        im.widthsRead = 0;
        // A range that ends before it starts is no group.
        if (s && last >= im.first && last <= 0xFFFF)
            im.group = PutGroup(s, im.kind, im.first, uint16_t(last));
    } else if (Begins(key, "WIDTH")) {
        WidthGroup* g = im.group;
        // A group from 32 to 34 takes three WIDTH lines; a fourth is ignored.
        if (!g || im.widthsRead >= int32_t(g->last) - int32_t(g->first) + 1) return;
        im.widthsRead++;
        if (im.kind == FNT_GROUP_FIXED) {
            if (g->widths) RMM_Free(g->widths);
            g->widths = nullptr;
            g->kind = FNT_GROUP_FIXED;
            g->width = int16_t(Number(value));
            return;
        }
        if (g->kind == FNT_GROUP_FIXED || !g->widths) {
            // Allocated before the old array goes, so a failure leaves the group as it was.
            // Characters the file does not list get width 0.
            auto* w = static_cast<int16_t*>(RMM_CallocName(size_t(g->last - g->first + 1), 2, VX_HERE));
            if (!w) return;
            if (g->widths) RMM_Free(g->widths);
            g->widths = w;
            g->kind = FNT_GROUP_PROPORTIONAL;
        }
        const char* rest = nullptr;
        long code = Number(value, &rest);
        long width = Number(rest);
        // In a group that starts at 32, the value "65 500" puts 500 at index 33. A code outside
        // the group is dropped, though its line has been counted.
        if (code >= g->first && code <= g->last) g->widths[code - g->first] = int16_t(width);
    } else {
        for (int i = 0; i < kMatchInfo; ++i)
            if (Begins(key, kMatchKeys[i])) {
                im.match[i] = uint8_t(Number(value));
                return;
            }
    }
}

} // namespace

} // namespace vx::fnt

using namespace vx::fnt;

// A negative row exports the whole pool. The file is written even when a single requested row
// fails or the pool is empty, and the -1 is returned after that; in a whole export a failing row
// does not change the result.
VXSTATUS FNT_PoolExportFont(FontPool* p, int32_t row, const FLR_FileSpec* file) try {
    if (!p || !file) return -1;
    PoolLoad(p);
    if (!p->names || !p->info || !p->match) return -1;
    std::string out;
    Line(out, "                         ASCII FONT DATA TABLE");
    Line(out, "                         =====================");
    int32_t rc = 0;
    if (row >= 0) {
        rc = ExportRow(p, row, out);
    } else {
        for (int32_t i = 0; i < p->names->count; ++i) {
            std::string one;
            if (ExportRow(p, i, one) == 0 || !one.empty()) out += one;
        }
        if (p->names->count == 0) rc = -1;
    }
    FLR_FileSpec spec = *file;
    if (FLR_WriteFile(&spec, out.data(), int32_t(out.size())) != 0) return -1;
    return rc;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

VXSTATUS FNT_PoolImportFont(FontPool* p, const FLR_FileSpec* file) try {
    if (!p || !file) return -1;
    FontChangeScope changing;
    PoolLoad(p);
    if (!p->names || !p->info || !p->match) return -1;
    FLR_FileSpec spec = *file;
    OBJ_Object* h = nullptr;
    if (FLR_OpenFile(&spec, FLR_READ | FLR_BUFFERED, &h) != 0) return -1;
    Import im;
    im.pool = p;
    im.seen = FontBitSetCreate(p->names->count > 0 ? p->names->count : 8);
    // Without the bit set the loop is passed over, but the file is still closed below.
    int32_t rc = im.seen ? 0 : -1;
    char line[100];
    while (rc == 0 && FLR_GetLine(line, sizeof line, h)) {
        if (line[0] != '>') {
            const char* t = line;
            while (*t == ' ') ++t;
            if (Begins(t, "FONT NAME")) {
                const char* colon = strchr(t, ':');
                if (!colon) continue;
                const char* name = colon + 1;
                while (*name == ' ') ++name;
                // A failure here stops the reading; rows imported before it keep their changes.
                rc = StartFont(im, name);
            } else if (Begins(t, "END OF FONT") && im.row >= 0) {
                // Match values are stored only at this line: a block cut off before it keeps its
                // other changes but not these.
                MatchTblDefine(p->match, im.row, im.match);
                im.row = -1;
                im.group = nullptr;
            }
            continue;
        }
        if (im.row < 0) continue;
        const char* key = line + 1;
        while (*key == ' ') ++key;
        const char* colon = strchr(key, ':');
        if (!colon) continue;
        // Split at the first colon: ">      HEIGHT:        12" gives the key HEIGHT and the value
        // 12.
        std::string k(key, size_t(colon - key));
        const char* value = colon + 1;
        while (*value == ' ') ++value;
        Item(im, k.c_str(), value);
    }
    FLR_Close(h);
    FontBitSetFree(im.seen);
    return rc;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)
