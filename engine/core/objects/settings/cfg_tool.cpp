// The Tool category: the default attributes of the drawing and editing tools, which every
// new edit layer copies.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "os/never_destroyed.h"
#include "objects/settings/cfg_neighbours.h"
#include "vx/isl.h"


using namespace vx::cfg;

namespace {

// Holds one record of default tool attributes and maps it to the many named keys of the tool
// section. ToolRead sets and validates built-in defaults, then on a reload lets ReadTool overlay
// the file's values, each key falling back to what the record already holds. ToolWrite takes over
// a caller's record and passes it to WriteTool, which writes the keys through a Writer that
// gathers failures. Both directions build key names from a prefix and a suffix and turn them into
// ids with Key. Several attributes share one 32-bit word, so the shifts and widths in the read,
// write and validate functions must agree.
constexpr uint32_t kPendingTool = 0x1000;
// The record's size is fixed, so a new field has to fit into existing padding or the build stops
// here.
static_assert(sizeof(CFG_ToolSettings) == 642 * 4, "the edit layer's defaults record is 642 words");
static_assert(offsetof(CFG_ToolText, weight) == 136 && sizeof(CFG_ToolText) == 160 && sizeof(CFG_ToolShape) == 40,
              "the fields kept in memory only fill the records' padding");
constexpr int32_t kSymbolProperty = 117;

// A script suffix read while no font library can interpret it, kept with what it was read
// beside, so that the writer gives it back unless the font or character set was changed.
struct HeldScript {
    std::string suffix;   // " <Greek>"
    std::string font;     // the name it followed
    uint8_t charset = 1;  // the character set the record held after the read
};

// The held scripts live beside the record, not in it, because the record's layout has no room to
// grow. There is one for each of the two text groups that name a script.
struct ToolCfgState {
    Flags flags;
    CFG_ToolSettings live{};
    HeldScript textScript, annotationScript;
};
os::BuiltAtLoad<ToolCfgState> g_toolcfgStore{};
ToolCfgState& g_toolcfg = g_toolcfgStore.value();

// Extracts an unsigned field: Bits(0x2000, 13, 2) is 1. The width must stay below 32, as the mask
// is built by shifting 1u.
uint32_t Bits(uint32_t word, int shift, int width) { return word >> shift & ((1u << width) - 1); }
// Changes only the named field and leaves its neighbours in the word alone. A value too wide is
// cut, not clamped: 9 written to a 3-bit field becomes 1.
void SetBits(uint32_t& word, int shift, int width, uint32_t v) {
    uint32_t mask = ((1u << width) - 1) << shift;
    word = (word & ~mask) | (v << shift & mask);
}

// Eight bytes a step: every built-in text is hashed at each start.
uint64_t TextHash(const char* s, size_t n) {
    // The length goes into the seed because the last step pads with zeros; without it a text and
    // the same text with trailing zero bytes would start alike.
    uint64_t h = 14695981039346656037ull ^ n;
    for (; n >= 8; s += 8, n -= 8) {
        // Copied through memcpy since the text need not be aligned for a 64-bit load. The result
        // depends on the machine's byte order, which does no harm as hashes are compared only
        // within one run.
        uint64_t w;
        std::memcpy(&w, s, 8);
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    }
    // The remaining 0 to 7 bytes. An 11-byte text takes one full step above and leaves 3 here.
    uint64_t w = 0;
    std::memcpy(&w, s, n);
    h = (h ^ w) * 0x9E3779B97F4A7C15ull;
    return h ^ h >> 32;
}

// Keys are named by their group's prefix and a suffix ("Line" and " Thickness"); the name
// is found among the built-in message texts, so that the readers get its message id. The
// texts are taken once, into one block, and found by their hashes in an open table: of equal
// texts the first id counts, as it is met first along its probe. Every start reads the tool
// keys, so neither a map of the texts nor a sort of them is built.
uint16_t Key(const std::string& name) {
    struct Entry {
        uint64_t hash;
        uint32_t at, size;
        uint16_t id;
    };
    // The range covers 1877 ids, and twice that is 3754, below 4096. At least half the slots thus
    // stay empty, which keeps probes short and makes sure that each one ends at an empty slot.
    constexpr uint32_t kFirst = 0x8000, kLast = 0x8754, kSlots = 4096;   // a power of two over twice the texts
    static_assert(kSlots >= 2 * (kLast - kFirst + 1));
    struct Texts {
        std::string all;
        std::vector<Entry> entries;
        uint16_t slots[kSlots] = {};   // an entry's place plus one; 0: empty
    };
    // A function-local static is built on the first call only, and the language makes concurrent
    // first calls wait for it.
    static const Texts texts = [] {
        Texts x;
        x.entries.reserve(kLast - kFirst + 1);
        x.all.reserve(size_t(32) << 10);
        std::string t;
        for (uint32_t id = kFirst; id <= kLast; ++id) {
            // Ids without a text, or with an empty one, get no entry and so can never be found by
            // name.
            if (!Text(static_cast<uint16_t>(id), t) || t.empty()) continue;
            const uint64_t h = TextHash(t.data(), t.size());
            // The mask picks the slot and works as a remainder only because kSlots is a power of
            // two. A taken slot sends the search to the next, wrapping at the end; the lookup must
            // probe in the same way.
            uint32_t i = uint32_t(h) & (kSlots - 1);
            while (x.slots[i]) i = (i + 1) & (kSlots - 1);
            // The position is the block's length before the text is appended, so this must precede
            // the append. Offsets are stored rather than pointers because the block may move when
            // it grows.
            x.entries.push_back({h, uint32_t(x.all.size()), uint32_t(t.size()), static_cast<uint16_t>(id)});
            // Taken after the push, so the size is already the entry's place plus one: the first
            // entry stores 1, and 0 keeps meaning empty.
            x.slots[i] = static_cast<uint16_t>(x.entries.size());
            x.all += t;
        }
        return x;
    }();
    const uint64_t h = TextHash(name.data(), name.size());
    for (uint32_t i = uint32_t(h) & (kSlots - 1); texts.slots[i]; i = (i + 1) & (kSlots - 1)) {
        const Entry& e = texts.entries[texts.slots[i] - 1];
        // The hash only screens out candidates cheaply; the full text decides.
        if (e.hash == h && std::string_view(texts.all).substr(e.at, e.size) == name) return e.id;
    }
    // A name that is no built-in text still needs an id for the readers and writers, and gets it
    // here.
    return RuntimeKey(name);
}

// Readers and writers of one key by its full name.
int32_t RInt(const std::string& k, int32_t def) { return CFG_ReadIniInt(S_TOOL, Key(k), def, nullptr); }
uint32_t RCol(const std::string& k, uint32_t def) { return CFG_ReadIniColour(S_TOOL, Key(k), def, nullptr); }
CFG_Measure RMeas(const std::string& k, CFG_Measure def) { return CFG_ReadIniMeasure(S_TOOL, Key(k), def, nullptr); }
// The field's present value is passed as the default, so a missing key leaves it unchanged.
void RBits(const std::string& k, uint32_t& word, int shift, int width) {
    SetBits(word, shift, width, static_cast<uint32_t>(RInt(k, static_cast<int32_t>(Bits(word, shift, width)))));
}
// A switch takes two bits but is read as 0 or 1: a 5 in the file becomes 1.
void RSwitch(const std::string& k, uint32_t& word, int shift) {
    SetBits(word, shift, 2, RInt(k, static_cast<int32_t>(Bits(word, shift, 2))) != 0 ? 1 : 0);
}
void RText(const std::string& k, char* buf, size_t size) {
    // The buffer is both the fallback and the destination, so the fallback is copied out first.
    // strnlen keeps the copy inside the buffer even when no terminator is found.
    std::string def(buf, strnlen(buf, size));
    CFG_ReadIniString(S_TOOL, Key(k), def.c_str(), buf, static_cast<int32_t>(size), nullptr);
}

// Each call goes on after an earlier failure and only clears ok, so one key that cannot be written
// does not hold back the rest.
struct Writer {
    bool ok = true;
    void Int(const std::string& k, int32_t v) { ok &= CFG_WriteIniInt(S_TOOL, Key(k), v, nullptr) == 0; }
    void Col(const std::string& k, uint32_t v) { ok &= CFG_WriteIniColour(S_TOOL, Key(k), v, nullptr) == 0; }
    void Meas(const std::string& k, const CFG_Measure& m) { ok &= CFG_WriteIniMeasure(S_TOOL, Key(k), &m, nullptr) == 0; }
    void Text(const std::string& k, const std::string& t) { ok &= CFG_WriteIniString(S_TOOL, Key(k), t.c_str(), nullptr) == 0; }
    void Bits(const std::string& k, uint32_t w, int shift, int width) {
        // The leading :: is needed because the member of the same name hides the free function;
        // the same holds in Switch.
        Int(k, static_cast<int32_t>(::Bits(w, shift, width)));
    }
    void Switch(const std::string& k, uint32_t w, int shift) { Int(k, ::Bits(w, shift, 2) ? 1 : 0); }
};

// Gives the separating space only where there is a prefix: an empty one leads to "Text Height",
// "Annotation" to "Annotation Text Height".
std::string TP(const std::string& p) { return p.empty() ? p : p + " "; }

// Resets the whole stroke first, so line style, operation, cap and join start from the type's own
// initial values.
void StrokeDefaults(CFG_ToolStroke& s, double inches, uint32_t colour) {
    s = CFG_ToolStroke{};
    s.thickness = CFG_Measure{CFG_UNIT_INCH, inches};
    s.colour = colour;
}
void ShapeDefaults(CFG_ToolShape& s) {
    s = CFG_ToolShape{};
    s.thickness = CFG_Measure{CFG_UNIT_INCH, 0.005};
    s.lineColour = s.fillColour = 0xFF0000;
    s.hatchStyle = 303;
}
// Height and width are in inches but the weight is in pixels. Character set 1 is the value for
// which FontWithScript looks up no script.
void TextDefaults(CFG_ToolText& t) {
    t = CFG_ToolText{};
    t.colour = 0xFF0000;
    CopyText(t.font, sizeof t.font, "Times New Roman");
    t.height = CFG_Measure{CFG_UNIT_INCH, 0.2};
    t.width = CFG_Measure{CFG_UNIT_INCH, 0.1};
    t.weight = CFG_Measure{CFG_UNIT_PIXELS, 1.0};
    t.charset = 1;
}

void Defaults(CFG_ToolSettings& t) {
    // Starts from a fresh record, so a field not named below has its type's initial value and
    // nothing is left from an earlier load.
    t = CFG_ToolSettings{};
    StrokeDefaults(t.line, 0.005, 0xFF0000);
    StrokeDefaults(t.arc, 0.005, 0xFF0000);
    t.arcWord = 1;
    t.arrowThickness = CFG_Measure{CFG_UNIT_INCH, 0.005};
    t.arrowHeadLength = CFG_Measure{CFG_UNIT_INCH, 0.15};
    t.arrowColour = 0xFF0000;
    // Bit 13 is the Arrowheads Solid switch; the dimension word below uses the same place for its
    // own.
    SetBits(t.arrowStyle, 13, 2, 1);
    StrokeDefaults(t.polyline, 0.005, 0xFF0000);
    StrokeDefaults(t.sketch, 0.005, 0xFF0000);
    StrokeDefaults(t.rubout, 0.1, 0);
    StrokeDefaults(t.highlighter, 0.15, 0xFFFF00);
    for (CFG_ToolShape* s : {&t.circle, &t.ellipse, &t.box, &t.polygon}) ShapeDefaults(*s);
    t.eraseTool = t.highlightTool = t.cutTool = t.hotspotTool = 3;
    t.eraseThickness = t.highlightThickness = t.hotspotThickness = CFG_Measure{CFG_UNIT_INCH, 0.005};
    t.highlightLineColour = t.highlightFillColour = 0xFFFF00;
    t.pasteColour = t.pasteBackgroundColour = 0x808080;
    TextDefaults(t.text);
    SetBits(t.text.style, 21, 3, 1);
    TextDefaults(t.annotation);
    // Turns on Annotation Iconized. The plain text group has no such switch and instead gets fill
    // style 1 in bits 21 to 23.
    SetBits(t.annotation.style, 17, 2, 1);
    t.hotspotLineColour = t.hotspotFillColour = 0xFFFF00;
    t.hotspotFill = 1;
    t.hotspotIconIndex = 1;
    SetBits(t.hotspotPrompt, 0, 2, 1);
    // Counted from 0 in memory, while the file counts from 1; ReadTool and WriteTool convert.
    t.iconIndex = 0;
    t.dimThickness = CFG_Measure{CFG_UNIT_INCH, 0.005};
    t.dimHeadLength = CFG_Measure{CFG_UNIT_INCH, 0.15};
    t.dimColour = 0xFF0000;
    SetBits(t.dimStyleWord, 13, 2, 1);
    CopyText(t.dimTextFont, sizeof t.dimTextFont, "Times New Roman");
    t.dimTextHeight = CFG_Measure{CFG_UNIT_INCH, 0.2};
    t.dimTextWidth = CFG_Measure{CFG_UNIT_INCH, 0.1};
}

// The flags say which keys a tool has; a field without a key keeps its value. The style word holds
// the operation in bits 0 to 2, the cap style in 3 to 10 and the join style in 11 to 18.
void ReadStroke(const std::string& p, CFG_ToolStroke& s, bool colour, bool operation, bool cap, bool join) {
    s.thickness = RMeas(p + " Thickness", s.thickness);
    if (colour) s.colour = RCol(p + " Colour", s.colour);
    s.lineStyle = RInt(p + " Linestyle", s.lineStyle);
    if (operation) RBits(p + " Operation", s.style, 0, 3);
    if (cap) RBits(p + " Capstyle", s.style, 3, 8);
    if (join) RBits(p + " Joinstyle", s.style, 11, 8);
}

void ReadShape(const std::string& p, CFG_ToolShape& s) {
    s.thickness = RMeas(p + " Thickness", s.thickness);
    s.lineColour = RCol(p + " Line Colour", s.lineColour);
    s.fillColour = RCol(p + " Fill Colour", s.fillColour);
    s.lineStyle = RInt(p + " Linestyle", s.lineStyle);
    RBits(p + " Fill Style", s.fill, 0, 4);
    s.hatchStyle = RInt(p + " Hatch Style", s.hatchStyle);
}

// A font named with a script in angle brackets: the script gives the character set and is
// cut from the name.
void SplitScript(char* font, uint8_t& charset, HeldScript& held) {
    // Cleared first, so that a suffix from an earlier read cannot be attached to the name read
    // now.
    held = HeldScript{};
    // In "Arial <Greek>" open points at the space, so cutting there leaves "Arial" with no
    // trailing blank. A bracket that is never closed counts as part of the name.
    char* open = strstr(font, " <");
    if (open && strchr(open, '>')) {
        // Without the font library the script stays with the name, to be written back.
        if (VX_LATER_FILLED(fonts, charsetFromName)) vx::later::Get().fonts.charsetFromName(&charset, font);
        else held.suffix = open;
        *open = 0;
    } else {
        charset = 1;
    }
    // Recorded after the cut and with the final character set, as FontWithScript compares both
    // with the record at write time.
    held.font = font;
    held.charset = charset;
}

std::string FontWithScript(const char* font, uint8_t charset, const HeldScript& held) {
    // A name that kept its script is written as it stands.
    if (const char* open = strstr(font, " <"); open && strchr(open, '>')) return std::string(font);
    // The current character set goes first and the held suffix is only the fallback. If " <Greek>"
    // was held for "Arial", the name is written as "Arial <Greek>"; once the font is changed to
    // "Courier" the suffix no longer matches and is dropped.
    const char* script = charset != 1 ? vx::later::Get().fonts.scriptName(charset) : nullptr;
    if (script) return std::string(font) + " <" + script + ">";
    if (!held.suffix.empty() && held.font == font && held.charset == charset) return font + held.suffix;
    return std::string(font);
}

// Reader and writer both choose through here, so text and annotation cannot pick up each other's
// script.
HeldScript& HeldFor(bool annotation) {
    return annotation ? g_toolcfg.annotationScript : g_toolcfg.textScript;
}

// Both groups share the layout of the style word: justification in bits 0 to 6 and background mode
// in 14 to 16. Bits 17 and 18 are used by the annotation only, bits 21 to 23 by the text only.
void ReadText(const std::string& p, CFG_ToolText& t, bool annotation) {
    t.height = RMeas(TP(p) + "Text Height", t.height);
    t.width = RMeas(TP(p) + "Text Width", t.width);
    t.weight = RMeas(TP(p) + "Text Weight", t.weight);
    t.colour = RCol(TP(p) + "Text Colour", t.colour);
    t.typeface = RInt(TP(p) + "Text Typeface", t.typeface);
    RBits(TP(p) + "Text Justification", t.style, 0, 7);
    t.rotation = RInt(TP(p) + "Text Rotation", t.rotation);
    if (!annotation) {
        RBits("Text Background Mode", t.style, 14, 3);
        RBits("Text Fill Style", t.style, 21, 3);
        t.fontAttributes = RInt("Text Font Attributes", t.fontAttributes);
    } else {
        RSwitch("Annotation Iconized", t.style, 17);
        RBits("Annotation Background Mode", t.style, 14, 3);
    }
    RText(TP(p) + "Text Font", t.font, sizeof t.font);
    // Runs on the name just read and before Validate, so the font check gets the name with its
    // script already cut off.
    SplitScript(t.font, t.charset, HeldFor(annotation));
}

// A validator that is not installed is a null pointer, and the value then stays as it is. The
// template lets one helper serve measures, colours and integers.
template <class F, class T> void V(F f, T& v) {
    if (f) v = static_cast<T>(f(v));
}

// Runs on the fresh defaults and again after the file's values are in, replacing each checked
// value with what its validator returns. The three lambdas only adapt measures, colours and packed
// fields to that pattern.
void Validate(CFG_ToolSettings& t) {
    const vx::later::Elements& n = vx::later::Get().elements;
    auto meas = [&](CFG_Measure& m) { V(n.validateMeas, m); };
    auto rgb = [&](uint32_t& c) { V(n.validateRGB, c); };
    // Takes the field out of its word, validates it as a plain number and puts it back, so the
    // validator never sees the neighbouring bits.
    auto field = [&](int32_t (*f)(int32_t), uint32_t& w, int shift, int width) {
        if (f) SetBits(w, shift, width, static_cast<uint32_t>(f(static_cast<int32_t>(Bits(w, shift, width)))));
    };
    for (CFG_ToolStroke* s : {&t.line, &t.arc, &t.polyline, &t.sketch, &t.rubout, &t.highlighter}) {
        meas(s->thickness);
        rgb(s->colour);
        V(n.validateLStyle, s->lineStyle);
        field(n.validateROP, s->style, 0, 3);
        field(n.validateCap, s->style, 3, 8);
        field(n.validateJoin, s->style, 11, 8);
    }
    meas(t.arrowThickness);
    meas(t.arrowHeadLength);
    rgb(t.arrowColour);
    V(n.validateLStyle, t.arrowLineStyle);
    // Arrows have no join style: the bits where strokes keep it hold the arrowhead switches here,
    // so validateJoin must not be applied to this word.
    field(n.validateROP, t.arrowStyle, 0, 3);
    field(n.validateCap, t.arrowStyle, 3, 8);
    for (CFG_ToolShape* s : {&t.circle, &t.ellipse, &t.box, &t.polygon}) {
        meas(s->thickness);
        rgb(s->lineColour);
        rgb(s->fillColour);
        V(n.validateLStyle, s->lineStyle);
        field(n.validateFStyle, s->fill, 0, 4);
        V(n.validateHatchStyle, s->hatchStyle);
    }
    V(n.validateAreaTool, t.eraseTool);
    meas(t.eraseThickness);
    V(n.validateLStyle, t.eraseLineStyle);
    V(n.validateAreaTool, t.highlightTool);
    meas(t.highlightThickness);
    rgb(t.highlightLineColour);
    rgb(t.highlightFillColour);
    V(n.validateLStyle, t.highlightLineStyle);
    V(n.validateAreaTool, t.cutTool);
    rgb(t.pasteColour);
    rgb(t.pasteBackgroundColour);
    field(n.validateROP, t.pasteOperation, 0, 3);
    field(n.validateROP, t.pasteBackgroundOperation, 0, 3);
    for (CFG_ToolText* x : {&t.text, &t.annotation}) {
        rgb(x->colour);
        V(n.validateFace, x->typeface);
        meas(x->height);
        meas(x->width);
        meas(x->weight);
        V(n.validateOrtho, x->rotation);
        field(n.validateJust, x->style, 0, 7);
        // There is no validator for the background mode, so the range 0 to 2 is enforced here; a 5
        // becomes 0.
        if (Bits(x->style, 14, 3) > 2) SetBits(x->style, 14, 3, 0);
        n.validateFont(x->font);
    }
    field(n.validateFStyle, t.text.style, 21, 3);
    V(n.validateAreaTool, t.hotspotTool);
    meas(t.hotspotThickness);
    rgb(t.hotspotLineColour);
    rgb(t.hotspotFillColour);
    V(n.validateLStyle, t.hotspotLineStyle);
    field(n.validateFStyle, t.hotspotFill, 0, 4);
    meas(t.dimThickness);
    meas(t.dimHeadLength);
    rgb(t.dimColour);
    V(n.validateLStyle, t.dimLineStyle);
    field(n.validateROP, t.dimStyleWord, 0, 3);
    field(n.validateCap, t.dimStyleWord, 3, 8);
    field(n.validateJust, t.dimStyleWord, 17, 7);
    V(n.validateFace, t.dimTextTypeface);
    meas(t.dimTextHeight);
    meas(t.dimTextWidth);
    V(n.validateOrtho, t.dimTextRotation);
    V(n.validateDim, t.dimStyle);
    n.validateFont(t.dimTextFont);
}

// Overlays the file on the record as it stands. Each key's fallback is the present value, so an
// incomplete file changes only what it names.
void ReadTool(CFG_ToolSettings& t) {
    ReadStroke("Line", t.line, true, true, true, false);
    ReadStroke("Arc", t.arc, true, true, true, false);
    RBits("Arc Is Arc", t.arcWord, 0, 2);
    t.arrowThickness = RMeas("Arrow Thickness", t.arrowThickness);
    t.arrowHeadLength = RMeas("Arrowhead Length", t.arrowHeadLength);
    t.arrowColour = RCol("Arrow Colour", t.arrowColour);
    t.arrowLineStyle = RInt("Arrow Linestyle", t.arrowLineStyle);
    RBits("Arrow Operation", t.arrowStyle, 0, 3);
    RBits("Arrow Capstyle", t.arrowStyle, 3, 8);
    // Three switches of two bits each, at 11, 13 and 15, follow the operation and cap style in
    // this word.
    RSwitch("Arrowheads Proportional", t.arrowStyle, 11);
    RSwitch("Arrowheads Solid", t.arrowStyle, 13);
    RSwitch("Arrow Dual Headed", t.arrowStyle, 15);
    ReadStroke("Polyline", t.polyline, true, true, true, true);
    ReadStroke("Sketch", t.sketch, true, true, true, true);
    ReadStroke("Rubout", t.rubout, false, false, true, true);
    // The rubout has no colour key, so a colour left by a caller's record is put back to 0 here.
    t.rubout.colour = 0;
    ReadStroke("Highlighter", t.highlighter, true, false, true, true);
    ReadShape("Circle", t.circle);
    ReadShape("Ellipse", t.ellipse);
    ReadShape("Box", t.box);
    ReadShape("Polygon", t.polygon);
    t.eraseThickness = RMeas("Erase Area Thickness", t.eraseThickness);
    t.eraseTool = RInt("Erase Area Tool", t.eraseTool);
    // These words have no key either and are cleared on each read, as is cutZero below.
    t.eraseZero[0] = t.eraseZero[1] = 0;
    t.eraseLineStyle = RInt("Erase Area Linestyle", t.eraseLineStyle);
    t.highlightThickness = RMeas("Highlight Area Thickness", t.highlightThickness);
    t.highlightTool = RInt("Highlight Area Tool", t.highlightTool);
    t.highlightLineColour = RCol("Highlight Area Line Colour", t.highlightLineColour);
    t.highlightFillColour = RCol("Highlight Area Fill Colour", t.highlightFillColour);
    t.highlightLineStyle = RInt("Highlight Area Linestyle", t.highlightLineStyle);
    t.cutTool = RInt("Cut/Copy Tool", t.cutTool);
    memset(t.cutZero, 0, sizeof t.cutZero);
    t.cutActiveRasterOnly = RInt("Cut/Copy Active Raster Only", t.cutActiveRasterOnly);
    RBits("Paste Operation", t.pasteOperation, 0, 3);
    t.pasteColour = RCol("Paste Colour", t.pasteColour);
    RBits("Paste Background Operation", t.pasteBackgroundOperation, 0, 3);
    t.pasteBackgroundColour = RCol("Paste Background Colour", t.pasteBackgroundColour);
    ReadText("", t.text, false);
    ReadText("Annotation", t.annotation, true);
    t.hotspotThickness = RMeas("Hotspot Area Thickness", t.hotspotThickness);
    t.hotspotTool = RInt("Hotspot Tool", t.hotspotTool);
    t.hotspotLineColour = RCol("Hotspot Area Line Colour", t.hotspotLineColour);
    t.hotspotFillColour = RCol("Hotspot Area Fill Colour", t.hotspotFillColour);
    t.hotspotLineStyle = RInt("Hotspot Area Linestyle", t.hotspotLineStyle);
    RBits("Hotspot Area Fill Style", t.hotspotFill, 0, 4);
    t.hotspotIconIndex = RInt("Hotspot Icon Index", t.hotspotIconIndex);
    // The two prompt switches sit at bits 0 and 4 of one word.
    RSwitch("Hotspot Data Prompt", t.hotspotPrompt, 0);
    RSwitch("Hotspot Single Line Edit", t.hotspotPrompt, 4);
    int32_t icon = RInt("Icon Index", t.iconIndex + 1);
    // The file counts from 1: a 3 becomes 2, and both 1 and 0 become 0. A missing key yields the
    // current index plus one, which comes back unchanged.
    t.iconIndex = icon ? icon - 1 : 0;
    t.dimThickness = RMeas("Dimension Thickness", t.dimThickness);
    t.dimHeadLength = RMeas("Dimension Arrowhead Length", t.dimHeadLength);
    t.dimColour = RCol("Dimension Colour", t.dimColour);
    t.dimLineStyle = RInt("Dimension Linestyle", t.dimLineStyle);
    RBits("Dimension Operation", t.dimStyleWord, 0, 3);
    RBits("Dimension Capstyle", t.dimStyleWord, 3, 8);
    RSwitch("Dimension Arrowheads Proportional", t.dimStyleWord, 11);
    RSwitch("Dimension Arrowheads Solid", t.dimStyleWord, 13);
    RSwitch("Dimension Arrow Dual Headed", t.dimStyleWord, 15);
    // Justification needs 7 bits and begins at 17 here, right after the last switch, not at 0 as
    // in the text records.
    RBits("Dimension Text Justification", t.dimStyleWord, 17, 7);
    t.dimTextTypeface = RInt("Dimension Text Typeface", t.dimTextTypeface);
    t.dimTextHeight = RMeas("Dimension Text Height", t.dimTextHeight);
    t.dimTextWidth = RMeas("Dimension Text Width", t.dimTextWidth);
    t.dimTextRotation = RInt("Dimension Text Rotation", t.dimTextRotation);
    t.dimStyle = RInt("Dimension Style", t.dimStyle);
    RText("Dimension Text Font", t.dimTextFont, sizeof t.dimTextFont);
    Validate(t);
    RText("Symbol Filename", t.symbolFile, sizeof t.symbolFile);
    t.symbolGlyph = static_cast<int16_t>(RInt("Symbol Glyph", t.symbolGlyph));
    // Passes a loaded symbol file name on as a system property, through the neighbour's function
    // if one is set and otherwise through ISL directly. An empty name leaves the property as it
    // was. The pointer leads into the record's own buffer.
    if (t.symbolFile[0]) {
        if (Nb().setSystemProperty) Nb().setSystemProperty(kSymbolProperty, reinterpret_cast<VXLPARAM>(t.symbolFile));
        else ISL_SetProperty(nullptr, kSymbolProperty, reinterpret_cast<VXLPARAM>(t.symbolFile));
    }
}

// Counterpart of ReadStroke. The flags given for a tool must match those used when reading, or a
// key is written that is never read, or the other way round.
void WriteStroke(Writer& w, const std::string& p, const CFG_ToolStroke& s, bool colour, bool operation, bool cap,
                 bool join) {
    w.Meas(p + " Thickness", s.thickness);
    if (colour) w.Col(p + " Colour", s.colour);
    w.Int(p + " Linestyle", s.lineStyle);
    if (operation) w.Bits(p + " Operation", s.style, 0, 3);
    if (cap) w.Bits(p + " Capstyle", s.style, 3, 8);
    if (join) w.Bits(p + " Joinstyle", s.style, 11, 8);
}

void WriteShape(Writer& w, const std::string& p, const CFG_ToolShape& s) {
    w.Meas(p + " Thickness", s.thickness);
    w.Col(p + " Line Colour", s.lineColour);
    w.Col(p + " Fill Colour", s.fillColour);
    w.Int(p + " Linestyle", s.lineStyle);
    // Only the low 4 bits of the fill word reach the file.
    w.Bits(p + " Fill Style", s.fill, 0, 4);
    w.Int(p + " Hatch Style", s.hatchStyle);
}

void WriteText(Writer& w, const std::string& p, const CFG_ToolText& t, bool annotation) {
    w.Col(TP(p) + "Text Colour", t.colour);
    w.Int(TP(p) + "Text Typeface", t.typeface);
    w.Meas(TP(p) + "Text Height", t.height);
    w.Meas(TP(p) + "Text Width", t.width);
    w.Meas(TP(p) + "Text Weight", t.weight);
    w.Int(TP(p) + "Text Rotation", t.rotation);
    w.Bits(TP(p) + "Text Justification", t.style, 0, 7);
    if (!annotation) {
        w.Bits("Text Background Mode", t.style, 14, 3);
        w.Bits("Text Fill Style", t.style, 21, 3);
        w.Int("Text Font Attributes", t.fontAttributes);
    } else {
        // Written with both bits as held, while ReadText reads it as a switch: a 2 in the record
        // is written as 2 and read back as 1.
        w.Bits("Annotation Iconized", t.style, 17, 2);
        w.Bits("Annotation Background Mode", t.style, 14, 3);
    }
    // Puts the script back after the name that SplitScript shortened.
    w.Text(TP(p) + "Text Font", FontWithScript(t.font, t.charset, HeldFor(annotation)));
}

// Keys are addressed by name, so their order here need not follow ReadTool, but each prefix, shift
// and width must.
bool WriteTool(const CFG_ToolSettings& t) {
    Writer w;
    WriteStroke(w, "Line", t.line, true, true, true, false);
    WriteStroke(w, "Arc", t.arc, true, true, true, false);
    // Written as held, so that a value read comes back unchanged.
    w.Bits("Arc Is Arc", t.arcWord, 0, 2);
    w.Meas("Arrow Thickness", t.arrowThickness);
    w.Meas("Arrowhead Length", t.arrowHeadLength);
    w.Col("Arrow Colour", t.arrowColour);
    w.Int("Arrow Linestyle", t.arrowLineStyle);
    w.Bits("Arrow Operation", t.arrowStyle, 0, 3);
    w.Bits("Arrow Capstyle", t.arrowStyle, 3, 8);
    // Switches are written as 0 or 1 whatever their two bits hold.
    w.Switch("Arrowheads Proportional", t.arrowStyle, 11);
    w.Switch("Arrowheads Solid", t.arrowStyle, 13);
    w.Switch("Arrow Dual Headed", t.arrowStyle, 15);
    WriteStroke(w, "Polyline", t.polyline, true, true, true, true);
    WriteStroke(w, "Sketch", t.sketch, true, true, true, true);
    // No colour or operation is written for the rubout, as ReadTool takes neither from the file.
    WriteStroke(w, "Rubout", t.rubout, false, false, true, true);
    WriteStroke(w, "Highlighter", t.highlighter, true, false, true, true);
    WriteShape(w, "Circle", t.circle);
    WriteShape(w, "Ellipse", t.ellipse);
    WriteShape(w, "Box", t.box);
    WriteShape(w, "Polygon", t.polygon);
    w.Int("Erase Area Tool", t.eraseTool);
    w.Meas("Erase Area Thickness", t.eraseThickness);
    w.Int("Erase Area Linestyle", t.eraseLineStyle);
    w.Int("Highlight Area Tool", t.highlightTool);
    w.Meas("Highlight Area Thickness", t.highlightThickness);
    w.Col("Highlight Area Line Colour", t.highlightLineColour);
    w.Col("Highlight Area Fill Colour", t.highlightFillColour);
    w.Int("Highlight Area Linestyle", t.highlightLineStyle);
    w.Int("Cut/Copy Tool", t.cutTool);
    w.Int("Cut/Copy Active Raster Only", t.cutActiveRasterOnly);
    w.Bits("Paste Operation", t.pasteOperation, 0, 3);
    w.Col("Paste Colour", t.pasteColour);
    w.Bits("Paste Background Operation", t.pasteBackgroundOperation, 0, 3);
    w.Col("Paste Background Colour", t.pasteBackgroundColour);
    WriteText(w, "", t.text, false);
    WriteText(w, "Annotation", t.annotation, true);
    w.Int("Hotspot Tool", t.hotspotTool);
    w.Meas("Hotspot Area Thickness", t.hotspotThickness);
    w.Col("Hotspot Area Line Colour", t.hotspotLineColour);
    w.Col("Hotspot Area Fill Colour", t.hotspotFillColour);
    w.Int("Hotspot Area Linestyle", t.hotspotLineStyle);
    w.Bits("Hotspot Area Fill Style", t.hotspotFill, 0, 4);
    w.Int("Hotspot Icon Index", t.hotspotIconIndex);
    w.Switch("Hotspot Data Prompt", t.hotspotPrompt, 0);
    w.Switch("Hotspot Single Line Edit", t.hotspotPrompt, 4);
    // Back to counting from 1, so index 0 is stored as 1.
    w.Int("Icon Index", t.iconIndex + 1);
    w.Meas("Dimension Thickness", t.dimThickness);
    w.Meas("Dimension Arrowhead Length", t.dimHeadLength);
    w.Col("Dimension Colour", t.dimColour);
    w.Int("Dimension Linestyle", t.dimLineStyle);
    w.Bits("Dimension Operation", t.dimStyleWord, 0, 3);
    w.Bits("Dimension Capstyle", t.dimStyleWord, 3, 8);
    w.Switch("Dimension Arrowheads Proportional", t.dimStyleWord, 11);
    w.Switch("Dimension Arrowheads Solid", t.dimStyleWord, 13);
    w.Switch("Dimension Arrow Dual Headed", t.dimStyleWord, 15);
    w.Bits("Dimension Text Justification", t.dimStyleWord, 17, 7);
    w.Int("Dimension Text Typeface", t.dimTextTypeface);
    w.Text("Dimension Text Font", t.dimTextFont);
    w.Meas("Dimension Text Height", t.dimTextHeight);
    w.Meas("Dimension Text Width", t.dimTextWidth);
    w.Int("Dimension Text Rotation", t.dimTextRotation);
    w.Int("Dimension Style", t.dimStyle);
    w.Text("Symbol Filename", t.symbolFile);
    w.Int("Symbol Glyph", t.symbolGlyph);
    return w.ok;
}

// Returns the live record itself, so callers see later loads through the same pointer. Without a
// settings file the validated defaults are the result.
void* ToolRead(uint32_t reload) {
    if (g_toolcfg.flags.Begin(reload)) {
        Defaults(g_toolcfg.live);
        Validate(g_toolcfg.live);
    }
    if (reload && SettingsExists()) {
        // The record is about to be refilled from the file, so its pending write is dropped.
        ClearPending(kPendingTool);
        ReadTool(g_toolcfg.live);
    }
    return &g_toolcfg.live;
}

VXSTATUS ToolWrite(const void* record, uint32_t write) {
    // Loads the defaults now if they are still due; set later, they would wipe out the record
    // copied in below.
    ToolRead(0);
    CFG_ToolSettings& t = g_toolcfg.live;
    // The record holds no handles of its own to protect, so it is taken over whole. The test skips
    // the copy when the caller edited the live record in place.
    if (record && record != &t) t = *static_cast<const CFG_ToolSettings*>(record);
    if (!WriteNow(write, kPendingTool)) return 0;
    return WriteTool(t) ? 0 : -1;
}

// Nothing has to be freed: only the load state is reset, while the record and the held scripts
// stay in memory.
void ToolClose() { g_toolcfg.flags.Reset(); }

} // namespace

// The pending bit must be the one ToolRead clears and ToolWrite hands to WriteNow.
constinit const Category vx::cfg::kToolCategory{ToolRead, ToolWrite, ToolClose, kPendingTool};
