// PDF fonts: a page's font dictionaries made into what its text is shown with (a standard
// device font for fonts without a program, glyph outlines of embedded Type 1, CFF and TrueType
// programs, Type 3 glyph procedures), with their encodings, Differences and widths; composite
// fonts with Identity codes, CID widths and CIDToGIDMap; and the showing of strings.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "FFs.h"
#include "exec.h"
#include "gfx.h"
#include "ops.h"
#include "pdfcmap.h"
#include "pdfglyphs.h"
#include "pdfrun.h"
#include "psfont.h"
#include "pstext.h"
#include "pstype1.h"
#include "pstype1c.h"
#include "stdfonts.h"
#include "truetype.h"

// Turns a font resource into a PdfFont and draws strings with it. pdf_LoadFont looks in
// g_pdfRun->fonts first and otherwise builds an entry as a device font, a Type 1 or CFF outline
// font, a TrueType font or a Type 3 font. pdf_ShowString splits a string into codes, hands them to
// the device, gathers their outlines in one path or runs glyph procedures, and moves the text
// matrix by the width of each code. Names and the substitute must be settled before the device
// dictionary and the standard widths are made from them. Errors of the shared PostScript context
// are cleared along the way, so a bad program leads to a fallback.
char g_pdfFontPrefix[8] = "";

namespace {
// Each table holds 224 names for the codes 32 to 255, which is why useEncoding reads entry c - 32.
#define PS_ENCODING(name, ...) const char* const k_##name[224] = {__VA_ARGS__};
#include "encodings.inc"
#undef PS_ENCODING

// The match is exact. Any other name gives null, which callers take as a sign to keep the base
// names they already have.
const char* const* namedEncoding(const char* name) {
    if (!std::strcmp(name, "StandardEncoding")) return k_StandardEncoding;
    if (!std::strcmp(name, "WinAnsiEncoding")) return k_WinAnsiEncoding;
    if (!std::strcmp(name, "MacRomanEncoding")) return k_MacRomanEncoding;
    if (!std::strcmp(name, "MacExpertEncoding")) return k_MacExpertEncoding;
    if (!std::strcmp(name, "SymbolEncoding")) return k_SymbolEncoding;
    if (!std::strcmp(name, "ZapfEncoding")) return k_ZapfEncoding;
    return nullptr;
}

// The source needs no terminating zero, since n bounds the copy. Longer names are cut to
// PDF_GLYPH_NAME_MAX bytes, and codes outside 0 to 255 are dropped without a word to the caller.
void setName(PdfFont* f, int32_t code, const char* name, size_t n) {
    if (code < 0 || code > 255) return;
    n = std::min<size_t>(n, PDF_GLYPH_NAME_MAX);
    std::memcpy(f->names[code], name, n);
    f->names[code][n] = 0;
}
// All 256 names are replaced: codes below 32 end up empty, and a null table empties the rest too.
// An empty name means that the code has no glyph name, and later code reads it as .notdef or looks
// the glyph up by code.
void useEncoding(PdfFont* f, const char* const* table) {
    for (int32_t c = 0; c < 256; ++c) f->names[c][0] = 0;
    if (!table) return;
    for (int32_t c = 32; c < 256; ++c) setName(f, c, table[c - 32], std::strlen(table[c - 32]));
}

// Strings are copied by length because they may hold zero bytes. An object that is neither name
// nor string gives an empty text, so callers need no type check of their own.
std::string text(const PsObject& o) {
    if (o.type == PS_TNAME) return std::string(o.v.text, size_t(std::max(0, std::min<int32_t>(o.length, PS_NAME_MAX))));
    if (o.type == PS_TSTRING) return std::string(static_cast<const char*>(PS_Ptr(&o)), size_t(std::max(0, o.length)));
    return "";
}

bool contains(const char* s, const char* part) { return std::strstr(s, part) != nullptr; }

// The dictionaries above the operator dictionary leave the stack while PostScript runs.
struct BaseDicts {
    // Filled from the top of the stack downwards, so the destructor pushes it back to front. With
    // A below B, held is B, A, and the stack gets A and then B again.
    std::vector<PsObject> held;
    // keepOperators leaves one dictionary more than deviceBaseDicts on the stack, so the operators
    // can still be found while a font program runs.
    explicit BaseDicts(int keepOperators) {
        const int32_t base = g_pdfRun->deviceBaseDicts + (keepOperators ? 1 : 0);
        while (PS_StackCount(&g_ps->dstack) > base) {
            held.push_back(*PS_StackAt(&g_ps->dstack, 0));
            PS_ExecStackPopOne(&g_ps->dstack);
        }
    }
    // Restoring in the destructor covers each early return of the function that holds the object.
    ~BaseDicts() {
        for (auto it = held.rbegin(); it != held.rend(); ++it) PS_StackPush(&g_ps->dstack, &*it);
    }
};

// The standard font a font without a program shows in.
void substituteName(PdfFont* f, double italicAngle) {
    const char* base = f->baseFont;
    // A subset tag is six characters and a plus sign, so ABCDEF+Arial is judged as Arial. The
    // length test keeps the skip from leaving an empty name.
    if (std::strlen(base) > 7 && base[6] == '+') base += 7;
    const int32_t flags = f->flags;
    const char* family;
    // The order of these tests decides names that match several. A name with SansMono becomes
    // Courier because Mono is tried before Sans, and SansSerif becomes Helvetica because Sans is
    // tried before Serif. Descriptor flags share a test with the names of their family: 1 is fixed
    // pitch and 2 is serif. A font with no flags at all and no known name gets Helvetica.
    if (contains(base, "Symbol")) family = "Symbol";
    else if (contains(base, "Zapf") || contains(base, "Dingbat")) family = "ZapfDingbats";
    else if (contains(base, "Courier") || contains(base, "Mono") || (flags & 1)) family = "Courier";
    else if (contains(base, "Helvetica") || contains(base, "Arial") || contains(base, "Sans") || contains(base, "Verdana"))
        family = "Helvetica";
    else if (contains(base, "Times") || contains(base, "Roman") || contains(base, "Serif") || (flags & 2))
        family = "Times";
    else family = (flags & 0x20) || !flags ? "Helvetica" : "Times";
    const bool bold = contains(base, "Bold") || contains(base, "Black") || contains(base, "Heavy") ||
                      contains(base, "Semibold") || contains(base, "Demi") || (flags & 0x40000);
    const bool italic = contains(base, "Italic") || contains(base, "Oblique") || (flags & 0x40) || italicAngle != 0;
    const char* name;
    // The two symbol families exist in one style, so bold and italic are ignored for them.
    if (!std::strcmp(family, "Symbol") || !std::strcmp(family, "ZapfDingbats")) name = family;
    else if (!std::strcmp(family, "Times"))
        name = bold && italic ? "Times-BoldItalic" : bold ? "Times-Bold" : italic ? "Times-Italic" : "Times-Roman";
    else if (!std::strcmp(family, "Helvetica"))
        name = bold && italic ? "Helvetica-BoldOblique" : bold ? "Helvetica-Bold" : italic ? "Helvetica-Oblique" : "Helvetica";
    else name = bold && italic ? "Courier-BoldOblique" : bold ? "Courier-Bold" : italic ? "Courier-Oblique" : "Courier";
    std::snprintf(f->substitute, sizeof f->substitute, "%s", name);
}

// Unnamed codes are written as .notdef, so the array has a name object in all of its 256 places.
bool makeNameArray(PsObject* out, const PdfFont* f) {
    if (PS_MakeArray(out, 0, 256) != 0) return false;
    for (int32_t c = 0; c < 256; ++c) PS_MakeName(&PS_ArrayOf(out)[c], f->names[c][0] ? f->names[c] : ".notdef");
    return true;
}

void put(PsObject* dict, const char* key, const PsObject& v) {
    PsObject k;
    PS_MakeName(&k, key);
    PS_DictPut(PS_DictOf(dict), &k, &v);
}

// The text engine's font dictionary of a device font, registered with the device.
bool makeDeviceFont(PdfFont* f) {
    PsFontRequest r{};
    r.kind = 1;
    r.name = f->substitute;
    r.baseName = f->substitute;
    r.redefine = 1;
    // A device that refuses the request leaves the font on slot 0, which is also what the cleared
    // request holds when there is no device call.
    if (g_ps->deviceCall && g_ps->deviceCall(7, &r) != 0) r.slot = 0;
    PsObject d, v, enc, m;
    // Nothing in f changes until the dictionary is complete, so a failed allocation leaves
    // deviceFont as newFont set it, and showDevice draws nothing.
    if (PS_MakeDict(&d, 14) != 0 || !makeNameArray(&enc, f) || PS_MakeArray(&m, 0, 6) != 0) return false;
    const float fm[6] = {0.001f, 0, 0, 0.001f, 0, 0};
    for (int i = 0; i < 6; ++i) PS_MakeReal(&PS_ArrayOf(&m)[i], fm[i]);
    put(&d, "Encoding", enc);
    put(&d, "FontMatrix", m);
    put(&d, "OrigFMatrix", m);
    PS_MakeInteger(&v, 0);
    put(&d, "Embed", v);
    put(&d, "PaintType", v);
    put(&d, "StrokeWidth", v);
    PS_MakeInteger(&v, 1);
    put(&d, "FontType", v);
    PS_MakeBoolean(&v, 1);
    put(&d, "Device", v);
    PS_MakeInteger(&v, r.slot);
    put(&d, "UniqID", v);
    PS_MakeName(&v, f->substitute);
    put(&d, "@name", v);
    put(&d, "FontName", v);
    f->deviceFont = d;
    f->kind = PDF_FONT_DEVICE;
    return true;
}

int32_t winAnsiOf(const char* name) {
    // The converter works on a table of names, so the one name sits in slot 0 of an otherwise null
    // table and its code is read back from there.
    const char* names[256] = {};
    names[0] = name;
    int32_t codes[256];
    PS_EncodingToWinAnsi(names, codes, 256);
    return codes[0];
}

uint32_t unicodeOfWin(int32_t w) {
    // Windows codes 0x80 to 0x9F differ from Latin-1 and need a table: 0x80 gives 0x20AC and 0x93
    // gives 0x201C. A zero marks a slot with no character.
    static const uint16_t k80[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                     0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    // Codes 1 to 14 stand for glyphs that have no place of their own in Windows ANSI, such as 1
    // for the fi ligature at 0xFB01. Other codes outside the two tables are returned unchanged.
    static const uint16_t kLow[15] = {0, 0xFB01, 0xFB02, 0x02C7, 0x02D9, 0x0131, 0x2044, 0x02DD,
                                      0x0142, 0x02DB, 0, 0x02D8, 0x2212, 0, 0x0141};
    if (w > 0 && w < 15) return kLow[w];
    if (w >= 0x80 && w < 0xA0) return k80[w - 0x80];
    return uint32_t(w);
}

uint32_t unicodeOfName(const char* name) {
    if (!name || !*name) return 0;
    // Exactly four digits are read, so uni0041 gives 0x41, and a longer name made of several
    // characters gives its first one.
    if (std::strncmp(name, "uni", 3) == 0 && std::strlen(name) >= 7) return uint32_t(std::strtoul(std::string(name + 3, 4).c_str(), nullptr, 16));
    // This form has four to six hex digits, as in u1F600. Ordinary names of the same length, such
    // as uhorn, stop the conversion before their end and go on to the name lookup below.
    if (name[0] == 'u' && std::strlen(name) >= 5 && std::strlen(name) <= 7) {
        char* end;
        const unsigned long v = std::strtoul(name + 1, &end, 16);
        if (*end == 0) return uint32_t(v);
    }
    const int32_t w = winAnsiOf(name);
    // A result of 32 for a name other than space is taken as unknown and becomes 0, so that
    // trueTypeGlyph goes on to its other lookups and doesn't settle for the space glyph.
    return w == 32 && std::strcmp(name, "space") != 0 ? 0 : unicodeOfWin(w);
}

// Differences over the base names: an integer sets the code, each name takes the next.
void applyDifferences(PdfFont* f, const PsObject& diffs) {
    if (diffs.type != PS_TARRAY) return;
    int32_t code = 0;
    for (int32_t i = 0; i < diffs.length; ++i) {
        PsObject e;
        if (!pdf_Resolve(&PS_ArrayOf(&diffs)[i], &e)) continue;
        double n;
        if (pdf_Number(&e, &n)) {
            // A number outside 0 to 255 sets 256, so the names after it are discarded until the
            // next usable number.
            code = n >= 0 && n <= 255 ? int32_t(n) : 256;
        } else if (e.type == PS_TNAME) {
            if (code < 256) setName(f, code, e.v.text, size_t(std::max(0, e.length)));
            // The code advances after a name and not after other entries. In [65 /A /B 97 /a] the
            // codes 65, 66 and 97 get A, B and a.
            ++code;
        }
    }
}

// The names from the Encoding entry over the base names the font brings.
void readEncoding(PdfFont* f, const PsObject& dict, const char* const* base) {
    PsObject enc;
    // A null base means that f already holds the names to start from, as with embedded programs.
    // They then stay unless the entry names a known encoding, and Differences go over them.
    if (!pdf_Get(&dict, "Encoding", &enc)) {
        if (base) useEncoding(f, base);
        return;
    }
    if (enc.type == PS_TNAME) {
        std::snprintf(f->encodingName, sizeof f->encodingName, "%s", enc.v.text);
        if (const char* const* t = namedEncoding(enc.v.text)) useEncoding(f, t);
        else if (base) useEncoding(f, base);
        return;
    }
    if (enc.type != PS_TDICT) {
        if (base) useEncoding(f, base);
        return;
    }
    PsObject be, diffs;
    const char* const* t = base;
    if (pdf_Get(&enc, "BaseEncoding", &be) && be.type == PS_TNAME) {
        std::snprintf(f->encodingName, sizeof f->encodingName, "%s", be.v.text);
        if (const char* const* named = namedEncoding(be.v.text)) t = named;
    }
    // The base names must go in before the Differences, because useEncoding clears the whole
    // table.
    if (t) useEncoding(f, t);
    if (pdf_Get(&enc, "Differences", &diffs)) {
        applyDifferences(f, diffs);
        // Custom is recorded where the dictionary gave Differences without a base encoding name.
        if (!f->encodingName[0]) std::snprintf(f->encodingName, sizeof f->encodingName, "%s", "Custom");
    }
}

void readWidths(PdfFont* f, const PsObject& dict) {
    // A negative width means not known yet. It is settled later, by fillStandardWidths for
    // substitutes or by widthOf from the font program.
    for (float& w : f->widths) w = -1;
    PsObject first, widths;
    double fc = 0;
    if (pdf_Get(&dict, "FirstChar", &first)) pdf_Number(&first, &fc);
    if (!pdf_Get(&dict, "Widths", &widths) || widths.type != PS_TARRAY) return;
    // Once a Widths array exists, codes it doesn't cover take the missing width and are no longer
    // measured from the program.
    for (int32_t c = 0; c < 256; ++c) f->widths[c] = f->missingWidth;
    for (int32_t i = 0; i < widths.length; ++i) {
        // Element i belongs to code FirstChar + i: with FirstChar 32, element 33 sets code 65.
        // Elements that fall below code 0 are skipped, and reading stops after 255. An unreadable
        // element leaves its code at the missing width.
        const int64_t code = int64_t(fc) + i;
        if (code < 0) continue;
        if (code > 255) break;
        PsObject e;
        double w;
        if (pdf_Resolve(&PS_ArrayOf(&widths)[i], &e) && pdf_Number(&e, &w) && std::isfinite(w)) f->widths[code] = float(w);
    }
}

// The decoded bytes of a stream given by reference.
bool streamOf(const PsObject& ref, std::vector<uint8_t>* bytes, PsObject* dict) {
    // The object must still be the reference and not what it resolves to, so callers fetch it with
    // PS_DictGetStr where they would otherwise use pdf_Get.
    return ref.type == PS_TREF && pdf_StreamBytes(ref.v.ref[0], ref.v.ref[1], bytes, dict);
}

bool loadType1(PdfFont* f, const PsObject& ref, PsContext* c) {
    std::vector<uint8_t> program;
    PsObject sd, l3;
    if (!streamOf(ref, &program, &sd)) return false;
    // A stream without Length3 isn't taken as a Type 1 program, and the caller goes on to the next
    // kind of program.
    if (!pdf_Get(&sd, "Length3", &l3)) return false;
    // Programs cut before their zeros get the standard trailer.
    const char* tail = "cleartomark";
    // The trailer is eight lines of 64 zeros, 512 in all, and then cleartomark, which ends the
    // encrypted part of a Type 1 font. The check is for that word alone, wherever it stands in the
    // program.
    if (std::search(program.begin(), program.end(), tail, tail + 11) == program.end()) {
        for (int line = 0; line < 8; ++line) {
            program.insert(program.end(), 64, '0');
            program.push_back('\n');
        }
        program.insert(program.end(), tail, tail + 11);
        program.push_back('\n');
    }
    if (!c->fontsFolder[0]) return false;
    // The program is read from PostScript memory, because the local vector ends with this call.
    auto* copy = static_cast<uint8_t*>(PS_VMAlloc(program.size()));
    if (!copy) return false;
    std::memcpy(copy, program.data(), program.size());
    PsStream* s = PS_OpenStringStream(copy, int32_t(program.size()));
    if (!s) return false;
    // Taken down before the program runs, so its definitions and lookups don't touch dictionaries
    // left open by the caller. They are put back on return.
    BaseDicts base(1);
    PsObject file;
    PS_MakeFile(&file, s);
    file.attr = PS_AEXEC;
    // The depth is noted before the file is pushed, so whatever the program leaves above it can be
    // dropped and the caller's operands stay in place.
    const int32_t depth = PS_StackCount(&c->ostack);
    PsObject none, key;
    PS_MakeNull(&none);
    PS_MakeName(&key, "@t1_lastfont");
    PsObject user;
    // Cleared first, so that a program which defines no font can't leave the Private dictionary of
    // an earlier one to be read below.
    if (PS_LoadStr("userdict", &user) == 0 && user.type == PS_TDICT) PS_DictPut(PS_DictOf(&user), &key, &none);
    PS_Push(&file);
    PsFontRecord* r = PS_LoadType1Font("FontFile", c->fontsFolder, f->resourceName, f->baseFont);
    const int32_t left = PS_StackCount(&c->ostack) - depth;
    if (left > 0) PS_Pop(left);
    c->error = 0;
    // A record without glyphs is of no use and is freed here. Once stored in f, the record belongs
    // to the font and is released by pdf_FreeFont.
    if (!r || !r->glyphDict) {
        if (r) PS_FreeFontRecord(r);
        return false;
    }
    f->record = r;
    // The glyphs' subroutines come from the font the program defined.
    PsObject font, priv, v;
    // Four is the number of leading charstring bytes Type 1 skips by default, and a lenIV in
    // Private replaces it. Subrs and lenIV are kept in f because useProgram installs them before a
    // glyph is run.
    f->lenIV = 4;
    if (PS_LoadStr("@t1_lastfont", &font) == 0 && font.type == PS_TDICT &&
        PS_DictGetStr(PS_DictOf(&font), "Private", &priv) == 0 && priv.type == PS_TDICT) {
        if (PS_DictGetStr(PS_DictOf(&priv), "Subrs", &v) == 0 && v.type == PS_TARRAY) f->subrs = v;
        if (PS_DictGetStr(PS_DictOf(&priv), "lenIV", &v) == 0 && v.type == PS_TINT) f->lenIV = v.v.i;
    }
    c->error = 0;
    std::snprintf(f->kindName, sizeof f->kindName, "%s", "Type 1");
    return true;
}

// The cid argument affects just the kind name; the program is loaded in the same way for both.
bool loadCff(PdfFont* f, const PsObject& ref, PsContext* c, bool cid) {
    std::vector<uint8_t> program;
    if (!streamOf(ref, &program, nullptr) || program.empty()) return false;
    auto* copy = static_cast<uint8_t*>(PS_VMAlloc(program.size()));
    if (!copy) return false;
    std::memcpy(copy, program.data(), program.size());
    PsObject buffer, dict;
    PS_MakeString(&buffer, copy, int32_t(program.size()));
    int32_t error = 0;
    PsCffFont* cff = PS_LoadCFFFont(&buffer, &dict, &error);
    c->error = 0;
    if (!cff) return false;
    PsFontRecord* r = PS_CffFontRecord(cff, f->resourceName, f->baseFont);
    // The font's own encoding stands where the dictionary gives none.
    for (int32_t code = 0; code < 256; ++code)
        if (cff->encoding[code].type == PS_TNAME)
            setName(f, code, cff->encoding[code].v.text, size_t(std::max(0, cff->encoding[code].length)));
    // The encoding names are held by cff, so they have to be copied into f before it is freed.
    PS_FreeCFFFont(cff);
    if (!r) return false;
    f->record = r;
    std::snprintf(f->kindName, sizeof f->kindName, "%s", cid ? "CID Type 0C" : "Type 1C");
    return true;
}

bool loadTrueType(PdfFont* f, const PsObject& ref) {
    // The bytes stay in f->program beside the outline reader that was opened on them. They are
    // cleared when opening fails, so a fallback font carries no dead program.
    if (!streamOf(ref, &f->program, nullptr)) return false;
    auto* tt = new PsTTOutlineFont;
    if (!PS_TTOpenOutlines(f->program.data(), uint32_t(f->program.size()), tt)) {
        delete tt;
        f->program.clear();
        return false;
    }
    f->trueType = tt;
    f->kind = PDF_FONT_TRUETYPE;
    return true;
}

// The glyph names a Type 1 program brings by code.
void recordEncoding(PdfFont* f) {
    const PsFontRecord* r = f->record;
    if (!r || !r->encoding) return;
    // Both bounds are needed, because the record's encoding may have fewer than 256 entries.
    // Entries that aren't names leave the name in f as it was.
    for (int32_t c = 0; c < 256 && c < r->encodingCount; ++c) {
        const PsObject& o = r->encoding[c];
        if (o.type == PS_TNAME) setName(f, c, o.v.text, size_t(std::max(0, o.length)));
    }
}

void readDescriptor(const PsObject& dict, PdfFont* f, PsObject* desc, double* italic) {
    *italic = 0;
    // Without a usable descriptor desc becomes null, so callers need test just its type, and flags
    // and missing width keep the values they had.
    if (!pdf_Get(&dict, "FontDescriptor", desc) || desc->type != PS_TDICT) {
        PS_MakeNull(desc);
        return;
    }
    PsObject v;
    double n;
    if (pdf_Get(desc, "Flags", &v) && pdf_Number(&v, &n)) f->flags = int32_t(n);
    if (pdf_Get(desc, "MissingWidth", &v) && pdf_Number(&v, &n)) f->missingWidth = float(n);
    if (pdf_Get(desc, "ItalicAngle", &v) && pdf_Number(&v, &n)) *italic = n;
}

void readCidWidths(PdfFont* f, const PsObject& cidFont) {
    PsObject v, w;
    double n;
    f->defaultWidth = 1000;
    if (pdf_Get(&cidFont, "DW", &v) && pdf_Number(&v, &n)) f->defaultWidth = float(n);
    if (!pdf_Get(&cidFont, "W", &w) || w.type != PS_TARRAY) return;
    // W mixes two forms. [10 [500 600] 20 22 700] gives CID 10 width 500, CID 11 width 600, and
    // CIDs 20 to 22 width 700. A malformed group ends the reading and keeps what was read before
    // it. The size limit keeps wide or repeated ranges from growing the table without end.
    for (int32_t i = 0; i < w.length && f->cidWidths.size() < 200000;) {
        PsObject a, b;
        double first, last, width;
        if (!pdf_Resolve(&PS_ArrayOf(&w)[i], &a) || !pdf_Number(&a, &first) || i + 1 >= w.length) break;
        if (!pdf_Resolve(&PS_ArrayOf(&w)[i + 1], &b)) break;
        if (b.type == PS_TARRAY) {
            // An unreadable width is passed over, but it still uses up its CID, since the CID is
            // counted from k.
            for (int32_t k = 0; k < b.length; ++k) {
                PsObject e;
                if (pdf_Resolve(&PS_ArrayOf(&b)[k], &e) && pdf_Number(&e, &width) && first + k >= 0)
                    f->cidWidths.push_back({uint32_t(first + k), float(width)});
            }
            i += 2;
            continue;
        }
        PsObject c3;
        if (!pdf_Number(&b, &last) || i + 2 >= w.length || !pdf_Resolve(&PS_ArrayOf(&w)[i + 2], &c3) ||
            !pdf_Number(&c3, &width))
            break;
        // A range of one width is bounded by the codes two bytes can give.
        for (double cid = std::max(0.0, first); cid <= last && cid <= 65535 && f->cidWidths.size() < 200000; ++cid)
            f->cidWidths.push_back({uint32_t(cid), float(width)});
        i += 3;
    }
    // cidWidth does a binary search, so the table must be sorted. The stable sort keeps repeated
    // CIDs in file order, and the search finds the first of them, so the earliest entry wins.
    std::stable_sort(f->cidWidths.begin(), f->cidWidths.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
}

}  // namespace

void pdf_InitCIDInfo(PdfCIDInfo* info) {
    *info = PdfCIDInfo{0, 0, 58, 1, 5, 0, 58, 1000};
}

// Returns 0 on success and 1 when an entry is missing, the reverse of the bool loaders here. On
// failure info is left untouched.
int pdf_ReadCIDSystemInfo(const PsObject* cidFont, PdfCIDInfo* info) {
    PsObject si, reg, ord, sup;
    if (!pdf_Get(cidFont, "CIDSystemInfo", &si) || si.type != PS_TDICT || !pdf_Get(&si, "Registry", &reg) ||
        !pdf_Get(&si, "Ordering", &ord) || !pdf_Get(&si, "Supplement", &sup))
        return 1;
    info->registryFlag = text(reg).rfind("Adobe", 0) == 0 ? 0 : 1;
    const std::string o = text(ord);
    // The first letter is enough to tell the known orderings apart: Japan1 gives 4, Korea1 gives
    // 3, GB1 gives 1, CNS1 gives 2 and Identity gives 0. An empty or unknown ordering gives 5.
    switch (o.empty() ? 0 : o[0]) {
    case 'C': info->ordering = 2, info->cidCMapNumber = 25; break;
    case 'G': info->ordering = 1, info->cidCMapNumber = 12; break;
    case 'I': info->ordering = 0, info->cidCMapNumber = 58; break;
    case 'J': info->ordering = 4, info->cidCMapNumber = 44; break;
    case 'K': info->ordering = 3, info->cidCMapNumber = 55; break;
    default: info->ordering = 5, info->cidCMapNumber = 58; break;
    }
    double n;
    info->supplement = pdf_Number(&sup, &n) ? int32_t(n) : 0;
    return 0;
}

// Works on the ordering that pdf_ReadCIDSystemInfo stored, so that must have run first. Orderings
// 1 to 4 settle the matter by themselves.
void pdf_CharsetFromOrdering(PdfCIDInfo* info, const char* baseFont) {
    info->flags |= 0x2;
    switch (info->ordering) {
    case 1: info->charset = 134, info->cmapNumber = 12; return;
    case 2: info->charset = 136, info->cmapNumber = 25; return;
    case 3: info->charset = 129, info->cmapNumber = 55; return;
    case 4: info->charset = 128, info->cmapNumber = 44; return;
    default: break;
    }
    // Identity and unknown orderings say nothing about the script, so the font name decides, with
    // charset 128 as the last resort.
    if (contains(baseFont, "Wingding")) info->charset = 2, info->cmapNumber = 56;
    else if (contains(baseFont, "GB")) info->charset = 134, info->cmapNumber = 12;
    else info->charset = 128, info->cmapNumber = 44;
    // Reached on the font name path alone. The cases above return with a cidCMapNumber that
    // already equals their cmapNumber, while here it would still be the 58 set for such orderings.
    info->cidCMapNumber = info->cmapNumber;
}

void pdf_CharsetFromCMapName(const char* name, PdfCIDInfo* info) {
    info->flags |= 0x2;
    const std::string n = name ? name : "";
    // Reading past the end gives a zero character, so short names such as H can be tested at
    // positions they don't have.
    auto at = [&](size_t i) { return i < n.size() ? n[i] : '\0'; };
    const bool unicode = n.rfind("Un", 0) == 0;
    if (unicode) info->flags |= 0x8;
    // Unicode CMap names carry the script after Uni: in UniGB-UCS2-H the letters at 3 and 4 are G
    // and B, while GBK-EUC-H has them at 0 and 1.
    const char a = unicode ? at(3) : at(0), b = unicode ? at(4) : at(1);
    // A name with no match keeps the cmapNumber that info came with and is marked by flag 0x4.
    auto none = [&] { info->flags |= 0x4; };
    if (a == 'G' && b == 'B') {
        info->charset = 134;
        // The order matters: GBpc-EUC-V ends in V and gets 7 before the test for p is reached,
        // while GBpc-EUC-H gets 2. GBK-EUC-H gets 4 through the hyphen at position 3.
        if (unicode) info->cmapNumber = 10;
        else if (!n.empty() && n.back() == 'V') info->cmapNumber = 7;
        else if (at(2) == 'p') info->cmapNumber = 2;
        else if (at(2) == '-' || at(3) == '-') info->cmapNumber = 4;
        else none();
    } else if (a == 'K' && b == 'S') {
        info->charset = 129;
        if (unicode) info->cmapNumber = 53;
        else if (at(3) == 'p') info->cmapNumber = 52;
        else none();
    } else if ((a == 'B' && b == '5') || (a == 'E' && b == 'T') || (a == 'C' && b == 'N') || (a == 'H' && b == 'K')) {
        info->charset = 136;
        if (unicode) info->cmapNumber = 23;
        else if (at(2) == 'S' && at(3) == '_') info->cmapNumber = 21;
        else none();
    } else {
        // Names that match no other script end up here. EUC-H gives 34 and Ext-RKSJ-H gives 36,
        // told apart by the second letter, and a plain H gives 38.
        info->charset = 128;
        if (unicode) info->cmapNumber = 40;
        else if (at(2) == 'p') info->cmapNumber = at(0) == '9' ? 31 : 26;
        else if (at(0) == 'A') info->cmapNumber = 32;
        else if (at(0) == 'E') info->cmapNumber = at(1) == 'x' ? 36 : 34;
        else if (at(0) == 'H') info->cmapNumber = 38;
        else none();
    }
}

namespace {
// A false result can come after part of f has been filled in. The caller then supplies a
// substitute and marks the font composite itself.
bool loadComposite(PsContext* c, PdfFont* f, const PsObject& dict) {
    PsObject enc, descendants, cidFont;
    if (pdf_Get(&dict, "Encoding", &enc) && enc.type == PS_TNAME)
        std::snprintf(f->encodingName, sizeof f->encodingName, "%s", enc.v.text);
    else
        std::snprintf(f->encodingName, sizeof f->encodingName, "%s", "Identity-H");
    if (!pdf_Get(&dict, "DescendantFonts", &descendants) || descendants.type != PS_TARRAY || descendants.length < 1)
        return false;
    // The first descendant alone is used.
    if (!pdf_Resolve(&PS_ArrayOf(&descendants)[0], &cidFont) || cidFont.type != PS_TDICT) return false;
    f->composite = 1;
    pdf_InitCIDInfo(&f->cid);
    f->cid.flags = 0x1;
    if (pdf_ReadCIDSystemInfo(&cidFont, &f->cid) != 0) return false;
    PsObject st, desc;
    const std::string sub = pdf_Get(&cidFont, "Subtype", &st) ? text(st) : "";
    double italic;
    readDescriptor(cidFont, f, &desc, &italic);
    readCidWidths(f, cidFont);
    PsObject ff, map;
    const bool type2 = sub == "CIDFontType2";
    std::snprintf(f->kindName, sizeof f->kindName, "%s", type2 ? "CID TrueType" : "CID Type 0C");
    if (desc.type == PS_TDICT) {
        // Just a CIDFontType2 program is opened for drawing here. For the other kind the presence
        // of FontFile3 is recorded, and without trueType the text goes to the substitute chosen at
        // the end.
        if (type2 && PS_DictGetStr(PS_DictOf(&desc), "FontFile2", &ff) == 0 && loadTrueType(f, ff)) f->embedded = 1;
        else if (!type2 && PS_DictGetStr(PS_DictOf(&desc), "FontFile3", &ff) == 0) f->embedded = 1;
        c->error = 0;
    }
    // CIDs are taken as glyph numbers unless a map stream is read below.
    f->identityGid = 1;
    if (pdf_Get(&cidFont, "CIDToGIDMap", &map) && map.type == PS_TDATA) {
        PsObject raw;
        std::vector<uint8_t> bytes;
        // pdf_Get has followed the reference to see that it leads to a stream, and the raw entry
        // is fetched again because streamOf wants the reference itself.
        if (PS_DictGetStr(PS_DictOf(&cidFont), "CIDToGIDMap", &raw) == 0 && streamOf(raw, &bytes, nullptr)) {
            f->identityGid = 0;
            // Each CID has two bytes, high byte first: bytes 2 and 3 being 00 05 send CID 1 to
            // glyph 5. A lone last byte is ignored, and entries past CID 65535 are not read.
            for (size_t i = 0; i + 1 < bytes.size() && i < 2 * 65536; i += 2)
                f->cidToGid.push_back(uint16_t(bytes[i] << 8 | bytes[i + 1]));
        }
    }
    c->error = 0;
    PsObject tu, raw;
    if (PS_DictGetStr(PS_DictOf(&dict), "ToUnicode", &raw) == 0) {
        std::vector<uint8_t> bytes;
        if (streamOf(raw, &bytes, nullptr) && !bytes.empty()) {
            // The parser is given a pointer without a length, so the text needs its terminating
            // zero.
            bytes.push_back(0);
            int priv = 0;
            f->toUnicode = PS_ParseCMap(reinterpret_cast<const char*>(bytes.data()), 1, 1252, &priv);
        }
    }
    c->error = 0;
    (void)tu;
    // The character set and CMap of the text, first rule that applies.
    PsObject wcs;
    double n;
    // An explicit WinCharSet wins over everything else. Identity encodings come next and are
    // judged by ToUnicode, then by the CIDToGIDMap, and last by the ordering; a named CMap is
    // judged by its name.
    if (pdf_Get(&cidFont, "WinCharSet", &wcs) && pdf_Number(&wcs, &n)) {
        f->cid.charset = int32_t(n);
        f->cid.flags |= 0x6;
    } else if (std::strncmp(f->encodingName, "Id", 2) == 0) {
        if (f->toUnicode) {
            f->cid.flags |= 0x10;
            if (contains(f->baseFont, "Gothic")) f->cid.charset = 128;
        } else if (!f->cidToGid.empty() || (pdf_Get(&cidFont, "CIDToGIDMap", &map) && map.type == PS_TNAME)) {
            f->cid.flags |= f->cidToGid.empty() ? 0 : 0x20;
        } else {
            pdf_CharsetFromOrdering(&f->cid, f->baseFont);
        }
    } else {
        pdf_CharsetFromCMapName(f->encodingName, &f->cid);
    }
    // Runs after the rules above and applies to all of them: the default width is copied to the
    // CID info, and flag 0x40 tells that single widths exist as well.
    f->cid.defaultWidth = int32_t(f->defaultWidth);
    if (!f->cidWidths.empty()) f->cid.flags |= 0x40;
    // Text whose glyphs cannot be drawn shows in a substitute, decoded through ToUnicode.
    if (!f->trueType) substituteName(f, italic);
    return true;
}

PdfFont* newFont(const char* resourceName) {
    auto* f = new (std::nothrow) PdfFont();
    if (!f) return nullptr;
    std::snprintf(f->resourceName, sizeof f->resourceName, "%s", resourceName ? resourceName : "");
    f->fontMatrix[0] = f->fontMatrix[3] = 0.001f;
    // The objects start as null because later code decides by their type whether the font has
    // them: showDevice tests deviceFont, and showType3Glyph tests charProcs and resources.
    PS_MakeNull(&f->deviceFont);
    PS_MakeNull(&f->subrs);
    f->lenIV = 4;
    PS_MakeNull(&f->charProcs);
    PS_MakeNull(&f->resources);
    for (float& w : f->widths) w = -1;
    return f;
}

// On failure the first elements of out may already be overwritten, so a caller has to set the
// whole matrix again, as the Type 3 branch of pdf_LoadFont does.
bool matrixOf(const PsObject& a, float out[6]) {
    if (a.type != PS_TARRAY || a.length != 6) return false;
    for (int i = 0; i < 6; ++i) {
        double v;
        PsObject e;
        if (!pdf_Resolve(&PS_ArrayOf(&a)[i], &e) || !pdf_Number(&e, &v) || !std::isfinite(v)) return false;
        out[i] = float(v);
    }
    return true;
}

void fillStandardWidths(PdfFont* f) {
    // The widths are indexed by Windows ANSI code and not by the font's own code, so each name is
    // converted first. If a Differences entry puts eacute on code 1, code 1 gets the width found
    // at 0xE9.
    const int32_t* std = PS_StdFontFamily(f->substitute);
    const char* names[256];
    for (int32_t c = 0; c < 256; ++c) names[c] = f->names[c][0] ? f->names[c] : nullptr;
    int32_t codes[256];
    PS_EncodingToWinAnsi(names, codes, 256);
    // Widths already given by the file are kept; just negative ones are filled. Codes without a
    // name take the missing width.
    for (int32_t c = 0; c < 256; ++c)
        if (f->widths[c] < 0) f->widths[c] = names[c] ? float(std[codes[c] & 255]) : f->missingWidth;
}
}  // namespace

// Frees what the font owns but doesn't take the pointer out of g_pdfRun->fonts, where pdf_LoadFont
// stored it; whoever calls this has to deal with that entry.
void pdf_FreeFont(PdfFont* f) {
    if (!f) return;
    if (f->record) PS_FreeFontRecord(f->record);
    delete static_cast<PsTTOutlineFont*>(f->trueType);
    if (f->toUnicode) PS_FreeCMap(f->toUnicode);
    delete f;
}

PdfFont* pdf_LoadFont(PsContext* c, const PsObject* cell, const char* resourceName) {
    PdfRunState& run = *g_pdfRun;
    // An indirect font is known by its object and generation number, so two resource names for one
    // object share one entry with its outlines and widths.
    if (cell && cell->type == PS_TREF)
        for (PdfFont* f : run.fonts)
            if (f->ref[0] == cell->v.ref[0] && f->ref[1] == cell->v.ref[1]) return f;
    // Without a cell the resource name is the key. The test for ref[0] being 0 keeps fonts loaded
    // from an indirect object out of the match.
    if (!cell)
        for (PdfFont* f : run.fonts)
            if (f->ref[0] == 0 && !std::strcmp(f->resourceName, resourceName ? resourceName : "")) return f;
    // A full table gives null, and pdf_ShowString then shows nothing for the string.
    if (int32_t(run.fonts.size()) >= PDF_FONT_ENTRIES_MAX) return nullptr;
    PdfFont* f = newFont(resourceName);
    if (!f) return nullptr;
    // Entered before it is filled. From here on each path returns f, with a substitute in place of
    // whatever couldn't be loaded, so a broken font isn't loaded again on its next use.
    run.fonts.push_back(f);
    if (cell && cell->type == PS_TREF) f->ref[0] = cell->v.ref[0], f->ref[1] = cell->v.ref[1];
    PsObject dict;
    if (!cell || !pdf_Resolve(cell, &dict) || dict.type != PS_TDICT) {
        // Not in the resources: the substitute of a font nobody registered.
        std::snprintf(f->baseFont, sizeof f->baseFont, "%s", "Times-Roman");
        std::snprintf(f->substitute, sizeof f->substitute, "%s", "Times-Roman");
        std::snprintf(f->kindName, sizeof f->kindName, "%s", "Type 1");
        // The order is fixed: fillStandardWidths reads the substitute and the names, and
        // makeDeviceFont copies the names into the dictionary's Encoding.
        useEncoding(f, k_StandardEncoding);
        fillStandardWidths(f);
        makeDeviceFont(f);
        c->error = 0;
        return f;
    }
    PsObject v, desc;
    f->baseFont[0] = 0;
    if (pdf_Get(&dict, "BaseFont", &v)) std::snprintf(f->baseFont, sizeof f->baseFont, "%s", text(v).c_str());
    // The resource name stands in for a missing BaseFont, so the substitute is still chosen from
    // some name.
    if (!f->baseFont[0]) std::snprintf(f->baseFont, sizeof f->baseFont, "%s", f->resourceName);
    if (pdf_Get(&dict, "Subtype", &v)) std::snprintf(f->subtype, sizeof f->subtype, "%s", text(v).c_str());
    const std::string sub = f->subtype;
    if (sub == "Type0") {
        if (!loadComposite(c, f, dict)) {
            substituteName(f, 0);
            // Set again because loading may have failed before it did so. Without it the two-byte
            // codes would be read as single bytes.
            f->composite = 1;
        }
        // A composite font without TrueType outlines is shown as bytes in a device font, so it
        // needs single-byte names.
        if (f->kind != PDF_FONT_TRUETYPE) {
            useEncoding(f, k_StandardEncoding);
            makeDeviceFont(f);
        }
        c->error = 0;
        return f;
    }
    double italic = 0;
    readDescriptor(dict, f, &desc, &italic);
    if (sub == "Type3") {
        std::snprintf(f->kindName, sizeof f->kindName, "%s", "Type 3");
        f->kind = PDF_FONT_TYPE3;
        if (!pdf_Get(&dict, "FontMatrix", &v) || !matrixOf(v, f->fontMatrix)) {
            const float d[6] = {0.001f, 0, 0, 0.001f, 0, 0};
            std::memcpy(f->fontMatrix, d, sizeof d);
        }
        if (!pdf_Get(&dict, "CharProcs", &f->charProcs) || f->charProcs.type != PS_TDICT) PS_MakeNull(&f->charProcs);
        if (!pdf_Get(&dict, "Resources", &f->resources) || f->resources.type != PS_TDICT) PS_MakeNull(&f->resources);
        readEncoding(f, dict, k_StandardEncoding);
        readWidths(f, dict);
        // There is no glyph program to measure a Type 3 width from, so an unknown one becomes 0
        // and the text doesn't move for that code.
        for (float& w : f->widths)
            if (w < 0) w = 0;
        c->error = 0;
        return f;
    }
    // Programs.
    PsObject ff;
    const char* const* base = nullptr;
    bool symbolic = (f->flags & 4) != 0;
    if (desc.type == PS_TDICT) {
        // The programs are tried in the order FontFile, FontFile2, FontFile3, and the first that
        // loads wins. The comma expressions clear the error of a failed try before the next one
        // starts.
        if (PS_DictGetStr(PS_DictOf(&desc), "FontFile", &ff) == 0 && loadType1(f, ff, c)) {
            f->kind = PDF_FONT_OUTLINE;
            // The program's own names go in now, so that readEncoding can lay the dictionary's
            // encoding over them. loadCff does the same within itself.
            recordEncoding(f);
        } else if (c->error = 0, PS_DictGetStr(PS_DictOf(&desc), "FontFile2", &ff) == 0 && loadTrueType(f, ff)) {
            std::snprintf(f->kindName, sizeof f->kindName, "%s", "TrueType");
        } else if (c->error = 0, PS_DictGetStr(PS_DictOf(&desc), "FontFile3", &ff) == 0 && loadCff(f, ff, c, false)) {
            f->kind = PDF_FONT_OUTLINE;
        }
        c->error = 0;
    }
    f->embedded = f->record || f->trueType ? 1 : 0;
    if (!f->kindName[0]) std::snprintf(f->kindName, sizeof f->kindName, "%s", sub == "TrueType" ? "TrueType" : "Type 1");
    // Has to come before the base encoding is chosen, because Symbol and ZapfDingbats substitutes
    // bring their own names. It is filled in for embedded fonts too.
    substituteName(f, italic);
    if (!f->embedded) {
        if (!std::strcmp(f->substitute, "Symbol")) base = k_SymbolEncoding;
        else if (!std::strcmp(f->substitute, "ZapfDingbats")) base = k_ZapfEncoding;
        else base = k_StandardEncoding;
        useEncoding(f, base);
    } else if (f->trueType) {
        // A symbolic TrueType font gets no base names. Its names stay empty unless Encoding
        // supplies them, and trueTypeGlyph then finds glyphs by code.
        base = symbolic ? nullptr : k_WinAnsiEncoding;
        if (base) useEncoding(f, base);
    }
    // The base is null because the starting names are already in f, from the program or from the
    // lines above. Passing a table would overwrite them.
    readEncoding(f, dict, nullptr);
    readWidths(f, dict);
    if (!f->embedded) {
        // Follows readWidths, so that widths in the file take precedence over those of the
        // standard font.
        fillStandardWidths(f);
        makeDeviceFont(f);
    }
    c->error = 0;
    return f;
}

// ---- showing ----
namespace {
struct Codes {
    std::vector<uint32_t> codes;
};

// Scale and rise come first, then the text matrix, then the CTM. With size 12 and no horizontal
// scaling, a glyph point at 0.5 lies 6 units along in text space. The result holds for the current
// text matrix and must be made anew after advance.
PsMatrix textRenderMatrix(const PdfRunState& r) {
    const PdfTextParams& t = r.text;
    PsMatrix scale{{t.fontSize * t.horizScale, 0, 0, t.fontSize, 0, t.rise}}, a, out;
    PS_ConcatMatrix(&scale, &r.textMatrix, &a);
    const PsMatrix ctm = PS_CTM();
    PS_ConcatMatrix(&a, &ctm, &out);
    return out;
}

void advance(PdfRunState& r, double w0, bool space) {
    const PdfTextParams& t = r.text;
    // Spacing is added after the font size is applied, and horizontal scaling covers all of it. A
    // space of width 0.5 at size 12 with character spacing 1 and word spacing 2 moves by (6 + 1 +
    // 2) * 1 = 9.
    const double tx = (w0 * t.fontSize + t.charSpacing + (space ? t.wordSpacing : 0)) * t.horizScale;
    PsMatrix m{{1, 0, 0, 1, float(tx), 0}}, out;
    // The shift goes in front of the text matrix, so it is measured in text space and follows any
    // rotation or scaling of the line.
    PS_ConcatMatrix(&m, &r.textMatrix, &out);
    r.textMatrix = out;
}

float cidWidth(const PdfFont* f, uint32_t cid) {
    auto it = std::lower_bound(f->cidWidths.begin(), f->cidWidths.end(), cid,
                               [](const std::pair<uint32_t, float>& e, uint32_t v) { return e.first < v; });
    return it != f->cidWidths.end() && it->first == cid ? it->second : f->defaultWidth;
}

// The charstring interpreters read the font's subroutines.
void useProgram(const PdfFont* f) {
    // The interpreter's font state is global, so this must run before each charstring, or a glyph
    // could call subroutines left there by another font.
    PsCharFont& cf = g_psCharStr.font;
    cf.subrs = f->subrs;
    PS_MakeNull(&cf.otherSubrs);
    cf.lenIV = f->lenIV;
}

int32_t trueTypeGlyph(const PdfFont* f, uint32_t code) {
    const auto* tt = static_cast<const PsTTOutlineFont*>(f->trueType);
    if (f->composite) {
        if (f->identityGid) return int32_t(code);
        // A CID past the end of the map shows glyph 0.
        return code < f->cidToGid.size() ? f->cidToGid[code] : 0;
    }
    const char* name = f->names[code & 255];
    int32_t g = 0;
    // For simple fonts the glyph name comes first, turned into Unicode. The code itself is tried
    // afterwards, and a result of 0 always means not found and leads to the next table.
    if (tt->cmap31 && name[0]) {
        const uint32_t u = unicodeOfName(name);
        if (u) g = PS_TTGlyphIndex(tt, u, 1);
    }
    if (!g && tt->cmap30) {
        // Symbol fonts often place their glyphs from 0xF000 on, so code 0x41 is looked up as
        // 0xF041 and then as plain 0x41.
        g = PS_TTGlyphIndex(tt, 0xF000 + code, 0);
        if (!g) g = PS_TTGlyphIndex(tt, code, 0);
    }
    if (!g && tt->cmap10) g = PS_TTGlyphIndex(tt, code, 2);
    if (!g && tt->cmap31) g = PS_TTGlyphIndex(tt, code, 1);
    return g;
}

// The glyph-space width of a code (1/1000 of the text space for all but Type 3).
double widthOf(PdfFont* f, uint32_t code) {
    // Composite widths come from W and DW even when the text shows in a substitute, so the spacing
    // follows the file.
    if (f->composite) return cidWidth(f, code) / 1000.0;
    float w = f->widths[code & 255];
    if (w < 0) {
        // Running the charstring yields its width. The subroutines are installed first because the
        // width may be set inside one.
        if (f->record) useProgram(f), w = float(PS_RunCharString(f->record, f->names[code & 255][0] ? f->names[code & 255] : ".notdef"));
        else if (f->trueType) {
            auto* tt = static_cast<PsTTOutlineFont*>(f->trueType);
            const int32_t a = PS_TTAdvance(tt, trueTypeGlyph(f, code));
            // TrueType advances are brought to thousandths: 1024 in a font of 2048 units per em
            // becomes 500. A negative advance counts as 0.
            w = a >= 0 ? float(a) * 1000.0f / float(tt->unitsPerEm) : 0;
        } else w = 0;
        g_ps->error = 0;
        // Stored back, so a code is measured once and later strings read the table.
        f->widths[code & 255] = w;
    }
    // Type 3 widths are in the font's own glyph space, so the matrix scales them: 500 with a
    // matrix entry of 0.01 moves by 5 and not by 0.5.
    if (f->kind == PDF_FONT_TYPE3) return double(w) * f->fontMatrix[0];
    return w / 1000.0;
}

// Paints (or strokes) one outline in glyph units through the matrix.
// Adds one outline in glyph units through the matrix to the path.
void appendOutline(PsPath* path, const float* xy, const uint8_t* kinds, size_t n, const PsMatrix& m) {
    for (size_t k = 0; k < n; ++k) {
        float x, y;
        PS_Transform(&m, &x, xy[2 * k], xy[2 * k + 1], &y, 0);
        // An outline that doesn't begin with a move gets one at its first point, so it can't be
        // joined to the glyph before it in the shared path.
        if (k == 0 && kinds[0] != 0) PS_PathAddPoint(path, 0, x, y, 0, 1);
        // A move starts a new contour, so the one before it is closed first. The last contour is
        // closed after the loop.
        if (kinds[k] == 0 && k > 0) PS_PathClose(path);
        PS_PathAddPoint(path, kinds[k], x, y, 0, 1);
    }
    PS_PathClose(path);
    g_ps->error = 0;
}

// Paints (or strokes) the glyphs' path by the render mode; the path is freed.
int paintGlyphs(PsPath* path, int mode) {
    if (!path) return 1;
    int r = 0;
    // Modes 4, 5 and 6 paint as 0, 1 and 2 do. Any other mode paints nothing, but the path is
    // still freed.
    const bool fillIt = mode == 0 || mode == 2 || mode == 4 || mode == 6;
    const bool strokeIt = mode == 1 || mode == 2 || mode == 5 || mode == 6;
    if (path->pointCount > 0 && fillIt) {
        // When both are wanted the stroke works on a copy made before filling, so it doesn't
        // depend on what the fill leaves of the path.
        PsPath* copy = strokeIt ? PS_CopyPath(path) : nullptr;
        r = PS_FillGlyphPath(path);
        if (copy) {
            PS_FreePath(path);
            path = copy;
        }
    }
    if (path->pointCount > 0 && strokeIt && r == 0) {
        PsGState* g = PS_GS();
        PsPath* saved = g->path;
        // The stroke operator takes the path of the graphics state, so the glyph path stands in
        // for it and the page's own path is put back afterwards.
        g->path = path;
        r = PS_StrokeCurrentPath();
        g->path = saved;
    }
    PS_FreePath(path);
    g_ps->error = 0;
    return r;
}

// The outline of a code, built once per font.
const PdfFont::Outline& outlineOf(PdfFont* f, uint32_t code) {
    auto it = f->outlines.find(code);
    // An outline that came out empty is kept as well, so a missing glyph isn't tried again for
    // each string.
    if (it != f->outlines.end()) return it->second;
    PdfFont::Outline o;
    o.scale = 0.001;
    if (f->trueType) {
        auto* tt = static_cast<PsTTOutlineFont*>(f->trueType);
        PS_TTGlyphOutline(tt, trueTypeGlyph(f, code), o.xy, o.kinds);
        o.scale = 1.0 / tt->unitsPerEm;
    } else if (f->record) {
        // The static buffers are reused by each call, so the points are copied into o at once.
        static int32_t pts[PS_GLYPH_POINTS][2];
        static uint8_t ks[PS_GLYPH_POINTS];
        PsOutlineRequest q{PS_GLYPH_POINTS, ks, pts, 0, 0, 0};
        const char* name = f->names[code & 255][0] ? f->names[code & 255] : ".notdef";
        useProgram(f);
        const int32_t n = PS_GlyphOutline(f->record, name, &q);
        g_ps->error = 0;
        for (int32_t i = 0; i < n; ++i) {
            o.xy.push_back(float(pts[i][0]));
            o.xy.push_back(float(pts[i][1]));
            o.kinds.push_back(ks[i]);
        }
        // The program's own matrix gives the scale, with the usual 0.001 where it has none or a
        // zero entry.
        o.scale = f->record->info && f->record->info->fontMatrix[0] != 0 ? f->record->info->fontMatrix[0] : 0.001;
    }
    // Curves stay: each size the glyph is shown at flattens them as finely as it needs.
    return f->outlines.emplace(code, std::move(o)).first->second;
}

void addOutlineGlyph(PsPath* path, PdfFont* f, uint32_t code, const PsMatrix& trm) {
    const PdfFont::Outline& curves = outlineOf(f, code);
    // A glyph without contours, such as a space, adds nothing; the caller still advances by its
    // width.
    if (curves.kinds.empty() || !path) return;
    // The outline keeps its own units, and this brings them to text space, for example 1/2048 per
    // unit. The same combined matrix picks the flattened outline and places its points.
    PsMatrix s{{float(curves.scale), 0, 0, float(curves.scale), 0, 0}}, m;
    PS_ConcatMatrix(&s, &trm, &m);
    const PdfFont::Outline& o = pdf_SizedOutline(f, code, curves, m);
    appendOutline(path, o.xy.data(), o.kinds.data(), o.kinds.size(), m);
}

int showType3Glyph(PdfFont* f, uint32_t code, const PsMatrix& trm) {
    PdfRunState& r = *g_pdfRun;
    if (f->charProcs.type != PS_TDICT || r.text.renderMode == 3 || r.text.renderMode == 7) return 0;
    PsObject key, proc;
    PS_MakeName(&key, f->names[code & 255][0] ? f->names[code & 255] : ".notdef");
    // The entry is read raw, because the stream is fetched by its object number. A code without a
    // procedure draws nothing and is no error.
    if (PS_DictGet(PS_DictOf(&f->charProcs), &key, &proc) != 0 || proc.type != PS_TREF) {
        g_ps->error = 0;
        return 0;
    }
    std::vector<uint8_t> bytes;
    if (!pdf_StreamBytes(proc.v.ref[0], proc.v.ref[1], &bytes, nullptr)) return 0;
    // Saved after the stream has been read, so the returns above need no matching restore.
    if (PS_GSave() != 0) return 1;
    PsMatrix fm, m;
    std::memcpy(fm.m, f->fontMatrix, sizeof fm.m);
    PS_ConcatMatrix(&fm, &trm, &m);
    // The glyph matrix replaces the CTM and isn't added to it, since trm already contains the CTM.
    std::memcpy(PS_GS()->ctm, m.m, sizeof m.m);
    PS_ClearPath(PS_GS()->path);
    // Text parameters and matrices live in the run state, outside what PS_GSave covers. They are
    // put back by hand, or text operators within the glyph would change the rest of the string.
    const PdfTextParams text = r.text;
    const PsMatrix tm = r.textMatrix, lm = r.lineMatrix;
    const int32_t inText = r.inText;
    // A counter and not a flag, because a glyph procedure can itself show Type 3 text.
    ++r.type3Glyph;
    pdf_RunContentBytes(bytes.data(), int32_t(bytes.size()), f->resources.type == PS_TDICT ? &f->resources : nullptr);
    --r.type3Glyph;
    r.text = text;
    r.textMatrix = tm;
    r.lineMatrix = lm;
    r.inText = inText;
    g_ps->error = 0;
    return PS_GRestore();
}

// A device font's string as one text request at the text position; the text matrix then
// moves by the font's widths.
int showDevice(PdfFont* f, const uint8_t* bytes, int32_t length) {
    PdfRunState& r = *g_pdfRun;
    PsGState* g = PS_GS();
    if (f->deviceFont.type != PS_TDICT) return 0;
    // The font is set again just when another dictionary is current, so strings in a row with one
    // font skip that work.
    if (g->font.font.type != PS_TDICT || PS_DictOf(&g->font.font) != PS_DictOf(&f->deviceFont)) {
        const PsObject font = f->deviceFont;
        if (PS_SetFont(&font) != 0) {
            g_ps->error = 0;
            return 0;
        }
    }
    const PdfTextParams& t = r.text;
    // The font size is left out of this matrix and goes into the font matrix below, so that
    // character and word spacing reach PS_ShowString in text units, unscaled by the size.
    PsMatrix h{{t.horizScale, 0, 0, 1, 0, t.rise}}, a, m;
    PS_ConcatMatrix(&h, &r.textMatrix, &a);
    const PsMatrix ctm = PS_CTM();
    PS_ConcatMatrix(&a, &ctm, &m);
    float savedFm[6];
    std::memcpy(savedFm, g->font.fontMatrix, sizeof savedFm);
    // At size 12 the diagonal becomes 0.012, which takes 1000 glyph units to 12 text units.
    for (int i = 0; i < 4; ++i) g->font.fontMatrix[i] = i == 0 || i == 3 ? 0.001f * t.fontSize : 0.0f;
    g->font.fontMatrix[4] = g->font.fontMatrix[5] = 0;
    std::memcpy(g->ctm, m.m, sizeof m.m);
    PsPath* saved = g->path;
    // Showing needs a current point. A scratch path with its point at the origin supplies it, and
    // the page's own path stays as it was.
    PsPath* scratch = PS_NewPath();
    int result = 0;
    if (scratch) {
        g->path = scratch;
        PS_PathAddPoint(scratch, 0, 0, 0, 0, 0);
        // Code 32 is the one that receives the word spacing.
        result = PS_ShowString(1, 32, t.charSpacing, 0, t.wordSpacing, 0, bytes, length);
        g->path = saved;
        PS_FreePath(scratch);
    }
    // CTM and font matrix go back to their former values, so the text position isn't carried over
    // from here. pdf_ShowString moves the text matrix itself.
    std::memcpy(g->ctm, ctm.m, sizeof ctm.m);
    std::memcpy(g->font.fontMatrix, savedFm, sizeof savedFm);
    g_ps->error = 0;
    return result;
}

// Composite text in a substitute: the codes decoded through ToUnicode to Windows ANSI bytes.
void compositeToBytes(const PdfFont* f, const std::vector<uint32_t>& codes, std::vector<uint8_t>* out) {
    for (uint32_t code : codes) {
        uint32_t u = 0;
        // Just the first character of a mapping is used, two bytes with the high byte first.
        if (f->toUnicode) {
            uint8_t in[2] = {uint8_t(code >> 8), uint8_t(code)}, buf[16];
            const int32_t n = PS_CMapMapCode(f->toUnicode, (uint32_t(in[0]) << 8) | in[1], buf, sizeof buf, 0xF);
            if (n >= 2) u = uint32_t(buf[0]) << 8 | buf[1];
            else if (n == 1) u = buf[0];
        }
        // One byte goes out for each code. U+0041 becomes 0x41, a code without a mapping becomes a
        // space, and a character outside the two ranges, such as U+20AC, becomes a question mark.
        uint8_t b = '?';
        if (u >= 32 && u < 128) b = uint8_t(u);
        else if (u >= 0xA0 && u < 0x100) b = uint8_t(u);
        else if (u == 0) b = ' ';
        out->push_back(b);
    }
}
}  // namespace

void pdf_TextAdjust(double thousandths) {
    PdfRunState& r = *g_pdfRun;
    // A positive number moves back against the writing direction: 120 at size 10 without scaling
    // gives -1.2.
    const double tx = -thousandths / 1000.0 * r.text.fontSize * r.text.horizScale;
    PsMatrix m{{1, 0, 0, 1, float(tx), 0}}, out;
    PS_ConcatMatrix(&m, &r.textMatrix, &out);
    r.textMatrix = out;
}

int pdf_ShowString(const uint8_t* bytes, int32_t length) {
    PdfRunState& r = *g_pdfRun;
    PdfFont* f = r.text.font;
    // Text shown before a font was set uses the Times-Roman fallback, which is then remembered as
    // the current font.
    if (!f) f = r.text.font = pdf_LoadFont(g_ps, nullptr, "");
    if (!f || !bytes || length <= 0) return 0;
    std::vector<uint32_t> codes;
    if (f->composite) {
        // Composite codes are taken as two bytes, high byte first, and an odd last byte is
        // dropped.
        for (int32_t i = 0; i + 1 < length; i += 2) codes.push_back(uint32_t(bytes[i]) << 8 | bytes[i + 1]);
    } else {
        codes.assign(bytes, bytes + length);
    }
    const int mode = r.text.renderMode;
    if (f->kind == PDF_FONT_DEVICE) {
        // Modes 3 and 7 draw nothing, yet the advance below still runs, so that text after them
        // stands in the right place.
        if (mode != 3 && mode != 7) {
            if (f->composite) {
                std::vector<uint8_t> plain;
                compositeToBytes(f, codes, &plain);
                showDevice(f, plain.data(), int32_t(plain.size()));
            } else {
                showDevice(f, bytes, length);
            }
        }
        // Word spacing applies to the single-byte code 32 and never to composite codes, as PDF
        // defines it.
        for (uint32_t c : codes) advance(r, widthOf(f, c), !f->composite && c == 32);
        return 0;
    }
    // The string's glyphs are one path, painted once.
    PsPath* path = f->kind == PDF_FONT_TYPE3 || mode == 3 || mode == 7 ? nullptr : PS_NewPath();
    for (uint32_t c : codes) {
        // Made anew for each code, because advance has moved the text matrix since the last one.
        const PsMatrix trm = textRenderMatrix(r);
        if (f->kind == PDF_FONT_TYPE3) showType3Glyph(f, c, trm);
        else addOutlineGlyph(path, f, c, trm);
        advance(r, widthOf(f, c), !f->composite && c == 32);
    }
    if (path) paintGlyphs(path, mode);
    return 0;
}
