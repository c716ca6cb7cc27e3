// The Word 97 reader: its entry, the streams and the FIB, the reader with its state stack,
// and the document state that opens the token stream (document properties, information
// group, colour table) and reads the main story.
#include "txtframe.h"
#include "wrd97.h"

#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace txt::w97 {

// Seeks on each call, so no caller depends on where another left the shared stream. A refused
// offset, a failed seek or a failed read gives 0, and a short read gives the smaller count, so
// callers that need everything compare the result with what they asked for.
int32_t ReadAt(OBJ_Object* stream, uint32_t offset, void* buffer, int32_t count) {
    if (!stream || count <= 0 || offset > 0x7FFFFFFFu) return 0;
    if (FLR_Seek(stream, int32_t(offset), nullptr, FLR_SEEK_SET) != int32_t(offset)) return 0;
    const int32_t n = FLR_Read(stream, buffer, count);
    return n < 0 ? 0 : n;
}

// With offset 1000, length 500 and a stream of 1200 bytes, 200 remain; an offset at or past the
// end, or a failed stat, gives 0.
uint32_t Within(OBJ_Object* stream, uint32_t offset, uint32_t length) {
    FLR_StatusRecord st{};
    if (!stream || FLR_Stat(stream, &st) != 0 || offset >= st.size) return 0;
    return uint32_t(std::min<uint64_t>(length, st.size - offset));
}

// Takes a byte offset in the FIB, not an index: with the first pair at 154, 0x00A2 is 162 and
// gives pair 1. Whenever this returns false the length is 0, which Create relies on where it
// ignores the result.
bool Fib::Pair(uint32_t fibOffset, uint32_t* offset, uint32_t* length) const {
    *offset = *length = 0;
    if (fibOffset < pairsAt || (fibOffset - pairsAt) % 8 != 0) return false;
    const uint32_t i = (fibOffset - pairsAt) / 8;
    if (i >= uint32_t(pairCount)) return false;
    *offset = pairs[i][0];
    *length = pairs[i][1];
    return *length > 0;
}

// Like Short, gives 0 for an absent value, so a caller cannot tell it from a stored 0.
uint32_t Fib::Long(uint32_t fibOffset) const {
    if (fibOffset < longsAt || (fibOffset - longsAt) % 4 != 0) return 0;
    const uint32_t i = (fibOffset - longsAt) / 4;
    return i < uint32_t(longCount) ? longs[i] : 0;
}

uint16_t Fib::Short(uint32_t fibOffset) const {
    if (fibOffset < shortsAt || (fibOffset - shortsAt) % 2 != 0) return 0;
    const uint32_t i = (fibOffset - shortsAt) / 2;
    return i < uint32_t(shortCount) ? shorts[i] : 0;
}

int32_t Push(Reader* r, StepFn step, PopFn pop, intptr_t context) {
    if (r->depth >= kStates) return -1;
    r->states[r->depth++] = State{step, pop, context};
    return 0;
}

void Pop(Reader* r) {
    if (r->depth < 1) return;
    State& s = r->states[r->depth - 1];
    // The callback runs while its state is still on top, so CurrentContext gives that state's
    // context. It must leave the depth as it found it, or the decrement drops the wrong state.
    if (s.pop) s.pop(r);
    --r->depth;
}

intptr_t CurrentContext(const Reader* r) { return r->depth < 1 ? -1 : r->states[r->depth - 1].context; }

// Turns a flat list of begin, separator and end characters into fields linked to their enclosing
// field. Begin A, begin B and two ends give A at depth 0 and B at depth 1 inside A. Null means
// that no field was found, the table could not be read whole, or memory ran out.
FieldTable* W97_ReadFieldTable(OBJ_Object* table, uint32_t offset, uint32_t length, uint32_t base) {
    if (length < 5) return nullptr;
    // After one extra position, a character takes six bytes, four of position and two of
    // descriptor, so 22 bytes hold 3. The cap keeps n * 6 + 4 within int32_t.
    const int32_t n = int32_t(std::min<uint32_t>((length - 4) / 6, 0x00FFFFFF));
    if (n < 1) return nullptr;
    auto* bytes = static_cast<uint8_t*>(RMM_Alloc(size_t(n) * 6 + 4, 1));
    auto* t = static_cast<FieldTable*>(RMM_Calloc(1, sizeof(FieldTable)));
    // Every field takes a begin character: n descriptors hold at most n / 1 fields.
    if (t) t->fields = static_cast<Field*>(RMM_Calloc(size_t(n), sizeof(Field)));
    if (!bytes || !t || !t->fields || ReadAt(table, offset, bytes, n * 6 + 4) != n * 6 + 4) {
        RMM_Free(bytes);
        W97_FreeFieldTable(t);
        return nullptr;
    }
    const uint8_t* descriptors = bytes + 4 * (n + 1);
    int32_t current = -1;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t cp = U32(bytes + 4 * i) + base;
        const uint8_t* d = descriptors + 2 * i;
        // The low five bits are 19, 20 or 21 for begin, separator and end, which become 0, 1 and
        // 2.
        const int32_t kind = (d[0] & 31) - 19;
        // A table that breaks off keeps the fields read so far.
        if (kind < 0 || kind > 2 || (kind > 0 && current < 0)) break;
        if (kind == 0) {
            const int32_t depth = current < 0 ? 0 : t->fields[current].depth + 1;
            // Keeps depth + 1 within kFieldNesting, since W97_FieldCharacter uses it as an index
            // into fieldTypes.
            if (depth >= kFieldNesting) break;
            Field& f = t->fields[t->count];
            f.depth = depth;
            f.enclosing = current;
            f.cp[0] = cp;
            f.bytes[0][0] = d[0], f.bytes[0][1] = d[1];
            current = t->count++;
        } else {
            Field& f = t->fields[current];
            f.cp[kind] = cp;
            f.bytes[kind][0] = d[0], f.bytes[kind][1] = d[1];
            if (kind == 2) current = f.enclosing;
        }
    }
    RMM_Free(bytes);
    if (t->count == 0) {
        W97_FreeFieldTable(t);
        return nullptr;
    }
    // A field never given a separator or end matches none of those characters.
    for (int32_t i = 0; i < t->count; ++i)
        for (int32_t k = 1; k < 3; ++k)
            if (t->fields[i].bytes[k][0] == 0) t->fields[i].cp[k] = 0xFFFFFFFFu;
    return t;
}

void W97_FreeFieldTable(FieldTable* t) {
    if (!t) return;
    RMM_Free(t->fields);
    RMM_Free(t);
}

namespace {

FieldTable* TableFor(Reader* r, uint32_t cp) {
    // The header flag is tested first, because a text box in a header has table 6 rather than 5.
    // The numbers follow the order of kPairs in Create.
    if (r->inHeader) return r->fieldTables[r->inTextBox ? 6 : 1];
    if (r->inTextBox) return r->fieldTables[5];
    if (W97_InNoteSubdocument(r->footnotes, cp) || (cp >= MainLength(r) && cp < MainLength(r) + FootnoteLength(r)))
        return r->fieldTables[2];
    const uint32_t endnotes = MainLength(r) + FootnoteLength(r) + HeaderLength(r) + MacroLength(r) + AnnotationLength(r);
    if (cp >= endnotes && cp < endnotes + EndnoteLength(r)) return r->fieldTables[4];
    return r->fieldTables[0];
}

// The field whose character of this kind lies at cp: from the current field forwards and
// from the one before it backwards, in turns; -1 when none.
int32_t Search(const FieldTable* t, uint32_t cp, int32_t kind) {
    // With five fields and current 2 the order is 2, 1, 3, 0, 4. The remainder needs n above 0,
    // which holds because W97_ReadFieldTable returns null instead of an empty table.
    const int32_t n = t->count;
    int32_t forward = t->current, backward = (t->current + n - 1) % n;
    for (int32_t tried = 0; tried < n;) {
        if (t->fields[forward].cp[kind] == cp) return forward;
        forward = (forward + 1) % n;
        if (++tried >= n) break;
        if (t->fields[backward].cp[kind] == cp) return backward;
        backward = (backward + n - 1) % n;
        ++tried;
    }
    return -1;
}

}  // namespace

// Returns 1 when the character counts as a field mark, after updating the field state; 0 leaves
// that state as it was. A match in the field table decides first, and the story's vanished fields
// are tried only without one.
int32_t W97_FieldCharacter(Reader* r, Story* s, uint32_t cp, int32_t kind) {
    FieldTable* t = TableFor(r, cp);
    const int32_t i = t ? Search(t, cp, kind) : -1;
    if (i >= 0) {
        Field& f = t->fields[i];
        // A separator or end whose begin was not written would unbalance the groups.
        if (kind > 0 && !f.open) return 0;
        if (kind == 0 && f.open) return 0;
        t->current = i;
        // A separator leaves the field open and an end closes it, so a second end at the same
        // place gives 0. The depth set below still counts the field when its end is met.
        f.open = kind < 2;
        r->fieldFlags = f.bytes[2][1];
        r->fieldDepth = f.depth + 1;
        r->fieldTypes[r->fieldDepth] = f.bytes[0][1];
        return 1;
    }
    // A begin missing from the table counts only when W97_FindModifier finds 0x0802 in the current
    // story's character properties. It gets type 0, which W97_FieldHidesText does not treat as
    // hiding. vanishedOpen counts such fields, so that the last end clears the flag.
    if (kind == 0) {
        if (r->story != s || !W97_FindModifier(r, &s->chars, 2, 0x0802)) return 0;
        if (r->fieldDepth >= kFieldNesting) return 0;
        s->vanishedField = true;
        r->fieldFlags = 0;
        ++s->vanishedOpen;
        r->fieldTypes[++r->fieldDepth] = 0;
        return 1;
    }
    if (!s->vanishedField || s->vanishedOpen < 1) return 0;
    if (kind == 2 && --s->vanishedOpen == 0) s->vanishedField = false;
    return 1;
}

int32_t W97_FieldHidesText(const Reader* r) {
    // Levels count from 1, as W97_FieldCharacter stores them, and one enclosing field of type 1 or
    // 38 is enough to hide the text, however deep it lies.
    for (int32_t d = 1; d <= std::min(r->fieldDepth, kFieldNesting); ++d)
        if (r->fieldTypes[d] == 1 || r->fieldTypes[d] == 38) return 1;
    return 0;
}

namespace {

enum : int32_t {
    kRtf = 594, kDeflang = 194, kFacingp = 274, kWidowctrl = 795, kLinkstyles = 387, kMargmirror = 404,
    kNotabind = 421, kSprsspbf = 731, kWraptrsp = 797, kPrcolbl = 562, kNocolbal = 412, kCvmme = 190,
    kOtblrul = 451, kTransmf = 759, kBrkfrm = 109, kSwpbdr = 741, kDeftab = 195, kHyphhotz = 358,
    kHyphconsec = 357, kHyphcaps = 356, kHyphauto = 355, kNolead = 417, kEndnotes = 269, kFtnbj = 324,
    kFtntj = 339, kAendnotes = 8, kAenddoc = 7, kFtnstart = 338, kAftnstart = 24, kFtnrstcont = 334,
    kFtnrestart = 333, kFtnrstpg = 335, kAftnrstcont = 21, kAftnrestart = 20, kFtnnar = 328, kFtnnruc = 332,
    kFtnnrlc = 331, kFtnnauc = 329, kFtnnalc = 327, kAftnnar = 15, kAftnnruc = 19, kAftnnrlc = 18,
    kAftnnauc = 16, kAftnnalc = 14, kPgbrdrhead = 463, kPgbrdrfoot = 462, kInfo = 363, kNofpages = 415,
    kNofchars = 414, kNofwords = 416, kCreatim = 187, kRevtim = 585, kPrintim = 564, kYr = 800, kMo = 410,
    kDy = 260, kHr = 354, kMin = 409, kColortbl = 178, kRed = 576, kGreen = 345, kBlue = 73,
};

constexpr uint32_t kDopPair = 0x0192, kStylePair = 0x00A2, kFontPair = 0x0112, kClxPair = 0x01A2, kChpPair = 0x00FA, kPapPair = 0x0102, kSedPair = 0x00CA;
constexpr uint32_t kListPair = 0x02E2, kOverridePair = 0x02EA;
// Byte offsets in the FIB as well: with the 16-bit values from 34 and the 32-bit ones from 64, 60
// is shorts[13] and 76 is longs[3].
constexpr uint32_t kMainText = 76, kEastAsianLanguage = 60;
constexpr int32_t kShadingJoin = 2500;
constexpr MSGID kMsgText = 34051;  // "%s"

// Fails only when the first 32 bytes cannot be read. A stream that ends within the arrays still
// returns true with smaller counts, and Pair, Long and Short then give 0 for what is absent.
bool ReadFib(OBJ_Object* stream, Fib* f) {
    uint8_t h[32];
    if (ReadAt(stream, 0, h, 32) != 32) return false;
    *f = Fib{};
    f->ident = U16(h), f->version = U16(h + 2), f->product = U16(h + 4), f->language = U16(h + 6);
    f->nextPage = U16(h + 8), f->flags = U16(h + 10), f->backVersion = U16(h + 12), f->key = U32(h + 14);
    f->environment = h[18], f->flags2 = h[19], f->charset = U16(h + 20), f->tableCharset = U16(h + 22);
    f->fcMin = U32(h + 24), f->fcMac = U32(h + 28);
    // Three counted arrays follow one another: a u16 count, then that many values of a width;
    // each keeps at most its room, and its FIB offset is where its first value lies.
    uint32_t at = 32;
    const auto array = [&](int32_t width, int32_t room, uint32_t* first, int32_t* kept, auto store) {
        uint8_t b[8];
        if (ReadAt(stream, at, b, 2) != 2) return false;
        const uint16_t count = U16(b);
        *first = at + 2;
        for (int32_t i = 0; i < count && i < room; ++i)
            if (ReadAt(stream, *first + uint32_t(width * i), b, width) == width) store(i, b), *kept = i + 1;
        // Steps by the count in the file, not by the number kept, so the next array is found even
        // when this one exceeds its room: 14 shorts from 34 put the next count at 62.
        at = *first + uint32_t(width) * count;
        return true;
    };
    if (!array(2, 14, &f->shortsAt, &f->shortCount, [&](int32_t i, const uint8_t* b) { f->shorts[i] = U16(b); })) return true;
    if (!array(4, 22, &f->longsAt, &f->longCount, [&](int32_t i, const uint8_t* b) { f->longs[i] = U32(b); })) return true;
    array(8, 93, &f->pairsAt, &f->pairCount, [&](int32_t i, const uint8_t* b) { f->pairs[i][0] = U32(b), f->pairs[i][1] = U32(b + 4); });
    return true;
}

OBJ_Object* OpenSibling(OBJ_Object* document, const char* name) {
    OBJ_Object* h = nullptr;
    return FLR_OpenOleStreamInStorage(document, name, FLR_READ, &h) == 0 ? h : nullptr;
}

// Also clears up a reader that Create gave up halfway, as RMM_Calloc left its unset members null.
// States are popped first, while the tables and streams their callbacks may use still exist.
void Destroy(Reader* r) {
    if (!r) return;
    while (r->depth > 0) Pop(r);
    FreePieceTable(r->pieces);
    FreeBinTable(r->chars);
    FreeBinTable(r->paras);
    FreeSectionTable(r->sections);
    W97_FreeStyleSheet(r->styles);
    W97_FreeFontTable(r->fonts);
    W97_FreeListTables(r->lists);
    for (FieldTable* t : r->fieldTables) W97_FreeFieldTable(t);
    W97_FreeHeaderTable(r->headers);
    W97_FreeNoteTables(r);
    W97_FreeDrawing(r);
    FreeRow(r->row);
    BufFree(r->buffer);
    // Gives back the reference that Create added; the caller's own hold on the stream is separate.
    if (r->document) FLR_Close(r->document);
    if (r->table) FLR_Close(r->table);
    if (r->data) FLR_Close(r->data);
    if (r->objectPool) FLR_Close(r->objectPool);
    RMM_Free(r);
}

// The DOP's words, a flag word only when its bit is set.
void DocumentProperties(Reader* r) {
    Value(r, kDeflang, r->fib.Short(kEastAsianLanguage));
    uint32_t at = 0, length = 0;
    uint8_t d[512] = {};
    // Fields past the DOP's own length read as 0.
    if (r->fib.Pair(kDopPair, &at, &length)) ReadAt(r->table, at, d, int32_t(std::min<uint32_t>(length, sizeof d)));
    auto flag = [&](int32_t byte, int bit, int32_t id) {
        if (d[byte] & (1 << bit)) Word(r, id);
    };
    flag(0, 0, kFacingp), flag(0, 1, kWidowctrl), flag(5, 6, kLinkstyles), flag(6, 5, kMargmirror);
    flag(8, 0, kNotabind), flag(8, 2, kSprsspbf), flag(8, 3, kWraptrsp), flag(8, 4, kPrcolbl);
    if (d[8] & 0x20) Value(r, kNocolbal, 1);
    flag(8, 6, kCvmme), flag(9, 0, kOtblrul), flag(9, 1, kTransmf), flag(9, 2, kBrkfrm), flag(9, 3, kSwpbdr);
    Value(r, kDeftab, U16(d + 10));
    Value(r, kHyphhotz, U16(d + 14));
    Value(r, kHyphconsec, U16(d + 16));
    Value(r, kHyphcaps, (d[5] >> 3) & 1);
    Value(r, kHyphauto, (d[5] >> 4) & 1);
    flag(86, 3, kNolead);
    static const int32_t kFootnotePosition[] = {kEndnotes, kFtnbj, kFtntj};
    // Bits 5 and 6 choose the word, so 0x20 in byte 0 gives kFtnbj; the value 3 writes none.
    if (((d[0] >> 5) & 3) < 3) Word(r, kFootnotePosition[(d[0] >> 5) & 3]);
    if ((d[54] & 3) == 0) Word(r, kAendnotes);
    else if ((d[54] & 3) == 3) Word(r, kAenddoc);
    // The upper 14 bits hold the first number and the low two the restart rule: a word of 5 gives
    // start 1 and kFtnrestart.
    Value(r, kFtnstart, U16(d + 2) >> 2);
    Value(r, kAftnstart, U16(d + 52) >> 2);
    static const int32_t kFootnoteRestart[] = {kFtnrstcont, kFtnrestart, kFtnrstpg};
    if ((U16(d + 2) & 3) < 3) Word(r, kFootnoteRestart[U16(d + 2) & 3]);
    if ((U16(d + 52) & 3) < 2) Word(r, (U16(d + 52) & 3) ? kAftnrestart : kAftnrstcont);
    static const int32_t kFootnoteFormat[] = {kFtnnar, kFtnnruc, kFtnnrlc, kFtnnauc, kFtnnalc};
    static const int32_t kEndnoteFormat[] = {kAftnnar, kAftnnruc, kAftnnrlc, kAftnnauc, kAftnnalc};
    if (((d[54] >> 2) & 15) < 5) Word(r, kFootnoteFormat[(d[54] >> 2) & 15]);
    // These four bits cross into byte 55, hence the 16-bit read. A word of 0x0088 gives index 2
    // for both formats, so kFtnnrlc and kAftnnrlc.
    if (((U16(d + 54) >> 6) & 15) < 5) Word(r, kEndnoteFormat[(U16(d + 54) >> 6) & 15]);
    flag(411, 4, kPgbrdrhead), flag(411, 5, kPgbrdrfoot);

    // From the lowest bit up: six bits of minutes, five of hours, five of days, four of months and
    // nine of years since 1900, so a year field of 100 is 2000. A zero word still writes its
    // group, with year 1900 and month 0.
    auto dttm = [&](int32_t id, uint32_t t) {
        GroupStart(r);
        Word(r, id);
        Value(r, kYr, int32_t((t >> 20) & 0x1FF) + 1900);
        Value(r, kMo, int32_t((t >> 16) & 15));
        Value(r, kDy, int32_t((t >> 11) & 31));
        Value(r, kHr, int32_t((t >> 6) & 31));
        Value(r, kMin, int32_t(t & 63));
        GroupEnd(r);
    };
    GroupStart(r);
    Word(r, kInfo);
    Value(r, kNofpages, U16(d + 46));
    Value(r, kNofchars, U16(d + 42));
    Value(r, kNofwords, U16(d + 38));
    dttm(kCreatim, U32(d + 20));
    dttm(kRevtim, U32(d + 24));
    dttm(kPrintim, U32(d + 28));
    GroupEnd(r);
}

void AddColour(Reader* r, const uint8_t* rgb) {
    // A colour keeps the place it was first given, so a repeated one adds nothing; once kColours
    // is reached, new ones are dropped silently.
    for (int32_t i = 0; i < r->colourCount; ++i)
        if (std::memcmp(r->colours[i], rgb, 3) == 0) return;
    if (r->colourCount >= kColours) return;
    std::memcpy(r->colours[r->colourCount++], rgb, 3);
}

// The cell shading colours of one run of joined paragraph groups.
void ScanShading(Reader* r, uint8_t* groups, int32_t total) {
    int32_t at = 0, end = total;
    while (end - at > 1) {
        const uint16_t code = U16(groups + at);
        at += 2;
        const int32_t size = ModifierSize(code, groups + at, end - at);
        if (size > end - at) break;
        if (code == 0xD612 && size > 1) {
            // Skips one leading byte, then takes 10-byte entries with colours at bytes 0 and 4. A
            // size of 21 holds two entries, and a partial last one is left out.
            for (int32_t e = at + 1; e + 10 <= at + size; e += 10) {
                AddColour(r, groups + e);
                AddColour(r, groups + e + 4);
            }
        } else if (code == 0x6646 && size == 4 && r->data) {
            // A large paragraph group lies in "Data": its bytes join the walk when they fit.
            uint8_t len[2];
            const uint32_t fc = U32(groups + at);
            if (ReadAt(r->data, fc, len, 2) == 2 && total + U16(len) < kShadingJoin &&
                ReadAt(r->data, fc + 2, groups + total, U16(len)) == U16(len)) {
                // The new bytes lie behind those already joined, and the same loop reaches them
                // later: 300 bytes plus a group of 900 make 1200. total grows only after a full
                // read, so a partial one is ignored. Joining stops at kShadingJoin while at keeps
                // moving, so groups that refer to one another cannot loop forever.
                total += U16(len);
                end = total;
            }
        }
        at += size;
    }
}

void ColourTable(Reader* r) {
    static const uint8_t kIndex[16][3] = {{0, 0, 0},     {0, 0, 255},   {0, 255, 255}, {0, 255, 0},
                                          {255, 0, 255}, {255, 0, 0},   {255, 255, 0}, {255, 255, 255},
                                          {0, 0, 128},   {0, 128, 128}, {0, 128, 0},   {128, 0, 128},
                                          {128, 0, 0},   {128, 128, 0}, {128, 128, 128}, {192, 192, 192}};
    // The 16 fixed colours come first and so have the same numbers in every document; shading
    // colours follow in page order.
    r->colourCount = 0;
    for (const auto& c : kIndex) std::memcpy(r->colours[r->colourCount++], c, 3);
    if (r->paras) {
        uint8_t groups[kShadingJoin + 2];
        for (int32_t page = 0; page < r->paras->count; ++page) {
            const int32_t n = ParagraphPageGroups(r->paras, page, groups, kShadingJoin);
            if (n > 0) ScanShading(r, groups, n);
        }
    }
    GroupStart(r);
    Word(r, kColortbl);
    // An empty first entry takes number 0, so colours[i] is number i + 1 in the written table.
    Text(r, ";", 1);
    for (int32_t i = 0; i < r->colourCount; ++i) {
        Value(r, kRed, r->colours[i][0]);
        Value(r, kGreen, r->colours[i][1]);
        Value(r, kBlue, r->colours[i][2]);
        Text(r, ";", 1);
    }
    GroupEnd(r);
}

int32_t DocumentStep(Reader* r) {
    State& top = r->states[r->depth - 1];
    if (top.context == 0) {
        GroupStart(r);
        Value(r, kRtf, 1);
        DocumentProperties(r);
        ColourTable(r);
        W97_WriteFontTable(r, r->fonts);
        // Set before the story is pushed: once the story's states are popped this step runs again,
        // and context 1 makes it close the outer group instead of opening the document a second
        // time.
        top.context = 1;
        PushStory(r, 0, r->fib.Long(kMainText));
        return 0;
    }
    GroupEnd(r);
    return -1;
}

Reader* Create(OBJ_Object* document, void* source) {
    auto* r = static_cast<Reader*>(RMM_Calloc(1, sizeof(Reader)));
    if (!r) return nullptr;
    r->language = 1024;
    // Taken before the pointer is stored, so that the FLR_Close in Destroy has a reference of its
    // own to give back on each failure below.
    OBJ_AddReferenceTrace(document, __FILE__, __LINE__);
    r->document = document;
    if (!ReadFib(document, &r->fib)) {
        Destroy(r);
        return nullptr;
    }
    r->table = OpenSibling(document, (r->fib.flags & 0x200) ? "1Table" : "0Table");
    if (!r->table) {
        Destroy(r);
        return nullptr;
    }
    // "Data" and the object pool may be absent; their members then stay null, and ScanShading
    // tests for that.
    r->data = OpenSibling(document, "Data");
    OBJ_Object* pool = nullptr;
    if (FLR_OpenOleStorageInStorageFile(document, "ObjectPool", FLR_READ, &pool) == 0) r->objectPool = pool;
    uint32_t at = 0, length = 0;
    // Every table is cut to the bytes its stream holds before anything is allocated for it.
    r->fib.Pair(kClxPair, &at, &length);
    // The pieces must be read before the two bin tables, which turn their file offsets into
    // positions through them.
    r->pieces = ReadPieceTable(r->table, document, at, Within(r->table, at, length));
    r->fib.Pair(kChpPair, &at, &length);
    r->chars = ReadBinTable(r->table, document, at, Within(r->table, at, length), r->pieces);
    r->fib.Pair(kPapPair, &at, &length);
    r->paras = ReadBinTable(r->table, document, at, Within(r->table, at, length), r->pieces);
    r->fib.Pair(kSedPair, &at, &length);
    r->sections = ReadSectionTable(r->table, document, at, Within(r->table, at, length));
    // Without a style sheet the text keeps its own properties only.
    if (r->fib.Pair(kStylePair, &at, &length)) r->styles = W97_ReadStyleSheet(r->table, at, Within(r->table, at, length));
    if (r->fib.Pair(kFontPair, &at, &length)) r->fonts = W97_ReadFontTable(r->table, at, Within(r->table, at, length));
    uint32_t overrideAt = 0, overrideLength = 0;
    r->fib.Pair(kListPair, &at, &length);
    r->fib.Pair(kOverridePair, &overrideAt, &overrideLength);
    r->lists = W97_ReadListTables(r->table, at, Within(r->table, at, length), overrideAt, Within(r->table, overrideAt, overrideLength));
    // The field tables of the seven sub-documents, each position made absolute.
    {
        // The sub-documents share one run of positions. With 1000 main, 50 footnote and 30 header
        // characters, the footnote base is 1000, the header base 1050 and the next one 1080.
        const uint32_t main = MainLength(r), notes = main + FootnoteLength(r), headers = notes + HeaderLength(r);
        const uint32_t endnotes = headers + MacroLength(r) + AnnotationLength(r);
        const uint32_t boxes = endnotes + EndnoteLength(r), headerBoxes = boxes + TextBoxLength(r);
        const uint32_t kPairs[7] = {0x011A, 0x0122, 0x012A, 0x0132, 0x021A, 0x0262, 0x0272};
        const uint32_t bases[7] = {0, notes, main, headers, endnotes, boxes, headerBoxes};
        for (int32_t k = 0; k < 7; ++k)
            if (r->fib.Pair(kPairs[k], &at, &length))
                r->fieldTables[k] = W97_ReadFieldTable(r->table, at, Within(r->table, at, length), bases[k]);
    }
    r->headers = W97_ReadHeaderTable(r);
    r->footnotes = W97_ReadFootnoteTable(r);
    r->endnotes = W97_ReadEndnoteTable(r);
    W97_ReadDrawing(r);
    r->buffer = BufCreate(source);
    // Styles, fonts, headers and notes may be missing, but these six are required. For the pieces
    // and the bin tables null means a failed allocation, as an absent table still gives an empty
    // one.
    if (!r->pieces || !r->chars || !r->paras || !r->sections || !r->lists || !r->buffer) {
        Destroy(r);
        return nullptr;
    }
    Push(r, &DocumentStep, nullptr, 0);
    return r;
}

// One step of the top state; the tokens left in the array are the step's.
int32_t Step(Reader* r, const EtxToken** tokens, int16_t* count) {
    r->buffer->count = 0;
    r->buffer->stepCount = 0;
    r->buffer->arenaUsed = 0;  // the last step's tokens are appended
    // A step that pushes another state must return 0, or the pop would remove the new state. The
    // popped state's callback runs within this step, so tokens it writes belong to the same batch.
    if (r->states[r->depth - 1].step(r) != 0) Pop(r);
    if (tokens) *tokens = r->buffer->tokens;
    if (count) *count = int16_t(r->buffer->count);
    return 0;
}

// Once a process: an encrypted document, by its name.
void LogEncrypted(const char* name) {
    static bool logged = false;
    if (logged) return;
    logged = true;
    char line[FLR_FULLNAME_SIZE + 64];
    std::snprintf(line, sizeof line, "%s is encrypted and cannot be read", name);
    // The text goes in as the argument of a "%s" message, so a percent sign in a file name is not
    // taken as a format.
    MSG_LogMsgLine(kMsgText, VXLPARAM(line), 0);
}

}  // namespace

}  // namespace txt::w97

using namespace txt::w97;

int32_t W97Src_NextBatch(void* reader, const EtxToken** tokens, int16_t* count) {
    auto* r = static_cast<Reader*>(reader);
    // -1 marks the end; a batch with count 0 only means that this step wrote nothing.
    if (!r || r->depth < 1) return -1;
    return Step(r, tokens, count);
}

void W97Src_Close(void* reader) { Destroy(static_cast<Reader*>(reader)); }

extern "C" VX_EXPORT int32_t iW97_ReadFile(void* source, FLR_FileSpec* spec, OBJ_Object* stream) {
    if (!source) return -1;
    ETX_SrcSetDelayActive(source);
    bool own = false;
    char full[FLR_FULLNAME_SIZE] = {};
    // A stream passed in stays open for the caller; one opened here is closed on every way out.
    if (!stream) {
        if (!(stream = txt::OpenStorageStream(spec, "WordDocument", full))) return -1;
        own = true;
    }
    Fib fib;
    // A FIB that cannot be read is let through here, since Create reads it again and fails in
    // turn.
    if (ReadFib(stream, &fib) && (fib.flags & 0x100)) {
        // Encrypted text is not text: reading it as plain would show noise.
        LogEncrypted(full[0] ? full : (spec ? spec->name : "a document"));
        if (own) FLR_Close(stream);
        return -1;
    }
    Reader* r = Create(stream, source);
    if (!r) {
        if (own) FLR_Close(stream);
        return -1;
    }
    void* delay = nullptr;
    while (r->depth > 0) {
        ETX_SrcResetDelayActive(source);
        const EtxToken* tokens = nullptr;
        int16_t count = 0;
        Step(r, &tokens, &count);
        ETX_SrcSetDelayActive(source);
        if (count > 0) {
            ETX_SrcAppendTokens(source, tokens, count);
            if ((delay = ETX_SrcQueryDelay(source)) != nullptr) break;
        }
    }
    // With a delay the reader passes to the delay object, which is given W97Src_NextBatch to go on
    // and W97Src_Close to free it, so it must not be destroyed here as well.
    if (delay)
        ETX_SrcCreateDelayObjB(reinterpret_cast<void*>(&W97Src_NextBatch), reinterpret_cast<void*>(&W97Src_Close), r,
                               source, delay);
    else
        Destroy(r);
    // This is right even when the reader lives on, because Create added its own reference to the
    // stream.
    if (own) FLR_Close(stream);
    return 0;
}
