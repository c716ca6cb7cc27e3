// COLD report files: the page lists of indexed and table files, the page text by method
// (stored, imploded through the engine folder's "implode.dll", the Cx kit) and its layout as
// lines of a fixed-pitch font.
#include "cold.h"
#include "efl_internal.h"
#include "implode.h"

#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/eel.h"
#include "vx/efl.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/rsl.h"
#include "vx/sel.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"

#include "os/module.h"

#include <algorithm>
#include <cstring>

namespace cold {

namespace {

constexpr MSGID kMsgNoDestination = 33969;
constexpr VXSTATUS kNoDestination = -6402;
// Size of the header of a table file. An imploded stream starts right after it, and table or page
// offsets below it are refused.
constexpr uint32_t kTableHeader = 50;
// Longest piece Lines hands out: a line of 5000 characters arrives as 2047, 2047 and 906.
constexpr size_t kLineMax = 2047;
constexpr uint32_t kFormResolution = 200;

// Narrows a 64-bit coordinate by clamping, so a value too large sticks at the limit instead of
// wrapping to the other side.
int32_t X(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

struct ModuleState {
    std::string explodeModule;
    CxDecoder cx = nullptr;
} g_cold;

// Low byte first: 0A 00 01 00 gives 65546. Each byte is widened to unsigned before the shift, so a
// top byte of 0x80 or more does not reach a sign bit.
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Reads up to n bytes at `offset`; the number read.
uint32_t ReadAt(OBJ_Object* h, uint32_t offset, void* out, uint32_t n) {
    // Callers may pass the data pointer of an empty vector, which can be null, so a zero count
    // returns before the file is touched.
    if (n == 0) return 0;
    FLR_Seek(h, int32_t(offset), nullptr, FLR_SEEK_SET);
    const int32_t got = FLR_Read(h, out, int32_t(std::min<uint32_t>(n, 0x7FFFFFFF)));
    return got > 0 ? uint32_t(got) : 0;
}

// The open file's length, from its end.
uint32_t LengthOf(OBJ_Object* h) {
    int32_t high = 0;
    // The seek leaves the position at the end of the file, so whoever reads next must seek first,
    // as ReadAt does.
    const int32_t low = FLR_Seek(h, 0, &high, FLR_SEEK_END);
    // A positive high part is reported as 0x7FFFFFFF; a negative low part with no high part, or a
    // negative high part, gives 0.
    if (high != 0 || low < 0) return high > 0 ? 0x7FFFFFFF : 0;
    return uint32_t(low);
}

// The answer lies in the failure range, so with no decoder set PageText returns false for pages
// that need the kit.
uint16_t CxStandIn(uint8_t*, uint8_t*, uint32_t, uint8_t*) { return 0xFFFF; }

// The state both callbacks share through `param`. `room` shrinks by what `stored` grows, so their
// sum stays the size of the output buffer, and `inputLeft` keeps the reader from running past the
// page's own bytes.
struct Expansion {
    OBJ_Object* h;
    uint32_t inputLeft;
    uint32_t skip;
    uint8_t* out;
    uint32_t room;
    uint32_t stored;
};

// Supplies the expansion with compressed bytes, at most what it asks for and what is left of the
// stream. Returning 0 means end of input, and a read error is reported the same way.
unsigned ReadInput(char* buffer, unsigned* size, void* param) {
    auto* e = static_cast<Expansion*>(param);
    // Once the room is used up the expansion is given nothing more.
    if (e->room == 0 || e->inputLeft == 0) return 0;
    const uint32_t want = std::min<uint32_t>(*size, e->inputLeft);
    const int32_t got = FLR_Read(e->h, buffer, int32_t(want));
    if (got <= 0) return 0;
    e->inputLeft -= uint32_t(got);
    return unsigned(got);
}

// Takes one expanded chunk, drops what still has to be skipped, then stores what fits. With skip
// 100, room 50 and a chunk of 120 bytes, 100 are dropped, 20 are stored and room falls to 30.
// Bytes beyond the room are discarded.
void WriteOutput(char* buffer, unsigned* size, void* param) {
    auto* e = static_cast<Expansion*>(param);
    uint32_t n = *size;
    const uint32_t drop = std::min(n, e->skip);
    e->skip -= drop;
    buffer += drop;
    n -= drop;
    const uint32_t k = std::min(n, e->room);
    if (k) std::memcpy(e->out + e->stored, buffer, k);
    e->stored += k;
    e->room -= k;
}

// Trailing blanks, tabs and other white space go.
void TrimRight(std::string& s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\f' || s.back() == '\v' || s.back() == '\r' ||
                          s.back() == '\n'))
        s.pop_back();
}

// Lines as the engine's line reader gives them: CR, LF, CR LF and LF CR end a line, Ctrl-Z
// ends the text, a longer line arrives in pieces.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string cur;
    bool any = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == 0x1A) break;
        if (c == '\r' || c == '\n') {
            // The second character is swallowed only when it differs from the first: CR LF is one
            // line end, CR CR is two and so gives a blank line.
            if (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n') && text[i + 1] != c) ++i;
            lines.push_back(cur);
            cur.clear();
            any = false;
            continue;
        }
        cur += c;
        any = true;
        if (cur.size() == kLineMax) {
            lines.push_back(cur);
            cur.clear();
            any = false;
        }
    }
    // Keeps a last line that has no line end, also one cut off by Ctrl-Z. A text that ends in a
    // line end gets no extra empty line: "A" and CR give one line.
    if (any) lines.push_back(cur);
    return lines;
}

// When no COLD settings exist the fallback answers with 10 characters and 6 lines per inch and
// zero in its other fields, which means no overlay and no offsets. It is static because a
// reference to it is returned.
const CFG_ColdSettings& Settings() {
    static CFG_ColdSettings fallback{};
    const auto* s = static_cast<const CFG_ColdSettings*>(CFG_GetDefaults(CFG_COLD, 0));
    if (s) return *s;
    fallback.charsPerInch = 10;
    fallback.linesPerInch = 6;
    return fallback;
}

} // namespace

void SetExplodeModule(const std::string& path) { g_cold.explodeModule = path; }
void SetCxDecoder(CxDecoder decoder) { g_cold.cx = decoder; }

// The caller must have placed `h` at the start of the stream. A module that does not load, or has
// no "explode" entry, gives 0 bytes, which looks the same as an empty stream. The module is
// released only after the entry has returned.
uint32_t Explode(OBJ_Object* h, uint32_t input, uint32_t skip, uint8_t* out, uint32_t room) {
    std::string path = g_cold.explodeModule;
    if (path.empty()) {
        const char* engine = SEL_GetSystemPath();
        path = engine && *engine ? engine : ".";
        if (path.back() != '/') path += '/';
        path += "implode.dll";
    }
    const VXHANDLE lib = SEL_LoadLibrary(path.c_str());
    if (!lib) return 0;
    auto entry = reinterpret_cast<ExplodeEntry>(os::module::GetProcAddress(lib, "explode"));
    Expansion e{h, input, skip, out, room, 0};
    if (entry) {
        std::vector<char> work(EXPLODE_WORK_SIZE);
        entry(ReadInput, WriteOutput, work.data(), &e);
    }
    os::module::FreeLibrary(lib);
    return e.stored;
}

// Fills r.pages from the index or table. A header that cannot be read, or an offset out of range,
// leaves the list empty; a single bad entry only stays unset, so the pages after it keep their
// numbers.
void ReadPageList(Resource& r, OBJ_Object* h) {
    r.pages.clear();
    const uint32_t length = LengthOf(h);
    if (r.format == kIndexed) {
        uint8_t b[4];
        if (ReadAt(h, 6, b, 4) != 4) return;
        const uint32_t index = U32(b);
        // The four bytes at offset 6 point to the index, so 10 is the first place where anything
        // else can lie.
        if (index >= length || index < 10) return;
        // The index runs to the end of the file: a length of 1000 and an index at 960 give 10
        // entries. A remainder of one to three bytes is ignored.
        const uint32_t count = (length - index) / 4;
        std::vector<uint8_t> table(size_t(count) * 4);
        if (ReadAt(h, index, table.data(), uint32_t(table.size())) != table.size()) return;
        r.pages.resize(count);
        // A start beyond the index or before the one before it leaves its entry unset.
        uint32_t previous = 10;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t s = U32(&table[size_t(i) * 4]);
            if (s < previous || s >= index) continue;
            r.pages[i].set = true;
            r.pages[i].start = s;
            previous = s;
        }
        // The file gives only starts, so ends are worked out backwards, passing over unset
        // entries. With starts 10, 500, 300, 700 and the index at 900, entry 2 is unset, page 3
        // ends at 900, page 1 at 700 and page 0 at 500.
        uint32_t end = index;
        for (uint32_t i = count; i-- > 0;)
            if (r.pages[i].set) {
                r.pages[i].end = end;
                end = r.pages[i].start;
            }
        return;
    }
    uint8_t head[kTableHeader] = {};
    if (ReadAt(h, 0, head, kTableHeader) != kTableHeader) return;
    const uint32_t n = U32(head + 14), tableAt = U32(head + 24);
    r.compressed = uint16_t(head[22] | head[23] << 8);
    // The table is no larger than the file could give: stored, what lies in the file;
    // imploded, what its bytes could expand to.
    const uint64_t input = length - kTableHeader;
    const uint64_t most = r.compressed ? input * 520 : (tableAt < length ? (length - tableAt) / 8 : 0);
    // The count in the header is only a claim; the cap of 1 << 24 entries also keeps the table at
    // 128 MB, well inside 32 bits.
    const uint32_t count = uint32_t(std::min<uint64_t>({n, most, 1u << 24}));
    if (count == 0 || tableAt < kTableHeader) return;
    std::vector<uint8_t> table(size_t(count) * 8);
    uint32_t got;
    if (r.compressed) {
        FLR_Seek(h, int32_t(kTableHeader), nullptr, FLR_SEEK_SET);
        // In an imploded file offsets count as if the expanded data followed the header directly.
        // A table at 2050 therefore means that 2000 expanded bytes are dropped before storing
        // starts.
        got = Explode(h, uint32_t(input), tableAt - kTableHeader, table.data(), uint32_t(table.size()));
    } else {
        got = ReadAt(h, tableAt, table.data(), uint32_t(table.size()));
    }
    // An entry cut off by a short read or expansion is dropped: 20 bytes give two entries.
    const uint32_t entries = got / 8;
    r.pages.resize(entries);
    for (uint32_t i = 0; i < entries; ++i) {
        const uint32_t at = U32(&table[size_t(i) * 8]), len = U32(&table[size_t(i) * 8 + 4]);
        // Added in 64 bits, so a start and length whose sum passes 32 bits are refused instead of
        // wrapping to a small end.
        const uint64_t end = uint64_t(at) + len;
        // Only a stored file's end can be held against the file length; offsets in an imploded one
        // refer to expanded data and may well lie beyond it.
        if (at < kTableHeader || end > 0xFFFFFFFFu || (!r.compressed && end > length)) continue;
        r.pages[i].set = true;
        r.pages[i].start = at;
        r.pages[i].end = uint32_t(end);
    }
}

// True with an empty text is a blank page, which LayOut still accepts; false makes BuildPage give
// up on the page.
bool PageText(Resource& r, OBJ_Object* h, size_t i, std::string* text) {
    text->clear();
    const uint32_t length = LengthOf(h);
    if (i >= r.pages.size() || !r.pages[i].set) return false;
    const PageEntry& p = r.pages[i];
    const uint32_t end = std::min(p.end, length);
    if (r.format == kTable) {
        // For an imploded table file the page's own end is used, since the file length says
        // nothing about expanded offsets. A stored page that starts at or past the end of the file
        // gets 0 bytes, and either kind is cut at kTextRoom.
        const uint32_t n = std::min(end > p.start || r.compressed ? p.end - p.start : 0, kTextRoom);
        std::vector<uint8_t> bytes(n);
        uint32_t got;
        if (r.compressed) {
            FLR_Seek(h, int32_t(kTableHeader), nullptr, FLR_SEEK_SET);
            // The stream has no entry point per page, so each page is expanded from the start of
            // the data and what lies before it is thrown away.
            got = Explode(h, length - kTableHeader, p.start - kTableHeader, bytes.data(), n);
        } else {
            got = ReadAt(h, p.start, bytes.data(), n);
        }
        // Two NULs end the text; one is a line break.
        for (uint32_t k = 0; k < got; ++k) {
            if (bytes[k] == 0) {
                if (k + 1 < got && bytes[k + 1] == 0) break;
                *text += '\r';
            } else {
                *text += char(bytes[k]);
            }
        }
        return true;
    }
    if (end <= p.start) return true;
    uint8_t method = 0;
    if (ReadAt(h, p.start, &method, 1) != 1) return false;
    // One less for the method byte; the check above guarantees at least that byte, so the result
    // may be 0 but does not wrap.
    const uint32_t body = end - p.start - 1;
    if (method == 0) {
        std::vector<uint8_t> bytes(std::min(body, 0xFFFFu));
        const uint32_t got = ReadAt(h, p.start + 1, bytes.data(), uint32_t(bytes.size()));
        text->assign(reinterpret_cast<const char*>(bytes.data()), got);
        return true;
    }
    // 0 is stored text and 0xEF an imploded stream of its own; every other method goes to the Cx
    // decoder below.
    if (method == 0xEF) {
        std::vector<uint8_t> bytes(kTextRoom);
        FLR_Seek(h, int32_t(p.start + 1), nullptr, FLR_SEEK_SET);
        const uint32_t got = Explode(h, body, 0, bytes.data(), kTextRoom);
        text->assign(reinterpret_cast<const char*>(bytes.data()), got);
        return true;
    }
    // The kit is handed the page's true length, the rest of its input zeroed.
    std::vector<uint8_t> work(kCxWork, 0), input(kTextRoom, 0), output(kTextRoom, 0);
    const uint32_t n = ReadAt(h, p.start + 1, input.data(), std::min(body, kTextRoom));
    const uint16_t result = (g_cold.cx ? g_cold.cx : CxStandIn)(work.data(), input.data(), n, output.data());
    if (result >= 0xFFFC) return false;
    size_t k = 0;
    while (k < kTextRoom && work[k]) ++k;
    text->assign(reinterpret_cast<const char*>(work.data()), k);
    return true;
}

int32_t LayOut(Resource& r, OBJ_Object* layer, OBJ_Object* data, MPL_Map* map, const std::string& text) {
    EEL_EDTDESC* desc = data ? EEL_GetEdtDesc(data) : nullptr;
    if (!desc || !desc->root || !map) {
        MSG_LogMsg(-1, kMsgNoDestination, 0, 0);
        return kNoDestination;
    }
    (void)layer;
    const CFG_ColdSettings& s = Settings();
    // A zero or negative pitch from the settings would divide by zero: the defaults stand.
    const double cpi = s.charsPerInch > 0 ? s.charsPerInch : 10, lpi = s.linesPerInch > 0 ? s.linesPerInch : 6;
    // Whole points for the first, provisional font size: 10 characters per inch give 7.
    const int32_t h = int32_t(72 / cpi);
    MPL_SetElemMap(r.resolution, r.resolution, 0, 0, map);
    MPL_Meas point{MPL_UNIT_POINTS, 1.0}, work{MPL_UNIT_PIXELS, 0.0};
    MPL_XlatMEAStoMEAS(&point, &work, map);
    const double f = work.value;
    const int32_t lineH = int32_t(72 / lpi * f * 4096), charW = int32_t(72 / cpi * f * 4096);
    int64_t left, top;
    // In this unit both offsets count line heights, the left one too; other units are converted
    // through the map.
    if (s.unit == CFG_UNIT_LINES) {
        left = int64_t(lineH * s.leftOffset);
        top = int64_t(lineH * s.topOffset);
    } else {
        MPL_Meas one{s.unit, 1.0}, w{MPL_UNIT_PIXELS, 0.0};
        MPL_XlatMEAStoMEAS(&one, &w, map);
        left = int64_t(s.leftOffset * 4096 * w.value);
        top = int64_t(s.topOffset * 4096 * w.value);
    }
    EEL_OBJECT* root = desc->root;
    if (r.overlay) {
        // The form at the page's resolution: scaled about the origin from its own.
        EEL_PASTE& form = r.overlay->u.paste;
        // The overlay is shared by every page of the resource, so its rectangle is scaled only for
        // this copy and put back afterwards. Without that the next page would scale an already
        // scaled form.
        const EEL_MER kept = form.rect;
        // A form of 200 per inch on a page of 1200 grows six times. ReadOverlay makes sure open3
        // and open4 are not zero, since both are divisors here.
        form.rect.x2 = X(int64_t(double(kept.x2) * r.resolution / form.open3));
        form.rect.y2 = X(int64_t(double(kept.y2) * r.resolution / form.open4));
        if (EEL_OBJECT* copy = EEL_PutPaste(root, r.overlay, map)) EEL_ExpandMer(&root->u.group.mer, &copy->u.paste.rect);
        form.rect = kept;
    }
    int64_t y = top;
    const double toPoints = f > 0 ? 1.0 / (4096 * f) : 0;
    for (std::string line : Lines(text)) {
        TrimRight(line);
        // A blank line makes no element but still takes its height, so the lines below keep their
        // place.
        if (line.empty()) {
            y += lineH;
            continue;
        }
        EEL_OBJECT* group = EEL_AllocObject(EEL_TYPE_GROUP);
        EEL_OBJECT* t = EEL_AllocObject(EEL_TYPE_TEXT);
        if (!group || !t) {
            if (group) EEL_DestroyObject(group);
            if (t) EEL_DestroyObject(t);
            return EFL_READ_NO_MEMORY;
        }
        EEL_TextParms& p = t->u.text.parms;
        snprintf(p.fontName, sizeof p.fontName, "%s", "Courier New");
        p.height = EEL_MEAS{MPL_UNIT_POINTS, 0, double(h)};
        p.width = EEL_MEAS{MPL_UNIT_POINTS, 0, double(h)};
        t->u.text.anchor = EEL_POINT{int32_t(std::clamp<int64_t>(left, INT32_MIN, INT32_MAX)),
                                     int32_t(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX))};
        // The element only borrows the characters of `line`. The pointer must be cleared before
        // EEL_DestroyObject below, because the string owns that memory.
        t->u.text.text = line.data();
        EGF_CalcTextMer(t, map);
        // Once the provisional size has given a real extent, the character cell from the settings
        // replaces it and the text is measured again, so the group gets the final rectangle.
        if (t->u.text.mer.x2 != EEL_MER_EMPTY && t->u.text.mer.x2 > t->u.text.mer.x1) {
            p.width.value = charW * toPoints;
            p.height.value = lineH * toPoints;
            EGF_CalcTextMer(t, map);
        }
        EEL_OBJECT* put = EEL_PutText(group, t, map);
        t->u.text.text = nullptr;
        EEL_DestroyObject(t);
        if (!put) {
            // A refused line is logged and the layout goes on; `y` still advances, so one bad line
            // does not shift the rest.
            iEFL_LogError(EFL_LOG_REFUSED, "");
            EEL_DestroyObject(group);
        } else {
            EEL_AppendObject(root, group);
            EEL_ExpandMer(&root->u.group.mer, &group->u.group.mer);
        }
        y += lineH;
    }
    return 0;
}

// Only overlay type 2 with a file name gives a form. Whatever fails on the way yields null, and
// pages are then laid out without one.
EEL_OBJECT* ReadOverlay() {
    const CFG_ColdSettings& s = Settings();
    if (s.overlayType != 2 || !s.overlayFile[0]) return nullptr;
    FLR_FileSpec spec{};
    FLR_SplitPath(s.overlayFile, spec.folder, spec.name);
    OBJ_Object* h = nullptr;
    if (FLR_OpenFile(&spec, FLR_READ, &h) != 0 || !h) return nullptr;
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_PASTE);
    if (!e) {
        FLR_Close(h);
        return nullptr;
    }
    EEL_PASTE& p = e->u.paste;
    p.colour = 0xFFFFFF;
    p.raster = nullptr;
    p.colourTable = nullptr;
    // Set before the read as a default and checked again after it, because the read may leave zero
    // there.
    p.open3 = p.open4 = kFormResolution;
    const int32_t read = PIL_PasteV3Read(h, &p);
    FLR_Close(h);
    const Rast* store = read == 0 && p.raster && OBJ_GetTypeTrace(p.raster, VX_HERE) == OBJ_TYPE_RASTSTORE
                            ? static_cast<const Rast*>(OBJ_PrivateDataTrace(p.raster, VX_HERE))
                            : nullptr;
    if (!store) {
        EEL_FreeObject(e);
        return nullptr;
    }
    if (p.open3 == 0) p.open3 = kFormResolution;
    if (p.open4 == 0) p.open4 = kFormResolution;
    // Sized in 4096ths of a pixel at the form's own resolution: a width of 1700 gives 6963200.
    // LayOut scales this to the page.
    p.rect = EEL_MER{0, X(int64_t(RSL_GetWidth(store)) * 4096), 0, X(int64_t(RSL_GetLength(store)) * 4096)};
    return e;
}

} // namespace cold
