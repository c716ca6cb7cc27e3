// The lexical layer of the MI reader and the sections that hold no drawing elements.
#include "mi.h"

#include "hatches.h"
#include "vx/cfg_rec.h"
#include "vx/efl.h"
#include "vx/flr.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/sel_num.h"
#include "vx/stubs.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Reads an MI file line by line and turns its table of contents, drawing parameters, definitions
// and text styles into tables for the element converters. Values stand on lines of their own, so
// the readers pull them through readLine in a fixed order, and a skipped or extra read shifts what
// follows. Record ends, section ends and rising ids let the reader recover from damaged records.
// The table of contents must come before the definitions, since it supplies their counts and first
// ids, and the drawing parameters too, since their version decides how many lines a record has.
MiReadState* g_state = nullptr;
int32_t g_shown924 = 0, g_shown925 = 0;
// g_failAt is the request to refuse (0: none), g_made the requests so far and g_live the blocks
// not yet freed.
int32_t g_failAt = 0, g_made = 0, g_live = 0;

// Counts each request, refused or not. With g_failAt at 3, the third request fails and the fourth
// goes through again.
bool Refuse() {
    ++g_made;
    return g_failAt > 0 && g_made == g_failAt;
}

int32_t HexDigit(char c) {
    if (c >= '1' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    // '0' also ends up here, as does a character that is not hexadecimal, so callers test with
    // IsHex first.
    return 0;
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Table counts come from the file; none can exceed what the file's lines could hold (a
// record takes three lines at least: keyword or id, a value, its end).
int32_t Bounded(const MiReadState& s, int64_t n) {
    if (n < 0) return 0;
    // A file of 8000 bytes caps a count at 1001, however large a number the table gives.
    const int64_t cap = s.fileSize / 8 + 1;
    return int32_t(n > cap ? cap : n);
}

int32_t NumberAfterColon(const char* line) {
    const char* c = std::strchr(line, ':');
    // "TC61:120" gives 120; a line without a colon is read as a number from its start.
    return SEL_OS_atol(c ? c + 1 : line);
}

}  // namespace

void* mi_Alloc(size_t count, size_t size, bool zeroed) {
    // The product of count and size must not wrap, or the block would come out smaller than the
    // caller believes.
    if (size && count > SIZE_MAX / size) return nullptr;
    if (Refuse()) return nullptr;
    // A count of 0 still asks for one element.
    void* p = zeroed ? RMM_CallocName(count ? count : 1, size, "mi", __LINE__) : RMM_AllocName(count ? count : 1, size, "mi", __LINE__);
    if (p) ++g_live;
    return p;
}

void* mi_Grow(void* block, size_t count, size_t size) {
    if (size && count > SIZE_MAX / size) return nullptr;
    if (Refuse()) return nullptr;
    void* p = RMM_ReAllocName(block, count, size, "mi", __LINE__);
    // Only a block made from nothing adds to the live count; a grown one takes the place of the
    // old.
    if (p && !block) ++g_live;
    return p;
}

void mi_Free(void* block) {
    if (!block) return;
    RMM_Free(block);
    // Blocks from mi_Alloc and mi_Grow must come back through here, or the live count no longer
    // balances.
    --g_live;
}

void mi_FailAllocationForTests(int32_t n) {
    g_failAt = n < 0 ? 0 : n;
    // Counting starts afresh at this call, so n means the n-th request from now on; 0 or less
    // switches refusal off.
    g_made = 0;
}

int32_t mi_LiveBlocksForTests() { return g_live; }

int32_t mi_AllocationsForTests() { return g_made; }

void mi_MessagesShownForTests(int32_t* shown924, int32_t* shown925) {
    *shown924 = g_shown924, *shown925 = g_shown925;
    // Reading the counters clears them, so each call reports the messages since the one before.
    g_shown924 = g_shown925 = 0;
}

MiReadState* mi_State() { return g_state; }
// Only the pointer is kept; the state belongs to the caller.
void mi_SetState(MiReadState* state) { g_state = state; }

// All input passes through here. It replaces s.line, so text needed after the next read must be
// copied first.
int32_t readLine(MiReadState& s) {
    // Any further read uses up the section line that mi_NextRecord or the table of contents left
    // waiting.
    s.sectionPending = false;
    // Once eof is set, each later call fails at once with an empty line. Running over the byte
    // budget also ends the input, and that case is logged.
    if (s.eof || s.bytesRead > s.byteBudget || !FLR_GetLine(s.line, kMiLineSize, s.handle)) {
        if (!s.eof && s.bytesRead > s.byteBudget) mi_CutFault(s);
        s.eof = true;
        s.line[0] = '\0';
        return -1;
    }
    s.line[kMiLineSize - 1] = '\0';
    s.bytesRead += int64_t(std::strlen(s.line)) + 1;
    // This sequence cuts the line short and turns decoding on, for this line and those after it.
    if (char* at = std::strstr(s.line, "=0A=")) {
        *at = '\0';
        s.decoding = true;
    }
    if (s.decoding && std::strchr(s.line, '=')) {
        char* out = s.line;
        // Decodes in place: "=E4" becomes the single byte 0xE4. The output never gets ahead of the
        // input, and an "=" without two hex digits stays as it is.
        for (const char* in = s.line; *in;) {
            if (in[0] == '=' && IsHex(in[1]) && IsHex(in[2])) {
                *out++ = char(HexDigit(in[1]) * 16 + HexDigit(in[2]));
                in += 3;
            } else {
                *out++ = *in++;
            }
        }
        *out = '\0';
    }
    return 0;
}

int32_t readLong(MiReadState& s) {
    readLine(s);
    return SEL_OS_atol(s.line);
}

int32_t readInt(MiReadState& s) {
    readLine(s);
    return SEL_OS_atoi(s.line);
}

double readNumber(MiReadState& s) {
    readLine(s);
    double v = 0;
    SEL_OS_atof(s.line, &v);
    // Infinite and undefined values become 0 here, so they do not spread into the geometry.
    return std::isfinite(v) ? v : 0.0;
}

void readString(MiReadState& s, char* out, size_t size) {
    readLine(s);
    // Text longer than the buffer is cut and still terminated.
    std::snprintf(out, size, "%s", s.line);
}

bool mi_LineBegins(const char* line, const char* text) { return std::strncmp(line, text, std::strlen(text)) == 0; }

// The end of input counts as a section end. The mark may stand anywhere in the line, unlike a
// record end, which must begin it.
bool mi_LineIsSectionEnd(const MiReadState& s) { return s.eof || std::strstr(s.line, "#~") != nullptr; }

// A three-letter keyword includes its terminator in the four characters compared, so "DAF" matches
// only a line that ends there, while "HAPP" also matches longer lines.
bool mi_Keyword4(const char* line, const char* keyword) { return std::strncmp(line, keyword, 4) == 0; }
bool mi_Keyword3(const char* line, const char* keyword) { return std::strncmp(line, keyword, 3) == 0; }

// Stops on a record end and leaves that line in s.line, where callers can test for it. A count of
// 0 or less reads nothing.
int32_t skipLines(MiReadState& s, int32_t n) {
    for (int32_t i = 0; i < n; i++) {
        if (readLine(s) != 0) return kMiNotMi;
        if (mi_LineBegins(s.line, "|~")) return kMiNotMi;
    }
    return 0;
}

int32_t skipRecord(MiReadState& s) {
    // Reads before it tests, so it must not be called while s.line already holds the record end;
    // it would run on through the next record.
    while (readLine(s) == 0)
        if (mi_LineBegins(s.line, "|~")) break;
    return 0;
}

void mi_RecordFault(MiReadState& s) {
    // The message appears once per read, but endError stays set, and mi_FillRecord takes it into
    // account.
    if (s.endError) return;
    s.endError = true;
    g_shown924++;
    MSG_DispError_Named(-1, 0, kMiMsgRecordEnd, 0, 0, "mi", __LINE__);
}

void mi_CutFault(MiReadState& s) {
    // Logged once, however many tables, lines or outlines are cut.
    if (s.cutError) return;
    s.cutError = true;
    EFL_LogError(kMiMsgUnsupported, nullptr);
}

int32_t expectRecordEnd(MiReadState& s) {
    if (readLine(s) != 0) return 0;
    if (mi_LineBegins(s.line, "|~")) return 0;
    // Surplus lines in a record are reported and skipped, and reading goes on with the next
    // record.
    mi_RecordFault(s);
    skipRecord(s);
    return 0;
}

int32_t findSection(MiReadState& s, const char* text) {
    while (readLine(s) == 0) {
        // The end mark of the whole file stops the search, so a missing section is not looked for
        // beyond it.
        if (mi_LineBegins(s.line, "##~~")) return kMiNotMi;
        if (std::strstr(s.line, text)) return 0;
    }
    return kMiNotMi;
}

int32_t acceptId(MiReadState& s, int32_t id) {
    // Ids must rise from record to record, across sections too, since mi_StartSection leaves
    // lastId alone.
    if (id > s.lastId) {
        // Missing ids count against the section: after 10, id 13 takes two more off remaining, so
        // the loop does not run past the section's last record.
        if (s.previousId > 0 && id - s.previousId > 1) s.remaining -= int32_t(int64_t(id) - s.previousId - 1);
        s.previousId = id;
        s.lastId = id;
        if (s.lastRecordId > 0) {
            // Progress moves in 20 steps of 5 percent; the product is taken in 64 bits because id
            // times 100 can exceed 32.
            const int64_t percent = int64_t(id) * 100 / s.lastRecordId;
            while (s.progressStep < 20 && percent >= int64_t(s.progressStep + 1) * 5) {
                s.progressStep++;
                if (s.progressLevel) SEL_UPDATE_Hit(s.progressLevel);
            }
        }
        return 0;
    }
    // The next id is compared with the refused one: in 10, 7, 8 the 7 is refused and the 8
    // accepted.
    s.lastId = id;
    // The refused record held its place in the section's count.
    if (s.previousId > 0) s.previousId++;
    if (!s.idError) {
        s.idError = true;
        g_shown925++;
        MSG_DispError_Named(-1, 0, kMiMsgIdOrder, 0, 0, "mi", __LINE__);
    }
    // The rest of the record is gone after this, so a caller that gets a nonzero result must go
    // straight on to the next record.
    skipRecord(s);
    return kMiNotMi;
}

void mi_StartSection(MiReadState& s, int32_t count) {
    s.remaining = count;
    // With 0 here, the section's first id is not measured against the previous section, and no gap
    // is taken off the count.
    s.previousId = 0;
}

// On true, s.line holds the record's first line, normally its keyword. False means the count is
// used up, the input ended or a section line was met.
bool mi_NextRecord(MiReadState& s) {
    if (s.remaining <= 0 || readLine(s) != 0) return false;
    if (mi_LineIsSectionEnd(s)) {
        // The section line has been read already; the flag says so, because reading again would
        // lose it.
        s.sectionPending = true;
        return false;
    }
    s.remaining--;
    return true;
}

// ---- codes ----

uint32_t mi_Colour(int32_t code) {
    static const uint32_t kBase[8] = {0x000000, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    if (code >= 0 && code < 8) return kBase[code];
    // Negative codes and those from 8 to 64 have no colour of their own and become black.
    if (code < 65) return 0;
    const uint32_t v = uint32_t(code - 65);
    // Three fields of ten bits, lowest first, each brought down to eight. Code 402866449 less 65
    // holds 208, 208 and 384, which become 52, 52 and 96, thus 0x343460.
    const uint32_t c1 = (v & 0x3FF) / 4, c2 = ((v >> 10) & 0x3FF) / 4, c3 = ((v >> 20) & 0x3FF) / 4;
    // Near-white greys are raised to full white.
    if (c1 == c2 && c2 == c3 && c1 > 240) return 0xFFFFFF;
    return (c1 << 16) | (c2 << 8) | c3;
}

int32_t mi_LineType(const MiReadState& s, int32_t type) {
    static const int32_t kMap[16] = {0, 1, 2, 3, 1, 5, 6, 8, 1, 1, 7, 0, 0, 0, 0, 0};
    // From version 2.3 on the numbers are translated first: type 10 becomes 7 there, whereas in
    // older files it becomes 8 by the next line.
    if (s.version >= 2.3) type = type >= 0 && type < 16 ? kMap[type] : 0;
    if (type == 10) type = 8;
    // dashStyles has entries for types 0 to 8, so anything else falls back to type 0.
    if (type < 0 || type > 8) type = 0;
    return s.drawing.dashStyles[type];
}

// Fills the dashStyles table that mi_LineType reads, so it must run before elements are converted.
// The position in kPatterns is the line type.
int32_t mi_MakeDashStyles(MiReadState& s) {
    struct Pattern {
        int32_t message, count;
        double lengths[6];
    };
    static const Pattern kPatterns[9] = {
        {1077, 0, {}},
        {983, 2, {18, -6}},
        {1030, 2, {3, -3}},
        {984, 4, {9, -5, 3, -6}},
        {985, 6, {9, -5, 3, -5, 3, -5}},
        {1060, 2, {48, -17}},
        {968, 4, {41, -4, 17, -4}},
        {1070, 6, {37, -4, 9, -4, 8, -4}},
        {969, 6, {9, -3, 3, -3, 3, -3}},
    };
    EEL_EDTDESC* d = s.edit;
    if (!d) return 0;
    for (int32_t type = 0; type < 9; type++) {
        const Pattern& p = kPatterns[type];
        char name[21] = {};
        MSG_LoadStringEx(0, uint32_t(p.message), name, sizeof name);
        auto* table = static_cast<CFG_DashRecord*>(d->dashTable);
        // Looks by name first, then by string id, and creates a record only when both fail, so
        // existing entries are used again. An empty name is not searched for.
        CFG_DashRecord* rec = name[0] ? EGF_GetDashRecordByName(table, name) : nullptr;
        if (!rec) rec = EGF_GetDashRecordByStringID(table, p.message);
        if (!rec) {
            rec = EGF_CreateDashRecord();
            if (!rec) return kMiNoMemory;
            std::snprintf(rec->name, sizeof rec->name, "%s", name);
            rec->stringId = p.message;
            if (table) {
                EGF_AppendDashRecord(table, rec);
            } else {
                // The first record of an empty table becomes the table itself and gets its id
                // here.
                d->dashTable = rec;
                rec->id = 1;
            }
        }
        // Unit, count and lengths are written to records that were found as well as to new ones.
        rec->unit = 14;
        rec->count = uint8_t(p.count);
        for (int32_t i = 0; i < p.count; i++) rec->lengths[i] = p.lengths[i];
        s.drawing.dashStyles[type] = rec->id;
    }
    return 0;
}

// ---- templates and attributes ----

void mi_StartTemplate(MiReadState& s, OBJTYPE type) {
    EEL_OBJECT& e = s.templ;
    e = EEL_OBJECT{};
    e.type = type;
    e.attribute = 0xFFFF;
    switch (type) {
    case EEL_TYPE_ARC: e.u.arc.penNumber = 0xFFFF; break;
    case EEL_TYPE_LINE: e.u.line.penNumber = 0xFFFF; break;
    case EEL_TYPE_ELLIPSE: e.u.ellipse.penNumber = 0xFFFF; e.u.ellipse.endAngle = 360000000; break;
    case EEL_TYPE_ARROW:
        e.u.arrow.penNumber = 0xFFFF;
        e.u.arrow.arrowFlags = 0x2000;
        break;
    case EEL_TYPE_POLYLINE:
        e.u.polyline.penNumber = 0xFFFF;
        // Points and text lie in the shared scratch block, so only one such element can be under
        // construction at a time.
        e.u.polyline.points = s.scratch;
        break;
    case EEL_TYPE_POLYGON:
        e.u.polygon.penNumber = 0xFFFF;
        e.u.polygon.points = s.scratch;
        break;
    case EEL_TYPE_TEXT:
        e.u.text.parms.penNumber = 0xFFFF;
        e.u.text.text = reinterpret_cast<char*>(s.scratch);
        break;
    default: break;
    }
    EEL_SetObjectFlags(&e, 1);
}

EEL_OBJECT mi_FreshElement(MiReadState& s, OBJTYPE type) {
    // The template is put back afterwards, so a converter can make extra elements in the middle of
    // a record without losing the attributes it has read.
    const EEL_OBJECT saved = s.templ;
    mi_StartTemplate(s, type);
    const EEL_OBJECT e = s.templ;
    s.templ = saved;
    return e;
}

void mi_SetTemplateColour(EEL_OBJECT* e, uint32_t colour) {
    switch (e->type) {
    case EEL_TYPE_ARC: e->u.arc.line.colour = colour; break;
    case EEL_TYPE_LINE: e->u.line.line.colour = colour; break;
    case EEL_TYPE_ELLIPSE: e->u.ellipse.area.lineColour = colour; break;
    case EEL_TYPE_ARROW: e->u.arrow.colour = colour; break;
    case EEL_TYPE_POLYLINE: e->u.polyline.line.colour = colour; break;
    case EEL_TYPE_POLYGON: e->u.polygon.area.lineColour = colour; break;
    case EEL_TYPE_TEXT: e->u.text.parms.colour = colour; break;
    default: break;
    }
}

namespace {

// Texts have neither line style nor width here, so they pass through unchanged.
void SetStyle(EEL_OBJECT* e, int32_t style, double width) {
    EEL_MEAS w{0, 0, width};  // work units
    switch (e->type) {
    case EEL_TYPE_ARC: e->u.arc.line.lineStyle = uint32_t(style), e->u.arc.line.width = w; break;
    case EEL_TYPE_LINE: e->u.line.line.lineStyle = uint32_t(style), e->u.line.line.width = w; break;
    case EEL_TYPE_ELLIPSE: e->u.ellipse.area.lineStyle = uint32_t(style), e->u.ellipse.area.width = w; break;
    case EEL_TYPE_ARROW: e->u.arrow.lineStyle = uint32_t(style), e->u.arrow.width = w; break;
    case EEL_TYPE_POLYLINE: e->u.polyline.line.lineStyle = uint32_t(style), e->u.polyline.line.width = w; break;
    case EEL_TYPE_POLYGON: e->u.polygon.area.lineStyle = uint32_t(style), e->u.polygon.area.width = w; break;
    default: break;
    }
}

}  // namespace

void mi_ReadLayerLines(MiReadState& s) {
    if (s.layerMode == 4) {
        const int32_t mode = readInt(s);
        // In this mode a first value of 1 puts the element on the construction layer, and the
        // layer list after it is skipped.
        if (mode == 1) {
            s.currentLayer = s.constructionLayer;
            skipLines(s, readInt(s));
            return;
        }
    }
    const int32_t n = readInt(s);
    s.currentLayer = 0;
    for (int32_t i = 0; i < n && !s.eof; i++) {
        const int32_t id = readInt(s);
        int32_t found = -1;
        for (int32_t k = 0; k < s.asspCount && found < 0; k++)
            if (s.layerIds && s.layerIds[k] == id) found = k;
        if (found >= 0) {
            s.currentLayer = found;
            // The first known layer wins, and the rest of the list is passed over to keep the
            // reader in step: with three ids and a match on the first, two lines are skipped. If
            // none is known, layer 0 stays.
            skipLines(s, n - i - 1);
            return;
        }
    }
}

void mi_SetLayers(MiReadState& s) {
    // The two extra layers follow the named ones: three names take 0 to 2, construction is 3,
    // hidden 4 and the count 5. Without names layer 0 still exists, giving 1, 2 and 3.
    const int32_t base = s.asspCount > 0 ? s.asspCount : 1;
    s.constructionLayer = base;
    s.hiddenLayer = base + 1;
    s.layerCount = base + 2;
}

bool mi_ReadAttributes(MiReadState& s, EEL_OBJECT* e) {
    const int32_t colour = readInt(s);
    const int32_t type = readInt(s);
    const double pen = readNumber(s);
    double width = 0;
    // Thick pens are honoured only from writers above 2.11; others get width 0 unless the pen is
    // below 0.1. The test of unitFactor also guards the division.
    if ((pen < 0.1 || s.writerVersion > 2.11) && s.unitFactor > 0) {
        width = std::trunc(mi_LengthX(s, pen / s.unitFactor) / 4096.0);
        if (!std::isfinite(width) || width < 0) width = 0;
    }
    mi_ReadLayerLines(s);
    mi_SetTemplateColour(e, mi_Colour(colour));
    SetStyle(e, mi_LineType(s, type), width);
    // A negative colour makes the result false, though all attribute lines have been read by then.
    return colour >= 0;
}

// Gives -1 for a refused id, whose record is already skipped, 1 to go on, and 0 for a negative
// colour. With 0, the rest of the record is still unread unless skipNegative was set.
int32_t mi_OpenRecord(MiReadState& s, OBJTYPE type, int32_t* id, bool skipNegative) {
    *id = readInt(s);
    if (acceptId(s, *id) != 0) return -1;
    mi_StartTemplate(s, type);
    if (mi_ReadAttributes(s, &s.templ)) return 1;
    if (skipNegative) skipRecord(s);
    return 0;
}

// ---- texts ----

int32_t mi_ConvertText(char* text) {
    // Works in place and returns the new length; no replacement is longer than what it replaces.
    size_t n = std::strlen(text);
    if (n && text[n - 1] == '\n') text[--n] = '\0';
    if (n && text[n - 1] == '\r') text[--n] = '\0';
    // Shift-out sequences.
    size_t out = 0;
    for (size_t i = 0; i < n;) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == 14) {
            const char digit = i + 1 < n ? text[i + 1] : '\0';
            const bool closed = i + 2 < n && text[i + 2] == 15;
            // A complete sequence is byte 14, a digit from 0 to 4 and byte 15; the three shrink to
            // one character.
            if (closed && digit >= '0' && digit <= '4') {
                static const char kCodes[5] = {char(0xF2), char(0xF3), char(0xFE), '\'', '"'};
                text[out++] = kCodes[digit - '0'];
                i += 3;
            } else if (digit == '1' && i + 2 < n) {
                text[out++] = char(0xF3);
                i += 3;
            } else {
                // Other sequences lose their opening byte to a blank. If byte 15 closes them, the
                // character between goes blank too; otherwise the two bytes that follow are kept.
                text[out++] = ' ';
                if (i + 1 < n) text[out++] = closed ? ' ' : text[i + 1];
                if (i + 2 < n) text[out++] = closed ? char(15) : text[i + 2];
                i += 3;
                if (!closed && i > n) i = n;
            }
        } else {
            text[out++] = text[i++];
        }
    }
    text[out] = '\0';
    n = out;
    // Roman-8 codes, for texts that say so: the first "r" followed by "pf".
    const char* r = std::strchr(text, 'r');
    // Only the first "r" in the text is tested; a later "rpf" does not count once another "r" has
    // come before it.
    if (r && std::strncmp(r, "rpf", 3) == 0 && n >= 3) {
        text[0] = ' ', text[1] = char(0xDF), text[2] = ' ';
        // Runs after the shift-out step, so an 0xF2 produced there becomes 0xB0 here. Each byte is
        // changed once: 0xD2 turns into 0xD8 and does not go on to 0xC4.
        for (size_t i = 3; i < n; i++) {
            switch (static_cast<unsigned char>(text[i])) {
            case 0xB3: case 0xF2: text[i] = char(0xB0); break;
            case 0xD2: text[i] = char(0xD8); break;
            case 0xF3: case 0xD6: text[i] = char(0xF8); break;
            case 0xFE: text[i] = char(0xB1); break;
            case 0xDE: text[i] = char(0xDF); break;
            case 0xCF: text[i] = char(0xFC); break;
            case 0xD8: text[i] = char(0xC4); break;
            default: break;
            }
        }
    }
    return int32_t(n);
}

bool mi_IsDoubleByte(const char* text) {
    for (const char* p = text; *p; p++) {
        const auto b = static_cast<unsigned char>(*p);
        // One byte in either range is enough; the byte after it is not looked at.
        if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF)) return true;
    }
    return false;
}

// ---- mapping ----

int32_t mi_Saturate(double v) {
    // The tests come before the cast because converting an undefined or out-of-range double to an
    // integer has no defined result. Values in range lose their fraction towards zero.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

EEL_POINT mi_ToWork(const MiReadState& s, double x, double y) {
    const EflImportInfo* m = s.drawing.mapping;
    const double xf = m ? m->xScale : 1.0, yf = m ? m->yScale : 1.0;
    const double xo = m ? m->xOffset : 0, yo = m ? m->yOffset : 0;
    // Work units are 4096 to the mapped unit: without a mapping, x = 2 gives 8192.
    const double X = (x * xf + xo) * 4096.0;
    // The y axis is turned over in both cases; only the sign of the offset differs. With scale 1,
    // offset 10 and y = 3, yDown gives 7 * 4096 and the other case -13 * 4096.
    const double Y = s.yDown ? (yo - y * yf) * 4096.0 : -(y * yf + yo) * 4096.0;
    return EEL_POINT{mi_Saturate(X), mi_Saturate(Y)};
}

// Lengths take the scale but not the offset, and keep their sign.
double mi_LengthX(const MiReadState& s, double v) { return v * (s.drawing.mapping ? s.drawing.mapping->xScale : 1.0) * 4096.0; }
double mi_LengthY(const MiReadState& s, double v) { return v * (s.drawing.mapping ? s.drawing.mapping->yScale : 1.0) * 4096.0; }

// ---- section 2 ----

int32_t mi_ReadTableOfContents(MiReadState& s) {
    // The order here is the index into firstIds and counts of a part: 0 for points, 2 for
    // contours, 4 for texts, 5 for fills.
    static const char* const kTags[kMiSectionTags] = {"TC61:", "TC62:", "TC63:", "TC71:", "TC72:", "TC81:", "TC82:", "TC91:"};
    readLine(s);  // a number
    readLine(s);
    if (std::strstr(s.line, "TC41:")) {
        const int32_t n = NumberAfterColon(s.line);
        s.first41Id = n;
        readLine(s);
        // The count is the distance between the two numbers: 10 followed by 25 gives 15.
        s.count41 = Bounded(s, int64_t(NumberAfterColon(s.line)) - n);
        // Reads one line ahead, so that the next optional entry is tested against a fresh line.
        readLine(s);
    }
    if (std::strstr(s.line, "TC42:")) {
        const int32_t n = NumberAfterColon(s.line);
        s.firstDefinitionId = n;
        readLine(s);
        s.count42 = Bounded(s, int64_t(NumberAfterColon(s.line)) - n);
        readLine(s);
    }
    if (std::strstr(s.line, "TC5:")) {
        s.firstPartId = NumberAfterColon(s.line);
        readLine(s);
    }
    int32_t row = 0, smallRows = 0;
    while (readLine(s) == 0 && !mi_LineBegins(s.line, "LAST:")) {
        if (mi_LineIsSectionEnd(s)) {
            s.sectionPending = true;
            return 0;
        }
        // Parts beyond the table are still read through, with nothing stored, so the rows after
        // them stay in step.
        MiPart* part = row < s.partRows ? &s.parts[row] : nullptr;
        if (!part) mi_RecordFault(s);
        if (part) {
            if (std::strlen(s.line) >= size_t(kMiNameSize)) mi_CutFault(s);
            std::snprintf(part->name, sizeof part->name, "%s", s.line);
        }
        const int32_t c = readInt(s);
        if (c <= 1) smallRows++;
        if (c > 1) readLine(s);
        readLine(s);
        int32_t present = 0;
        for (int32_t t = 0; t < kMiSectionTags && !s.eof; t++) {
            // A tag that is absent leaves the line in place for the next tag to test.
            if (!std::strstr(s.line, kTags[t])) continue;
            present++;
            const int32_t first = NumberAfterColon(s.line);
            readLine(s);
            // A section ends where the next tag's line begins its ids, so "TC61:100" before
            // "TC62:120" gives 20 points, and that second line is then tested as a tag itself.
            int64_t count = int64_t(NumberAfterColon(s.line)) - first;
            // The last section is closed by a number that still belongs to it, so one is added:
            // 100 and 120 then mean 21 records.
            if (present == c) count++;
            if (part) {
                part->firstIds[t] = first;
                part->counts[t] = Bounded(s, count);
                if (t == 0) part->firstPointId = first;
            }
            if (t == 0 && smallRows == row) s.structureCount = Bounded(s, int64_t(first) - s.firstPartId);
            if (present == c) break;
        }
        if (c != 0 && findSection(s, "PLAST") != 0) break;
        row++;
    }
    if (mi_LineBegins(s.line, "LAST:")) s.lastRecordId = NumberAfterColon(s.line);
    // Never more than the rows allocated, so loops over partCount stay within the table.
    s.partCount = row < s.partRows ? row : s.partRows;
    return 0;
}

// ---- section 3 ----

int32_t mi_ReadDrawingParameters(MiReadState& s) {
    skipLines(s, 10);
    // Both versions are read here because later sections choose their record layouts by them.
    s.writerVersion = readNumber(s);
    s.version = readNumber(s);
    readLine(s);
    s.is3D = std::strstr(s.line, "3D") != nullptr;
    s.xMin = readNumber(s);
    s.xMax = readNumber(s);
    s.yMin = readNumber(s);
    s.yMax = readNumber(s);
    skipLines(s, 2);
    s.sizeFactor = readNumber(s);
    readLine(s);
    const double mm = readNumber(s);
    s.unitsPerInch = mm / 25.4;
    // Divides the pen widths in mi_ReadAttributes, which ignores them when this is not positive.
    s.unitFactor = mm;
    readString(s, s.units, sizeof s.units);
    skipLines(s, 22);
    s.layerMode = readInt(s);
    skipLines(s, 3);
    s.defaultMarkSize = readNumber(s);
    return 0;
}

// ---- section 41 ----

const MiDefinition* mi_Definition(MiReadState& s, int32_t id) {
    // Definitions sit at their id's distance from the first one: with a first id of 10, id 12 is
    // in slot 2. Ids outside the table and slots never filled give null, so callers must test.
    const int64_t index = int64_t(id) - s.first41Id;
    if (!s.drawing.definitions || index < 0 || index >= s.drawing.definitionCapacity) return nullptr;
    const MiDefinition* d = &s.drawing.definitions[index];
    return d->kind == kMiDefNone ? nullptr : d;
}

int32_t mi_ReadDefinitions(MiReadState& s) {
    mi_StartSection(s, s.count41);
    while (mi_NextRecord(s)) {
        char keyword[8];
        // Copied because reading the id replaces s.line.
        std::snprintf(keyword, sizeof keyword, "%s", s.line);
        const int32_t id = readInt(s);
        if (acceptId(s, id) != 0) continue;
        const int64_t index = int64_t(id) - s.first41Id;
        // An id outside the table is read into this spare entry, so that its lines are consumed in
        // the usual way and then forgotten.
        MiDefinition scratch{};
        MiDefinition* d = s.drawing.definitions && index >= 0 && index < s.drawing.definitionCapacity
                              ? &s.drawing.definitions[index]
                              : &scratch;
        if (d == &scratch) mi_RecordFault(s);
        *d = MiDefinition{};
        if (mi_Keyword4(keyword, "DAF")) {
            d->kind = kMiDefArrow;
            d->ints[0] = readInt(s);
            d->ints[1] = readInt(s);  // the arrow kind: the mark
            d->ints[2] = readInt(s);  // not 0: the head is not filled
            d->ints[3] = readInt(s);  // head style and size switch
            d->numbers[0] = readNumber(s);
            d->numbers[1] = readNumber(s);
        } else if (mi_Keyword4(keyword, "DLA")) {
            d->kind = kMiDefDimLine;
            for (int32_t i = 0; i < 3; i++) d->ints[i] = readInt(s);
            skipLines(s, 5);
            d->colour = readInt(s);
        } else if (mi_Keyword4(keyword, "DTA")) {
            d->kind = kMiDefText;
            d->ints[0] = readInt(s);
            readString(s, d->font, sizeof d->font);
            // This line exists only from version 2.4 on; reading it in an older file would shift
            // all the values after it.
            if (s.version >= 2.4) readString(s, d->font2, sizeof d->font2);
            readLine(s);
            d->numbers[0] = readNumber(s);
            d->heightFlag = readInt(s);
            d->numbers[1] = readNumber(s);  // height
            d->numbers[2] = readNumber(s);  // width factor
            d->colour = readInt(s);
            d->ints[1] = s.version >= 2.3 ? readInt(s) : 0;
        } else if (mi_Keyword4(keyword, "DDA")) {
            d->kind = kMiDefDimension;
            s.hasDimensionDefinitions = true;
            d->ints[0] = readInt(s);
            d->ints[1] = readInt(s);
        } else if (mi_Keyword4(keyword, "PSTA")) {
            d->kind = kMiDefPartScale;
            d->ints[0] = readInt(s);
            d->ints[1] = readInt(s);
        } else if (mi_Keyword4(keyword, "HAPP")) {
            d->kind = kMiDefHatch;
            const int32_t n = readInt(s);
            d->ints[0] = n;
            mi_ReadHatchLines(s, d, n);
            // mi_ReadHatchLines may have met the record end already; checking for it again would
            // take the next record's first line.
            if (mi_LineBegins(s.line, "|~")) continue;
        } else if (mi_Keyword4(keyword, "ASSP")) {
            d->kind = kMiDefLayer;
            d->ints[0] = readInt(s);
            if (d->ints[0] != 0) {
                readLine(s);
                const char* name = s.line;
                const char* colon = std::strchr(s.line, ':');
                // "LAYER:Walls" gives the name "Walls"; a name without that prefix is taken whole.
                if (std::strstr(s.line, "LAYER") && colon) name = colon + 1;
                std::snprintf(d->name, sizeof d->name, "%s", name);
                // Layers get their numbers in the order in which they are stored here; the last
                // ten slots are left free.
                if (s.layerIds && s.asspCount < s.layerCapacity - 10) {
                    s.layerIds[s.asspCount++] = uint16_t(id);
                    // The construction and hidden layers move up with each new name, so elements
                    // must wait until all definitions are read.
                    mi_SetLayers(s);
                } else {
                    mi_RecordFault(s);
                }
            }
        } else {
            d->kind = kMiDefOther;
            skipRecord(s);
            // skipRecord has consumed the record end, so the common check below must not run.
            continue;
        }
        expectRecordEnd(s);
    }
    return 0;
}

// ---- section 42 ----

int32_t mi_ReadTextStyles(MiReadState& s) {
    mi_StartSection(s, s.count42);
    while (mi_NextRecord(s)) {
        if (!mi_Keyword3(s.line, "DTV")) {
            skipRecord(s);
            continue;
        }
        const int32_t id = readInt(s);
        if (acceptId(s, id) != 0) continue;
        const int64_t index = int64_t(id) - s.firstDefinitionId;
        MiTextStyle scratch{};
        // As with the definitions, an id outside the table goes to a spare entry, so its lines are
        // still read in order.
        MiTextStyle* t = s.drawing.styles && index >= 0 && index < s.drawing.styleCapacity ? &s.drawing.styles[index]
                                                                                             : &scratch;
        if (t == &scratch) mi_RecordFault(s);
        t->i1 = readInt(s);
        t->n1 = readNumber(s);
        t->n2 = readNumber(s);
        t->i2 = readInt(s);
        readString(s, t->text1, sizeof t->text1);
        readString(s, t->text2, sizeof t->text2);
        t->i3 = readInt(s);
        t->definition = readInt(s);
        expectRecordEnd(s);
    }
    return 0;
}
