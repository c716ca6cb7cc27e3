// Text runs: creation with inline short texts and underscore runs, the kind's routines
// (copy, release, extent, text, replacement, font, standard object, split of the first
// character), and the splits and joins of line layout.
#include "etxotext.h"

#include "etxbidi.h"
#include "etxegf.h"
#include "etxofntt.h"
#include "etxofont.h"

#include "os/text.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/egf_draw.h"
#include "vx/fnt.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/rmm.h"
#include "vx/sel_clor.h"
#include "vx/sel_cp.h"
#include "vx/sel_os.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include <cstdio>
#include <cstring>

namespace etx {

namespace {

// Bits of Flags(). kInBlock tells where the text lies, so the Text and Wide helpers depend on it;
// kExtentValid says the cached extent matches the text; kSplitAtBreak marks a run that
// EtxTextRunJoinNext may merge back into the one before it. Value 8 has no name here but is taken:
// Render sets it once right-to-left text has been put into display order.
constexpr uint32_t kInBlock = 1, kExtentValid = 2, kRtl = 4, kSplitAtBreak = 16, kWide = 32, kListText = 64, kLightText = 128,
                   kElement = 256;

// The standard objects runs keep (flag kElement), by run: few runs are ever asked for one.
struct KeptElements {
    // Guards the map, which all runs share; a run's own flags are not covered by it.
    std::mutex lock;
    // Keyed by the run's address, so an entry has to go before that memory can serve another run;
    // Release sees to this through DropElement.
    std::unordered_map<const TextRun*, EEL_OBJECT*> of;
};
KeptElements& Kept() {
    static KeptElements* k = new KeptElements;  // never destroyed: runs may outlive static destruction
    return *k;
}

EEL_OBJECT* ElementOf(const TextRun* r) {
    // The flag spares runs without an element the lock and the lookup.
    if (!(r->Flags() & kElement)) return nullptr;
    KeptElements& k = Kept();
    std::lock_guard<std::mutex> hold(k.lock);
    const auto at = k.of.find(r);
    return at == k.of.end() ? nullptr : at->second;
}

// The pointer holds only until the text is next stored, since SetText may move it between the
// inline buffer and a block.
char* Text(TextRun* r) { return (r->Flags() & kInBlock) ? r->block.text : r->inlineText; }
// The 16-bit form is reachable only through the block, which is why a run that has one keeps its
// 8-bit text in a block too, however short.
uint16_t* Wide(const TextRun* r) { return (r->Flags() & kInBlock) ? r->block.wide : nullptr; }

bool FarEastSet(int32_t charset) { return charset == 128 || charset == 129 || charset == 134 || charset == 136; }

int32_t WideLength(const uint16_t* w) {
    // A null pointer counts as an empty text, so a run without the 16-bit form gives 0.
    int32_t n = 0;
    while (w && w[n]) ++n;
    return n;
}

// 8-bit text of a 16-bit text in a code page, and back.
std::string Narrow(const uint16_t* text, int32_t count, uint32_t codePage) {
    return os::text::FromUtf16(codePage, std::u16string_view(reinterpret_cast<const char16_t*>(text), size_t(count)));
}
std::u16string Widen(const char* text, int32_t length, uint32_t codePage) {
    return os::text::ToUtf16(codePage, std::string_view(text, size_t(length)));
}

// Whether a code page holds every unit of a 16-bit text (no page holds a surrogate).
bool Holds(uint32_t codePage, const uint16_t* text, int32_t count) {
    // The conversion sets this when it had to put a substitute for some unit; the converted text
    // itself is not needed. An empty text is held by every page.
    bool used = false;
    (void)os::text::FromUtf16(codePage, std::u16string_view(reinterpret_cast<const char16_t*>(text), size_t(count)),
                              &used);
    return !used;
}

// Single-byte pages whose letters the choice by character ranges leaves out: Central European,
// Baltic and Turkish text in a Western face (it would be written in 1252 as "?"), and Western
// letters in a national face.
constexpr uint32_t kLatinPages[] = {1252, 1250, 1257, 1254};

// The code page a run of 16-bit text in a face of the given page is written in.
uint32_t RunPage(const uint16_t* text, int32_t count, uint32_t codePage) {
    const uint32_t needed = UNICODE_StringDetermineCodepage(reinterpret_cast<const VXWCHAR*>(text), count, codePage);
    // The choice by character ranges counts only when it names a page other than the face's own,
    // 1252 or 0; otherwise the face's page is tried first.
    const uint32_t page = needed != codePage && needed != 1252 && needed != 0 ? needed : codePage;
    if (Holds(page, text, count)) return page;
    // First match wins, so the order of kLatinPages matters. If the face's page is 1252 and the
    // text has the Polish letter U+0142, which 1252 lacks, 1250 is the next page tried.
    for (uint32_t p : kLatinPages)
        if (p != page && Holds(p, text, count)) return p;
    // No page holds the whole text: the first choice stands, and units it lacks are substituted on
    // narrowing. EtxTextRunWideLead lets a caller cut the text beforehand so that this is avoided.
    return page;
}

// Units from the start of a text that one page holds.
int32_t HeldLead(uint32_t codePage, const uint16_t* text, int32_t count) {
    // Units are tested one at a time, so a surrogate ends the lead even when its pair is complete.
    int32_t i = 0;
    while (i < count && Holds(codePage, text + i, 1)) ++i;
    return i;
}

// Replaces the 16-bit form (NUL-terminated); false when memory runs out.
bool SetWide(TextRun* r, const char16_t* text, int32_t count) {
    // Both allocations come before any change to the run, so a false return leaves its text and
    // old form as they were. The source may lie in the old form, because it is copied before that
    // form is freed. kExtentValid is left alone here; SetText is what clears it.
    auto* block = static_cast<uint16_t*>(RMM_AllocName(size_t(count) + 1, sizeof(uint16_t), "etxotext.c", __LINE__));
    if (!block) return false;
    if (count > 0) std::memcpy(block, text, size_t(count) * sizeof(uint16_t));
    block[count] = 0;
    if (!(r->Flags() & kInBlock)) {
        // The text moves to a block of its own: the form takes the inline text's room.
        auto* held = static_cast<char*>(RMM_AllocName(size_t(r->length) + 1, 1, "etxotext.c", __LINE__));
        if (!held) {
            RMM_Free(block);
            return false;
        }
        // The inline text has to be copied out before block.text and block.wide are written, as
        // those fields lie over it.
        std::memcpy(held, r->inlineText, size_t(r->length) + 1);
        r->block.text = held;
        r->block.wide = nullptr;
        r->Flags() |= kInBlock;
    }
    if (r->block.wide) RMM_Free(r->block.wide);
    r->block.wide = block;
    r->Flags() |= kWide;
    return true;
}

void DropElement(TextRun* r);
// The 16-bit form again from the 8-bit text, when the run keeps one.
void RebuildWide(TextRun* r) {
    // Value 32 is kWide. Runs without a 16-bit form return at once, so callers may call this after
    // any change of the 8-bit text.
    if (!(r->Flags() & 32u)) return;
    const std::u16string w = Widen(Text(r), r->length, EtxCodePageOfCharset(r->Charset()));
    // When memory runs out the run loses its kWide mark and is measured and drawn from the 8-bit
    // text from then on; the caller is not told.
    if (!SetWide(r, w.data(), int32_t(w.size()))) r->Flags() &= ~32u;
}

// Drops the element built from the run's former text. Whatever changes the text has to come
// through here, or GetStdObj would go on handing out the old one.
void DropElement(TextRun* r) {
    if (!(r->Flags() & kElement)) return;
    EEL_OBJECT* e = nullptr;
    {
        // The entry is taken out under the lock but the element is destroyed after it is released,
        // so the destruction never runs with the shared lock held.
        KeptElements& k = Kept();
        std::lock_guard<std::mutex> hold(k.lock);
        if (const auto at = k.of.find(r); at != k.of.end()) {
            e = at->second;
            k.of.erase(at);
        }
    }
    r->Flags() &= ~kElement;
    if (e) EEL_DestroyObject(e);
}

// Stores the text inline or in a block; the old text goes (the new one may lie in it).
bool SetText(TextRun* r, const char* text, int32_t length) {
    // Both pointers are read first, since storing an inline text overwrites the room they lie in.
    char* old = (r->Flags() & kInBlock) ? r->block.text : nullptr;
    uint16_t* wide = Wide(r);
    // A short text still goes into a block when the run has a 16-bit form, because dropping the
    // block would lose the pointer to that form. The form itself is carried over unchanged, so the
    // caller has to bring it into step, by RebuildWide or by cutting it.
    if (length > kRunInlineChars || wide) {
        auto* block = static_cast<char*>(RMM_AllocName(size_t(length) + 1, 1, "etxotext.c", __LINE__));
        // Nothing has been changed yet, so a failed call leaves the run with its old text.
        if (!block) return false;
        std::memcpy(block, text, size_t(length));
        block[length] = 0;
        r->block.text = block;
        r->block.wide = wide;
        r->Flags() |= kInBlock;
    } else {
        // Goes through a buffer of its own because the source may be this run's inline text or its
        // block, as when CutAt shortens a run to the start of its own text.
        char held[sizeof r->inlineText] = {};
        if (length > 0) std::memcpy(held, text, size_t(length));
        std::memcpy(r->inlineText, held, sizeof held);
        r->Flags() &= ~kInBlock;
    }
    // Freed only after the copy, for the new text may point into the old block.
    if (old) RMM_Free(old);
    r->length = length;
    // The cached extent and the element both belong to the old text.
    r->Flags() &= ~kExtentValid;
    DropElement(r);
    return true;
}

// Gives up what the run holds but not the object itself. Pointers and flags are cleared as it
// goes, so a second call would find nothing left to free.
int32_t Release(EtxObject* o) {
    TextRun* r = TextRunOf(o);
    if (r->Flags() & kInBlock) {
        RMM_Free(r->block.text);
        if (r->block.wide) RMM_Free(r->block.wide);
    }
    r->block.text = nullptr;
    r->block.wide = nullptr;
    r->Flags() &= ~kInBlock;
    DropElement(r);
    if (r->font) etxobj_Release(r->font);
    r->font = nullptr;
    return 0;
}

EtxObject* Copy(const EtxObject* o) {
    TextRun* r = TextRunOf(const_cast<EtxObject*>(o));
    // The copy is built anew from the 8-bit text, so a Far-East run gets its own 16-bit form and
    // no extent or element is shared. The list mark is passed at creation because it also switches
    // off the handling of tracked changes there; the split mark is not carried over.
    EtxObject* c = EtxTextRunCreate(Text(r), r->length, r->font, (r->Flags() & kListText) ? 1 : 0);
    if (c) TextRunOf(c)->Flags() |= r->Flags() & kLightText;
    return c;
}

const EtxBox* GetBox(EtxObject* o) { return EtxTextRunExtent(o); }

// The boxes of the text before a range and of the range, each measured alone; a range
// outside the text is cut to it.
int32_t GetRangeBox(EtxObject* o, int16_t first, int32_t count, EtxBox* prefix, EtxBox* range, int32_t* slant) {
    TextRun* r = TextRunOf(o);
    const EtxBox* whole = EtxTextRunExtent(o);
    // With a length of 10, first 8 and count 5 give start 8 and n 2; comparing count with what is
    // left, not adding it to start, keeps a huge count from overflowing.
    int32_t start = first < 0 ? 0 : first > r->length ? r->length : first;
    int32_t n = count < 0 ? 0 : count > r->length - start ? r->length - start : count;
    EtxBox before{}, part{};
    if (start > 0 && etxofont_RunExtent(r->font, Text(r), start, &before) != 0) return -1;
    // The whole run takes the cached extent, which for a run with a 16-bit form was measured from
    // that form; parts are measured from the 8-bit text.
    if (start == 0 && n == r->length) part = *whole;
    else if (etxofont_RunExtent(r->font, Text(r) + start, n, &part) != 0) return -1;
    if (prefix) *prefix = before;
    if (range) *range = part;
    if (slant) *slant = 0;
    return 0;
}

const char* GetText(EtxObject* o, int16_t* length, int16_t* second) {
    TextRun* r = TextRunOf(o);
    if (length) *length = int16_t(r->length);
    // The second value handed back is the character set, which a caller needs to read the bytes.
    if (second) *second = r->Charset();
    return Text(r);
}

int32_t Replace(EtxObject* o, int32_t first, int32_t count, const char* text, int32_t length) {
    return EtxTextRunReplace(o, first, count, text, length);
}

EtxObject* GetFont(EtxObject* o) { return TextRunOf(o)->font; }

// Hidden text (\v) is what the group reader drops unless hidden text is shown.
int32_t Flags(EtxObject* o) {
    TextRun* r = TextRunOf(o);
    const EtxCharFormat* f = etxofont_Format(r->font);
    // The low bits are 1 for shown and 2 for hidden text; 4 is added for right-to-left text or a
    // character set from 128 up. Hidden right-to-left text gives 6.
    int32_t v = f && (f->styleFlags & (1u << 7)) ? 2 : 1;
    if ((r->Flags() & kRtl) || r->Charset() >= 128) v |= 4;
    return v;
}

// Only marks the extent as out of date; the next EtxTextRunExtent measures again.
void ResetLayout(EtxObject* o) { TextRunOf(o)->Flags() &= ~kExtentValid; }

// Makes the element on the first request and keeps it for later ones. The run goes on owning it:
// DropElement destroys it when the text changes or the run is released, so a caller must neither
// destroy it nor hold it past that. Empty runs and runs without a font give null.
void* GetStdObj(EtxObject* o, int32_t, void*) {
    TextRun* r = TextRunOf(o);
    if (!(r->Flags() & kElement) && r->length > 0 && r->font) {
        const EtxCharFormat* f = etxofont_Format(r->font);
        float scale = f->scaleX;
        FontSpec spec;
        etxofont_BuildSpec(r->font, &spec);
        // The width factor counts only for a format that is itself scaled; at a scale of exactly 1
        // the width below is passed as 0. A height of 240 with a final scale of 0.5 gives 12
        // points high and 6 wide.
        if (scale != 1.0f) scale *= spec.widthFactor;
        // The font's size in points, in the unit that says so: read as twips it drew a
        // twentieth as large.
        const EEL_MEAS height{MPL_UNIT_POINTS, 0, spec.height / 20.0},
            width{MPL_UNIT_POINTS, 0, scale == 1.0f ? 0.0 : spec.height / 20.0 * scale};
        // The face the font table gives the format's font number.
        EtxCharFormat named = *f;
        // The face is filled in on a local copy, so the font that other runs may share stays as it
        // is.
        if (!named.faceName[0]) std::strncpy(named.faceName, spec.faceName, sizeof named.faceName - 1);
        // The description keeps its colour as elements take it (black as 0xFFFFFF), as the
        // run's own drawing uses it: exchanged once more it drew black text white.
        EEL_OBJECT* e = etxegf_NewTextPiece(Text(r), r->length, &height, &width, &named, etxofont_Colour(r->font));
        if (e) {
            KeptElements& k = Kept();
            std::unique_lock<std::mutex> hold(k.lock);
            try {
                k.of[r] = e;
                // Set only after the map has taken the entry, so the flag never stands for a
                // missing element.
                r->Flags() |= kElement;
            } catch (const std::bad_alloc&) {
                // Unlocked first so that the element is destroyed without holding the shared lock,
                // as in DropElement.
                hold.unlock();
                EEL_DestroyObject(e);  // as if the element could not be made
            }
        }
    }
    return ElementOf(r);
}

void FreeStdText(EtxObject* o) { DropElement(TextRunOf(o)); }

int32_t SplitFirst(EtxObject* o) {
    TextRun* r = TextRunOf(o);
    // A run of one character has nothing to split off.
    if (r->length < 2) return -1;
    EtxObject* rest = EtxTextRunCreate(Text(r) + 1, r->length - 1, r->font, 0);
    if (!rest) return -1;
    // Kept in a local so the new text does not lie in the run being rewritten. The split is by
    // bytes: one byte stays and the rest goes to the new run.
    char first = Text(r)[0];
    if (!SetText(r, &first, 1)) {
        etxobj_Release(rest);
        return -1;
    }
    RebuildWide(r);
    // The new run enters the list last, after every step that can fail, so a failed split leaves
    // the list unchanged.
    etxobj_InsertAfter(o, rest);
    return 0;
}

// Cuts the run at `at` bytes and puts the rest after it as a new run.
int32_t CutAt(EtxObject* o, int32_t at, uint32_t restFlags) {
    TextRun* r = TextRunOf(o);
    EtxObject* rest = EtxTextRunCreate(Text(r) + at, r->length - at, r->font, 0);
    if (!rest) return -1;
    TextRunOf(rest)->Flags() |= restFlags;
    // The source is the run's own text, which SetText allows.
    if (!SetText(r, Text(r), at)) {
        etxobj_Release(rest);
        return -1;
    }
    // Shortening changed only the 8-bit text; the 16-bit form still has the full length until it
    // is made again.
    RebuildWide(r);
    etxobj_InsertAfter(o, rest);
    return 0;
}

// The run drawn at a placement: the display order once, the stretch, the font made for the
// device from the font specification, 8-bit text through the font library and 16-bit text
// through the complex-script module.
int32_t Render(EtxObject* o, void* view, void* layer, void* target, void* context, const EtxPlacement* p) {
    // The result is 0 even when nothing could be drawn, so callers cannot tell a skipped run from
    // a drawn one.
    TextRun* r = TextRunOf(o);
    auto* gui = static_cast<COM_GUI*>(target);
    auto* dsp = static_cast<const SEL_DSP*>(context);
    if (!r || !r->font || !p || !gui) return 0;
    // A layer drawn without its window keeps the map itself.
    const MPL_Map* map =
        view || layer ? reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(static_cast<OBJ_Object*>(view), static_cast<OBJ_Object*>(layer), DOC_VIEW_MAP))
                      : nullptr;
    double res = 1.0, aspect = 1.0;
    if (map) {
        MPL_GetResXFactor(1, 1, map, &res);
        MPL_GetAspect(map, &aspect);
    }
    // Written as a negation so that a NaN is replaced as well as zero and negative values;
    // RenderSpec divides by it.
    if (!(aspect > 0)) aspect = 1.0;
    const EtxBox* x = EtxTextRunExtent(o);
    const EtxCharFormat* f = etxofont_Format(r->font);
    // Right-to-left text goes into display order once; the bit keeps a second drawing as it is.
    if ((f->styleFlags & (1u << 13)) && !(f->styleFlags & (1u << 14)) && !(r->Flags() & 8u)) {
        EtxTextReOrderRtoL(Text(r), r->length, r->Charset());
        r->Flags() |= 8u;
    }
    const auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    FontSpec spec;
    if (EtxTextRunRenderSpec(o, p, aspect, sys ? sys->insertSpacesWhenStretchingText : 1, &spec) != 0) return 0;
    // Black (automatic) text placed on dark shading is drawn white.
    if ((r->Flags() & kLightText) && spec.textColour == 0xFFFFFF) spec.textColour = spec.secondColour = spec.backColour = 0;
    // The drawing mode takes the engine's colours; the font, the device's.
    const uint32_t textColour = spec.textColour;
    spec.textColour = SEL_CLOR_XlatCOLOURtoGUI(spec.textColour, dsp);
    spec.secondColour = SEL_CLOR_XlatCOLOURtoGUI(spec.secondColour, dsp);
    spec.backColour = SEL_CLOR_XlatCOLOURtoGUI(spec.backColour, dsp);
    // A text fill of style 1 fills the glyphs in the text colour without their outline.
    uint32_t fillColour = f->fillColour;
    if (f->fillStyle == 1) {
        spec.flags &= ~((1u << 1) | (1u << 14));
        // The style flags for the outline go from the font specification and the fill takes the
        // text's colour, which already includes the change to white on dark shading.
        fillColour = textColour;
    }
    // The baseline below the origin, in the view's units.
    const double base = int32_t(double(EtxTextRunBaseline(o)) * int32_t(res) * 2.8444444444444446);
    // The rotation is in tenths of a degree. At 900, a quarter turn, the sine is 1 and the cosine
    // 0, so the whole distance to the baseline goes to x and none to y; unrotated text moves in y
    // alone.
    const double angle = p->rotation * 0.1 * M_PI / 180.0;
    const double bx = p->x + base * std::sin(angle), by = p->y + base * std::cos(angle);
    // Comes after the specification is filled but before the font is made, as it changes the face
    // name the font is made from.
    if (dsp) EtxTextRunPrinterFace(&spec, dsp->colourMode, SEL_OS_GetPlatform());
    FontDesc* d = FontDescOf(r->font);
    FontTable* table = d ? FontTableOf(d->fontTable) : nullptr;
    // A font table with a remap table has its fonts made through it; a font without a table takes
    // the plain way.
    FontObject* font = table && table->remap ? FNT_FontCreateWithRemapTbl(&spec, table->remap) : FNT_FontCreate(&spec);
    if (!font) return 0;
    EGF_MODE* mode = EGF_SetFillMode(gui, 0, textColour, fillColour, 0, uint32_t(f->fillStyle), 0, 0, dsp, map);
    if (FNT_FontSetDC(font, map, gui, nullptr, 0) == 0) {
        // Stays false when the run has no 16-bit form or drawing it fails, and the 8-bit text is
        // then drawn instead, so such a run still appears.
        bool drawn = false;
        if (r->Flags() & kWide)
            drawn = etxofont_DrawWide(r->font, font, map, gui, int32_t(bx), int32_t(by), x->width, x->width2, Wide(r),
                                      WideLength(Wide(r)), double(p->scaleX) * double(p->extraScaleX)) == 0;
        if (!drawn) FNT_FontDrawString(font, bx, by, Text(r), r->length, r->Charset());
        FNT_FontResetDC(font);
    }
    // The fill mode and the font are given back even when the font could not be set on the device.
    if (mode) EGF_ResetMode(gui, mode);
    FNT_FontDestroy(font);
    return 0;
}

}  // namespace

void EtxSpreadStretch(FontSpec* spec, const char* text, int32_t length, double extra) {
    if (!spec || !text) return;
    // Trailing spaces take no share of the stretch. For "ab cd  " last becomes 4, one space lies
    // before it, and the whole extra width goes to word spacing.
    int32_t last = length - 1;
    while (last >= 0 && text[last] == ' ') --last;
    // A blank text or a single character has no gap to widen, and the division below needs last
    // above 0.
    if (last <= 0) return;
    int32_t spaces = 0;
    for (int32_t i = 0; i < last; ++i)
        if (text[i] == ' ') ++spaces;
    if (spaces) spec->wordSpacing += float(extra / spaces);
    else spec->charSpacing += float(extra / last);
}

int32_t EtxTextRunPrinterFace(FontSpec* spec, int32_t displayMode, int32_t platform) {
    // Only the listed symbol faces are replaced, and only with bit 0x2000 of the mode set and a
    // platform value of at least 5. The result is 1 when the name was changed.
    if (!spec || !(displayMode & 0x2000) || platform < 5) return 0;
    const char* face = nullptr;
    if (std::strcmp(spec->faceName, "Symbol") == 0) face = "Symbol - PS";
    else if (std::strcmp(spec->faceName, "Monotype Sorts") == 0 || std::strcmp(spec->faceName, "Wingdings") == 0)
        face = "ZapfDingbats - PS";
    if (!face) return 0;
    std::snprintf(spec->faceName, sizeof spec->faceName, "%s", face);
    return 1;
}

int32_t EtxTextRunRenderSpec(EtxObject* o, const EtxPlacement* p, double aspect, int32_t insertSpaces, FontSpec* spec) {
    TextRun* r = TextRunOf(o);
    if (!r || !r->font || !p || !spec) return -1;
    const EtxBox* x = EtxTextRunExtent(o);
    // Has to come first: everything after it adjusts the values it fills in.
    etxofont_BuildSpec(r->font, spec);
    // This stretch always goes into spacing, never into the glyphs. A run 1000 wide at a scale of
    // 1.1 spreads 100 over its gaps.
    if (p->scaleX != 1.0f) EtxSpreadStretch(spec, Text(r), r->length, (double(p->scaleX) - 1.0) * x->width);
    if (p->extraScaleX != 1.0f) {
        // The second stretch follows the setting: spread as spacing like the first, and added to
        // it, or applied to the glyph width.
        if (insertSpaces) EtxSpreadStretch(spec, Text(r), r->length, (double(p->extraScaleX) - 1.0) * x->width);
        else spec->widthFactor *= p->extraScaleX;
    }
    // The placement's rotation is added to the font's own, so text that is already turned keeps
    // its angle relative to the placement.
    spec->escapement += float(p->rotation);
    spec->orientation += float(p->rotation);
    if (!(aspect > 0)) aspect = 1.0;
    spec->height = float(spec->height * (double(p->scaleY) / aspect) + 0.5);
    return 0;
}

void FillTextRunRoutines(KindRoutines* t) {
    // Fills only the entry of this kind, through which the general object code reaches the
    // routines above.
    KindRoutines& k = t[kTextRun];
    k.release = Release;
    k.copy = Copy;
    k.getBox = GetBox;
    k.getText = GetText;
    k.getRangeBox = GetRangeBox;
    k.replaceText = Replace;
    k.getFont = GetFont;
    k.resetLayout = ResetLayout;
    k.getStdObj = GetStdObj;
    k.freeStdText = FreeStdText;
    k.splitFirstChar = SplitFirst;
    k.flags = Flags;
    k.render = Render;
}

int32_t EtxTextRunIsUnderscoreRun(const char* text, int32_t length) {
    // Fewer than four characters never count. "__ _" does, four spaces do not, and any other
    // character ends the test.
    if (!text || length < 4) return 0;
    bool underscore = false;
    for (int32_t i = 0; i < length; ++i) {
        if (text[i] == '_') underscore = true;
        else if (text[i] != ' ') return 0;
    }
    return underscore ? 1 : 0;
}

// Null does not always mean failure: deleted text whose display is off also gives no run, so
// callers have to expect that. Text may be null only with length 0. The run takes its own
// reference of the font and copies the text.
EtxObject* EtxTextRunCreate(const char* text, int32_t length, EtxObject* font, int32_t listText) {
    if (length < 0 || (length > 0 && !text) || !FontDescOf(font)) return nullptr;
    const EtxCharFormat* marked = etxofont_Format(font);
    // Text of list labels skips the handling of tracked changes altogether.
    if (!listText && marked->tracked && (marked->styleFlags & (7u << 4))) {
        const int32_t* tracked = marked->tracked;
        if (marked->styleFlags & (1u << 5)) {
            // Deleted text: hidden unless changes are shown, else one sign for some marks.
            if (!tracked[0]) return nullptr;
            static const char* const kSigns[8] = {"H", nullptr, nullptr, nullptr, nullptr, nullptr, "^", "#"};
            const int32_t mark = tracked[3];
            // Marks 0, 6 and 7 replace the text by "H", "^" and "#"; any other mark, in range or
            // not, keeps the deleted text itself.
            if (mark >= 0 && mark < 8 && kSigns[mark]) {
                text = kSigns[mark];
                length = 1;
            }
        }
        if (tracked[0]) etxofont_MarkRevision(font, tracked);
    }
    EtxObject* o = etxobj_Create(kTextRun, int32_t(sizeof(TextRun)));
    if (!o) return nullptr;
    TextRun* r = TextRunOf(o);
    // The 8-bit text has to be stored before SetWide, which moves the stored text into a block to
    // make room for the form.
    if (!SetText(r, text, length)) {
        etxobj_Release(o);
        return nullptr;
    }
    const EtxCharFormat* f = etxofont_Format(font);
    r->font = etxobj_Clone(font);
    if (f->styleFlags & (1u << 13)) r->Flags() |= kRtl;
    if (listText) r->Flags() |= kListText;
    r->Charset() = uint8_t(f->charset);
    // Far-East text keeps a 16-bit form for the complex-script paths.
    if (FarEastSet(f->charset) && etxofont_UniscribeEnabled() && length > 0) {
        const std::u16string w = Widen(text, length, EtxCodePageOfCharset(f->charset));
        if (!w.empty() && !SetWide(r, w.data(), int32_t(w.size()))) {
            etxobj_Release(o);
            return nullptr;
        }
        return o;
    }
    // Underscore runs of two faces are drawn narrower, as their fill lines are.
    if (EtxTextRunIsUnderscoreRun(text, length)) {
        FontSpec spec;
        etxofont_BuildSpec(font, &spec);
        const float factor = !std::strcmp(spec.faceName, "Univers") ? 0.9f : !std::strcmp(spec.faceName, "Arial") ? 0.99f : 0.0f;
        if (factor != 0.0f) {
            // The font may be shared, so the run gets a changed copy and gives back the reference
            // it took above. If no copy can be made the run keeps its normal width.
            if (EtxObject* narrow = etxobj_Copy(font)) {
                FontDescOf(narrow)->format.scaleX *= factor;
                // The checksum is made from the format, so it has to be taken again after the
                // scale changed.
                FontDescOf(narrow)->checksum = etxofont_Checksum(&FontDescOf(narrow)->format);
                etxobj_Release(r->font);
                r->font = narrow;
            }
        }
    }
    return o;
}

// Tells how many units to put into one run, so that EtxTextRunCreateWide can write them in a
// single code page. For a valid text the answer is at least 1, so a caller that loops always
// advances. Far-East fonts take the whole text at once.
int32_t EtxTextRunWideLead(const uint16_t* text, int32_t count, EtxObject* font) {
    const EtxCharFormat* f = FontDescOf(font) ? etxofont_Format(font) : nullptr;
    if (!text || count <= 0 || !f || FarEastSet(f->charset)) return count < 0 ? 0 : count;
    const uint32_t codePage = EtxCodePageOfCharset(f->charset);
    const uint32_t whole = RunPage(text, count, codePage);
    if (Holds(whole, text, count)) return count;
    // Text in letters of several pages (Polish beside Lithuanian, Latin beside Greek): the
    // longest lead one page holds; text no page holds (emoji) goes on to the next held unit.
    const uint32_t pages[] = {whole, 1250, 1257, 1254, 1252, 1253, 1251, 1255, 1256};
    int32_t best = 0;
    // The pages are compared by how far each gets from the start: if they hold 2, 3 and 0 units,
    // the lead is 3.
    for (uint32_t p : pages) best = std::max(best, HeldLead(p, text, count));
    if (best > 0) return best;
    auto held = [&](int32_t at) {
        for (uint32_t p : pages)
            if (Holds(p, text + at, 1)) return true;
        return false;
    };
    // Starts at 1 because the first unit is already known to be held by no page. An emoji of two
    // surrogates followed by "a" gives 2, which keeps the pair together.
    int32_t i = 1;
    while (i < count && !held(i)) ++i;
    return i;
}

EtxObject* EtxTextRunCreateWide(const uint16_t* text, int32_t count, EtxObject* font) {
    // Without the complex-script module no such run is made, and the caller gets null.
    if (!etxofont_UniscribeEnabled() || !text || count < 0 || !FontDescOf(font)) return nullptr;
    const EtxCharFormat* f = etxofont_Format(font);
    EtxObject* o = etxobj_Create(kTextRun, int32_t(sizeof(TextRun)));
    if (!o) return nullptr;
    TextRun* r = TextRunOf(o);
    // Here the 16-bit form comes first and the 8-bit text last, the reverse of EtxTextRunCreate:
    // the code page for the 8-bit text is known only after the face has been chosen, and SetText
    // keeps the form it finds.
    if (!SetWide(r, reinterpret_cast<const char16_t*>(text), count)) {
        etxobj_Release(o);
        return nullptr;
    }
    r->font = etxobj_Clone(font);
    if (f->styleFlags & (1u << 13)) r->Flags() |= kRtl;
    int32_t charset = f->charset;
    uint32_t codePage = EtxCodePageOfCharset(charset);
    if (!FarEastSet(charset)) {
        const uint32_t needed = RunPage(text, count, codePage);
        if (needed != codePage) {
            // Another script: the format in that script's character set, and its face found or
            // added in the font table under the script's name.
            EtxCharFormat g = *f;
            g.charset = int32_t(SEL_XlatCodepageToCharset(needed));
            FontDesc* d = FontDescOf(font);
            EtxObject* table = d->fontTable;
            if (EtxFontEntry* e = table ? etxofntt_Entry(table, f->fontNumber) : nullptr) {
                char face[sizeof e->font.face];
                std::memcpy(face, e->font.face, sizeof face);
                face[sizeof face - 1] = 0;
                const char* script = FNT_FontQueryScriptName(1, uint8_t(g.charset));
                std::string named = std::string(face) + " <" + (script ? script : "") + ">";
                // Looked up before it is added, so further runs in the same script share one table
                // entry.
                int32_t number = etxofntt_FindByFace(table, named.c_str());
                if (number < 0) {
                    EtxFontRecord rec = e->font;
                    // The record starts as a copy of the original face's entry; its number is
                    // unset so that the old one is not taken over.
                    rec.number = kPropUnset;
                    rec.charset = uint8_t(g.charset);
                    etxofntt_CopyFace(rec.face, named.c_str());
                    const uint32_t added = etxofntt_AddFont(table, &rec);
                    number = added == 0xFFFFFFFFu ? -1 : int32_t(added);
                }
                if (number >= 0) {
                    g.fontNumber = number;
                    etxofntt_CopyFace(g.faceName, named.c_str());
                }
            }
            // Character set and code page change only together with the font. If the new font
            // cannot be made, the run stays in the original font and its text is written in that
            // font's page.
            if (EtxObject* other = etxofont_Create(&g, table, nullptr)) {
                etxobj_Release(r->font);
                r->font = other;
                charset = g.charset;
                codePage = needed;
            }
        }
    }
    r->Charset() = uint8_t(charset);
    // Written in the page finally chosen, which matches the character set stored just before.
    const std::string narrow = Narrow(text, count, codePage);
    if (!SetText(r, narrow.data(), int32_t(narrow.size()))) {
        etxobj_Release(o);
        return nullptr;
    }
    // Only Far-East runs keep both forms.
    if (!FarEastSet(charset)) EtxTextRunDropWide(o);
    return o;
}

// The form stays the run's own and NUL-terminated; the pointer is good until the text changes or
// the form is dropped. Null means the run has only 8-bit text.
const uint16_t* EtxTextRunWideText(EtxObject* o, int32_t* count, int32_t* charset) {
    TextRun* r = TextRunOf(o);
    if (!r || !(r->Flags() & kWide)) return nullptr;
    if (count) *count = WideLength(Wide(r));
    if (charset) *charset = r->Charset();
    return Wide(r);
}

int32_t EtxTextRunCharCount(EtxObject* o) {
    TextRun* r = TextRunOf(o);
    if (!r) return 0;
    const char* t = Text(r);
    // In other character sets a byte is a character. Set 130 is stepped through here as well,
    // though FarEastSet does not include it.
    if (r->Charset() != 128 && r->Charset() != 129 && r->Charset() != 130 && r->Charset() != 134 && r->Charset() != 136)
        return r->length;
    int32_t n = 0;
    for (int32_t i = 0; i < r->length; ++n) {
        uint16_t code = 0;
        const int32_t bytes = FNT_GetCharNumBytes(t + i, r->length - i, uint8_t(r->Charset()), &code);
        // A two-byte character cut off at the end of the run counts as one and moves on by one
        // byte, so the loop stays inside the text. Three bytes holding one double and one single
        // character give 2.
        i += bytes > 1 && i + 1 < r->length ? 2 : 1;
    }
    return n;
}

int32_t EtxTextRunHasFarEast(EtxObject* o) {
    TextRun* r = TextRunOf(o);
    // Looks only at the 16-bit form, so a run without one answers 0 whatever its character set.
    if (!r || !(r->Flags() & kWide)) return 0;
    static const uint16_t kRanges[][2] = {{0x4E00, 0x9FFF}, {0x3000, 0x33FF}, {0xAC00, 0xD7A3}, {0x1100, 0x11FF},
                                          {0xF900, 0xFAFF}, {0xFE30, 0xFE6F}, {0xFF00, 0xFFEF}, {0x2500, 0x25FF}};
    for (const uint16_t* w = Wide(r); *w; ++w)
        for (const auto& g : kRanges)
            if (*w >= g[0] && *w <= g[1]) return 1;
    return 0;
}

void EtxTextRunDropWide(EtxObject* o) {
    TextRun* r = TextRunOf(o);
    if (!r) return;
    if (r->Flags() & kInBlock) {
        if (r->block.wide) RMM_Free(r->block.wide);
        r->block.wide = nullptr;
        // A short text goes back beside the run, where it lies in a run that never had the form.
        if (r->length <= kRunInlineChars) {
            char* t = r->block.text;
            // The text is copied out before the inline buffer is written, because that buffer
            // overlaps the block pointers; t keeps the address to free.
            char held[sizeof r->inlineText] = {};
            if (r->length > 0) std::memcpy(held, t, size_t(r->length));
            std::memcpy(r->inlineText, held, sizeof held);
            r->Flags() &= ~kInBlock;
            RMM_Free(t);
        }
    }
    r->Flags() &= ~kWide;
}

void EtxTextRunSetFont(EtxObject* o, EtxObject* font) {
    // Stores the pointer alone: no reference is taken, the old font is not released and the extent
    // is not reset. Release will later give back one reference of whatever font is stored, so the
    // caller has to settle the counts.
    if (TextRun* r = TextRunOf(o)) r->font = font;
}
void EtxTextRunSetListText(EtxObject* o, int32_t on) {
    if (TextRun* r = TextRunOf(o)) r->Flags() = on ? r->Flags() | kListText : r->Flags() & ~kListText;
}
void EtxTextRunSetLightText(EtxObject* o, int32_t on) {
    if (TextRun* r = TextRunOf(o)) r->Flags() = on ? r->Flags() | kLightText : r->Flags() & ~kLightText;
}
int32_t EtxTextRunIsListText(EtxObject* o) {
    TextRun* r = TextRunOf(o);
    return r && (r->Flags() & kListText) ? 1 : 0;
}
int32_t EtxTextRunIsWide(EtxObject* o) {
    TextRun* r = TextRunOf(o);
    return r && (r->Flags() & kWide) ? 1 : 0;
}

namespace {
// The tracked-change record of a run's text with its display on, else NULL.
const int32_t* Shown(EtxObject* o, uint32_t bit) {
    // The record's first value switches the display of changes on; while it is 0 every question
    // below answers 0.
    TextRun* r = TextRunOf(o);
    const EtxCharFormat* f = r ? etxofont_Format(r->font) : nullptr;
    if (!f || !(f->styleFlags & bit) || !f->tracked || !f->tracked[0]) return nullptr;
    return f->tracked;
}
}  // namespace

int32_t EtxTextRunIsDeletedMarked(EtxObject* o) {
    const int32_t* t = Shown(o, 1u << 5);
    // The same three marks for which EtxTextRunCreate puts a sign in place of the text.
    return t && (t[3] == 0 || t[3] == 6 || t[3] == 7) ? 1 : 0;
}
int32_t EtxTextRunIsDeletedMark5(EtxObject* o) {
    const int32_t* t = Shown(o, 1u << 5);
    return t && t[3] == 5 ? 1 : 0;
}
int32_t EtxTextRunIsDeletedMark0(EtxObject* o) {
    const int32_t* t = Shown(o, 1u << 5);
    return t && t[3] == 0 ? 1 : 0;
}
int32_t EtxTextRunIsRevised(EtxObject* o) { return Shown(o, 1u << 4) ? 1 : 0; }
int32_t EtxTextRunHasAuthor(EtxObject* o) { return Shown(o, 1u << 6) ? 1 : 0; }

int32_t EtxTextRunWiderThan(EtxObject* o, int32_t width) {
    const EtxBox* x = EtxTextRunExtent(o);
    // Compares width, not width2, so trailing spaces do not make a run too wide.
    return x && x->width > width ? 1 : 0;
}

void EtxTextRunReleaseElement(EtxObject* o) {
    if (TextRun* r = TextRunOf(o)) DropElement(r);
}

const char* EtxTextRunText(EtxObject* o, int32_t* length, int32_t* charset) {
    TextRun* r = TextRunOf(o);
    if (!r) return nullptr;
    if (length) *length = r->length;
    if (charset) *charset = r->Charset();
    return Text(r);
}

int32_t EtxTextRunReplace(EtxObject* o, int32_t start, int32_t count, const char* text, int32_t length) {
    TextRun* r = TextRunOf(o);
    // The count is compared with what is left after start, so large values cannot overflow. A
    // range outside the text is refused here, not cut to fit as in GetRangeBox.
    if (!r || start < 0 || count < 0 || start > r->length || count > r->length - start || length < 0 ||
        (length > 0 && !text))
        return -1;
    // Equal lengths are overwritten in place without allocating; memmove allows a source inside
    // the same text. SetText is not involved, so the extent, the element and the 16-bit form have
    // to be looked after here.
    if (count == length) {
        std::memmove(Text(r) + start, text, size_t(length));
        r->Flags() &= ~kExtentValid;
        DropElement(r);
        RebuildWide(r);
        return 0;
    }
    const int64_t total = int64_t(r->length) - count + length;
    // The text routine reports lengths as 16-bit signed numbers, and 32767 is the largest of
    // these.
    if (total > 32767) return -1;
    // The result is put together apart from the run, since all its pieces may lie in the text
    // being replaced. Replacing 2 of 5 bytes by 3 gives a total of 6.
    auto* joined = static_cast<char*>(RMM_AllocName(size_t(total) + 1, 1, "etxotext.c", __LINE__));
    if (!joined) return -1;
    std::memcpy(joined, Text(r), size_t(start));
    std::memcpy(joined + start, text, size_t(length));
    std::memcpy(joined + start + length, Text(r) + start + count, size_t(r->length - start - count));
    const bool ok = SetText(r, joined, int32_t(total));
    RMM_Free(joined);
    if (ok) RebuildWide(r);
    return ok ? 0 : -1;
}

const EtxBox* EtxTextRunExtent(EtxObject* o) {
    TextRun* r = TextRunOf(o);
    if (!r) return nullptr;
    // Measured on demand and kept until the text changes or the layout is reset. The 16-bit form
    // is used when there is one.
    if (!(r->Flags() & kExtentValid)) {
        const int32_t rc = (r->Flags() & kWide) ? etxofont_RunExtentWide(r->font, Wide(r), WideLength(Wide(r)), &r->extent)
                                              : etxofont_RunExtent(r->font, Text(r), r->length, &r->extent);
        // A failed measurement leaves the bit clear, so the next call tries again; the pointer
        // comes back either way, and a caller that must know checks the bit, as
        // EtxTextRunPartialExtent does.
        if (rc == 0) r->Flags() |= kExtentValid;
    }
    return &r->extent;
}

int32_t EtxTextRunBaseline(EtxObject* o) {
    TextRun* r = TextRunOf(o);
    if (!r || !r->font) return 0;
    const EtxBox* x = EtxTextRunExtent(o);
    const EtxCharFormat* f = etxofont_Format(r->font);
    // Only the first matching case counts, and the two style bits go before explicit distances. A
    // positive shift moves the baseline down: with an ascent of 1000, style bit 2 gives 1000 - 350
    // = 650. For lowering and raising, both 60 and 0 mean no shift.
    int32_t shift = 0;
    if (f->styleFlags & 2u) shift = int32_t(-0.35 * x->ascent);
    else if (f->styleFlags & 1u) shift = x->descent;
    else if (f->lowering != 60 && f->lowering != 0) shift = f->lowering;
    else if (f->raising != 60 && f->raising != 0) shift = -f->raising;
    // Added in 64 bits and then limited, so extreme distances in a document cannot overflow.
    return int32_t(std::clamp<int64_t>(int64_t(x->ascent) + shift, INT32_MIN / 2, INT32_MAX / 2));
}

int32_t EtxTextRunPartialExtent(EtxObject* o, int32_t start, int32_t count, EtxBox* out, int32_t* offset) {
    TextRun* r = TextRunOf(o);
    if (!r || !out) return -1;
    const EtxBox* whole = EtxTextRunExtent(o);
    // Without a valid extent neither the whole box nor the offset below would mean anything.
    if (!(r->Flags() & kExtentValid)) return -1;
    // Start and count are in bytes of the 8-bit text and are cut to it, so a range beyond the end
    // becomes an empty one.
    start = start < 0 ? 0 : start > r->length ? r->length : start;
    count = count < 0 ? 0 : count > r->length - start ? r->length - start : count;
    if (start == 0 && count == r->length) *out = *whole;
    else if (etxofont_RunExtent(r->font, Text(r) + start, count, out) != 0) return -1;
    if (offset) {
        const EtxCharFormat* f = etxofont_Format(r->font);
        if (f->styleFlags & 2u) *offset = int32_t(-0.65 * whole->ascent);
        else if (f->styleFlags & 1u) *offset = 0;
        else if (f->lowering != 60) *offset = f->lowering;
        else if (f->raising != 60) *offset = -f->raising;
        else *offset = 0;
    }
    return 0;
}

int32_t EtxTextRunSplitToFit(EtxObject* o, double width) {
    TextRun* r = TextRunOf(o);
    if (!r) return -1;
    EtxBreakState st{0, 0};
    const int32_t n = etxofont_BreakSearch(r->font, Text(r), r->length, width, &st);
    // Three outcomes: -1 when not even a first piece fits, 0 without a change when everything
    // fits, and otherwise a cut with the rest in a new run after this one.
    if (n <= 0) return -1;
    if (n >= r->length) return 0;
    return CutAt(o, n, 0);
}

int32_t EtxTextRunSplitAtBreak(EtxObject* o) {
    TextRun* r = TextRunOf(o);
    if (!r) return -1;
    if (r->Flags() & kWide) {
        // 16-bit text: the break character starts the new run.
        const int32_t n = WideLength(Wide(r));
        if (n < 2) return -1;
        // Searches back from the end and never takes position 0, which would leave this run empty.
        // "ab cd" becomes "ab" and " cd".
        int32_t at = n - 1;
        auto isBreak = [](uint16_t c) { return c == ' ' || c == '-' || (c >= 0x3000 && c <= 0xD7A3); };
        while (at > 0 && !isBreak(Wide(r)[at])) --at;
        if (at <= 0) return -1;
        EtxObject* rest = EtxTextRunCreateWide(Wide(r) + at, n - at, r->font);
        if (!rest) return -1;
        TextRunOf(rest)->Flags() |= kSplitAtBreak;
        const std::string narrow = Narrow(Wide(r), at, EtxCodePageOfCharset(r->Charset()));
        if (!SetText(r, narrow.data(), int32_t(narrow.size()))) {
            etxobj_Release(rest);
            return -1;
        }
        // The 16-bit form is shortened in place by a new terminator, which works because SetText
        // keeps the same form. It is done after the last step that can fail, so a failed split
        // leaves the form whole.
        Wide(r)[at] = 0;
        etxobj_InsertAfter(o, rest);
        return 0;
    }
    const char* t = Text(r);
    int32_t at = r->length - 1;
    while (at >= 0 && t[at] != ' ' && t[at] != '-') --at;
    // The break stays on this run; a break at the end leaves nothing to split off.
    if (at < 0 || at + 1 >= r->length) return -1;
    // With "ab cd" the space is at 2, so the cut at 3 leaves "ab " here and "cd" in the new run.
    // The mark lets EtxTextRunJoinNext undo the split.
    return CutAt(o, at + 1, kSplitAtBreak);
}

int32_t EtxTextRunSplitForLine(EtxObject* o, EtxObject* mark, double width, const EtxLineSplitState* st,
                               int32_t listFlag) {
    TextRun* r = TextRunOf(o);
    if (!r) return -1;
    const EtxLineSplitState none{0, 0, 0};
    if (!st) st = &none;
    const bool wide = (r->Flags() & kWide) != 0;
    const int32_t count = wide ? WideLength(Wide(r)) : r->length;
    const EtxBox* x = EtxTextRunExtent(o);
    int32_t at;
    // This mode does not try to fill the width. A first word that does not fit, or that is the
    // whole text, gives 0 with no split; a run with a 16-bit form always takes that way.
    if ((st->mode & 6u) == 2u) {
        // First-word mode: the first word and its spaces, when they fit.
        at = wide ? count : etxofont_FirstWord(r->font, Text(r), r->length, width);
        if (at == 0 || at >= count) return 0;
    } else {
        const bool list = (r->Flags() & kListText) && listFlag;
        if (!(st->flags & 2u)) {
            if (x->width <= width || list) {
                // A width2 above width means trailing spaces. They are taken off when the run
                // fits, so they do not hang at the end of the line.
                if (x->width2 > x->width) EtxTrimTrailingSpaces(o, mark);
                return 0;
            }
        } else {
            const bool trailing = x->width2 > x->width;
            const char* t = Text(r);
            // Exactly one space at the end, with a different character before it.
            const bool oneSpace = r->length >= 2 && t[r->length - 1] == ' ' && t[r->length - 2] != ' ';
            // A list run is let through however wide it is, except when it ends in more than one
            // space: then only the width decides.
            if (trailing && !oneSpace ? x->width <= width : (x->width <= width || list)) return 0;
        }
        EtxBreakState bs{st->wrapTrailingSpaces, 0};
        at = wide ? etxofont_BreakSearchWide(r->font, Wide(r), count, width)
                  : etxofont_BreakSearch(r->font, Text(r), r->length, width, &bs);
        // No place to break, or one only at the very end: -1 tells the caller that the run is too
        // wide and could not be divided.
        if (at <= 0 || at >= count) return -1;
    }
    if (!wide) return CutAt(o, at, 0);
    EtxObject* rest = EtxTextRunCreateWide(Wide(r) + at, count - at, r->font);
    if (!rest) return -1;
    const std::string narrow = Narrow(Wide(r), at, EtxCodePageOfCharset(r->Charset()));
    if (!SetText(r, narrow.data(), int32_t(narrow.size()))) {
        etxobj_Release(rest);
        return -1;
    }
    // As in EtxTextRunSplitAtBreak, the form is cut only once the 8-bit text has been stored.
    Wide(r)[at] = 0;
    etxobj_InsertAfter(o, rest);
    return 0;
}

int32_t EtxTextRunJoinNext(EtxObject* o) {
    TextRun* r = TextRunOf(o);
    // The last child's next points to the parent, so that comparison means there is no run to
    // join.
    if (!r || !o->parent || o->next == o->parent) return -1;
    EtxObject* next = o->next;
    TextRun* n = TextRunOf(next);
    if (!n || !(n->Flags() & kSplitAtBreak)) return -1;
    // Validity and widths are saved first because storing the joined text clears the extent;
    // afterwards the sums are put back, which spares measuring again.
    const bool bothValid = (r->Flags() & kExtentValid) && (n->Flags() & kExtentValid);
    EtxBox combined = r->extent;
    combined.width += n->extent.width;
    combined.width2 += n->extent.width2;
    if ((r->Flags() & kWide) && (n->Flags() & kWide)) {
        std::u16string joined(reinterpret_cast<const char16_t*>(Wide(r)));
        joined += reinterpret_cast<const char16_t*>(Wide(n));
        const std::string narrow = Narrow(reinterpret_cast<const uint16_t*>(joined.data()), int32_t(joined.size()),
                                          EtxCodePageOfCharset(r->Charset()));
        // SetWide goes before SetText so that SetText finds the joined form and carries it along,
        // and clears the extent last.
        if (!SetWide(r, joined.data(), int32_t(joined.size())) || !SetText(r, narrow.data(), int32_t(narrow.size())))
            return -1;
    } else if (EtxTextRunReplace(o, r->length, 0, Text(n), n->length) != 0) {
        return -1;
    }
    if (bothValid) {
        r->extent = combined;
        r->Flags() |= kExtentValid;
    }
    // Removed last, as its text is read until then.
    etxobj_Remove(next);
    return 0;
}

int32_t EtxTextRunIsBlank(EtxObject* o) {
    TextRun* r = TextRunOf(o);
    // An empty run is not blank, and a run with a 16-bit form answers 0 even when it holds only
    // spaces.
    if (!r || (r->Flags() & kWide) || r->length < 1) return 0;
    for (int32_t i = 0; i < r->length; ++i)
        if (Text(r)[i] != ' ') return 0;
    return 1;
}

int32_t EtxTextRunHasInnerSpace(EtxObject* o) {
    TextRun* r = TextRunOf(o);
    if (!r || (r->Flags() & kWide) || r->length < 2) return 0;
    const char* t = Text(r);
    // A space counts only between two other characters: "a b" has one, "a  b" and " ab" have none.
    for (int32_t i = 1; i + 1 < r->length; ++i)
        if (t[i] == ' ' && t[i - 1] != ' ' && t[i + 1] != ' ') return 1;
    return 0;
}

int32_t EtxTextRunDirection(EtxObject* o) {
    TextRun* r = TextRunOf(o);
    if (!r) return 0;
    // Character sets below 128 give 1 and the others 2, with 4 added for right-to-left text; a
    // right-to-left run in set 177 gives 6.
    return (r->Charset() < 128 ? 1 : 2) | ((r->Flags() & kRtl) ? 4 : 0);
}

int32_t EtxTrimTrailingSpaces(EtxObject* stop, EtxObject* mark) {
    if (!mark || (mark->kind != kParagraph && mark->kind != kTableCell)) return -1;
    // Walks back from the mark, and ends at the first object that is not a text run, at a 16-bit
    // run, or at the parent, which closes the list.
    for (EtxObject* o = mark->prev; o && o != mark->parent;) {
        TextRun* r = TextRunOf(o);
        if (!r || (r->Flags() & kWide)) break;
        int32_t keep = r->length;
        while (keep > 0 && Text(r)[keep - 1] == ' ') --keep;
        if (keep < r->length && EtxTextRunReplace(o, keep, r->length - keep, "", 0) != 0) break;
        // Goes on to the run before only when this one was emptied. With "ab " and "  " before the
        // mark, the second becomes empty and the first "ab". The stop run is still trimmed itself;
        // emptied runs stay in the list.
        if (keep > 0 || o == stop) break;
        o = o->prev;
    }
    return 0;
}

int32_t EtxMakeBorderBox(int32_t h, int32_t w, const EtxCharFormat* f, const MPL_Map* map, EEL_OBJECT** out,
                         int32_t* largest, int32_t resolution) {
    // Widths of 0 and 31681 both mean that there is no border to draw.
    if (h < 0 || !f || (f->border.flags & 1) || f->border.width == 0 || f->border.width == 31681) return -1;
    // Without an output pointer the call only asks whether the format has a border.
    if (!out) return 0;
    const int32_t b = f->border.width;
    const bool dbl = (f->border.flags & 2) != 0;
    const int32_t style = f->border.styleClass == 252 || f->border.styleClass == 255 ? 0 : f->border.styleClass;
    EEL_OBJECT* g = etxegf_NewGroup(0);
    if (!g) return -1;
    // The bounding box has to start out empty before the lines widen it.
    EEL_InitMer(&g->u.group.mer);
    const double k = double(int16_t(resolution)) * 2.8444444444444446;
    struct Line {
        int32_t horizontal, length, dx, dy;
    };
    // Two lines along the height, then two along the width, then the same again further out for a
    // double border. For h 200, w 500, b 30 the first is 260 long at -15, -45 and the third 556
    // long at -28, -32. The divisions are whole-number ones that cut towards zero, so the order of
    // the operations matters.
    const Line lines[8] = {
        {0, h + 2 * b, b / -2, b / -2 - b},
        {0, h + 2 * b, w + b / 2 + b / 15, b / -2 - b},
        {1, w + 2 * (b - b / 15), b / 15 - b, b / -2 - b / 2 - b / 15},
        {1, w + 2 * (b - b / 15), b / 15 - b, h + b / 2 + b / -2 + b / 15},
        {0, h + 6 * b - 2, -(5 * b / 2) - 1, b / -2 - 3 * b},
        {0, h + 6 * b - 2, w + 5 * b / 2, b / -2 - 3 * b},
        {1, w + 6 * b, -3 * b, b / -2 - 5 * b / 2},
        {1, w + 6 * b, -3 * b, h + 5 * b / 2 + b / -2},
    };
    for (int32_t i = 0; i < (dbl ? 8 : 4); ++i) {
        EEL_OBJECT* line = etxegf_NewLine(lines[i].length, b, f->border.colour, 0, lines[i].horizontal, map);
        if (!line) {
            // Destroys the group with the lines already added, so nothing is handed out half
            // built.
            EEL_DestroyObject(g);
            return -1;
        }
        line->u.line.line.lineStyle = uint32_t(style);
        const int32_t dx = int32_t(lines[i].dx * k), dy = int32_t(lines[i].dy * k);
        line->u.line.start.x += dx;
        line->u.line.start.y += dy;
        line->u.line.end.x += dx;
        line->u.line.end.y += dy;
        EEL_AppendObject(g, line);
        // Taken after the line was moved, so the group's box covers its final place.
        EEL_MER m = EGF_CalcLineMer(line);
        EEL_ExpandMer(&g->u.group.mer, &m);
    }
    const int32_t extent = dbl ? 3 * b : b;
    // Only ever raised, so a caller can pass the same variable for several boxes and end up with
    // the widest border. A double border of width 30 counts as 90.
    if (largest && *largest < extent) *largest = extent;
    *out = g;
    return 0;
}

int32_t EtxTextRunFontSpec(EtxObject* o, FontSpec* spec) {
    TextRun* r = TextRunOf(o);
    if (!r || !r->font || !spec) return -1;
    // This is the font's own specification; stretch, rotation and scale of a placement are added
    // only by EtxTextRunRenderSpec.
    etxofont_BuildSpec(r->font, spec);
    return 0;
}

}  // namespace etx
