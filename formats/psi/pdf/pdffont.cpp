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
#include "filters.h"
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
#include "vx/msg.h"
#include "vx/sel_cp.h"

// Finds or builds a PdfFont for a font resource and shows strings with it. pdf_LoadFont enters the
// font in g_pdfRun->fonts, reads its dictionary and embedded program and, except for Type 3 and
// MSTT31 fonts, has finishFont store a slot and describe the font to the device. pdf_ShowString
// cuts the bytes into codes and then sends them to the device as text, paints them as outlines or
// runs Type 3 procedures, moving r.textMatrix by the widths. Outlines, measured widths and glyph
// procedures are kept in the font after their first use. Loading failures do not stop the page:
// the context's error is set back to 0 and the font goes on in a substitute.
char g_pdfFontPrefix[8] = "";

namespace {
// Each table holds the glyph names of codes 32 to 255, 224 in all, so its index is the code less
// 32.
#define PS_ENCODING(name, ...) const char* const k_##name[224] = {__VA_ARGS__};
#include "encodings.inc"
#undef PS_ENCODING

const char* const* namedEncoding(const char* name) {
    if (!std::strcmp(name, "StandardEncoding")) return k_StandardEncoding;
    if (!std::strcmp(name, "WinAnsiEncoding")) return k_WinAnsiEncoding;
    if (!std::strcmp(name, "MacRomanEncoding")) return k_MacRomanEncoding;
    if (!std::strcmp(name, "MacExpertEncoding")) return k_MacExpertEncoding;
    if (!std::strcmp(name, "SymbolEncoding")) return k_SymbolEncoding;
    if (!std::strcmp(name, "ZapfEncoding")) return k_ZapfEncoding;
    return nullptr;
}

// Copies at most PDF_GLYPH_NAME_MAX characters and ends the name itself, so name needs no
// terminator. A code outside 0 to 255 is dropped without notice.
void setName(PdfFont* f, int32_t code, const char* name, size_t n) {
    if (code < 0 || code > 255) return;
    n = std::min<size_t>(n, PDF_GLYPH_NAME_MAX);
    std::memcpy(f->names[code], name, n);
    f->names[code][n] = 0;
}
// Replaces the names of all 256 codes. Codes below 32 end up empty, and a null table leaves the
// whole font without names.
void useEncoding(PdfFont* f, const char* const* table) {
    for (int32_t c = 0; c < 256; ++c) f->names[c][0] = 0;
    if (!table) return;
    for (int32_t c = 32; c < 256; ++c) setName(f, c, table[c - 32], std::strlen(table[c - 32]));
}

std::string text(const PsObject& o) {
    // The length is clamped on both sides: a negative one gives an empty string, and a name is not
    // read past PS_NAME_MAX. Objects of other types give an empty string.
    if (o.type == PS_TNAME) return std::string(o.v.text, size_t(std::max(0, std::min<int32_t>(o.length, PS_NAME_MAX))));
    if (o.type == PS_TSTRING) return std::string(static_cast<const char*>(PS_Ptr(&o)), size_t(std::max(0, o.length)));
    return "";
}

bool contains(const char* s, const char* part) { return std::strstr(s, part) != nullptr; }

// The dictionaries above the operator dictionary leave the stack while PostScript runs.
struct BaseDicts {
    // Held from the top of the stack down; the destructor pushes from the last one back, which
    // restores the order. The object therefore has to live for as long as the PostScript program
    // runs.
    std::vector<PsObject> held;
    explicit BaseDicts(int keepOperators) {
        const int32_t base = g_pdfRun->deviceBaseDicts + (keepOperators ? 1 : 0);
        while (PS_StackCount(&g_ps->dstack) > base) {
            held.push_back(*PS_StackAt(&g_ps->dstack, 0));
            PS_ExecStackPopOne(&g_ps->dstack);
        }
    }
    ~BaseDicts() {
        for (auto it = held.rbegin(); it != held.rend(); ++it) PS_StackPush(&g_ps->dstack, &*it);
    }
};

// The standard font a font without a program shows in.
void substituteName(PdfFont* f, double italicAngle) {
    const char* base = f->baseFont;
    // A subset tag is six characters and a plus sign, so ABCDEF+Arial is matched as Arial.
    if (std::strlen(base) > 7 && base[6] == '+') base += 7;
    const int32_t flags = f->flags;
    const char* family;
    // The first match wins, so the order carries meaning: Mono stands before Sans, which makes a
    // sans monospaced name Courier, and the fixed-pitch flag beats a name such as Arial. When
    // neither name nor flags settle it, a nonsymbolic font or one without flags becomes Helvetica
    // and the rest Times.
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
    // The two symbol families come in a single style, so bold and italic are dropped for them.
    if (!std::strcmp(family, "Symbol") || !std::strcmp(family, "ZapfDingbats")) name = family;
    else if (!std::strcmp(family, "Times"))
        name = bold && italic ? "Times-BoldItalic" : bold ? "Times-Bold" : italic ? "Times-Italic" : "Times-Roman";
    else if (!std::strcmp(family, "Helvetica"))
        name = bold && italic ? "Helvetica-BoldOblique" : bold ? "Helvetica-Bold" : italic ? "Helvetica-Oblique" : "Helvetica";
    else name = bold && italic ? "Courier-BoldOblique" : bold ? "Courier-Bold" : italic ? "Courier-Oblique" : "Courier";
    std::snprintf(f->substitute, sizeof f->substitute, "%s", name);
}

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

// The font's entry in the device's table (a kind 1 request under the font it shows in).
int32_t registerWithDevice(PdfFont* f) {
    PsFontRequest r{};
    r.kind = 1;
    r.name = f->substitute;
    r.baseName = f->substitute;
    r.redefine = 1;
    // A refused request falls back to slot 0; without a device the slot stays at the zero it was
    // initialized with.
    if (g_ps->deviceCall && g_ps->deviceCall(7, &r) != 0) r.slot = 0;
    f->deviceIndex = r.slot;
    return r.slot;
}

// The text engine's font dictionary of a device font, registered with the device.
bool makeDeviceFont(PdfFont* f) {
    // The result is an ordinary PostScript font dictionary, which lets showDevice use PS_SetFont
    // and PS_ShowString. Registration comes first because the device's slot number goes into the
    // dictionary as UniqID.
    const int32_t slot = registerWithDevice(f);
    PsObject d, v, enc, m;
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
    PS_MakeInteger(&v, slot);
    put(&d, "UniqID", v);
    PS_MakeName(&v, f->substitute);
    put(&d, "@name", v);
    put(&d, "FontName", v);
    // Set only when the dictionary is whole. After a failure above, deviceFont keeps its null
    // object, and showDevice then shows nothing.
    f->deviceFont = d;
    f->kind = PDF_FONT_DEVICE;
    return true;
}

int32_t winAnsiOf(const char* name) {
    // The converter works on whole encodings, so one name is passed as code 0 of an otherwise
    // empty one.
    const char* names[256] = {};
    names[0] = name;
    int32_t codes[256];
    PS_EncodingToWinAnsi(names, codes, 256);
    return codes[0];
}

uint32_t unicodeOfWin(int32_t w) {
    static const uint16_t k80[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                     0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    static const uint16_t kLow[15] = {0, 0xFB01, 0xFB02, 0x02C7, 0x02D9, 0x0131, 0x2044, 0x02DD,
                                      0x0142, 0x02DB, 0, 0x02D8, 0x2212, 0, 0x0141};
    // Codes 1 to 14 carry characters the ANSI page lacks, for example 1 for the ligature U+FB01,
    // and 0x80 to 0x9F are those of Windows code page 1252, so 0x80 gives U+20AC. Other codes
    // equal their Unicode value. A 0 in either table means no character.
    if (w > 0 && w < 15) return kLow[w];
    if (w >= 0x80 && w < 0xA0) return k80[w - 0x80];
    return uint32_t(w);
}

uint32_t unicodeOfName(const char* name) {
    if (!name || !*name) return 0;
    // uni0041 gives 0x41. Four digits are read, so for a name made of several characters the first
    // one stands for all.
    if (std::strncmp(name, "uni", 3) == 0 && std::strlen(name) >= 7) return uint32_t(std::strtoul(std::string(name + 3, 4).c_str(), nullptr, 16));
    // Names such as u1F600, with four to six hex digits after the u. The check of end leaves
    // ordinary names to the table below: in ubreve the digits stop at the r.
    if (name[0] == 'u' && std::strlen(name) >= 5 && std::strlen(name) <= 7) {
        char* end;
        const unsigned long v = std::strtoul(name + 1, &end, 16);
        if (*end == 0) return uint32_t(v);
    }
    const int32_t w = winAnsiOf(name);
    // A result of 32 for any name but space is taken as no match, and the caller gets 0.
    return w == 32 && std::strcmp(name, "space") != 0 ? 0 : unicodeOfWin(w);
}

// Differences over the base names: an integer sets the code, each name takes the next.
void applyDifferences(PdfFont* f, const PsObject& diffs) {
    if (diffs.type != PS_TARRAY) return;
    int32_t code = 0;
    for (int32_t i = 0; i < diffs.length; ++i) {
        PsObject e;
        // An entry that cannot be resolved is skipped and uses up no code.
        if (!pdf_Resolve(&PS_ArrayOf(&diffs)[i], &e)) continue;
        double n;
        if (pdf_Number(&e, &n)) {
            // A number outside 0 to 255 parks the code at 256, so the names behind it are ignored
            // until the next number. With [65 /A /B 300 /C], A gets 65, B gets 66 and C is
            // dropped.
            code = n >= 0 && n <= 255 ? int32_t(n) : 256;
        } else if (e.type == PS_TNAME) {
            if (code < 256) {
                setName(f, code, e.v.text, size_t(std::max(0, e.length)));
                // The record for the device takes the name back from the font, cut as setName
                // stored it, so that both lists agree.
                PdfDifference d{code, {}};
                std::snprintf(d.name, sizeof d.name, "%s", f->names[code]);
                f->differences.push_back(d);
            }
            ++code;
        }
    }
}

// The names from the Encoding entry over the base names the font brings.
void readEncoding(PdfFont* f, const PsObject& dict, const char* const* base) {
    // Encoding may be a name or a dictionary with BaseEncoding and Differences. A known name wins,
    // then the base given by the caller; with neither, the names already in the font, such as
    // those of its own program, stay in place beneath the Differences.
    PsObject enc;
    if (!pdf_Get(&dict, "Encoding", &enc)) {
        if (base) useEncoding(f, base);
        return;
    }
    if (enc.type == PS_TNAME) {
        // Recorded even when no table of that name is known; loadComposite and finishFont go by
        // this text.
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
    if (t) useEncoding(f, t);
    if (pdf_Get(&enc, "Differences", &diffs)) {
        applyDifferences(f, diffs);
        if (!f->encodingName[0]) std::snprintf(f->encodingName, sizeof f->encodingName, "%s", "Custom");
    }
}

void readWidths(PdfFont* f, const PsObject& dict) {
    // -1 stands for a width not given: widthOf later measures the glyph, or fillStandardWidths
    // takes the standard font's. Once a Widths array exists, codes outside it get the descriptor's
    // MissingWidth instead.
    for (float& w : f->widths) w = -1;
    PsObject first, widths;
    double fc = 0;
    if (pdf_Get(&dict, "FirstChar", &first)) pdf_Number(&first, &fc);
    if (!pdf_Get(&dict, "Widths", &widths) || widths.type != PS_TARRAY) return;
    for (int32_t c = 0; c < 256; ++c) f->widths[c] = f->missingWidth;
    for (int32_t i = 0; i < widths.length; ++i) {
        // With a FirstChar of 32 the third width belongs to code 34. Codes below 0 are passed
        // over, and the first one above 255 ends the reading.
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
    return ref.type == PS_TREF && pdf_StreamBytes(ref.v.ref[0], ref.v.ref[1], bytes, dict);
}

bool loadType1Program(PdfFont* f, const std::vector<uint8_t>& program, PsContext* c);
bool loadType1(PdfFont* f, const PsObject& ref, PsContext* c) {
    std::vector<uint8_t> program;
    PsObject sd, l3;
    if (!streamOf(ref, &program, &sd)) return false;
    // A stream whose dictionary has no Length3 is not accepted here, and pdf_LoadFont goes on to
    // the other program keys.
    if (!pdf_Get(&sd, "Length3", &l3)) return false;
    // Programs cut before their zeros get the standard trailer.
    const char* tail = "cleartomark";
    // The word decides: found anywhere, it leaves the program as it is. Otherwise eight lines of
    // 64 zeros, 512 in all, and the word are added.
    if (std::search(program.begin(), program.end(), tail, tail + 11) == program.end()) {
        for (int line = 0; line < 8; ++line) {
            program.insert(program.end(), 64, '0');
            program.push_back('\n');
        }
        program.insert(program.end(), tail, tail + 11);
        program.push_back('\n');
    }
    return loadType1Program(f, program, c);
}

bool loadType1Program(PdfFont* f, const std::vector<uint8_t>& program, PsContext* c) {
    if (!c->fontsFolder[0]) return false;
    f->program = program;
    // The interpreter's stream reads this copy in PostScript memory, while f->program keeps the
    // bytes that finishFont offers to the device.
    auto* copy = static_cast<uint8_t*>(PS_VMAlloc(program.size()));
    if (!copy) return false;
    std::memcpy(copy, program.data(), program.size());
    PsStream* s = PS_OpenStringStream(copy, int32_t(program.size()));
    if (!s) return false;
    // With the dictionaries of the page off the stack, the definitions of the font program cannot
    // land in them. The destructor puts them back on each way out of this function.
    BaseDicts base(1);
    PsObject file;
    PS_MakeFile(&file, s);
    file.attr = PS_AEXEC;
    const int32_t depth = PS_StackCount(&c->ostack);
    PsObject none, key;
    PS_MakeNull(&none);
    PS_MakeName(&key, "@t1_lastfont");
    PsObject user;
    // Cleared before the run, so that a program which defines no font does not leave an earlier
    // font's Private dictionary to be picked up below.
    if (PS_LoadStr("userdict", &user) == 0 && user.type == PS_TDICT) PS_DictPut(PS_DictOf(&user), &key, &none);
    PS_Push(&file);
    PsFontRecord* r = PS_LoadType1Font("FontFile", c->fontsFolder, f->resourceName, f->baseFont);
    // The program is read: its stream and the eexec filter over it go now, not with the context.
    PS_ReleaseFiltersOf(s);
    if (PS_IsLiveStream(s)) PS_ReleaseStream(s);
    // Drops what the program left on the operand stack, down to the depth noted before its file
    // was pushed.
    const int32_t left = PS_StackCount(&c->ostack) - depth;
    if (left > 0) PS_Pop(left);
    c->error = 0;
    // A record without glyphs is as good as none. The program bytes go too, so that the device is
    // not offered a program that did not load.
    if (!r || !r->glyphDict) {
        if (r) PS_FreeFontRecord(r);
        f->program.clear();
        return false;
    }
    f->record = r;
    // The glyphs' subroutines come from the font the program defined.
    PsObject font, priv, v;
    // 4 is the Type 1 default for the number of leading random bytes in a charstring; the Private
    // dictionary may replace it.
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

bool loadCff(PdfFont* f, const PsObject& ref, PsContext* c, bool cid) {
    std::vector<uint8_t> program;
    if (!streamOf(ref, &program, nullptr) || program.empty()) return false;
    auto* copy = static_cast<uint8_t*>(PS_VMAlloc(program.size()));
    if (!copy) return false;
    std::memcpy(copy, program.data(), program.size());
    PsObject buffer, dict;
    PS_MakeString(&buffer, copy, int32_t(program.size()));
    int32_t error = 0;
    // c->error is reset right after the load, so the separate error value is what tells a rejected
    // program from one that merely gave no font.
    PsCffFont* cff = PS_LoadCFFFont(&buffer, &dict, &error);
    c->error = 0;
    if (!cff) {
        // A rejected program is reported; the font shows in its substitute.
        if (error) MSG_DispError_Named(-1, 0, PS_CFF_MESSAGE, 0, 0, "pdfpag", __LINE__);
        return false;
    }
    PsFontRecord* r = PS_CffFontRecord(cff, f->resourceName, f->baseFont);
    // The font's own encoding stands where the dictionary gives none.
    for (int32_t code = 0; code < 256; ++code)
        if (cff->encoding[code].type == PS_TNAME)
            setName(f, code, cff->encoding[code].v.text, size_t(std::max(0, cff->encoding[code].length)));
    PS_FreeCFFFont(cff);
    if (!r) return false;
    f->record = r;
    // pdf_LoadFont returns an MSTT31 font before finishFont, the place where the program bytes
    // would be handed on, so they are not kept.
    if (!contains(f->baseFont, "MSTT31")) f->program = std::move(program);
    std::snprintf(f->kindName, sizeof f->kindName, "%s", cid ? "CID Type 0C" : "Type 1C");
    return true;
}

bool loadTrueType(PdfFont* f, const PsObject& ref) {
    if (!streamOf(ref, &f->program, nullptr)) return false;
    auto* tt = new PsTTOutlineFont;
    // On failure the bytes are dropped along with the reader, which leaves the font without a
    // program and lets the caller try the next key.
    if (!PS_TTOpenOutlines(f->program.data(), uint32_t(f->program.size()), tt)) {
        delete tt;
        f->program.clear();
        return false;
    }
    f->trueType = tt;
    f->kind = PDF_FONT_TRUETYPE;
    return true;
}

}  // namespace

// A CID-keyed CFF program's fonts: one record per Font DICT, and the glyph of each CID.
struct PdfCidCff {
    // Indexed by the Font DICT number that fdOfGlyph gives. An entry can be null, which is why
    // users test it first.
    std::vector<PsFontRecord*> records;
    // outlineOf goes from the CID to a glyph here, from the glyph to a Font DICT in fdOfGlyph, and
    // from there to a record.
    std::vector<uint16_t> gidOfCid;
    std::vector<uint8_t> fdOfGlyph;
    ~PdfCidCff() {
        for (PsFontRecord* r : records)
            if (r) PS_FreeFontRecord(r);
    }
};

namespace {
bool loadCidCff(PdfFont* f, const PsObject& ref, PsContext* c) {
    std::vector<uint8_t> program;
    if (!streamOf(ref, &program, nullptr) || program.empty()) return false;
    PsCidCffFont* cff = PS_LoadCIDCFFFont(program.data(), program.size());
    c->error = 0;
    if (!cff) return false;
    auto* cid = new (std::nothrow) PdfCidCff();
    if (!cid) {
        PS_FreeCIDCFFFont(cff);
        return false;
    }
    // Both maps are copied because cff is freed a few lines on; the records below are likewise
    // made while it still lives.
    cid->gidOfCid = cff->gidOfCid;
    cid->fdOfGlyph = cff->fdOfGlyph;
    for (const PsCffFont& fd : cff->fds) cid->records.push_back(PS_CffFontRecord(&fd, f->resourceName, f->baseFont));
    PS_FreeCIDCFFFont(cff);
    c->error = 0;
    f->cidCff = cid;
    f->program = std::move(program);
    return true;
}

// The glyph names a Type 1 program brings by code.
void recordEncoding(PdfFont* f) {
    const PsFontRecord* r = f->record;
    if (!r || !r->encoding) return;
    for (int32_t c = 0; c < 256 && c < r->encodingCount; ++c) {
        const PsObject& o = r->encoding[c];
        if (o.type == PS_TNAME) setName(f, c, o.v.text, size_t(std::max(0, o.length)));
    }
}

void readDescriptor(const PsObject& dict, PdfFont* f, PsObject* desc, double* italic) {
    *italic = 0;
    // Without a descriptor the caller gets a null object, which it tests by type, and the font's
    // flags and missing width keep their values.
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
    // W mixes two forms: a first CID with an array of widths, or first, last and one width for the
    // range. [10 [500 600] 20 22 700] gives 500 to CID 10, 600 to 11 and 700 to 20, 21 and 22. The
    // first malformed entry ends the reading, and the pairs before it are kept.
    for (int32_t i = 0; i < w.length && f->cidWidths.size() < 200000;) {
        PsObject a, b;
        double first, last, width;
        if (!pdf_Resolve(&PS_ArrayOf(&w)[i], &a) || !pdf_Number(&a, &first) || i + 1 >= w.length) break;
        if (!pdf_Resolve(&PS_ArrayOf(&w)[i + 1], &b)) break;
        if (b.type == PS_TARRAY) {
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
    // cidWidth searches by halving and takes the first pair of a CID; the stable sort makes that
    // the first one the file gave.
    std::stable_sort(f->cidWidths.begin(), f->cidWidths.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
}

// A wide-width node at the head of the list; false when out of memory.
bool addWide(PdfCIDInfo* info, uint32_t first, uint32_t last, const std::vector<int32_t>& widths) {
    auto* n = static_cast<PdfWideWidth*>(std::calloc(1, sizeof(PdfWideWidth)));
    if (!n) return false;
    n->first = uint16_t(first);
    n->last = uint16_t(last);
    // A list of one width holds for the whole range and is stored in the node; a longer one gets
    // an array of its own, with one width per code. The callers pass at least one width.
    n->single = widths.size() == 1;
    n->width = widths.empty() ? 0 : widths[0];
    if (!n->single) {
        n->widths = static_cast<int32_t*>(std::malloc(widths.size() * sizeof(int32_t)));
        if (!n->widths) {
            std::free(n);
            return false;
        }
        std::memcpy(n->widths, widths.data(), widths.size() * sizeof(int32_t));
    }
    // Each node goes in front, so a walk from the head meets ranges read later before the earlier
    // ones.
    n->next = info->wideWidths;
    info->wideWidths = n;
    return true;
}
void freeWide(PdfCIDInfo* info) {
    for (PdfWideWidth* n = info->wideWidths; n;) {
        PdfWideWidth* next = n->next;
        std::free(n->widths);
        std::free(n);
        n = next;
    }
    info->wideWidths = nullptr;
}

// W by native codes: below 256 into the small table, above into the wide list; a code past
// two bytes ends the reading there.
void readNativeWidths(PdfCIDInfo* info, const PsObject& cidFont) {
    PsObject w;
    if (!pdf_Get(&cidFont, "W", &w) || w.type != PS_TARRAY) return;
    // Codes that W does not reach get 500. Without a W array the function has returned by now,
    // leaving the zeros of pdf_InitCIDInfo and flag 0x40 unset.
    for (int32_t& v : info->widths) v = 500;
    auto number = [](const PsObject& cell, double* v) {
        PsObject e;
        return pdf_Resolve(&cell, &e) && pdf_Number(&e, v) && std::isfinite(*v);
    };
    for (int32_t i = 0; i + 1 < w.length;) {
        double first;
        PsObject b;
        if (!number(PS_ArrayOf(&w)[i], &first) || first < 0 || first > 0xFFFF || !pdf_Resolve(&PS_ArrayOf(&w)[i + 1], &b)) break;
        // The table is kept by native code, so the CID goes through the CMap first. -1 means the
        // CMap has nothing for it: the entry is then skipped, but reading goes on.
        const int32_t lo = pdf_MapCIDCode(info, uint32_t(first));
        if (lo > 0xFFFF) {
            freeWide(info);
            break;
        }
        if (b.type == PS_TARRAY) {
            std::vector<int32_t> ws;
            for (int32_t k = 0; k < b.length; ++k) {
                double v;
                ws.push_back(number(PS_ArrayOf(&b)[k], &v) ? int32_t(v) : 0);
            }
            // i moves on before the checks, so that a skipped entry cannot be read again.
            i += 2;
            if (lo < 0 || ws.empty()) continue;
            if (lo < 256) {
                // A run starting below 256 fills the small table alone and stops at its end: ten
                // widths from code 250 set 250 to 255.
                for (size_t k = 0; k < ws.size() && size_t(lo) + k < 256; ++k) info->widths[size_t(lo) + k] = ws[k];
            } else if (!addWide(info, uint32_t(lo), std::min<uint32_t>(0xFFFF, uint32_t(lo) + uint32_t(ws.size()) - 1), ws)) {
                break;
            }
            continue;
        }
        double last, width;
        if (!number(b, &last) || i + 2 >= w.length || !number(PS_ArrayOf(&w)[i + 2], &width)) break;
        i += 3;
        // The last CID is brought into 0 to 65535 before the conversion. Both ends are mapped
        // separately, so the range counts only when the mapped end is not below the mapped start.
        const int32_t hi = pdf_MapCIDCode(info, uint32_t(std::max(0.0, std::min(65535.0, last))));
        if (hi > 0xFFFF) {
            freeWide(info);
            break;
        }
        if (lo < 0 || hi < lo) continue;
        if (lo < 256) {
            for (int32_t c = lo; c <= std::min(hi, 255); ++c) info->widths[c] = int32_t(width);
        } else if (!addWide(info, uint32_t(lo), uint32_t(hi), {int32_t(width)})) {
            break;
        }
    }
    // Marks the widths as coming from W. It is also set when the reading broke off early, with the
    // entries up to that point in place.
    info->flags |= 0x40;
}

}  // namespace

void pdf_InitCIDInfo(PdfCIDInfo* info) {
    // The starting values match the default case of pdf_ReadCIDSystemInfo: ordering 5 with CMap 58
    // stands for a collection that is none of the known ones.
    std::memset(info, 0, sizeof *info);
    info->cmapNumber = 58;
    info->registryFlag = 1;
    info->ordering = 5;
    info->cidCMapNumber = 58;
    info->defaultWidth = 1000;
}

void pdf_FreeCIDInfo(PdfCIDInfo* info) {
    freeWide(info);
    if (info->toUnicode) PS_FreeCMap(info->toUnicode);
    if (info->cidToGidMap) PS_FreeCMap(info->cidToGidMap);
    // Ending in the starting state leaves no pointer behind, so a second call finds nothing to
    // free.
    pdf_InitCIDInfo(info);
}

int32_t pdf_MapCIDCode(const PdfCIDInfo* info, uint32_t code) {
    // Without a character set (0x2), a ToUnicode map (0x10) or a glyph map (0x20) there is nothing
    // to map by, and the code stands for itself. So does a code beyond two bytes, which lets the
    // callers notice it.
    if (code >= 0x10000 || !(info->flags & (0x2 | 0x10 | 0x20))) return int32_t(code);
    uint8_t in[2], out[8];
    int32_t n = 0;
    // 0x41 goes in as one byte and 0x1234 as 12 34; a two-byte answer is put together the same way
    // at the end.
    if (code < 256) in[n++] = uint8_t(code);
    else in[n++] = uint8_t(code >> 8), in[n++] = uint8_t(code);
    int32_t got = -1;
    const int32_t m = info->cmapNumber;
    // These are the numbers pdf_CharsetFromOrdering sets for the four East Asian collections. They
    // come before the font's own ToUnicode or glyph map.
    if (m == 12 || m == 25 || m == 44 || m == 55) got = PS_CMapLookup(m, in, n, out, int32_t(sizeof out));
    else if ((info->flags & 0x10) && info->toUnicode)
        got = PS_CMapDecode(info->toUnicode, in, n, out, int32_t(sizeof out), nullptr, nullptr);
    else if ((info->flags & 0x20) && info->cidToGidMap)
        got = PS_CMapDecode(info->cidToGidMap, in, n, out, int32_t(sizeof out), nullptr, nullptr);
    // No answer, or one longer than a two-byte code, counts as unmapped.
    if (got <= 0 || got > 2) return -1;
    return got == 1 ? int32_t(out[0]) : int32_t(out[0]) << 8 | out[1];
}

int pdf_LoadToUnicode(const uint8_t* text, size_t length, PdfCIDInfo* info, const char* baseFont, int* privateUse) {
    if (privateUse) *privateUse = 0;
    if (!text || !length) return 1;
    // Stream bytes have no terminator, while PS_ParseCMap searches a NUL-terminated text; the copy
    // supplies it.
    std::string copy(reinterpret_cast<const char*>(text), length);
    // The character set gives the code page that the map's Unicode is turned into: Japanese for a
    // base font with Gothic in its name, otherwise that of the system. It is set before the parse
    // because the parser takes the page.
    info->charset = baseFont && std::strstr(baseFont, "Gothic") ? 128 : int32_t(SEL_QueryOSCharset());
    int priv = 0;
    PsCMap* m = PS_ParseCMap(copy.c_str(), 1, int32_t(SEL_XlatCharsetToCodepage(uint32_t(info->charset))), &priv);
    if (!m) return 1;
    if (info->toUnicode) PS_FreeCMap(info->toUnicode);
    info->toUnicode = m;
    info->flags |= 0x10;
    // The codes of a private-use map pass through unchanged, as in a symbol font, and finishFont
    // treats character set 2 as one.
    if (priv) info->charset = 2;
    if (privateUse) *privateUse = priv;
    return 0;
}

int pdf_ReadCIDSystemInfo(const PsObject* cidFont, PdfCIDInfo* info) {
    PsObject si, reg, ord, sup;
    // The three entries are required together. The 1 returned otherwise makes loadComposite give
    // up on the font.
    if (!pdf_Get(cidFont, "CIDSystemInfo", &si) || si.type != PS_TDICT || !pdf_Get(&si, "Registry", &reg) ||
        !pdf_Get(&si, "Ordering", &ord) || !pdf_Get(&si, "Supplement", &sup))
        return 1;
    info->registryFlag = text(reg).rfind("Adobe", 0) == 0 ? 0 : 1;
    const std::string o = text(ord);
    // The orderings CNS1, GB1, Identity, Japan1 and Korea1 differ in their first letter, which is
    // all that is looked at.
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

void pdf_CharsetFromOrdering(PdfCIDInfo* info, const char* baseFont) {
    info->flags |= 0x2;
    // The orderings are those pdf_ReadCIDSystemInfo assigns: 1 simplified Chinese, 2 traditional
    // Chinese, 3 Korean and 4 Japanese, each with its Windows character set and CMap.
    switch (info->ordering) {
    case 1: info->charset = 134, info->cmapNumber = 12; return;
    case 2: info->charset = 136, info->cmapNumber = 25; return;
    case 3: info->charset = 129, info->cmapNumber = 55; return;
    case 4: info->charset = 128, info->cmapNumber = 44; return;
    default: break;
    }
    // With no known collection the base font's name has to do, and Japanese is the last resort.
    // cidCMapNumber follows the choice here, since the ordering gave no useful one.
    if (contains(baseFont, "Wingding")) info->charset = 2, info->cmapNumber = 56;
    else if (contains(baseFont, "GB")) info->charset = 134, info->cmapNumber = 12;
    else info->charset = 128, info->cmapNumber = 44;
    info->cidCMapNumber = info->cmapNumber;
}

void pdf_CharsetFromCMapName(const char* name, PdfCIDInfo* info) {
    info->flags |= 0x2;
    const std::string n = name ? name : "";
    auto at = [&](size_t i) { return i < n.size() ? n[i] : '\0'; };
    const bool unicode = n.rfind("Un", 0) == 0;
    if (unicode) info->flags |= 0x8;
    // The script letters follow the prefix of a Unicode name: UniGB-UCS2-H has them at 3 and 4,
    // GBK-EUC-H at 0 and 1.
    const char a = unicode ? at(3) : at(0), b = unicode ? at(4) : at(1);
    // Flag 0x4 says that the name gave a character set but no CMap number of its own.
    auto none = [&] { info->flags |= 0x4; };
    if (a == 'G' && b == 'B') {
        // GBpc-EUC-H has a p at index 2 and gets 2; GBK-EUC-H has its hyphen at 3 and gets 4. The
        // test for a final V comes first, so a vertical name gets 7 whatever its third letter.
        info->charset = 134;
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
        // Names no other branch recognizes end up here too. 90pv-RKSJ-H gives 31, 83pv-RKSJ-H 26,
        // Add-RKSJ-H 32, Ext-RKSJ-H 36, EUC-H 34 and plain H 38, while 90ms-RKSJ-H matches none of
        // them and only sets flag 0x4.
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
// An embedded CMap program: its one-byte code space and its CID ranges and single codes.
void readEmbeddedCMap(PdfFont* f, const std::vector<uint8_t>& bytes) {
    const std::string t(bytes.begin(), bytes.end());
    auto hex = [&](size_t* at, uint32_t* v, int32_t* digits) {
        size_t i = t.find_first_not_of(" \t\r\n", *at);
        // Both readers leave at where it was when the next token is not theirs. That is how the
        // loops below stop at a section's end keyword.
        if (i == std::string::npos || t[i] != '<') return false;
        uint32_t x = 0;
        int32_t n = 0;
        for (++i; i < t.size() && t[i] != '>'; ++i)
            if (std::isxdigit(uint8_t(t[i])) && n < 8) x = x * 16 + uint32_t(std::isdigit(uint8_t(t[i])) ? t[i] - '0' : std::tolower(uint8_t(t[i])) - 'a' + 10), ++n;
        if (i >= t.size()) return false;
        *at = i + 1;
        *v = x;
        *digits = n;
        return true;
    };
    auto dec = [&](size_t* at, uint32_t* v) {
        size_t i = t.find_first_not_of(" \t\r\n", *at);
        if (i == std::string::npos || !std::isdigit(uint8_t(t[i]))) return false;
        uint64_t x = 0;
        // Held at 0xFFFFFFFF after each digit, so a long row of digits cannot overflow the 64-bit
        // product.
        for (; i < t.size() && std::isdigit(uint8_t(t[i])); ++i) x = std::min<uint64_t>(x * 10 + uint64_t(t[i] - '0'), 0xFFFFFFFF);
        *at = i;
        *v = uint32_t(x);
        return true;
    };
    for (size_t at = t.find("begincodespacerange"); at != std::string::npos; at = t.find("begincodespacerange", at)) {
        at += 19;
        uint32_t lo, hi;
        int32_t dl, dh;
        // Only the one-byte ranges are kept, at most eight pairs of low and high: compositeCodes
        // takes a byte outside them as the first of two.
        while (hex(&at, &lo, &dl) && hex(&at, &hi, &dh))
            if (dl <= 2 && f->oneByteSpace.size() < 16) f->oneByteSpace.insert(f->oneByteSpace.end(), {uint8_t(lo), uint8_t(hi)});
    }
    for (const char* kw : {"begincidrange", "begincidchar"}) {
        // Index 8 is the first letter after "begincid", an r for ranges and a c for single codes.
        const bool range = kw[8] == 'r';
        for (size_t at = t.find(kw); at != std::string::npos; at = t.find(kw, at)) {
            at += std::strlen(kw);
            uint32_t lo, hi, cid;
            int32_t d;
            while (f->cidRanges.size() < 3 * 65536 && hex(&at, &lo, &d)) {
                if (range ? !(hex(&at, &hi, &d) && dec(&at, &cid)) : !dec(&at, &cid)) break;
                // A single code becomes a range of one, which leaves compositeCodes with one table
                // to search.
                if (!range) hi = lo;
                if (hi >= lo) f->cidRanges.insert(f->cidRanges.end(), {lo, hi, cid});
            }
        }
    }
    std::vector<size_t> order(f->cidRanges.size() / 3);
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // compositeCodes finds its range by halving, so the triples are put in order of their low
    // code.
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) { return f->cidRanges[3 * x] < f->cidRanges[3 * y]; });
    std::vector<uint32_t> sorted;
    for (size_t i : order) sorted.insert(sorted.end(), f->cidRanges.begin() + std::ptrdiff_t(3 * i), f->cidRanges.begin() + std::ptrdiff_t(3 * i + 3));
    f->cidRanges.swap(sorted);
    f->embeddedCMap = 1;
}

// The double-byte character sets, whose text the driver shows in a font of that script.
bool doubleByte(int32_t charset) {
    return charset == 128 || charset == 129 || charset == 130 || charset == 134 || charset == 136;
}

bool loadComposite(PsContext* c, PdfFont* f, const PsObject& dict) {
    PsObject enc, descendants, cidFont;
    if (pdf_Get(&dict, "Encoding", &enc) && enc.type == PS_TNAME) {
        std::snprintf(f->encodingName, sizeof f->encodingName, "%s", enc.v.text);
    } else if (enc.type == PS_TDATA) {
        // An embedded CMap: its name from the stream's CMapName.
        PsObject raw, sd, name;
        std::vector<uint8_t> bytes;
        // pdf_Get above gave the resolved value, while streamOf needs the reference itself, so the
        // entry is read once more unresolved.
        if (PS_DictGetStr(PS_DictOf(&dict), "Encoding", &raw) != 0 || !streamOf(raw, &bytes, &sd)) return false;
        std::snprintf(f->encodingName, sizeof f->encodingName, "%s",
                      pdf_Get(&sd, "CMapName", &name) && name.type == PS_TNAME ? name.v.text : "Embedded");
        readEmbeddedCMap(f, bytes);
    } else {
        std::snprintf(f->encodingName, sizeof f->encodingName, "%s", "Identity-H");
    }
    c->error = 0;
    if (!pdf_Get(&dict, "DescendantFonts", &descendants) || descendants.type != PS_TARRAY || descendants.length < 1)
        return false;
    // The first descendant is the one used; PDF gives a composite font a single one.
    if (!pdf_Resolve(&PS_ArrayOf(&descendants)[0], &cidFont) || cidFont.type != PS_TDICT) return false;
    f->composite = 1;
    pdf_InitCIDInfo(&f->cid);
    f->cid.flags = 0x1;
    if (pdf_ReadCIDSystemInfo(&cidFont, &f->cid) != 0) return false;
    PsObject st, desc;
    const std::string sub = pdf_Get(&cidFont, "Subtype", &st) ? text(st) : "";
    double italic;
    readDescriptor(cidFont, f, &desc, &italic);
    f->descriptor = desc;
    readCidWidths(f, cidFont);
    PsObject ff, map;
    const bool type2 = sub == "CIDFontType2";
    std::snprintf(f->kindName, sizeof f->kindName, "%s", type2 ? "CID TrueType" : "CID Type 0C");
    if (desc.type == PS_TDICT) {
        // A failed load is no reason to give up: embedded stays 0, and the text is shown through
        // the device font instead.
        if (type2 && PS_DictGetStr(PS_DictOf(&desc), "FontFile2", &ff) == 0 && loadTrueType(f, ff)) f->embedded = 1;
        else if (!type2 && PS_DictGetStr(PS_DictOf(&desc), "FontFile3", &ff) == 0 && loadCidCff(f, ff, c)) f->embedded = 1;
        c->error = 0;
    }
    // Glyph numbers equal CIDs until a CIDToGIDMap stream is read. A name in its place, such as
    // Identity, leaves this as it is.
    f->identityGid = 1;
    if (pdf_Get(&cidFont, "CIDToGIDMap", &map) && map.type == PS_TDATA) {
        PsObject raw;
        std::vector<uint8_t> bytes;
        if (PS_DictGetStr(PS_DictOf(&cidFont), "CIDToGIDMap", &raw) == 0 && streamOf(raw, &bytes, nullptr)) {
            f->identityGid = 0;
            // The stream holds one glyph number per CID, high byte first: bytes 00 05 at offset 6
            // give CID 3 the glyph 5. An odd last byte is ignored.
            for (size_t i = 0; i + 1 < bytes.size() && i < 2 * 65536; i += 2)
                f->cidToGid.push_back(uint16_t(bytes[i] << 8 | bytes[i + 1]));
        }
    }
    c->error = 0;
    // The character set and CMap of the text, first rule that applies.
    PsObject wcs, raw;
    double n;
    // An explicit WinCharSet comes before the other rules. 0x6 joins 0x2, the character set is
    // known, and 0x4, no CMap number goes with it.
    if (pdf_Get(&cidFont, "WinCharSet", &wcs) && pdf_Number(&wcs, &n)) {
        f->cid.charset = int32_t(n);
        f->cid.flags |= 0x6;
    } else if (std::strncmp(f->encodingName, "Id", 2) == 0) {
        std::vector<uint8_t> bytes;
        int priv = 0;
        // Identity codes say nothing about characters, so the sources are asked in turn: the
        // ToUnicode map, then the glyph map, and last the collection or the base font's name.
        if (PS_DictGetStr(PS_DictOf(&dict), "ToUnicode", &raw) == 0 && streamOf(raw, &bytes, nullptr) &&
            pdf_LoadToUnicode(bytes.data(), bytes.size(), &f->cid, f->baseFont, &priv) == 0) {
            if (priv && type2) std::snprintf(f->subtype, sizeof f->subtype, "%s", "TrueType");
        } else if (!f->cidToGid.empty() || (pdf_Get(&cidFont, "CIDToGIDMap", &map) && map.type == PS_TNAME)) {
            // The glyph table as a CMap over two-byte codes.
            if (!f->cidToGid.empty()) {
                f->cid.charset = contains(f->baseFont, "RKSJ") ? 128
                                 : doubleByte(int32_t(SEL_QueryOSCharset())) ? int32_t(SEL_QueryOSCharset())
                                                                               : 128;
                auto* m = static_cast<PsCMap*>(std::calloc(1, sizeof(PsCMap)));
                auto* t = static_cast<PsCMapTable*>(std::calloc(1, sizeof(PsCMapTable)));
                auto* e = static_cast<uint16_t*>(std::malloc(f->cidToGid.size() * sizeof(uint16_t)));
                auto* cs = static_cast<PsCMapCodeSpace*>(std::calloc(1, sizeof(PsCMapCodeSpace)));
                // The parts are useful only together. If one allocation failed, the others are
                // freed and the font goes without this map.
                if (m && t && e && cs) {
                    std::memcpy(e, f->cidToGid.data(), f->cidToGid.size() * sizeof(uint16_t));
                    *t = PsCMapTable{0, int32_t(f->cidToGid.size()), e};
                    cs->twoByteCount = 1;
                    cs->twoByte[0][0] = 0;
                    // The list is not empty here, so size() - 1 cannot wrap around.
                    cs->twoByte[0][1] = uint16_t(std::min<size_t>(0xFFFF, f->cidToGid.size() - 1));
                    // 0x45 is PS_CMAP_NATIVE, PS_CMAP_TWO_BYTE and PS_CMAP_SWAP together: two-byte
                    // codes, high byte first, with native values.
                    m->flags = 0x45;
                    m->codeSpace = cs;
                    m->tables[0] = t;
                    // f->cid owns the record from here on, and pdf_FreeCIDInfo frees it.
                    f->cid.cidToGidMap = m;
                    f->cid.flags |= 0x20;
                } else {
                    std::free(m), std::free(t), std::free(e), std::free(cs);
                }
            }
            if (type2) std::snprintf(f->subtype, sizeof f->subtype, "%s", "TrueType");
        } else {
            pdf_CharsetFromOrdering(&f->cid, f->baseFont);
            if (!doubleByte(f->cid.charset) && type2) std::snprintf(f->subtype, sizeof f->subtype, "%s", "TrueType");
        }
    } else if (f->embeddedCMap) {
        // Codes become CIDs through the program: the collection's CMap gives the characters.
        pdf_CharsetFromOrdering(&f->cid, f->baseFont);
    } else {
        pdf_CharsetFromCMapName(f->encodingName, &f->cid);
    }
    c->error = 0;
    f->cid.defaultWidth = int32_t(f->defaultWidth);
    // Has to follow the choice of character set and CMap above, because pdf_MapCIDCode works from
    // both.
    readNativeWidths(&f->cid, cidFont);
    c->error = 0;
    // Text in the double-byte sets (and text that cannot be drawn) reaches the driver as text.
    const bool identity = std::strncmp(f->encodingName, "Id", 2) == 0 || f->embeddedCMap;
    // (An Identity collection's set is only a guess: its glyphs, when it has them, are drawn.)
    const bool collection = f->cid.ordering >= 1 && f->cid.ordering <= 4;
    // For example, a Japanese collection under Identity-H comes out as 1 here and goes back to 0
    // below when an embedded program can draw it. A named CMap such as 90ms-RKSJ-H gives 1
    // whatever its collection.
    f->textElements = (doubleByte(f->cid.charset) && (f->cid.toUnicode || collection)) || !identity;
    // An embedded CID-keyed program under Identity-H or -V has every glyph the codes name:
    // drawn from it, whatever the collection. So has an embedded TrueType program, whose glyphs
    // the CIDs name directly or through the file's map: a substitute of the collection's
    // script would take the codes for characters, which they are not.
    if ((f->cidCff || f->trueType) && f->embedded && std::strncmp(f->encodingName, "Id", 2) == 0) f->textElements = 0;
    // Without outlines of its own the font can be shown in no other way, whatever was decided
    // above.
    if (!f->trueType && !f->cidCff) f->textElements = 1;
    substituteName(f, italic);
    return true;
}

// The Windows ANSI code of a character, or -1 when the code page has none.
int32_t winOfUnicode(uint32_t u) {
    // The inverse of unicodeOfWin. 0 is refused first because the tables mark their gaps with it;
    // characters with the same value in both return at once, and the rest are searched for, so
    // U+2022 gives 0x95.
    if (u == 0) return -1;
    if ((u < 0x80 && u >= 0x20) || (u >= 0xA0 && u < 0x100)) return int32_t(u);
    for (int32_t w = 1; w < 0xA0; ++w)
        if ((w < 15 || w >= 0x80) && unicodeOfWin(w) == u) return w;
    return -1;
}
bool cjkCharacter(uint32_t u) {
    return (u >= 0x3000 && u <= 0x9FFF) || (u >= 0xAC00 && u <= 0xD7AF) || (u >= 0xF900 && u <= 0xFAFF) ||
           (u >= 0xFF00 && u <= 0xFFEF);
}

// The description sent with code 18, the slot stored from it, and the code maps.
void finishFont(PsContext* c, PdfFont* f, const PsObject& dict) {
    PdfRunState& run = *g_pdfRun;
    PsObject v, raw;
    double n;
    // A simple font's ToUnicode: the characters of its codes, and text in Japanese, Chinese or
    // Korean shown as text of that script.
    if (!f->composite && dict.type == PS_TDICT && PS_DictGetStr(PS_DictOf(&dict), "ToUnicode", &raw) == 0) {
        std::vector<uint8_t> bytes;
        int priv = 0;
        if (streamOf(raw, &bytes, nullptr) && pdf_LoadToUnicode(bytes.data(), bytes.size(), &f->cid, f->baseFont, &priv) == 0 &&
            !priv) {
            for (uint32_t code = 0; code < 256; ++code) {
                uint32_t u;
                // One character of these scripts among the 256 codes is enough to have the whole
                // font shown as text.
                if (PS_CMapFind(f->cid.toUnicode, code, &u) && cjkCharacter(u)) {
                    f->textElements = 1;
                    // The character set so far may be the system's Western one, which cannot carry
                    // such text; 128, Japanese, then takes its place.
                    if (!doubleByte(f->cid.charset)) f->cid.charset = 128;
                    break;
                }
            }
        }
        c->error = 0;
    }
    // Strings sent as text go through showDevice, which needs a device font even when the font has
    // a program of its own.
    if (f->textElements && f->deviceFont.type != PS_TDICT) {
        if (!f->substitute[0]) substituteName(f, 0);
        makeDeviceFont(f);
    }
    if (f->deviceFont.type != PS_TDICT) {
        // Fonts drawn as outlines still have their entry in the device's table.
        if (!f->substitute[0]) substituteName(f, 0);
        registerWithDevice(f);
    }
    c->error = 0;
    PdfFontSpec spec{};
    const PsObject& desc = f->descriptor;
    auto num = [&](const char* key, double fallback) {
        return desc.type == PS_TDICT && pdf_Get(&desc, key, &v) && pdf_Number(&v, &n) && std::isfinite(n) ? n : fallback;
    };
    // Clamped before the cast, because converting a double outside the range of the integer type
    // is undefined in C++.
    auto i16 = [](double x) { return int16_t(std::max(-32768.0, std::min(32767.0, x))); };
    spec.ascent = i16(num("Ascent", 0));
    spec.descent = i16(num("Descent", 0));
    PsObject widths;
    const bool hasWidths = pdf_Get(&dict, "Widths", &widths) && widths.type == PS_TARRAY;
    // FirstChar and LastChar count only along with a Widths array; otherwise the range is 0 to
    // 255.
    spec.firstChar = hasWidths && pdf_Get(&dict, "FirstChar", &v) && pdf_Number(&v, &n) ? i16(n) : 0;
    spec.lastChar = hasWidths && pdf_Get(&dict, "LastChar", &v) && pdf_Number(&v, &n) ? i16(n) : 255;
    std::snprintf(spec.fontName, sizeof spec.fontName, "%.80s", f->baseFont);
    std::snprintf(spec.subtype, sizeof spec.subtype, "%s", f->subtype);
    spec.kind = f->trueType && !f->composite ? PDF_SLOT_TRUETYPE : PDF_SLOT_SIMPLE;
    const int32_t flags = f->flags;
    // 4 is the symbolic flag. It turns a composite font whose character set is still 0, and a
    // TrueType font that is not sent as text, into character set 2.
    if (f->composite) spec.charset = uint8_t(f->cid.charset == 0 && (flags & 4) ? 2 : f->cid.charset);
    else if (f->textElements) spec.charset = uint8_t(f->cid.charset);
    else if (f->trueType && (flags & 4)) spec.charset = 2;
    spec.missingWidth = i16(f->missingWidth);
    if (spec.missingWidth == 0 && hasWidths && spec.lastChar != 0) spec.missingWidth = 500;
    spec.averageWidth = i16(num("AvgWidth", 0));
    spec.deviceFont = f->deviceIndex;
    spec.serif = (flags & 0x2) != 0;
    spec.fixedPitch = (flags & 0x1) != 0;
    spec.italic = (flags & 0x40) != 0;
    spec.allCap = (flags & 0x10000) != 0;
    spec.forceBold = (flags & 0x40000) != 0;
    spec.nonsymbolic = (flags & 0x20) != 0;
    spec.script = (flags & 0x8) != 0;
    spec.smallCap = (flags & 0x20000) != 0;
    const char* b = f->baseFont;
    spec.symbol = !std::strcmp(b, "Symbol") || !std::strcmp(b, "Symbol,Bold") || !std::strcmp(b, "Symbol,BoldItalic") ||
                  !std::strcmp(b, "Symbol,Italic") || spec.charset == 2 || !std::strcmp(f->substitute, "Symbol");
    char file[64];
    // True when PS_MapFontName does not return 0 for the base font, or for a multiple master font,
    // but not for a simple TrueType one. The flag also decides below whether ToUnicode may change
    // the slot's fontMap.
    spec.substitute = (PS_MapFontName(b, file, sizeof file) != 0 || !std::strcmp(f->subtype, "MMType1")) &&
                      spec.kind != PDF_SLOT_TRUETYPE;
    spec.capHeight = int32_t(num("CapHeight", 0));
    spec.leading = int32_t(num("Leading", 0));
    // These pointers lead into the font's own vectors, which must stay unchanged until the device
    // call below has returned.
    spec.differences = f->differences.data();
    spec.differenceCount = int32_t(f->differences.size());
    // Differences without a base encoding name none (pdffonts' "Custom" is only the reader's).
    if (std::strcmp(f->encodingName, "Custom") != 0)
        std::snprintf(spec.encodingName, sizeof spec.encodingName, "%s", f->encodingName);
    spec.program = f->program.empty() ? nullptr : f->program.data();
    spec.programSize = int32_t(f->program.size());
    spec.embedded = f->embedded;
    spec.spaceCode = 32;
    spec.cff = f->cidCff || (f->record && f->record->info && f->record->info->charstringType == 2);
    // A plain copy of the structure: the maps and the width list still belong to f->cid, so the
    // copy may drop a pointer but must not free it.
    spec.cid = f->cid;
    if (!f->composite && !f->textElements) {
        // A simple font's ToUnicode only mends its Windows map (below); its text is not decoded.
        spec.cid.toUnicode = nullptr;
        spec.cid.flags &= ~0x10;
    }
    // The slot: widths of the codes in 1/1000 em, the glyph names cut to 32 characters.
    int32_t w[256];
    const char* names[256];
    for (int32_t code = 0; code < 256; ++code) {
        // A width beyond what an integer holds is as wide as one can be; one below zero (or
        // none at all) is none.
        const float width = f->composite ? 0.0f : f->widths[code];
        // 2147483520 is the largest float below 2^31, and from there on the result is INT32_MAX,
        // which keeps the conversion within range. Writing the test as !(width > 0) also sends a
        // NaN to 0.
        w[code] = f->composite ? f->cid.widths[code]
                  : !(width > 0)  ? 0
                  : width >= 2147483520.0f ? INT32_MAX
                                           : int32_t(width);
        names[code] = f->names[code][0] ? f->names[code] : nullptr;
    }
    PsFontRequest request{};
    request.kind = 1;
    request.name = f->resourceName;
    request.baseName = f->baseFont;
    request.redefine = 1;
    int32_t index = 0;
    while (index < int32_t(run.fonts.size()) && run.fonts[size_t(index)] != f) ++index;
    // On failure f->slot keeps its -1, and the device is not told about the font.
    if (pdf_StoreFontSlot(index, f->deviceIndex, &request, &spec, w, names) != 0) return;
    f->slot = index;
    // Slots run one ahead of the fonts: font 0 of run.fonts has slots[1].
    PdfFontSlot& slot = run.slots[size_t(index) + 1];
    // The characters ToUnicode gives a simple font's codes stand over those of its glyph names.
    if (!f->composite && f->cid.toUnicode && !f->textElements)
        for (uint32_t code = 0; code < 256; ++code) {
            uint32_t u;
            if (!PS_CMapFind(f->cid.toUnicode, code, &u)) continue;
            // A character without a Windows code leaves the entry that came from the glyph name.
            const int32_t win = winOfUnicode(u);
            if (win < 0) continue;
            slot.winMap[code] = win;
            if (spec.substitute) slot.fontMap[code] = win;
        }
    if (f->embedded && g_ps->mode != 0 && g_ps->mode != 1)
        pdf_EmbeddedFaceName(f->baseFont, f->resourceName, spec.fontName, sizeof spec.fontName);
    // The device reads the slot's widths and code maps while it defines the font.
    const PdfFontSlot* outer = g_pdfCurrentSlot;
    // The slot current before is put back afterwards, so loading a font does not disturb what was
    // being shown.
    g_pdfCurrentSlot = &slot;
    if (g_ps->deviceCall) g_ps->deviceCall(18, &spec);
    g_pdfCurrentSlot = outer;
    // Nothing above sets this kind, so finding it here means that the device changed the
    // description during the call.
    if (spec.kind == PDF_SLOT_DEVICE) slot.kind = PDF_SLOT_DEVICE;
    c->error = 0;
}

// The font's encoding also stands under the resource name with "_Encoding" in the current
// dictionary: the Encoding's name when it is one, else the array of the font's names.
void defineEncodingKey(const PdfFont* f, const PsObject& dict) {
    if (PS_StackCount(&g_ps->dstack) < 1) return;
    char key[PS_NAME_MAX + 1];
    // For a resource F1 the key is F1_Encoding. The precision cuts a long resource name, so that
    // the suffix and its terminator still fit.
    std::snprintf(key, sizeof key, "%.*s_Encoding", int(sizeof key - sizeof "_Encoding"), f->resourceName);
    PsObject k, v, enc;
    PS_MakeName(&k, key);
    if (dict.type == PS_TDICT && pdf_Get(&dict, "Encoding", &enc) && enc.type == PS_TNAME) v = enc;
    else if (!makeNameArray(&v, f)) return;
    PS_DictPut(PS_DictOf(PS_StackAt(&g_ps->dstack, 0)), &k, &v);
    g_ps->error = 0;
}

PdfFont* newFont(const char* resourceName) {
    auto* f = new (std::nothrow) PdfFont();
    if (!f) return nullptr;
    std::snprintf(f->resourceName, sizeof f->resourceName, "%s", resourceName ? resourceName : "");
    f->fontMatrix[0] = f->fontMatrix[3] = 0.001f;
    // Later code asks whether such an object is a dictionary or an array to learn whether the part
    // exists, so each starts as null. A slot of -1 means none stored yet.
    PS_MakeNull(&f->deviceFont);
    PS_MakeNull(&f->descriptor);
    pdf_InitCIDInfo(&f->cid);
    f->slot = -1;
    PS_MakeNull(&f->subrs);
    f->lenIV = 4;
    PS_MakeNull(&f->charProcs);
    PS_MakeNull(&f->resources);
    for (float& w : f->widths) w = -1;
    return f;
}

bool matrixOf(const PsObject& a, float out[6]) {
    // out may be partly written when this fails, so pdf_LoadFont sets all six values again in that
    // case.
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
    const int32_t* std = PS_StdFontFamily(f->substitute);
    const char* names[256];
    for (int32_t c = 0; c < 256; ++c) names[c] = f->names[c][0] ? f->names[c] : nullptr;
    int32_t codes[256];
    PS_EncodingToWinAnsi(names, codes, 256);
    // The standard table is indexed by Windows code, so the way leads from the name to that code
    // and then to the width: a code 1 that Differences call A gets std[65]. Widths the file gave
    // are not negative here and stay.
    for (int32_t c = 0; c < 256; ++c)
        if (f->widths[c] < 0) f->widths[c] = names[c] ? float(std[codes[c] & 255]) : f->missingWidth;
}
}  // namespace

void pdf_FreeFont(PdfFont* f) {
    if (!f) return;
    if (f->record) PS_FreeFontRecord(f->record);
    // The pointer's declared type does not name the class, and the cast lets delete run the right
    // destructor.
    delete static_cast<PsTTOutlineFont*>(f->trueType);
    delete f->cidCff;
    pdf_FreeCIDInfo(&f->cid);
    // The stroke font is a whole font that strokeOutlines made, held here and not in run.fonts. It
    // has no stroke font of its own, so the recursion ends after one step.
    if (f->strokeFont) pdf_FreeFont(f->strokeFont);
    delete f;
}

PdfFont* pdf_LoadFont(PsContext* c, const PsObject* cell, const char* resourceName) {
    PdfRunState& run = *g_pdfRun;
    // A font is known by its object, so two resource names for the same reference share one
    // PdfFont and its cached outlines. A null cell asks for a font the resources do not have, and
    // that one is found again by name.
    if (cell && cell->type == PS_TREF)
        for (PdfFont* f : run.fonts)
            if (f->ref[0] == cell->v.ref[0] && f->ref[1] == cell->v.ref[1]) return f;
    if (!cell)
        for (PdfFont* f : run.fonts)
            if (f->ref[0] == 0 && !std::strcmp(f->resourceName, resourceName ? resourceName : "")) return f;
    if (int32_t(run.fonts.size()) >= PDF_FONT_ENTRIES_MAX) return nullptr;
    PdfFont* f = newFont(resourceName);
    if (!f) return nullptr;
    // Entered before anything is read. From here on the list holds the font on each return path,
    // and finishFont finds the slot index by looking for the font in it.
    run.fonts.push_back(f);
    if (cell && cell->type == PS_TREF) f->ref[0] = cell->v.ref[0], f->ref[1] = cell->v.ref[1];
    PsObject dict;
    if (!cell || !pdf_Resolve(cell, &dict) || dict.type != PS_TDICT) {
        // Not in the resources: the substitute of a font nobody registered.
        std::snprintf(f->baseFont, sizeof f->baseFont, "%s", "Times-Roman");
        std::snprintf(f->substitute, sizeof f->substitute, "%s", "Times-Roman");
        std::snprintf(f->kindName, sizeof f->kindName, "%s", "Type 1");
        useEncoding(f, k_StandardEncoding);
        fillStandardWidths(f);
        makeDeviceFont(f);
        PsObject none;
        PS_MakeNull(&none);
        finishFont(c, f, none);
        c->error = 0;
        return f;
    }
    PsObject v, desc;
    f->baseFont[0] = 0;
    if (pdf_Get(&dict, "BaseFont", &v)) std::snprintf(f->baseFont, sizeof f->baseFont, "%s", text(v).c_str());
    // The resource name takes the place of an absent BaseFont, because the choice of a substitute
    // and the description go by this field.
    if (!f->baseFont[0]) std::snprintf(f->baseFont, sizeof f->baseFont, "%s", f->resourceName);
    if (pdf_Get(&dict, "Subtype", &v)) std::snprintf(f->subtype, sizeof f->subtype, "%s", text(v).c_str());
    const std::string sub = f->subtype;
    if (sub == "Type0") {
        if (!loadComposite(c, f, dict)) {
            substituteName(f, 0);
            // loadComposite may have returned before it set this. The strings still have to be cut
            // into codes as a composite font's.
            f->composite = 1;
        }
        if (f->kind != PDF_FONT_TRUETYPE && !f->cidCff) {
            useEncoding(f, k_StandardEncoding);
            makeDeviceFont(f);
        }
        if (f->cidCff) f->kind = PDF_FONT_OUTLINE;
        finishFont(c, f, dict);
        c->error = 0;
        return f;
    }
    double italic = 0;
    readDescriptor(dict, f, &desc, &italic);
    f->descriptor = desc;
    if (sub == "Type3") {
        std::snprintf(f->kindName, sizeof f->kindName, "%s", "Type 3");
        f->kind = PDF_FONT_TYPE3;
        f->embedded = 1;  // its glyph procedures are its program
        if (!pdf_Get(&dict, "FontMatrix", &v) || !matrixOf(v, f->fontMatrix)) {
            const float d[6] = {0.001f, 0, 0, 0.001f, 0, 0};
            std::memcpy(f->fontMatrix, d, sizeof d);
        }
        if (!pdf_Get(&dict, "CharProcs", &f->charProcs) || f->charProcs.type != PS_TDICT) PS_MakeNull(&f->charProcs);
        if (!pdf_Get(&dict, "Resources", &f->resources) || f->resources.type != PS_TDICT) PS_MakeNull(&f->resources);
        readEncoding(f, dict, k_StandardEncoding);
        defineEncodingKey(f, dict);
        readWidths(f, dict);
        // There is no program for widthOf to measure, so a width nobody gave counts as 0. The font
        // returns without a slot, since its glyphs are painted by their procedures.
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
        // The three program keys are tried in turn. The comma expressions clear c->error before
        // the next try, so that one program's failure does not carry over to the other.
        if (PS_DictGetStr(PS_DictOf(&desc), "FontFile", &ff) == 0 && loadType1(f, ff, c)) {
            f->kind = PDF_FONT_OUTLINE;
            // The names of the program go in first; readEncoding below puts those of the
            // dictionary over them.
            recordEncoding(f);
        } else if (c->error = 0, PS_DictGetStr(PS_DictOf(&desc), "FontFile2", &ff) == 0 && loadTrueType(f, ff)) {
            std::snprintf(f->kindName, sizeof f->kindName, "%s", "TrueType");
        } else if (c->error = 0, PS_DictGetStr(PS_DictOf(&desc), "FontFile3", &ff) == 0 && loadCff(f, ff, c, false)) {
            f->kind = PDF_FONT_OUTLINE;
            if (contains(f->baseFont, "MSTT31")) {
                // A Windows driver's font: its encoding and widths as a Type 3 font's (the
                // standard encoding under its Differences), and no description.
                c->error = 0;
                f->embedded = 1;
                useEncoding(f, k_StandardEncoding);
                readEncoding(f, dict, k_StandardEncoding);
                defineEncodingKey(f, dict);
                readWidths(f, dict);
                c->error = 0;
                return f;
            }
        }
        c->error = 0;
    }
    f->embedded = f->record || f->trueType ? 1 : 0;
    if (!f->kindName[0]) std::snprintf(f->kindName, sizeof f->kindName, "%s", sub == "TrueType" ? "TrueType" : "Type 1");
    substituteName(f, italic);
    if (!f->embedded) {
        if (!std::strcmp(f->substitute, "Symbol")) base = k_SymbolEncoding;
        else if (!std::strcmp(f->substitute, "ZapfDingbats")) base = k_ZapfEncoding;
        else base = k_StandardEncoding;
        useEncoding(f, base);
    } else if (f->trueType) {
        // A symbolic font starts without names, and trueTypeGlyph then looks its codes up directly
        // in the program's character maps.
        base = symbolic ? nullptr : k_WinAnsiEncoding;
        if (base) useEncoding(f, base);
    }
    // No base is passed because the names are already in place, from the program or from
    // useEncoding above, and a base would overwrite them when the dictionary names none.
    readEncoding(f, dict, nullptr);
    defineEncodingKey(f, dict);
    // A TrueType program without an encoding is read in Windows ANSI.
    if (f->trueType && !f->encodingName[0]) std::snprintf(f->encodingName, sizeof f->encodingName, "%s", "WinAnsiEncoding");
    readWidths(f, dict);
    if (!f->embedded) {
        // Comes after readEncoding, whose names it looks up, and after readWidths, whose widths it
        // leaves alone.
        fillStandardWidths(f);
        makeDeviceFont(f);
    }
    finishFont(c, f, dict);
    c->error = 0;
    return f;
}

// ---- showing ----
namespace {
PsMatrix textRenderMatrix(const PdfRunState& r, const PsMatrix& ctm) {
    const PdfTextParams& t = r.text;
    // Size, horizontal scale and rise apply first, then the text matrix, then the page's matrix.
    // This is PDF's text rendering matrix.
    const PsMatrix scale{{t.fontSize * t.horizScale, 0, 0, t.fontSize, 0, t.rise}};
    return PS_MatrixProduct(PS_MatrixProduct(scale, r.textMatrix), ctm);
}
PsMatrix textRenderMatrix(const PdfRunState& r) { return textRenderMatrix(r, PS_CTM()); }

void advance(PdfRunState& r, double w0, bool space) {
    const PdfTextParams& t = r.text;
    // A width of 0.5 at size 12 with a character spacing of 1 and no scaling moves the text by 0.5
    // * 12 + 1 = 7 units. The shift is multiplied in before the text matrix, so it follows the
    // baseline even of rotated text.
    const double tx = (w0 * t.fontSize + t.charSpacing + (space ? t.wordSpacing : 0)) * t.horizScale;
    r.textMatrix = PS_MatrixProduct(PsMatrix{{1, 0, 0, 1, float(tx), 0}}, r.textMatrix);
}

float cidWidth(const PdfFont* f, uint32_t cid) {
    auto it = std::lower_bound(f->cidWidths.begin(), f->cidWidths.end(), cid,
                               [](const std::pair<uint32_t, float>& e, uint32_t v) { return e.first < v; });
    return it != f->cidWidths.end() && it->first == cid ? it->second : f->defaultWidth;
}

// The charstring interpreters read the font's subroutines.
void useProgram(const PdfFont* f) {
    // The interpreter's font state is shared, so this has to run before each charstring of
    // f->record, or the subroutines of the font used last would be called.
    PsCharFont& cf = g_psCharStr.font;
    cf.subrs = f->subrs;
    PS_MakeNull(&cf.otherSubrs);
    cf.lenIV = f->lenIV;
}

int32_t trueTypeGlyph(const PdfFont* f, uint32_t code) {
    const auto* tt = static_cast<const PsTTOutlineFont*>(f->trueType);
    if (f->composite) {
        if (f->identityGid) return int32_t(code);
        // A CID beyond the end of the map shows glyph 0.
        return code < f->cidToGid.size() ? f->cidToGid[code] : 0;
    }
    const char* name = f->names[code & 255];
    int32_t g = 0;
    // For a simple font the glyph name goes first, through the Unicode map. If that finds nothing,
    // the code itself is tried in the symbol map, the Macintosh map and at last the Unicode map.
    if (tt->cmap31 && name[0]) {
        const uint32_t u = unicodeOfName(name);
        if (u) g = PS_TTGlyphIndex(tt, u, 1);
    }
    if (!g && tt->cmap30) {
        // Symbol fonts commonly keep their codes from 0xF000 up, so 0x41 is looked up as 0xF041
        // and then as 0x41.
        g = PS_TTGlyphIndex(tt, 0xF000 + code, 0);
        if (!g) g = PS_TTGlyphIndex(tt, code, 0);
    }
    if (!g && tt->cmap10) g = PS_TTGlyphIndex(tt, code, 2);
    if (!g && tt->cmap31) g = PS_TTGlyphIndex(tt, code, 1);
    return g;
}

// The glyph-space width of a code (1/1000 of the text space for all but Type 3).
double widthOf(PdfFont* f, uint32_t code) {
    if (f->composite) return cidWidth(f, code) / 1000.0;
    float w = f->widths[code & 255];
    // A negative width is one the file did not give. It is measured from the program once and
    // stored, so the next use of the code finds it.
    if (w < 0) {
        if (f->record) useProgram(f), w = float(PS_RunCharString(f->record, f->names[code & 255][0] ? f->names[code & 255] : ".notdef"));
        else if (f->trueType) {
            auto* tt = static_cast<PsTTOutlineFont*>(f->trueType);
            const int32_t a = PS_TTAdvance(tt, trueTypeGlyph(f, code));
            // Brought to thousandths of the em: an advance of 1024 at 2048 units per em gives 500.
            w = a >= 0 ? float(a) * 1000.0f / float(tt->unitsPerEm) : 0;
        } else w = 0;
        g_ps->error = 0;
        f->widths[code & 255] = w;
    }
    // Type 3 widths are in the font's own glyph space, so its matrix scales them instead of the
    // fixed 1/1000.
    if (f->kind == PDF_FONT_TYPE3) return double(w) * f->fontMatrix[0];
    return w / 1000.0;
}

// Adds one outline in glyph units through the matrix to the path.
void appendOutline(PsPath* path, const float* xy, const uint8_t* kinds, size_t n, const PsMatrix& m) {
    PS_PathAppendOutline(path, xy, kinds, n, m);
    g_ps->error = 0;
}

// Paints (or strokes) the glyphs' path by the render mode; the path is freed.
int paintGlyphs(PsPath* path, int mode) {
    if (!path) return 1;
    int r = 0;
    // The PDF render modes: 0 fills, 1 strokes and 2 does both; 4, 5 and 6 do the same and clip as
    // well; 3 and 7 paint nothing.
    const bool fillIt = mode == 0 || mode == 2 || mode == 4 || mode == 6;
    const bool strokeIt = mode == 1 || mode == 2 || mode == 5 || mode == 6;
    if (path->pointCount > 0 && fillIt) {
        // The stroke gets a copy taken before the fill, so whatever filling does to the points
        // does not reach it.
        PsPath* copy = strokeIt ? PS_CopyPath(path) : nullptr;
        // As the device draws an embedded font's glyphs: the polygons alone, whose own outline
        // keeps the hairlines; the one-unit outline polylines belong to PostScript's show.
        r = PS_FillGlyphFaces(path);
        if (copy) {
            PS_FreePath(path);
            path = copy;
        }
    }
    if (path->pointCount > 0 && strokeIt && r == 0) {
        // Strokes take the stroking colour; the painter draws in the fill's.
        PsGState* g = PS_GS();
        PsPath* saved = g->path;
        int16_t fillColour[4];
        std::memcpy(fillColour, g->fillDeviceColor, sizeof fillColour);
        std::memcpy(g->fillDeviceColor, g->strokeDeviceColor, sizeof fillColour);
        g->path = path;
        r = PS_StrokeCurrentPath();
        // Asked for again instead of using the pointer held across the painter. Path and fill
        // colour then go back as they were.
        g = PS_GS();
        g->path = saved;
        std::memcpy(g->fillDeviceColor, fillColour, sizeof fillColour);
    }
    PS_FreePath(path);
    g_ps->error = 0;
    return r;
}

// The outline of a code, built once per font.
const PdfFont::Outline& outlineOf(PdfFont* f, uint32_t code) {
    auto it = f->outlines.find(code);
    // A code without a glyph is kept as an empty outline too, so it is not looked up again for
    // each string.
    if (it != f->outlines.end()) return it->second;
    PdfFont::Outline o;
    o.scale = 0.001;
    if (f->trueType) {
        auto* tt = static_cast<PsTTOutlineFont*>(f->trueType);
        PS_TTGlyphOutline(tt, trueTypeGlyph(f, code), o.xy, o.kinds);
        o.scale = 1.0 / tt->unitsPerEm;
    } else if (f->cidCff) {
        const PdfCidCff& cid = *f->cidCff;
        // A CID out of range becomes glyph 0, and a glyph out of range takes Font DICT 0; with no
        // record for that one the outline stays empty.
        const uint32_t gid = code < cid.gidOfCid.size() ? cid.gidOfCid[code] : 0;
        const size_t fd = gid < cid.fdOfGlyph.size() ? cid.fdOfGlyph[gid] : 0;
        PsFontRecord* record = fd < cid.records.size() ? cid.records[fd] : nullptr;
        if (record) {
            static int32_t pts[PS_GLYPH_POINTS][2];
            static uint8_t ks[PS_GLYPH_POINTS];
            PsOutlineRequest q{PS_GLYPH_POINTS, ks, pts, 0, 0, 0};
            char name[16];
            // The glyphs of these records are named by number, so glyph 37 is asked for as g37.
            std::snprintf(name, sizeof name, "g%u", gid);
            const int32_t n = PS_GlyphOutline(record, name, &q);
            g_ps->error = 0;
            for (int32_t i = 0; i < n; ++i) {
                o.xy.push_back(float(pts[i][0]));
                o.xy.push_back(float(pts[i][1]));
                o.kinds.push_back(ks[i]);
            }
            o.scale = record->info && record->info->fontMatrix[0] != 0 ? record->info->fontMatrix[0] : 0.001;
        }
    } else if (f->record) {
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
        // Glyph units become text units through the font's own matrix; 0.001 stands in when it has
        // none or its first value is 0.
        o.scale = f->record->info && f->record->info->fontMatrix[0] != 0 ? f->record->info->fontMatrix[0] : 0.001;
    }
    // Curves stay: each size the glyph is shown at flattens them as finely as it needs.
    const auto made = f->outlines.emplace(code, std::move(o));
    if (made.second) f->countOutline(*made.first);
    return made.first->second;
}

void addOutlineGlyph(PsPath* path, PdfFont* f, uint32_t code, const PsMatrix& trm) {
    const PdfFont::Outline& curves = outlineOf(f, code);
    if (curves.kinds.empty() || !path) return;
    PsMatrix s{{float(curves.scale), 0, 0, float(curves.scale), 0, 0}}, m;
    PS_ConcatMatrix(&s, &trm, &m);
    // m tells how large the glyph appears, and the curves come back flattened for that size. The
    // points are still in glyph units, so the same matrix places them below.
    const PdfFont::Outline& o = pdf_SizedOutline(f, code, curves, m);
    appendOutline(path, o.xy.data(), o.kinds.data(), o.kinds.size(), m);
}

// A string's outline glyphs as one path, painted once by the render mode. A plain fill takes
// the glyphs' placed points straight to the device; any other painting gets the path.
template <class SpaceAt>
void showOutlines(PdfRunState& r, PdfFont* f, const std::vector<uint32_t>& cids, SpaceAt spaceAt, int mode) {
    struct Shown {
        const PdfFont::Placed* placed;
        PsMatrix m;
    };
    thread_local std::vector<Shown> keptShown;
    thread_local std::vector<PsPlacedOutline> keptPieces;
    std::vector<Shown> ownShown;
    std::vector<PsPlacedOutline> ownPieces;
    // A font's procedure could show text in turn while these are in use.
    thread_local bool inUse = false;
    // The outermost call works in the kept vectors, whose memory serves the next string. A nested
    // call gets vectors of its own and leaves the flag alone.
    const bool kept = !inUse;
    inUse = true;
    std::vector<Shown>& shown = kept ? keptShown : ownShown;
    std::vector<PsPlacedOutline>& pieces = kept ? keptPieces : ownPieces;
    shown.clear();
    pdf_BeginPlacedRun(f);
    // The glyphs leave the state alone: its matrix holds for the whole string.
    const PsMatrix ctm = PS_CTM();
    for (size_t i = 0; i < cids.size(); ++i) {
        const PsMatrix trm = textRenderMatrix(r, ctm);
        const PdfFont::Placed& p = pdf_PlacedOutline(f, cids[i], trm, outlineOf);
        if (p.sized) {
            shown.push_back(Shown{&p, PS_MatrixProduct(PsMatrix{{p.scale, 0, 0, p.scale, 0, 0}}, trm)});
        }
        // Done for a glyph without an outline as well, such as a blank, so the text after it lands
        // in the right place.
        advance(r, widthOf(f, cids[i]), spaceAt(i));
    }
    // Stays negative for the modes that need the path, and a negative answer from
    // PS_FillPlacedGlyphs leads to the same way out. Mode 4 fills like 0, its clipping having been
    // gathered in pdf_ShowString.
    int filled = -1;
    if (mode == 0 || mode == 4) {
        pieces.clear();
        for (const Shown& g : shown) {
            const PdfFont::Placed& p = *g.placed;
            pieces.push_back(PsPlacedOutline{p.xy.data(), p.sized->kinds.data(), p.sized->kinds.size(), g.m.m[4],
                                             g.m.m[5], p.plain, {p.box[0], p.box[1], p.box[2], p.box[3]}, p.steps.data(),
                                             p.leastStep});
        }
        filled = PS_FillPlacedGlyphs(pieces.data(), pieces.size());
        g_ps->error = 0;
    }
    if (filled < 0) {
        PsPath* path = PS_NewPath();
        if (path)
            for (const Shown& g : shown) {
                const PdfFont::Outline& o = *g.placed->sized;
                appendOutline(path, o.xy.data(), o.kinds.data(), o.kinds.size(), g.m);
            }
        paintGlyphs(path, mode);
    }
    if (kept) inUse = false;
}

int showType3Glyph(PdfFont* f, uint32_t code, const PsMatrix& trm) {
    PdfRunState& r = *g_pdfRun;
    if (f->charProcs.type != PS_TDICT || r.text.renderMode == 3 || r.text.renderMode == 7) return 0;
    PsObject key, proc;
    PS_MakeName(&key, f->names[code & 255][0] ? f->names[code & 255] : ".notdef");
    // A glyph procedure has to be a stream given by reference. A code without one paints nothing
    // and is no error; the caller still moves on by its width.
    if (PS_DictGet(PS_DictOf(&f->charProcs), &key, &proc) != 0 || proc.type != PS_TREF) {
        g_ps->error = 0;
        return 0;
    }
    // Object and generation number in one key: object 12, generation 0 gives 12 << 32.
    const uint64_t at = uint64_t(uint32_t(proc.v.ref[0])) << 32 | uint32_t(proc.v.ref[1]);
    auto kept = f->charProcBytes.find(at);
    if (kept == f->charProcBytes.end()) {
        std::vector<uint8_t> read;
        if (!pdf_StreamBytes(proc.v.ref[0], proc.v.ref[1], &read, nullptr)) return 0;
        kept = f->charProcBytes.emplace(at, std::move(read)).first;
    }
    // A copy: the procedure may show text in this very font, or change the fonts in use.
    const std::vector<uint8_t> bytes = kept->second;
    if (PS_GSave() != 0) return 1;
    PsMatrix fm, m;
    std::memcpy(fm.m, f->fontMatrix, sizeof fm.m);
    PS_ConcatMatrix(&fm, &trm, &m);
    // The procedure draws in glyph space, so the current matrix becomes the font matrix followed
    // by the text rendering matrix.
    std::memcpy(PS_GS()->ctm, m.m, sizeof m.m);
    PS_ClearPath(PS_GS()->path);
    // PS_GSave does not reach the run state, so the text parameters, both text matrices and inText
    // are saved by hand. The procedure can change them with text operators of its own.
    const PdfTextParams text = r.text;
    const PsMatrix tm = r.textMatrix, lm = r.lineMatrix;
    const int32_t inText = r.inText;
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
    // The font is set only when another dictionary is current, so a run of strings in one font
    // sets it once.
    if (g->font.font.type != PS_TDICT || PS_DictOf(&g->font.font) != PS_DictOf(&f->deviceFont)) {
        const PsObject font = f->deviceFont;
        if (PS_SetFont(&font) != 0) {
            g_ps->error = 0;
            return 0;
        }
    }
    const PdfTextParams& t = r.text;
    // The font size is left out here, unlike in textRenderMatrix. It goes into the font matrix
    // below, where size 12 gives 0.012.
    PsMatrix h{{t.horizScale, 0, 0, 1, 0, t.rise}}, a, m;
    PS_ConcatMatrix(&h, &r.textMatrix, &a);
    const PsMatrix ctm = PS_CTM();
    PS_ConcatMatrix(&a, &ctm, &m);
    float savedFm[6];
    std::memcpy(savedFm, g->font.fontMatrix, sizeof savedFm);
    for (int i = 0; i < 4; ++i) g->font.fontMatrix[i] = i == 0 || i == 3 ? 0.001f * t.fontSize : 0.0f;
    g->font.fontMatrix[4] = g->font.fontMatrix[5] = 0;
    std::memcpy(g->ctm, m.m, sizeof m.m);
    PsPath* saved = g->path;
    PsPath* scratch = PS_NewPath();
    int result = 0;
    if (scratch) {
        // A scratch path with one point at the origin stands in for the page's path, so the text
        // starts at the place the matrix gives and a path under construction is not touched.
        g->path = scratch;
        PS_PathAddPoint(scratch, 0, 0, 0, 0, 0);
        result = PS_ShowString(1, 32, t.charSpacing, 0, t.wordSpacing, 0, bytes, length);
        g->path = saved;
        PS_FreePath(scratch);
    }
    // Matrix and font matrix go back, so the call leaves no trace in the graphics state beyond the
    // current font. The caller moves the text matrix by the PDF's widths.
    std::memcpy(g->ctm, ctm.m, sizeof ctm.m);
    std::memcpy(g->font.fontMatrix, savedFm, sizeof savedFm);
    g_ps->error = 0;
    return result;
}

// A composite font's string as codes (one or two bytes by its CMap's code space) and their
// CIDs.
void compositeCodes(const PdfFont* f, const uint8_t* bytes, int32_t length, std::vector<uint32_t>* codes,
                    std::vector<uint32_t>* cids, std::vector<uint8_t>* sizes) {
    const PsCMap* builtin = f->embeddedCMap ? nullptr : PS_FindBuiltinCMap(f->cid.cmapNumber);
    const bool identity = std::strncmp(f->encodingName, "Id", 2) == 0;
    auto oneByte = [&](uint8_t b) {
        if (f->embeddedCMap) {
            for (size_t i = 0; i + 1 < f->oneByteSpace.size(); i += 2)
                if (b >= f->oneByteSpace[i] && b <= f->oneByteSpace[i + 1]) return true;
            return false;
        }
        // Identity codes are two bytes each, whatever their first byte.
        if (identity) return false;
        if (builtin && builtin->codeSpace) {
            const PsCMapCodeSpace& cs = *builtin->codeSpace;
            if (cs.twoByteCount == 0) return true;
            for (int i = 0; i < cs.oneByteCount; ++i)
                if (b >= cs.oneByte[i][0] && b <= cs.oneByte[i][1]) return true;
            return false;
        }
        // Named CMaps without a table: Unicode names take two bytes, the others the lead bytes of
        // their character set.
        if (f->cid.flags & 0x8) return false;
        // For Japanese the lead bytes are 0x81 to 0x9F and 0xE0 to 0xFC; the other sets take 0x81
        // to 0xFE as lead bytes. The rest are codes of one byte.
        if (f->cid.charset == 128) return b < 0x81 || (b > 0x9F && b < 0xE0) || b > 0xFC;
        return b < 0x81 || b == 0xFF;
    };
    for (int32_t i = 0; i < length;) {
        uint32_t code = bytes[i];
        uint8_t size = 1;
        if (!oneByte(bytes[i]) && i + 1 < length) code = uint32_t(bytes[i]) << 8 | bytes[i + 1], size = 2;
        else if (!oneByte(bytes[i])) break;  // a lone lead byte at the end
        i += size;
        uint32_t cid = code;
        if (f->embeddedCMap) {
            // CID 0 stands for a code the embedded program does not map.
            cid = 0;
            const std::vector<uint32_t>& r = f->cidRanges;
            size_t lo = 0, hi = r.size() / 3;
            // Halving finds the first range that does not end below the code, and the loop after
            // it goes on while ranges still start at or before the code. A range 0x20 to 0x7E from
            // CID 1 gives 0x41 the CID 1 + 0x41 - 0x20 = 34.
            while (lo < hi) {
                const size_t mid = (lo + hi) / 2;
                if (r[3 * mid + 1] < code) lo = mid + 1;
                else hi = mid;
            }
            for (size_t k = lo; k < r.size() / 3 && r[3 * k] <= code; ++k)
                if (code <= r[3 * k + 1]) {
                    cid = r[3 * k + 2] + code - r[3 * k];
                    break;
                }
        }
        codes->push_back(code);
        cids->push_back(cid);
        sizes->push_back(size);
    }
}

void appendUtf8(std::string* out, uint32_t u) {
    // U+00E9 becomes C3 A9, and U+20AC becomes E2 82 AC.
    if (u < 0x80) *out += char(u);
    else if (u < 0x800) *out += char(0xC0 | (u >> 6)), *out += char(0x80 | (u & 0x3F));
    else *out += char(0xE0 | (u >> 12)), *out += char(0x80 | ((u >> 6) & 0x3F)), *out += char(0x80 | (u & 0x3F));
}

// Tests read what the fonts' code maps make of each string: a blank where a string does not
// start where the last one ended.
void logText(PdfRunState& r, const PdfFont* f, const std::vector<uint32_t>& codes) {
    if (!r.textLog) return;
    const PsMatrix trm = textRenderMatrix(r);
    const float x = trm.m[4], y = trm.m[5];
    // The size on the page sets the tolerance: at 10 units a string that starts more than 2 units
    // sideways or 5 units up or down from the last end gets a blank before it. The floor keeps the
    // tolerance above 0 for a collapsed matrix.
    const float size = std::max(1e-3f, std::hypot(trm.m[2], trm.m[3]));
    if (!r.textLog->empty() && (std::fabs(y - r.logEnd[1]) > 0.5f * size || std::fabs(x - r.logEnd[0]) > 0.2f * size))
        *r.textLog += ' ';
    const PdfFontSlot* slot =
        f->slot >= 0 && f->slot + 1 < int32_t(r.slots.size()) ? &r.slots[size_t(f->slot) + 1] : nullptr;
    for (uint32_t code : codes) {
        uint32_t u = 0;
        // A simple font without a program is read through its slot's Windows map as finishFont
        // left it. Otherwise ToUnicode is asked first, and the glyph names of a simple font last.
        // A code without a character adds nothing.
        if (!f->composite && slot && !f->embedded) {
            u = unicodeOfWin(slot->winMap[code & 255]);
        } else if (f->cid.toUnicode && PS_CMapFind(f->cid.toUnicode, code, &u)) {
        } else if (!f->composite) {
            u = unicodeOfName(f->names[code & 255]);
        }
        if (u) appendUtf8(r.textLog, u);
    }
}
void logEnd(PdfRunState& r) {
    if (!r.textLog) return;
    // Called once the string has moved the text matrix, so it notes where the string ended for the
    // next logText to compare with.
    const PsMatrix trm = textRenderMatrix(r);
    r.logEnd[0] = trm.m[4];
    r.logEnd[1] = trm.m[5];
}
}  // namespace

namespace {
// The outlines a font without a program is stroked with in render mode 1: those of the
// standard font it shows in, from the fonts folder; null when there are none.
PdfFont* strokeOutlines(PdfFont* f) {
    if (f->strokeTried) return f->strokeFont;
    // Set before the attempt, so a font whose outlines cannot be found is not looked for again
    // with each string.
    f->strokeTried = 1;
    char name[64];
    if (PS_MapFontName(f->substitute, name, sizeof name) != 0 || !g_ps->fontsFolder[0]) return nullptr;
    std::FILE* in = std::fopen((std::string(g_ps->fontsFolder) + "/" + name).c_str(), "rb");
    if (!in) return nullptr;
    std::vector<uint8_t> program;
    uint8_t buffer[65536];
    // Reading stops once 16 MB have been gathered.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0 && program.size() < (size_t(16) << 20);)
        program.insert(program.end(), buffer, buffer + n);
    std::fclose(in);
    PdfFont* s = newFont(f->resourceName);
    if (!s) return nullptr;
    std::snprintf(s->baseFont, sizeof s->baseFont, "%s", f->substitute);
    if (!loadType1Program(s, program, g_ps)) {
        pdf_FreeFont(s);
        g_ps->error = 0;
        return nullptr;
    }
    // The glyphs now come from the record, so the bytes of the file are no longer needed.
    s->program.clear();
    // Takes over the names of the font being stroked, so that each code picks the glyph the text
    // would show.
    std::memcpy(s->names, f->names, sizeof s->names);
    s->kind = PDF_FONT_OUTLINE;
    f->strokeFont = s;
    return s;
}
}  // namespace

void pdf_TextAdjust(double thousandths) {
    PdfRunState& r = *g_pdfRun;
    // The number is in thousandths of the font size and is subtracted: 200 at size 10 moves the
    // text back by 2 units.
    const double tx = -thousandths / 1000.0 * r.text.fontSize * r.text.horizScale;
    r.textMatrix = PS_MatrixProduct(PsMatrix{{1, 0, 0, 1, float(tx), 0}}, r.textMatrix);
}

int pdf_ShowString(const uint8_t* bytes, int32_t length) {
    PdfRunState& r = *g_pdfRun;
    PdfFont* f = r.text.font;
    if (!f) f = r.text.font = pdf_LoadFont(g_ps, nullptr, "");
    if (!f || !bytes || length <= 0) return 0;
    // The code lists of the last string serve the next; a Type 3 glyph showing text while they
    // are in use gets its own.
    struct Codes {
        std::vector<uint32_t> codes, cids;
        std::vector<uint8_t> sizes;
    };
    thread_local Codes kept;
    thread_local bool keptInUse = false;
    // The destructor gives the lists back on each of the returns below. A nested call finds them
    // in use, works in its own lists and leaves the flag alone.
    struct Claim {
        bool mine;
        explicit Claim(bool free) : mine(free) {
            if (mine) keptInUse = true;
        }
        ~Claim() {
            if (mine) keptInUse = false;
        }
    } claim(!keptInUse);
    Codes own;
    Codes& lists = claim.mine ? kept : own;
    std::vector<uint32_t>& codes = lists.codes;
    std::vector<uint32_t>& cids = lists.cids;
    std::vector<uint8_t>& sizes = lists.sizes;
    codes.clear();
    cids.clear();
    sizes.clear();
    if (f->composite) {
        compositeCodes(f, bytes, length, &codes, &cids, &sizes);
    } else {
        codes.assign(bytes, bytes + length);
        cids = codes;
    }
    logText(r, f, codes);
    const int mode = r.text.renderMode;
    // Word spacing belongs to the one-byte code 32, as PDF prescribes; the two-byte code 0x0020 of
    // a composite font gets none.
    auto spaceAt = [&](size_t i) { return f->composite ? sizes[i] == 1 && codes[i] == 32 : codes[i] == 32; };
    if (mode >= 4 && mode <= 7 && f->kind != PDF_FONT_TYPE3) {
        // Clipping modes, 7 too: the glyphs' outlines (a font without a program has its
        // standard font's) are kept for the clip ET makes, the text matrix left as it was.
        PdfFont* source = f->kind != PDF_FONT_DEVICE ? f : f->composite ? nullptr : strokeOutlines(f);
        if (source && (r.textClip || (r.textClip = PS_NewPath()))) {
            const PsMatrix start = r.textMatrix;
            for (size_t i = 0; i < cids.size(); ++i) {
                addOutlineGlyph(r.textClip, source, cids[i], textRenderMatrix(r));
                advance(r, widthOf(f, cids[i]), spaceAt(i));
            }
            // The painting below goes through the same string again, so it has to begin at the
            // same place.
            r.textMatrix = start;
        }
    }
    const bool stroked = mode == 1 || mode == 2 || mode == 5 || mode == 6;
    // Stays null when nothing is stroked, when the font has outlines of its own, and for a
    // composite font, whose codes the standard font's names do not cover.
    PdfFont* outlines = stroked && f->kind == PDF_FONT_DEVICE && !f->composite ? strokeOutlines(f) : nullptr;
    if (outlines && (mode == 1 || mode == 5)) {
        // Stroke only without a program: the standard font's outlines, stroked.
        PsPath* path = PS_NewPath();
        for (size_t i = 0; i < cids.size(); ++i) {
            addOutlineGlyph(path, outlines, cids[i], textRenderMatrix(r));
            advance(r, widthOf(f, cids[i]), spaceAt(i));
        }
        paintGlyphs(path, 1);
        logEnd(r);
        return 0;
    }
    if (f->kind == PDF_FONT_DEVICE || f->textElements) {
        if (mode != 3 && mode != 7) {
            // The driver maps the codes (and decodes composite text) through the font's slot.
            const size_t at = size_t(f->slot) + 1;
            // The slot is current only during the call, because the device looks up the string's
            // codes through it.
            g_pdfCurrentSlot = at < r.slots.size() ? &r.slots[at] : nullptr;
            showDevice(f, bytes, length);
            g_pdfCurrentSlot = nullptr;
        }
        // Fill and stroke: the text, then the standard font's outlines stroked over it.
        PsPath* stroke = outlines ? PS_NewPath() : nullptr;
        // Runs for the invisible modes as well, so that the text after this string still lands in
        // its place.
        for (size_t i = 0; i < cids.size(); ++i) {
            if (stroke) addOutlineGlyph(stroke, outlines, cids[i], textRenderMatrix(r));
            advance(r, widthOf(f, cids[i]), spaceAt(i));
        }
        if (stroke) paintGlyphs(stroke, 1);
        logEnd(r);
        return 0;
    }
    if (f->kind != PDF_FONT_TYPE3 && mode != 3 && mode != 7) {
        showOutlines(r, f, cids, spaceAt, mode);
        logEnd(r);
        return 0;
    }
    // Type 3 glyphs run their procedures; invisible text builds its outlines and moves on.
    for (size_t i = 0; i < cids.size(); ++i) {
        if (f->kind == PDF_FONT_TYPE3) showType3Glyph(f, cids[i], textRenderMatrix(r));
        else outlineOf(f, cids[i]);
        advance(r, widthOf(f, cids[i]), spaceAt(i));
    }
    logEnd(r);
    return 0;
}
