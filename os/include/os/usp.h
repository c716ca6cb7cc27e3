// The complex-script interface of the platform as the virtual system module "usp10.dll":
// script items (bidirectional levels and scripts from ICU), shaping and placing on the font
// selected into a context (HarfBuzz over the os/font face, advances in device pixels),
// logical widths, break attributes (ICU's line, character and word boundaries) and analysed
// strings that are measured and drawn whole.
//
// The module is present unless switched off: by SetAvailable(false), or in "os.ini" by
// [Modules] usp10=0. Caches and analysed strings are 32-bit ids into this module's tables.
// No call writes more entries than the count it is given for a buffer; a buffer that is too
// small answers E_OUTOFMEMORY and holds nothing of the answer.
#pragma once

#include <cstdint>

#include "os/export.h"
#include "os/gdi.h"

OS_API_BEGIN
namespace os::usp {

using os::gdi::HDC;
using os::gdi::Rect;
using os::gdi::Size;

// ---- results: the platform's values ----
constexpr int32_t S_OK = 0;
constexpr int32_t E_FAIL = static_cast<int32_t>(0x80004005u);
constexpr int32_t E_INVALIDARG = static_cast<int32_t>(0x80070057u);
constexpr int32_t E_OUTOFMEMORY = static_cast<int32_t>(0x8007000Eu);
constexpr int32_t E_PENDING = static_cast<int32_t>(0x8000000Au);
constexpr int32_t USP_E_SCRIPT_NOT_IN_FONT = static_cast<int32_t>(0x80040200u);

// ScriptStringAnalyse flags.
enum : uint32_t {
    SSA_PASSWORD = 0x1, SSA_TAB = 0x2, SSA_CLIP = 0x4, SSA_FIT = 0x8, SSA_DZWG = 0x10, SSA_FALLBACK = 0x20,
    SSA_BREAK = 0x40, SSA_GLYPHS = 0x80, SSA_RTL = 0x100,
};

// ---- records ----
struct ScriptAnalysis {
    uint16_t script = 0;   // the script's code plus one; 0 shapes without script rules
    uint8_t rtl = 0;       // the item runs right to left
    uint8_t bidiLevel = 0;
};
struct ScriptItem {
    int32_t charPos = 0;   // first character; the item after the last holds the text's length
    ScriptAnalysis a;
};
struct ScriptVisAttr {
    uint8_t clusterStart = 0, diacritic = 0, zeroWidth = 0, justification = 0;
};
struct GOffset {
    int32_t du = 0, dv = 0;
};
struct Abc {
    int32_t a = 0;
    uint32_t b = 0;
    int32_t c = 0;
};
// softBreak: a line may break before this character; whiteSpace: it is a space that a line
// may end in; charStop and wordStop: a caret and a word may start here.
struct ScriptLogAttr {
    uint8_t softBreak = 0, whiteSpace = 0, charStop = 0, wordStop = 0, invalid = 0;
};
using ScriptCache = uint32_t;            // 0 until a shaping call fills it
using ScriptStringAnalysis = uint32_t;   // 0 for none

// ---- the eleven entries ----
// Items of a text: at most maxItems - 1 items and the closing one.
int32_t ScriptItemize(const char16_t* text, int count, int maxItems, const void* control, const void* state,
                      ScriptItem* items, int* itemCount);
// Glyphs of one item in display order with, per character, the index of its cluster's first
// glyph; USP_E_SCRIPT_NOT_IN_FONT when the font has no glyph for a character of the script.
int32_t ScriptShape(HDC dc, ScriptCache* cache, const char16_t* chars, int count, int maxGlyphs,
                    ScriptAnalysis* analysis, uint16_t* glyphs, uint16_t* logClust, ScriptVisAttr* visAttrs,
                    int* glyphCount);
int32_t ScriptPlace(HDC dc, ScriptCache* cache, const uint16_t* glyphs, int count, const ScriptVisAttr* visAttrs,
                    ScriptAnalysis* analysis, int32_t* advances, GOffset* offsets, Abc* abc);
// Each cluster's width spread over its characters.
int32_t ScriptGetLogicalWidths(const ScriptAnalysis* analysis, int chars, int glyphs, const int32_t* glyphWidths,
                               const uint16_t* logClust, const ScriptVisAttr* visAttrs, int32_t* dx);
int32_t ScriptBreak(const char16_t* chars, int count, const ScriptAnalysis* analysis, ScriptLogAttr* attrs);
int32_t ScriptFreeCache(ScriptCache* cache);
// charset -1: `string` is UTF-16, else 8-bit text in that character set's code page.
// dx, when given, holds the width of every character to use in place of the font's.
int32_t ScriptStringAnalyse(HDC dc, const void* string, int length, int glyphs, int charset, uint32_t flags,
                            int reqWidth, const void* control, const void* state, const int32_t* dx,
                            const void* tabdef, const uint8_t* inClass, ScriptStringAnalysis* out);
const Size* ScriptString_pSize(ScriptStringAnalysis ssa);
// Writes one width per character analysed.
int32_t ScriptStringGetLogicalWidths(ScriptStringAnalysis ssa, int32_t* dx);
int32_t ScriptStringOut(ScriptStringAnalysis ssa, int x, int y, uint32_t options, const Rect* clip, int minSel,
                        int maxSel, bool disabled);
int32_t ScriptStringFree(ScriptStringAnalysis* ssa);

// ---- the module ----
// Switches the module on or off whatever the configuration says.
void SetAvailable(bool on);
// Forgets SetAvailable: the configuration decides again (read again whenever
// os::folders::ConfigFile names another file).
void FollowConfiguration();
bool Available();
// Caches and analysed strings alive, for tests.
int LiveObjects();

} // namespace os::usp
OS_API_END
