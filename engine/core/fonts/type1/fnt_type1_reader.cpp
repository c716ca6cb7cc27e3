// The font library's reader of Type 1 font files: the files found in the font folders listed
// under their face names, found by name, bound to devices, and their glyphs drawn and
// outlined through the current font.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>
#include <vector>

#include "fonts/readers/fnt_outline_reader.h"
#include "fonts/type1/fnt_glyph_outline.h"
#include "fonts/type1/fnt_type1_front.h"
#include "os/bitmap.h"
#include "os/gdi.h"
#include "os/sysinfo.h"
#include "vx/later.h"
#include "vx/egf_draw.h"
#include "vx/sel_os.h"
#include "vx/stubs.h"
#include "vx/com.h"
#include "vx/msg.h"

namespace vx::fnt {

namespace {

// Size of the text buffers without their terminator. fgets takes at most 130 characters into a
// buffer of kLine + 1, so a longer line comes back in pieces on successive calls.
constexpr int32_t kLine = 130;

struct StandardName {
    // Compared with the name read from inside the font program, not with the name of the file on
    // disk.
    const char* file;
    // The standard PostScript name under which such a font is listed instead; AddFile adds a
    // suffix to it.
    const char* face;
};
const StandardName kStandardFonts[35] = {
    {"URWBookmanL-DemiBold", "Bookman-Demi"},        {"URWBookmanL-DemiBoldItal", "Bookman-DemiItalic"},
    {"URWBookmanL-Ligh", "Bookman-Light"},           {"URWBookmanL-LighItal", "Bookman-LightItalic"},
    {"NimbusMonL-Regu", "Courier"},                  {"NimbusMonL-ReguObli", "Courier-Oblique"},
    {"NimbusMonL-Bold", "Courier-Bold"},             {"NimbusMonL-BoldObli", "Courier-BoldOblique"},
    {"URWGothicL-Book", "AvantGarde-Book"},          {"URWGothicL-BookObli", "AvantGarde-BookOblique"},
    {"URWGothicL-Demi", "AvantGarde-Demi"},          {"URWGothicL-DemiObli", "AvantGarde-DemiOblique"},
    {"NimbusSanL-Regu", "Helvetica"},                {"NimbusSanL-ReguItal", "Helvetica-Oblique"},
    {"NimbusSanL-Bold", "Helvetica-Bold"},           {"NimbusSanL-BoldItal", "Helvetica-BoldOblique"},
    {"NimbusSanL-ReguCond", "Helvetica-Narrow"},     {"NimbusSanL-ReguCondItal", "Helvetica-Narrow-Oblique"},
    {"NimbusSanL-BoldCond", "Helvetica-Narrow-Bold"}, {"NimbusSanL-BoldCondItal", "Helvetica-Narrow-BoldOblique"},
    {"URWPalladioL-Roma", "Palatino-Roman"},         {"URWPalladioL-Ital", "Palatino-Italic"},
    {"URWPalladioL-Bold", "Palatino-Bold"},          {"URWPalladioL-BoldItal", "Palatino-BoldItalic"},
    {"CenturySchL-Roma", "NewCenturySchlbk-Roman"},  {"CenturySchL-Ital", "NewCenturySchlbk-Italic"},
    {"CenturySchL-Bold", "NewCenturySchlbk-Bold"},   {"CenturySchL-BoldItal", "NewCenturySchlbk-BoldItalic"},
    {"NimbusRomNo9L-Regu", "Times-Roman"},           {"NimbusRomNo9L-ReguItal", "Times-Italic"},
    {"NimbusRomNo9L-Medi", "Times-Bold"},            {"NimbusRomNo9L-MediItal", "Times-BoldItalic"},
    {"StandardSymL", "Symbol"},                      {"URWChanceryL-MediItal", "ZapfChancery-MediumItalic"},
    {"Dingbats", "ZapfDingbats"},
};

// The state behind the opaque reader pointer of each operation. The record list is owned and freed
// in Destroy, the pool is only borrowed and may be null, and the outline buffer is scratch space
// that each GlyphOutline call overwrites.
struct Type1Reader {
    FontPool* pool = nullptr;
    Type1Record* head = nullptr;
    LazyBytes<kOutlineBytes> outline;
};

// Whether bytes hold the text: a segment header holds NULs, so this is no string search.
bool Holds(const char* bytes, size_t n, const char* text, size_t from = 0) {
    // The bound i + t <= n keeps memcmp inside the buffer, so a text longer than the bytes is
    // simply not found.
    const size_t t = strlen(text);
    for (size_t i = from; i + t <= n; ++i)
        if (memcmp(bytes + i, text, t) == 0) return true;
    return false;
}

// The second marker counts only from byte 6 on, the length of the binary segment header that
// precedes the text in a PFB file. The n > 6 test comes first so that the search starts within the
// bytes.
bool Marked(const char* bytes, size_t n) {
    return Holds(bytes, n, "%!FontType1-1") || (n > 6 && Holds(bytes, n, "%!PS-AdobeFont-1", 6));
}

// Answers 1 for a Type 1 font and 0 otherwise. The bytes already in memory are tried first, at
// most 130 of them; the file is read only when they are absent or unmarked, and its position is
// then left after the first line read.
int32_t Sniff(FILE* file, const char* head, int32_t length) {
    if (head && length > 0 && Marked(head, size_t(std::min(length, 130)))) return 1;
    if (!file || fseek(file, 0, SEEK_SET) != 0) return 0;
    char line[kLine + 1] = {};
    if (!fgets(line, sizeof line, file)) return 0;
    const size_t n = strlen(line);
    if (Holds(line, n, "%!FontType1-1")) return 1;
    return n > 6 && Holds(line, n, "%!PS-AdobeFont-1", 6) ? 1 : 0;
}

void* Create(FontPool* pool) {
    auto* r = new (std::nothrow) Type1Reader;
    if (r) r->pool = pool;
    return r;
}

void Destroy(void* reader) {
    auto* r = static_cast<Type1Reader*>(reader);
    // The current font is shared state outside the reader, so it is closed before the records go,
    // and even when the reader is null.
    SEL_CloseCurrentFont();
    if (!r) return;
    for (Type1Record* f = r->head; f;) {
        // The link is read before the record holding it is deleted.
        Type1Record* next = f->next;
        delete f;
        f = next;
    }
    delete r;
}

// The second blank-separated word of a line.
bool Word(const char* line, int32_t which, char* out, size_t size) {
    const char* p = line;
    for (int32_t w = 0;; ++w) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p || *p == '\r' || *p == '\n') return false;
        const char* e = p;
        while (*e && *e != ' ' && *e != '\t' && *e != '\r' && *e != '\n') ++e;
        if (w == which) {
            snprintf(out, size, "%.*s", int(e - p), p);
            return true;
        }
        p = e;
    }
}

// Adds one record for a font file that yields a name. A file that can't be located, opened or
// named is passed over without a report, as the function returns nothing.
void AddFile(void* reader, const FLR_FileSpec* spec) {
    auto* r = static_cast<Type1Reader*>(reader);
    char full[FLR_FULLNAME_SIZE + 4];
    if (!r || !ReaderFilePath(spec, full)) return;
    FILE* file = fopen(full, "rb");
    if (!file) return;
    char name[96] = {};
    char line[kLine + 1] = {};
    bool named = false;
    // Skipping 6 bytes steps over a PFB segment header. In a plain text file it cuts the start of
    // the first line instead, which does no harm: "%!PS-AdobeFont-1.0: Utopia" becomes
    // "dobeFont-1.0: Utopia", and word 1 is the name either way.
    if (fseek(file, 6, SEEK_SET) == 0 && fgets(line, sizeof line, file)) named = Word(line, 1, name, sizeof name);
    while (!named && fgets(line, sizeof line, file)) {
        // After eexec the font program is encrypted, so no readable /FontName can follow.
        if (strstr(line, "eexec")) break;
        const char* at = strstr(line, "/FontName");
        if (!at) continue;
        char word[96];
        // The offset 9 is the length of "/FontName". The value is normally a PostScript literal
        // such as "/Utopia", whose slash is dropped below.
        if (!Word(at + 9, 0, word, sizeof word)) break;
        snprintf(name, sizeof name, "%s", word[0] == '/' ? word + 1 : word);
        named = name[0] != 0;
        break;
    }
    fclose(file);
    if (!named) return;
    auto* f = new (std::nothrow) Type1Record;
    if (!f) return;
    f->file = *spec;
    snprintf(f->face, sizeof f->face, "%s", name);
    // Fonts from a folder with "ps_fonts" in its path are listed under the standard names they
    // stand in for. Elsewhere the font keeps its own name, even if the table holds it.
    if (strstr(spec->folder, "ps_fonts"))
        for (const StandardName& s : kStandardFonts)
            if (strcmp(s.file, name) == 0) {
                const size_t n = strlen(s.face);
                // The suffix is chosen by length so that the face stays within 31 characters: 26 +
                // 5 for " - PS" and 28 + 3 for "-PS". "Courier" becomes "Courier - PS", while the
                // 28 characters of "Helvetica-Narrow-BoldOblique" leave room only for "-PS".
                snprintf(f->face, sizeof f->face, "%s%s", s.face, n <= 26 ? " - PS" : n <= 28 ? "-PS" : "");
                // The standard name without its suffix stays searchable: its length and hash let
                // FindFont match "Courier" against the face "Courier - PS".
                f->shortLength = int16_t(n);
                f->shortHash = FontNameHash(s.face);
                break;
            }
    // The hash is taken after any renaming, since FindFont compares it with the hash of the listed
    // face.
    f->hash = FontNameHash(f->face);
    // New records go to the front, so of two fonts with the same face the one added last is found
    // first.
    f->next = r->head;
    r->head = f;
}

int32_t EnumFamilies(void* reader, FamilyProc proc, void* context) {
    auto* r = static_cast<Type1Reader*>(reader);
    if (!r || !proc) return 0;
    // Reports each record in list order, newest first, until the callback returns nonzero. The
    // result is 0 in either case, so a caller can't tell a stopped run from a full one.
    for (Type1Record* f = r->head; f; f = f->next) {
        uint8_t lf[60];
        ReaderLogFont(lf, f->face, 0);
        // Byte 23 of the 60-byte LOGFONT is the character set; 0 is ANSI_CHARSET.
        memset(lf + 23, 0, 1);
        if (proc(lf, 0x40002, context) != 0) break;
    }
    return 0;
}

int32_t IsEmpty(void* reader) {
    auto* r = static_cast<Type1Reader*>(reader);
    return !r || !r->head ? 1 : 0;
}

// Looks a face up by hash and then confirms it without regard to case, as different names may
// share a hash. The pointer returned belongs to the reader and is good until Destroy.
void* FindFont(void* reader, const char* name, uint8_t charset) {
    auto* r = static_cast<Type1Reader*>(reader);
    if (!r || !name) return nullptr;
    // Other character sets are refused before any name is compared.
    if (charset != 0 && charset != 1 && charset != 2 && charset != 33 && charset != 40) return nullptr;
    const uint32_t h = FontNameHash(name);
    for (Type1Record* f = r->head; f; f = f->next) {
        if (f->hash == h && strcasecmp(f->face, name) == 0) return f;
        // The second chance is the standard name without its suffix. The request must have exactly
        // the short length, so "Courier" matches "Courier - PS" by its first 7 characters but
        // "Cour" does not.
        if (f->shortLength > 0 && f->shortHash == h && strlen(name) == size_t(f->shortLength) &&
            strncasecmp(f->face, name, size_t(f->shortLength)) == 0)
            return f;
    }
    return nullptr;
}

// A null record gives an empty string, so the result can be used as text without a test.
const char* FaceName(void*, void* record) { return record ? static_cast<Type1Record*>(record)->face : ""; }

int32_t EnumMetrics(void*, void*, MetricsProc, void*) { return -1; }
// Handed to BuildInfoRow in QueryRow as the source of metrics; it always fails, as this reader
// supplies none.
int32_t NoMetrics(void*, MetricsProc, void*) { return -1; }

// Gives the row of a record's face in the pool's name table, or -1. A row once found is kept in
// the record, so later calls skip the lookup; a failure is not kept, and the next call tries
// again.
int32_t QueryRow(void* reader, void* record) {
    auto* r = static_cast<Type1Reader*>(reader);
    auto* f = static_cast<Type1Record*>(record);
    if (!f) return -1;
    if (f->row >= 0) return f->row;
    if (!r || !r->pool) return -1;
    FontNameTable* names = PoolNames(r->pool);
    int32_t row = FindName(names, f->face);
    if (row < 0) {
        // A face has a row only when the font database describes it: the build from this
        // reader's metrics fails, and the name goes again.
        if (AddName(names, f->face, &row) != 0) return -1;
        if (BuildInfoRow(r->pool, f, NoMetrics, row) != 0) {
            // Takes back the name just added. Left in place, it would be found by the next
            // FindName and pass for a face with a usable row.
            DropLastName(names);
            return -1;
        }
    }
    f->row = int16_t(row);
    return row;
}

// The one way from a row number to its data here: a missing pool, a number outside the table or a
// failed load all give null, which the callers treat as "no information".
const FontInfoRow* Row(FontPool* pool, int32_t row) {
    FontInfoTable* t = pool ? PoolInfo(pool) : nullptr;
    if (!t || row < 0 || row >= t->count || EnsureRowLoaded(t, row) != 0) return nullptr;
    return &t->rows[row];
}

// Copies the size record chosen for a height. Without a row or a match the result is all zeros and
// *have is false, which lets callers tell a missing size from a real one.
SizeRecord SizeOf(const FontInfoRow* row, double height, bool* have) {
    SizeRecord s{};
    *have = false;
    if (row && row->sizes && row->data.sizeCount > 0) {
        if (const SizeRecord* p = SizeForHeight(row->sizes, row->data.sizeCount, height)) {
            s = *p;
            *have = true;
        }
    }
    return s;
}

// Builds the device font that DrawGlyph later draws with: its own copy of the spec, the size
// records and the scaled matrix. It keeps a pointer to the record, so it must not be used after
// Destroy. The caller gives it back through ReleaseDevice.
void* BindDevice(void* reader, void* record, const FontSpec* spec, double height, const GlyphMatrix* matrix, void*,
                 void*) {
    auto* r = static_cast<Type1Reader*>(reader);
    auto* f = static_cast<Type1Record*>(record);
    if (!r || !f || !spec) return nullptr;
    auto* d = new (std::nothrow) Type1DeviceFont{};
    if (!d) return nullptr;
    d->record = f;
    d->spec = *spec;
    char name[FNT_NAME_SIZE];
    // ResolveFont gets a copy of the face, so the listed name in the record stays as it is.
    snprintf(name, sizeof name, "%s", f->face);
    int32_t resolved = QueryRow(r, f);
    if (resolved >= 0 && r->pool) ResolveFont(r->pool, nullptr, name, spec->charset, &resolved, nullptr);
    d->row = int16_t(resolved);
    const int32_t askedRow = resolved;
    const FontInfoRow* own = Row(r->pool, d->row);
    const FontInfoRow* asked = Row(r->pool, askedRow);
    bool haveOwn = false, haveAsked = false;
    d->own = SizeOf(own, spec->height, &haveOwn);
    d->asked = SizeOf(asked, spec->height, &haveAsked);
    // With no size of its own the asked font borrows the other's, so later width lookups have one
    // source.
    if (!haveAsked) d->asked = d->own;
    if (asked && asked->embeddedLength) {
        d->embedded = asked->embedded;
        d->embeddedLength = asked->embeddedLength;
    }
    // KeyOf uses this name as the key of an embedded font. Left at the general "EmbeddedFont", two
    // different embedded fonts would have equal keys, and DrawGlyph would go on with whichever was
    // open.
    if (strcmp(d->spec.faceName, "EmbeddedFont") == 0 && r->pool && askedRow >= 0)
        NameOfRow(PoolNames(r->pool), askedRow, d->spec.faceName);
    GlyphMatrix m{};
    if (matrix) m = *matrix;
    else MatrixIdentity(&m, 65536);
    // The cell height is ascent plus descent, taken as absolute values so that a descent stored as
    // negative adds to it.
    const int32_t cell = std::abs(d->own.ascent) + std::abs(d->own.descent);
    // Scales the 16.16 matrix by height over cell: an ascent of 9 and a descent of 3 with height
    // 24 give 24 / 12 * 65536 = 131072, a factor of 2. A zero cell, as when no size was found,
    // leaves the matrix unscaled and avoids the division.
    if (cell > 0) MatrixScale(int32_t(std::trunc(height / cell * 65536.0)), &m);
    d->matrix = m;
    return d;
}

int32_t ReleaseDevice(void*, void* device, void*) {
    delete static_cast<Type1DeviceFont*>(device);
    return 0;
}

// The key of a record's program: its file name, or the face name of an embedded one.
void KeyOf(const Type1DeviceFont* d, char* out, size_t size) {
    snprintf(out, size, "%s", d->embedded ? d->spec.faceName : d->record->file.name);
}

// Mirrors a byte by swapping halves, then pairs, then neighbours: 0x01 becomes 0x10, 0x40 and
// finally 0x80. DrawGlyph needs it because a one-bit DIB has its leftmost pixel in the highest
// bit.
uint8_t ReverseBits(uint8_t b) {
    b = uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// The width of a code in a size record's groups; 0 when no group holds it.
int32_t PoolWidth(const SizeRecord& size, uint16_t code) {
    for (const WidthGroup* g = size.groups; g; g = g->next)
        if (code >= g->first && code <= g->last) return GroupWidth(g, code);
    return 0;
}

// A multiple master instance's image fitted to the advance the pool expects of the code:
// centred in it when narrower, squeezed to it when wider, along the axis the text runs.
void FitToPoolAdvance(const Type1DeviceFont* d, const float t[4], uint16_t code, int32_t w, int32_t h, int32_t* dw,
                      int32_t* dh, int32_t* ox, int32_t* oy) {
    const int32_t cell = d->own.ascent + d->own.descent;
    if (cell == 0) return;
    // The advance as a share of the cell height; multiplied below by the extent of the matrix
    // along the text, it becomes a length in pixels.
    const double per = double(PoolWidth(d->asked, code)) / cell;
    const double H = std::fabs(t[0]) + std::fabs(t[2]), V = std::fabs(t[1]) + std::fabs(t[3]);
    auto fit = [](double extent, double per, int32_t have, int32_t* size, int32_t* offset, bool negate) {
        const double want = std::fabs(std::trunc(extent * per));
        // Keeps the conversion to int32_t within range.
        if (want > 2e9) return;
        const int32_t expected = int32_t(want);
        // With 20 pixels expected, an image of 14 keeps its size and moves by 3, and one of 26 is
        // squeezed to 20. An expected width of 0, as for a code in no group, changes nothing.
        if (have < expected) {
            *offset = int32_t(std::trunc((expected - have) / 2.0));
            if (negate) *offset = -*offset;
        } else if (have > expected && expected > 0) {
            *size = expected;
        }
    };
    // The larger extent decides the axis. If both are equal and t[1] is not zero, as in a turn by
    // 45 degrees, the image stays unfitted.
    if (H > V || t[1] == 0) fit(H, per, w, dw, ox, t[0] < 0);
    else if (V > H) fit(V, per, h, dh, oy, t[2] < 0);
}

// Through memory contexts: the glyph made a device bitmap, stretched onto a canvas, and the
// canvas laid over the destination with the background left out.
void DrawThroughMemory(os::gdi::HDC dc, void* gui, const GlyphDrawOptions& o, void*,
                       const os::bitmap::BitmapInfoHeader& header, const uint8_t* colours, const uint8_t* bits,
                       int32_t w, int32_t h, int32_t left, int32_t top, int32_t dw, int32_t dh, uint32_t back) {
    namespace gdi = os::gdi;
    gdi::HDC canvasDc = gdi::CreateCompatibleDC(dc);
    gdi::HDC glyphDc = gdi::CreateCompatibleDC(dc);
    // If no context compatible with the destination can be made, one compatible with the screen is
    // tried.
    if (!glyphDc) glyphDc = gdi::CreateCompatibleDC(0);
    gdi::HBITMAP glyph = 0, canvas = 0;
    os::Handle oldGlyph = 0, oldCanvas = 0;
    const bool transparentBlit = !o.imageRenderer || o.flag;
    // The image renderer gets a canvas three times as large each way but is still told the size dw
    // by dh; the transparent blit gets one at its final size.
    const int32_t scale = transparentBlit ? 1 : 3;
    if (!canvasDc || !glyphDc) {
        MSG_LogMsg(0, 34144, 0, 0);
    } else if (!(glyph = os::bitmap::CreateDIBitmap(dc, &header, os::bitmap::CBM_INIT, bits,
                                                    reinterpret_cast<const os::bitmap::RGBQuad*>(colours),
                                                    os::bitmap::DIB_RGB_COLORS)) ||
               int64_t(dw) * scale * int64_t(dh) * scale > (int64_t(1) << 26) ||
               !(canvas = os::bitmap::CreateCompatibleBitmap(dc, dw * scale, dh * scale))) {
        MSG_LogMsg(0, 34143, 0, 0);
    } else {
        oldGlyph = gdi::SelectObject(glyphDc, glyph);
        oldCanvas = gdi::SelectObject(canvasDc, canvas);
        gdi::StretchBlt(canvasDc, 0, 0, dw * scale, dh * scale, glyphDc, 0, 0, w, h, gdi::SRCCOPY);
        if (transparentBlit) {
            // The painting switch is cleared for the blit: the mask decides what shows.
            SEL_DSP display{};
            display.more[EGF_DSP_MODE] = int32_t(o.mode);
            vx::later::Get().elements.drawTransparentBitmap(VXHANDLE(dc), VXHANDLE(canvasDc), left, top, dw, dh,
                                                            &display, back);
        } else {
            // The glyph options are no display record: the renderer is given none to read.
            NVE_DrawImage(gui, uintptr_t(canvas), 0, left, top, dw, dh, back, 0, nullptr);
        }
    }
    // The old bitmaps are selected back first, because GDI does not delete a bitmap that is still
    // selected into a context.
    if (oldGlyph) gdi::SelectObject(glyphDc, oldGlyph);
    if (oldCanvas) gdi::SelectObject(canvasDc, oldCanvas);
    if (canvas) gdi::DeleteObject(canvas);
    if (glyph) gdi::DeleteObject(glyph);
    if (glyphDc) gdi::DeleteDC(glyphDc);
    if (canvasDc) gdi::DeleteDC(canvasDc);
}

// Draws one glyph: it makes the device's font current, gets the image for the code, converts it to
// a DIB and puts it on the destination. It gives 0 when there is nothing to draw and -1 on
// failure; the function-level catch turns exceptions such as a failed allocation into -1 as well.
int32_t DrawGlyph(void* reader, void* device, const FontInfoRow* row, void* gui, int32_t x, int32_t y, uint8_t,
                  uint16_t code, int32_t, void* options) try {
    auto* r = static_cast<Type1Reader*>(reader);
    auto* d = static_cast<Type1DeviceFont*>(device);
    if (!r || !d) return -1;
    // The matrix entries are 16.16 fixed point, so 65536 stands for 1; the further division by 72
    // turns an entry of 65536 into about 0.0139.
    const double a = d->matrix.a / 65536.0 / 72.0, b = d->matrix.b / 65536.0 / 72.0, c = d->matrix.c / 65536.0 / 72.0,
                 dd = d->matrix.d / 65536.0 / 72.0;
    float t[4] = {float(a), float(a != 0 ? -c : b), float(a != 0 ? -b : c), float(dd)};
    char key[int(FLR_NAME_SIZE) + FNT_NAME_SIZE];
    KeyOf(d, key, sizeof key);
    const uint32_t flags = row ? row->flags : 0;
    // The open font is shared by all drawing and outline calls, so it is reopened only when the
    // key differs.
    if (strcmp(key, CurrentFontKey()) != 0) {
        const int32_t kind = ((flags >> 12) & 3) == 1 ? 1 : 0;
        if (OpenCurrentFont(key, d->embedded, d->embeddedLength, &d->record->file, kind) != 0) return -1;
    }
    if (CurrentFontKind() == 1) {
        const bool big = std::any_of(t, t + 4, [](float v) { return std::fabs(v) >= 15; });
        for (float& v : t) v *= big ? 1.1f : 1.15f;
    }
    char name[64];
    if (GlyphNameForCode(row, d->record->face, code, name, sizeof name, d->embedded != nullptr) != 0) return -1;
    // The instance must be set before the image is requested, since the weight and average width
    // shape the glyph.
    if (CurrentFontIsMultipleMaster() &&
        SelectMasterInstance(d->spec.faceName, d->spec.weight, d->asked.averageWidth) != 0)
        return -1;
    CachedGlyph g{};
    const int32_t got = CurrentGlyphImage(t, name, d->spec.weight, &g);
    if (got < 0) return -1;
    // A glyph without an image, such as a blank, counts as drawn.
    if (!g.image) return 0;
    const int32_t w = g.image->width, h = g.image->height;
    // DIB rows are padded to 4 bytes and the source rows to one: a width of 10 gives a stride of 4
    // and a source row of 2. The rows are therefore copied one by one, and the padding stays zero
    // from the vector.
    const int32_t stride = (w + 31) / 32 * 4, src = (w + 7) / 8;
    std::vector<uint8_t> bits(size_t(stride) * size_t(h));
    for (int32_t row2 = 0; row2 < h; ++row2)
        for (int32_t i = 0; i < src; ++i)
            bits[size_t(row2 * stride + i)] = ReverseBits(g.image->rows[row2 * src + i]);
    // Only a result of 1 hands the image over to be freed here, and only after its rows have been
    // copied.
    if (got == 1) FreeCurrentGlyphImage(g.image);
    // A two-colour bitmap: background, then text colour.
    struct {
        os::bitmap::BitmapInfoHeader header;
        uint8_t colours[8];
    } info{};
    info.header.size = sizeof(os::bitmap::BitmapInfoHeader);
    info.header.width = w;
    info.header.height = h;   // row 0, the lowest, comes first
    info.header.planes = 1;
    info.header.bitCount = 1;
    info.header.clrUsed = 2;
    const uint32_t back = d->spec.backColour, text = d->spec.textColour;
    // Colour references are 0x00BBGGRR; the table holds blue, green, red, 0.
    const uint8_t colours[8] = {uint8_t(back >> 16), uint8_t(back >> 8), uint8_t(back), 0,
                                uint8_t(text >> 16), uint8_t(text >> 8), uint8_t(text), 0};
    memcpy(info.colours, colours, sizeof colours);
    const GlyphDrawOptions o = options ? *static_cast<const GlyphDrawOptions*>(options) : GlyphDrawOptions{};
    const bool win9x = !os::sysinfo::GetVersion().nt;
    // The raster operation is used only by the direct StretchDIBits path; DrawThroughMemory does
    // not receive it.
    uint32_t rop = 0x008800C6;   // SRCAND
    if (text != 0 && text != 1677725) {
        if ((o.mode & 0x4001) == 0x4001 || o.paint) rop = 0x00EE0086;   // SRCPAINT
        else if (win9x && (o.mode & 0x2002) == 0x2002) rop = 0x00CC0020;   // SRCCOPY
    }
    int32_t dw = w, dh = h, ox = 0, oy = 0;
    if (CurrentFontIsMultipleMaster()) FitToPoolAdvance(d, t, code, w, h, &dw, &dh, &ox, &oy);
    const int32_t left = x + int32_t(std::trunc(g.left)) + ox;
    // The y given is the baseline and g.bottom the offset of the lowest row above it. With y 100,
    // h 20 and bottom -5 the top is 85, so the image ends at 105, 5 pixels below the baseline.
    const int32_t top = y - h - int32_t(std::trunc(g.bottom)) + oy;
    auto* gc = static_cast<COM_GUI*>(gui);
    os::gdi::HDC dc = gc ? os::gdi::HDC(gc->dc) : 0;
    if (!dc || dw <= 0 || dh <= 0) return 0;
    // The direct path needs a device that reports RC_STRETCHDIB; whatever does not qualify goes
    // through the memory contexts.
    if (!o.imageRenderer && ((win9x && o.flag) || (o.mode & 0x4001) == 0x4001) &&
        (os::gdi::GetDeviceCaps(dc, os::gdi::RASTERCAPS) & os::gdi::RC_STRETCHDIB)) {
        if (os::gdi::StretchDIBits(dc, left, top, dw, dh, 0, 0, w, h, bits.data(), bits.size(), &info, sizeof info, 0,
                                   rop) == 0)
            MSG_LogMsg(0, 34143, 0, 0);
        return 0;
    }
    DrawThroughMemory(dc, gui, o, options, info.header, info.colours, bits.data(), w, h, left, top, dw, dh, back);
    return 0;
} catch (...) {
    return -1;
}

// Gives a glyph's outline as scaled points and contour counts. It works from the record rather
// than a bound device, so it resolves the row, size and key itself, in the same way as BindDevice
// and KeyOf.
int32_t GlyphOutline(void* reader, void* record, const GlyphMatrix* matrix, int32_t dx, int32_t dy, double height,
                     uint16_t code, uint8_t charset, int32_t* points, int32_t* pointCount, int32_t* counts,
                     int32_t* contourCount, int32_t* missing, int32_t asked) try {
    auto* r = static_cast<Type1Reader*>(reader);
    auto* f = static_cast<Type1Record*>(record);
    if (!r || !f || !pointCount || !contourCount) return -1;
    // The contour count comes in as its buffer's capacity; both counts go out as what was written.
    const int32_t contourRoom = *contourCount;
    *pointCount = 0;
    *contourCount = 0;
    char name[FNT_NAME_SIZE];
    snprintf(name, sizeof name, "%s", f->face);
    int32_t resolved = QueryRow(r, f);
    if (resolved >= 0 && r->pool) ResolveFont(r->pool, nullptr, name, charset, &resolved, nullptr);
    // A negative row means the caller has no particular one in mind, so the resolved row serves
    // for both.
    if (asked < 0) asked = resolved;
    const FontInfoRow* own = Row(r->pool, resolved);
    const FontInfoRow* askedRow = Row(r->pool, asked);
    bool have = false, haveAsked = false;
    const SizeRecord size = SizeOf(own, height, &have);
    SizeRecord askedSize = SizeOf(askedRow, height, &haveAsked);
    if (!haveAsked) askedSize = size;
    const bool embedded = askedRow && askedRow->embeddedLength;
    char key[int(FLR_NAME_SIZE) + FNT_NAME_SIZE] = {};
    if (embedded && r->pool) NameOfRow(PoolNames(r->pool), asked, key);
    else snprintf(key, sizeof key, "%s", f->file.name);
    if (strcmp(key, CurrentFontKey()) != 0) {
        const int32_t kind = askedRow ? int32_t((askedRow->flags >> 12) & 3) : 0;
        if (OpenCurrentFont(key, embedded ? askedRow->embedded : nullptr, embedded ? askedRow->embeddedLength : 0,
                            &f->file, kind) != 0)
            return -1;
    }
    char glyph[64];
    if (GlyphNameForCode(askedRow, f->face, code, glyph, sizeof glyph, embedded) != 0) return -1;
    // No spec is at hand here, so the instance is made at 400, the normal weight.
    if (CurrentFontIsMultipleMaster() && SelectMasterInstance(key, 400, askedSize.averageWidth) != 0) return -1;
    GlyphPath* path = nullptr;
    if (CurrentGlyphPath(glyph, &path) != 0) return -1;
    // The path is converted into the reader's buffer before it is freed; afterwards the pointer is
    // only tested for null. A glyph with no path succeeds with both counts at 0.
    int32_t n = path ? PathToGlyphOutline(path, r->outline.data(), kOutlineBytes) : 0;
    FreeCurrentGlyphPath(path);
    if (!path) return 0;
    // The replacement outline is used only for an empty result, when the caller asks for it and
    // the code is not one meant to stay silent.
    if (n == 0 && missing && *missing && !ReaderSilentCode(code)) n = MissingGlyphOutline(have ? &size : nullptr, r->outline.data());
    if (n <= 0) return -1;
    *contourCount = contourRoom;
    const int32_t rc = ReaderScaledOutlinePoints(r->outline.data(), n, matrix, height, size, dx, dy, points,
                                                 pointCount, counts, contourCount);
    // A failed scaling may have left partial counts, so both are cleared before the code is
    // returned.
    if (rc != 0) *pointCount = *contourCount = 0;
    return rc;
} catch (...) {
    return -1;
}

} // namespace

// The way into this reader: callers reach the functions above through this table. It is filled
// once, on the first call, and lives as long as the program, so the pointer may be kept and must
// not be freed.
const FontReaderOps* Type1ReaderOps() {
    static FontReaderOps ops = [] {
        FontReaderOps o{};
        o.create = Create;
        o.destroy = Destroy;
        o.sniff = Sniff;
        o.addFile = AddFile;
        o.enumFamilies = EnumFamilies;
        o.isEmpty = IsEmpty;
        o.findFont = FindFont;
        o.faceName = FaceName;
        o.queryRow = QueryRow;
        o.enumMetrics = EnumMetrics;
        o.glyphOutline = GlyphOutline;
        o.bindDevice = BindDevice;
        o.releaseDevice = ReleaseDevice;
        o.drawGlyph = DrawGlyph;
        return o;
    }();
    return &ops;
}

} // namespace vx::fnt
