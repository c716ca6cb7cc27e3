// Word 97 lists: the list definitions and overrides of the table stream, the counters that
// number a document's paragraphs, the number written as a `pntext` group in front of the
// paragraph, and the sections' older outline numbering.
#include "numconv.h"
#include "wrd97.h"
#include "wrd97ids.h"

#include "vx/rmm.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace txt::w97 {
namespace {

using ids::Id;

// Reads the list definitions and overrides, then numbers paragraphs from them while the document
// is written. A paragraph names an override, the override names a list by id, and the list holds
// the running counters that all its overrides share. W97_WriteListNumber advances the counter,
// writes the number and leaves the level's paragraph group pending in the ListTable, where
// PendingListText picks it up. The `written` flag there keeps ListNumber from numbering again. The
// outline numbering at the end works straight from a section's record and uses none of this state.
constexpr int32_t kLevelRecord = 28, kListRecord = 28, kOverrideRecord = 16, kLevelOverrideRecord = 8;

// A cursor over the table stream that fails once a read comes short.
struct Cursor {
    OBJ_Object* stream;
    uint32_t at;
    bool ok = true;
    bool Read(void* out, int32_t n) {
        if (!ok) return false;
        // The position stays put on a short read and `ok` stays false, so later reads through this
        // cursor fail as well and callers may test it late.
        if (n > 0 && ReadAt(stream, at, out, n) != n) return ok = false;
        at += uint32_t(std::max(n, 0));
        return true;
    }
    // A group of this length into a new W97Grpprl; none for length 0.
    bool Group(int32_t length, Grpprl** out) {
        *out = nullptr;
        // Length 0 is no error: the caller gets a null group and true, as long as nothing failed
        // before.
        if (length == 0) return ok;
        auto* g = static_cast<Grpprl*>(RMM_Calloc(1, sizeof(Grpprl)));
        if (!g || !Read(g->bytes, length)) {
            RMM_Free(g);
            return ok = false;
        }
        g->length = length;
        *out = g;
        return true;
    }
};

// Frees what the level holds but not the level itself, which sits in an array or is freed by the
// caller. It is left empty, so freeing it again does nothing.
void FreeLevel(ListLevel* l) {
    RMM_Free(l->chars);
    RMM_Free(l->para);
    RMM_Free(l->text);
    *l = ListLevel{};
}

// A level's start number: one below it must still be a number (the counter starts there).
int32_t StartNumber(const uint8_t* h) { return std::max<int32_t>(int32_t(U32(h)), INT32_MIN + 1); }

// On failure the level may already own some of its groups or its text; the caller must still pass
// it to FreeLevel.
bool ReadLevel(Cursor& c, ListLevel* l) {
    uint8_t h[kLevelRecord];
    if (!c.Read(h, kLevelRecord)) return false;
    l->start = StartNumber(h);
    l->format = h[4];
    l->justification = h[5] & 3;
    // A byte of 0x0D gives justification 1 with `legal` and `noRestart` set.
    l->legal = h[5] & 4, l->noRestart = h[5] & 8, l->usePrevious = h[5] & 16, l->previousSpace = h[5] & 32;
    l->word6 = h[5] & 64;
    std::memcpy(l->placeholders, h + 6, 9);
    l->follow = h[15];
    l->space = int32_t(U32(h + 16));
    l->indent = int32_t(U32(h + 20));
    // The paragraph group is stored before the character group, although its length byte comes
    // second. Swapping the two calls would misread both groups and the text after them.
    if (!c.Group(h[25], &l->para) || !c.Group(h[24], &l->chars)) return false;
    uint8_t n[2];
    if (!c.Read(n, 2)) return false;
    // Kept as stored, apart from the bounded textCount, because W97_WriteListNumber tests it for
    // 65535.
    l->storedLength = U16(n);
    // The units are bounded by what the stream still holds.
    l->textCount = int32_t(Within(c.stream, c.at, uint32_t(l->storedLength) * 2) / 2);
    if (l->textCount > 0) {
        l->text = static_cast<uint16_t*>(RMM_Calloc(size_t(l->textCount), 2));
        if (!l->text) return c.ok = false;
        uint8_t* raw = reinterpret_cast<uint8_t*>(l->text);
        if (!c.Read(raw, 2 * l->textCount)) return false;
        // The bytes were read into the array itself. Unit i is built from the same two bytes it
        // replaces, so converting in place loses nothing.
        for (int32_t i = 0; i < l->textCount; ++i) l->text[i] = U16(raw + 2 * i);
    }
    return true;
}

void Format(int32_t n, uint8_t format, uint16_t language, char* out, int32_t size) {
    // The formats that show no number return this empty string.
    out[0] = 0;
    switch (format) {
    case 1: NumConv_UpperRoman(n, out, size, language); break;
    case 2: NumConv_LowerRoman(n, out, size, language); break;
    case 3: NumConv_UpperLetters(n, out, size, language); break;
    case 4: NumConv_LowerLetters(n, out, size, language); break;
    case 5: NumConv_OrdinalNumber(n, out, size, language); break;
    case 6: NumConv_CardinalWords(n, out, size, language); break;
    case 7: NumConv_OrdinalWords(n, out, size, language); break;
    case 22: NumConv_TwoDigits(n, out, size, language); break;
    // A level of no number (headings numbered by their outline, say) shows none.
    case 23:
    case 255: break;
    // Format 0 and any format without a case of its own come out as plain decimal digits.
    default: std::snprintf(out, size_t(size), "%d", n); break;
    }
}

// The number as an 8-bit run.
void Number(Reader* r, int32_t n, uint8_t format) {
    char text[128];
    Format(n, format, r->language, text, sizeof text);
    const int32_t length = int32_t(std::strlen(text));
    // The text is copied to the arena because `text` ends with this call. Without arena room the
    // local buffer is used and flushed before it goes away.
    if (char* kept = ArenaText(r, length)) {
        std::memcpy(kept, text, size_t(length));
        Text(r, kept, length);
    } else {
        Text(r, text, length);
        Flush(r);
    }
}

void OneUnit(Reader* r, const uint16_t* unit) { W97_EmitWideText(r, reinterpret_cast<const uint8_t*>(unit), 1, false); }

}  // namespace

// Null means that memory ran out. Missing or cut tables give a table holding what could be read,
// possibly nothing, and the caller frees it with W97_FreeListTables.
ListTable* W97_ReadListTables(OBJ_Object* table, uint32_t listAt, uint32_t listLength, uint32_t overrideAt,
                              uint32_t overrideLength) {
    auto* t = static_cast<ListTable*>(RMM_Calloc(1, sizeof(ListTable)));
    if (!t || listLength == 0 || overrideLength == 0) return t;
    Cursor c{table, listAt};
    uint8_t n[4];
    if (c.Read(n, 2)) {
        // Only records inside the table's stated length count.
        const int32_t count = std::min<int32_t>(U16(n), int32_t((listLength - std::min<uint32_t>(listLength, 2)) / kListRecord));
        t->lists = count > 0 ? static_cast<List*>(RMM_Calloc(size_t(count), sizeof(List))) : nullptr;
        if (count > 0 && !t->lists) return W97_FreeListTables(t), nullptr;
        for (int32_t i = 0; i < count; ++i) {
            uint8_t h[kListRecord];
            if (!c.Read(h, kListRecord)) break;
            List& l = t->lists[i];
            l.id = U32(h), l.templateId = U32(h + 4);
            for (int32_t k = 0; k < 9; ++k) l.styles[k] = U16(h + 8 + 2 * k);
            l.simple = h[26] & 1, l.restartAfterHeading = h[26] & 2;
            l.levelCount = l.simple ? 1 : 9;
            // The count grows with each record read, so it never covers a list whose record was
            // cut.
            t->listCount = i + 1;
        }
        // The levels follow the records, list by list; a list whose levels are cut is dropped
        // with every one after it.
        for (int32_t i = 0; i < t->listCount; ++i) {
            List& l = t->lists[i];
            l.levels = static_cast<ListLevel*>(RMM_Calloc(size_t(l.levelCount), sizeof(ListLevel)));
            if (!l.levels) return W97_FreeListTables(t), nullptr;
            bool whole = true;
            for (int32_t k = 0; k < l.levelCount && whole; ++k) whole = ReadLevel(c, &l.levels[k]);
            if (!whole) {
                // Levels that were not reached are still zeroed, so the whole array can go through
                // FreeLevel. Lists after this one have no levels allocated yet, so lowering
                // listCount leaks nothing.
                for (int32_t k = 0; k < l.levelCount; ++k) FreeLevel(&l.levels[k]);
                RMM_Free(l.levels);
                l.levels = nullptr;
                t->listCount = i;
                break;
            }
            // Counters rest one below their start, since W97_WriteListNumber adds one before it
            // writes: a start of 1 is kept as 0 and first shows as 1. StartNumber's lower limit
            // keeps this subtraction from overflowing.
            for (int32_t k = 0; k < 9; ++k) l.counters[k] = (k < l.levelCount ? l.levels[k].start : 0) - 1;
        }
    }
    // A cursor of its own, so a failure among the lists does not stop the overrides from being
    // read.
    Cursor o{table, overrideAt};
    if (o.Read(n, 4)) {
        // The stored count is a full 32-bit value and is cut to the records that fit: a length of
        // 36 allows (36 - 4) / 16 = 2.
        const int32_t count = int32_t(std::min<uint64_t>(U32(n), (overrideLength - std::min<uint32_t>(overrideLength, 4)) / kOverrideRecord));
        t->overrides = count > 0 ? static_cast<ListOverride*>(RMM_Calloc(size_t(count), sizeof(ListOverride))) : nullptr;
        if (count > 0 && !t->overrides) return W97_FreeListTables(t), nullptr;
        // Each override's count of level overrides holds only once its levels are read.
        std::vector<uint8_t> wanted(size_t(std::max(count, 0)));
        int32_t read = 0;
        for (; read < count; ++read) {
            uint8_t h[kOverrideRecord];
            if (!o.Read(h, kOverrideRecord)) break;
            t->overrides[read].listId = U32(h);
            wanted[size_t(read)] = h[12];
        }
        // All override records come before the first level override, so they are counted here. If
        // the levels are cut later, the overrides keep their list ids and still number paragraphs.
        t->overrideCount = read;
        for (int32_t i = 0; i < t->overrideCount; ++i) {
            ListOverride& v = t->overrides[i];
            const int32_t levels = wanted[size_t(i)];
            if (levels == 0) {
                // An override of no levels still has its position word.
                uint8_t skip[4];
                if (!o.Read(skip, 4)) break;
                continue;
            }
            v.levels = static_cast<LevelOverride*>(RMM_Calloc(size_t(levels), sizeof(LevelOverride)));
            if (!v.levels) return W97_FreeListTables(t), nullptr;
            uint8_t skip[4];
            if (!o.Read(skip, 4)) break;
            for (int32_t k = 0; k < levels; ++k) {
                uint8_t h[kLevelOverrideRecord];
                if (!o.Read(h, kLevelOverrideRecord)) break;
                LevelOverride& lo = v.levels[k];
                lo.start = StartNumber(h);
                // A byte of 0x31 means level 1 with both `restart` and `reformat`.
                lo.level = h[4] & 15, lo.restart = h[4] & 16, lo.reformat = h[4] & 32;
                // Counted before the replacement is read, so that W97_FreeListTables reaches this
                // entry and its replacement even when that read fails.
                v.count = k + 1;
                if (lo.reformat) {
                    lo.replacement = static_cast<ListLevel*>(RMM_Calloc(1, sizeof(ListLevel)));
                    if (!lo.replacement) return W97_FreeListTables(t), nullptr;
                    if (!ReadLevel(o, lo.replacement)) {
                        // A cut replacement is not used for numbering, but it stays attached and
                        // is freed with the table.
                        lo.reformat = false;
                        break;
                    }
                }
            }
            if (!o.ok) break;
        }
    }
    return t;
}

void W97_FreeListTables(ListTable* t) {
    if (!t) return;
    for (int32_t i = 0; i < t->listCount; ++i) {
        // Levels are missing when the table is freed after an allocation failed part way through
        // the lists.
        if (!t->lists[i].levels) continue;
        for (int32_t k = 0; k < t->lists[i].levelCount; ++k) FreeLevel(&t->lists[i].levels[k]);
        RMM_Free(t->lists[i].levels);
    }
    RMM_Free(t->lists);
    for (int32_t i = 0; i < t->overrideCount; ++i) {
        for (int32_t k = 0; k < t->overrides[i].count; ++k)
            if (ListLevel* l = t->overrides[i].levels[k].replacement) FreeLevel(l), RMM_Free(l);
        RMM_Free(t->overrides[i].levels);
    }
    RMM_Free(t->overrides);
    RMM_Free(t);
}

// Writes the next number of level l, 0 to 8, through override o, which counts from 1. Returns 1
// when a number was written, and 0 with nothing written or counted when the override, list or
// level does not exist.
int32_t W97_WriteListNumber(Reader* r, int32_t l, int32_t o) {
    ListTable* t = r->lists;
    if (!t || (t->listCount == 0 && t->overrideCount == 0) || o < 1 || o > t->overrideCount || l < 0 || l > 8) return 0;
    ListOverride& v = t->overrides[o - 1];
    LevelOverride* lo = nullptr;
    for (int32_t k = 0; k < v.count && !lo; ++k)
        if (v.levels[k].level == l) lo = &v.levels[k];
    List* list = nullptr;
    for (int32_t i = 0; i < t->listCount && !list; ++i)
        if (t->lists[i].id == v.listId) list = &t->lists[i];
    if (!list || l >= list->levelCount) return 0;
    const ListLevel* used = &list->levels[l];
    // From here on `used` is the level as the override sees it, while the counters stay those of
    // the list.
    if (lo && lo->reformat && lo->replacement) used = lo->replacement;
    // An override restarts its level once, at its first paragraph. A start of 5 sets the counter
    // to 4, and the step below makes it 5; `done` lets later paragraphs count on.
    if (lo && lo->restart && !lo->done) {
        list->counters[l] = (lo->reformat && lo->replacement ? lo->replacement->start : lo->start) - 1;
        lo->done = true;
    }
    // At the largest value the counter stands still and does not overflow.
    if (list->counters[l] < INT32_MAX) ++list->counters[l];
    // A number at one level sends the deeper ones back to their start: after 2.3, the next
    // top-level paragraph is 3 and the one below it is 3.1, for levels starting at 1. Levels
    // marked `noRestart` count on.
    if (!list->simple)
        for (int32_t k = l + 1; k < list->levelCount; ++k)
            if (!list->levels[k].noRestart) list->counters[k] = list->levels[k].start - 1;

    TokenBuffer* b = r->buffer;
    // The groups applied for the number can change the class fonts, so these are put back at the
    // end and the paragraph's own text keeps its fonts.
    int16_t fonts[3];
    std::copy(b->classFonts, b->classFonts + 3, fonts);
    const Story* s = r->story;
    GroupStart(r);
    Word(r, Id("pntext"));
    Word(r, Id("pard"));
    W97_CharacterReset(r, s ? &s->chars : nullptr);
    // The paragraph's formatting goes first and the level's last, so that the level wins where
    // both set the same property.
    if (s) W97_ApplyGroup(r, &s->chars, 2), W97_ApplyGroup(r, &s->piece, 2);
    W97_ApplyGroup(r, used->chars, 2);
    if (!list->simple) {
        int32_t p = 0;
        // Placeholders are positions in the text counted from 1, with 0 ending the list. After the
        // last one this gives textCount + 1, which k + 1 never reaches, so the remaining units are
        // plain text.
        auto position = [&](int32_t k) { return k < 9 && used->placeholders[k] ? used->placeholders[k] : used->textCount + 1; };
        int32_t next = position(p);
        for (int32_t k = 0; k < used->textCount; ++k) {
            const uint16_t u = used->text[k];
            // At a placeholder the unit is a level number and not a character. With units 0, '.',
            // 1, '.' and placeholders 1 and 3, counters of 2 and 5 give "2.5.".
            if (k + 1 == next && u < 9) {
                const ListLevel& ln = list->levels[u];
                // An outer level that has had no paragraph yet rests below its start. It is raised
                // and stored, so it shows 1 and not 0 for a start of 1.
                if (list->counters[u] < ln.start) list->counters[u] = ln.start;
                // `legal` turns every part into decimal digits. Otherwise the paragraph's own
                // level uses the possibly replaced format, and the other levels use the list's.
                Number(r, list->counters[u], used->legal ? 0 : (u == l ? used->format : ln.format));
                next = position(++p);
            } else if (u != 0) {
                OneUnit(r, &used->text[k]);
            }
        }
    } else {
        static const uint16_t kBullet = 0xF0B7;
        for (int32_t k = 0; k < used->textCount; ++k) {
            const uint16_t u = used->text[k];
            // This pair of values is a bullet: one fixed symbol is written and the rest of the
            // text is left out.
            if (used->storedLength == 65535 && u == 20) {
                OneUnit(r, &kBullet);
                break;
            }
            // A simple list has no use for the placeholders: a unit of 0 marks where its single
            // counter goes.
            if (u == 0) Number(r, list->counters[l], used->format);
            else OneUnit(r, &used->text[k]);
        }
    }
    GroupEnd(r);
    GroupStart(r);
    Word(r, Id("plain"));
    Value(r, Id("fs"), 20);
    if (used->chars && GroupByte(r, used->chars, 0x2A3E) == 1 && s && GroupByte(r, &s->chars, 0x2A3E) == 1)
        W97_ApplyGroup(r, used->chars, 2);
    // What separates the number from the text: 0 writes a tab with the indents of the level and
    // then of the paragraph, 1 a space, and other values nothing.
    switch (used->follow) {
    case 0:
        W97_ApplyGroup(r, used->para, 1);
        if (s) W97_ApplyGroup(r, &s->para, 1);
        Word(r, Id("quoreltabindent"));
        Word(r, Id("tab"));
        break;
    case 1: Text(r, " ", 1); break;
    default: break;
    }
    GroupEnd(r);
    t->pending = true;
    // Borrowed from the list table or its override, so it must not be freed here and is valid as
    // long as the table is.
    t->pendingGroup = used->para;
    t->written = true;
    std::copy(fonts, fonts + 3, b->classFonts);
    return 1;
}

void W97_ListLevel(Reader* r, int32_t level) {
    if (level > 9) Value(r, Id("li"), 0);
}

namespace {

// The first paragraph style from this one to its bases whose group has a list level and an
// override, -1 when none; no further than there are styles. The styles never change once
// read, so each style's answer is found once.
int32_t ListStyle(StyleSheet* sheet, int32_t style) {
    if (!sheet || style < 0 || style >= sheet->count) return -1;
    // The kept value is the answer plus 2, so that a zeroed field means not looked up yet: 1
    // stands for no style and 5 for style 3.
    int32_t& kept = sheet->styles[style].listStyle;
    if (kept) return kept - 2;
    int32_t found = -1;
    // The step count ends the walk even when the base styles form a loop.
    for (int32_t n = 0, at = style; at >= 0 && at < sheet->count && n < sheet->count; ++n) {
        const Style& st = sheet->styles[at];
        // Both modifiers must sit in the same style's group; a level from one style and an
        // override from its base do not combine.
        if (st.type == 1 && st.para && HasModifier(st.para->bytes, st.para->length, 0x260A) &&
            HasModifier(st.para->bytes, st.para->length, 0x460B)) {
            found = at;
            break;
        }
        at = st.base;
    }
    kept = found + 2;
    return found;
}

}  // namespace

int32_t W97_StyleHasListLevel(Reader* r, int32_t style) { return ListStyle(r->styles, style) >= 0; }

int32_t W97_StyleListNumber(Reader* r, int32_t style) {
    const int32_t found = ListStyle(r->styles, style);
    if (found < 0) return 0;
    W97_FindModifier(r, r->styles->styles[found].para, 1, 0x260A);
    return 1;
}

// Numbers a paragraph at most once, trying its own properties before those of its style.
void ListNumber(Reader* r, Story* s) {
    ListTable* t = r->lists;
    if (t && t->written) return;
    // A group without a list level gives the search nothing to write.
    if (s->paraListLevel) W97_FindModifier(r, &s->para, 1, 0x260A);
    // `written` is tested again because the search above may just have written the number.
    if (t && !t->written && t->overrideCount > 0) W97_StyleListNumber(r, s->para.style);
}

// Writes the pending level's paragraph group once; later calls do nothing until another number is
// written. The group is only forgotten here, since the list table owns it.
void PendingListText(Reader* r, bool outline) {
    ListTable* t = r->lists;
    if (!t || !t->pending) return;
    Word(r, Id("pntext"));
    if (outline && r->story) W97_FindModifier(r, &r->story->para, 1, 0x840F);
    W97_ApplyGroup(r, t->pendingGroup, 1);
    t->pending = false;
    t->pendingGroup = nullptr;
}

void W97_OutlineNumbering(Reader* r, const uint8_t* op, int32_t size) {
    // A length byte, nine 16-byte level descriptions, the restart flag, then the text at 148.
    constexpr int32_t kText = 148;
    // The shortest record ends right after the restart flag, at 146 bytes, and has no text at all.
    if (size < 1 + 9 * 16 + 1) return;
    const uint8_t* rec = op + 1;
    // A record of 160 bytes leaves 160 - 1 - 148 = 11 bytes of text, and no more than 64 are ever
    // used. For a short record this is 0, and then the text pointer is not read through.
    const int32_t textLength = std::max(0, std::min<int32_t>(size - 1 - kText, 64));
    const char* text = reinterpret_cast<const char*>(rec + kText);
    const bool restart = rec[9 * 16];
    int32_t at = 0;
    static const int32_t kFormats[] = {Id("pndec"), Id("pnucrm"), Id("pnlcrm"), Id("pnucltr"), Id("pnlcltr"), Id("pnord")};
    static const int32_t kJustify[] = {Id("pnql"), Id("pnqc"), Id("pnqr")};
    for (int32_t n = 1; n <= 9; ++n) {
        const uint8_t* d = rec + 16 * (n - 1);
        GroupStart(r);
        Value(r, Id("pnseclvl"), n);
        if (d[0] < 6) Word(r, kFormats[d[0]]);
        if ((d[3] & 3) < 3) Word(r, kJustify[d[3] & 3]);
        if (d[3] & 4) Value(r, Id("pnprev"), 1);
        if (d[3] & 8) Word(r, Id("pnhang"));
        // For these properties one bit says whether the level sets the property and another gives
        // its value. With d[3] bit 16 set and d[4] zero, `pnb` 0 is written, which turns bold off;
        // without the bit nothing is written.
        if (d[3] & 16) Value(r, Id("pnb"), (d[4] >> 3) & 1);
        if (d[3] & 32) Value(r, Id("pni"), (d[4] >> 4) & 1);
        if (d[3] & 64) Value(r, Id("pnscaps"), (d[4] >> 5) & 1);
        if (d[3] & 128) Value(r, Id("pncaps"), (d[4] >> 6) & 1);
        if (d[4] & 1) Value(r, Id("pnstrike"), (d[4] >> 7) & 1);
        if (d[4] & 2) Value(r, Id("pnul"), (d[5] & 7) != 0);
        Value(r, Id("pnstart"), U16(d + 10));
        Value(r, Id("pnindent"), U16(d + 12));
        Value(r, Id("pnsp"), U16(d + 14));
        // One byte carries two things: the low three bits are the underline tested above and the
        // upper five the colour.
        Value(r, Id("pncf"), d[5] >> 3);
        // A negative font number means the level names no font.
        if (S16(d + 6) >= 0) Value(r, Id("pnf"), S16(d + 6));
        if (U16(d + 8) > 0) Value(r, Id("pnfs"), U16(d + 8));
        const int32_t before = d[1], after = d[2];
        // Text past the record's end is not there to write.
        if (before) {
            GroupStart(r);
            Word(r, Id("pntxtb"));
            // Clipped to the text that is there: at position 8 of 11, a length of 5 writes 3
            // bytes.
            if (at < textLength) Text(r, text + at, std::min(before, textLength - at));
            GroupEnd(r);
        }
        if (after) {
            GroupStart(r);
            Word(r, Id("pntxta"));
            const int32_t from = at + before, to = at + after;
            if (from < textLength && to > from) Text(r, text + from, std::min(to, textLength) - from);
            GroupEnd(r);
        }
        // The record has a single restart flag, which is repeated in all nine level groups.
        if (restart) Word(r, Id("pnrestart"));
        GroupEnd(r);
        at += before + after;
    }
}

}  // namespace txt::w97
