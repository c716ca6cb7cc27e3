// Font programs of PDF files: CFF programs read by the loader, then every charstring,
// subroutine and encoding name it kept is touched whole, so a length it got wrong shows, and
// every glyph drawn through the font's record by the Type 2 interpreter; and
// the same bytes repaired as a TrueType font, under a prefixed and a bare name, and parsed as
// a CMap program that then decodes the bytes themselves, as do the built-in CMaps.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "exec.h"
#include "limits.h"
#include "ops.h"
#include "pdfcmap.h"
#include "pstype1.h"
#include "pstype1c.h"
#include "truetype.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {
volatile uint32_t g_sink;
void touch(const PsObject& s) {
    if (s.type != PS_TSTRING) return;
    const auto* p = static_cast<const uint8_t*>(PS_Ptr(&s));
    uint32_t v = 0;
    for (int32_t i = 0; i < s.length; ++i) v += p[i];
    g_sink = g_sink + v;
}
void touchArray(const PsObject& a) {
    if (a.type != PS_TARRAY) return;
    for (int32_t i = 0; i < a.length; ++i) {
        PsObject e;
        if (PS_ArrayGet(&a, i, &e) == 0) touch(e);
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    psi_limits::vmBudgetBytes = 32LL << 20;
    PsContext* c = PS_NewContext();
    if (!c) return 0;
    if (PS_InitSystemDict() == 0 && size < (1u << 24)) {
        PsObject buffer, dict;
        PS_MakeString(&buffer, data, int32_t(size));
        int32_t error = 0;
        if (PsCffFont* f = PS_LoadCFFFont(&buffer, &dict, &error)) {
            if (f->charStrings.type == PS_TDICT) {
                PsDict* d = PS_DictOf(&f->charStrings);
                for (int32_t i = 0; i < PS_DictLength(d); ++i) {
                    PsObject pair[2];
                    if (PS_DictGetByIndex(d, i, pair) == 0) touch(pair[1]);
                }
            }
            touchArray(f->subrs);
            touchArray(f->globalSubrs);
            for (const PsObject& e : f->encoding) g_sink = g_sink + uint32_t(e.length);
            if (PsFontRecord* r = PS_CffFontRecord(f, "F1", "Font")) {
                static int32_t points[PS_GLYPH_POINTS][2];
                static uint8_t kinds[PS_GLYPH_POINTS];
                PsDict* d = f->charStrings.type == PS_TDICT ? PS_DictOf(&f->charStrings) : nullptr;
                for (int32_t i = 0; d && i < PS_DictLength(d); ++i) {
                    PsObject pair[2];
                    if (PS_DictGetByIndex(d, i, pair) != 0 || pair[0].type != PS_TNAME) continue;
                    const std::string glyph(pair[0].v.text, strnlen(pair[0].v.text, sizeof pair[0].v.text));
                    PsOutlineRequest q{PS_GLYPH_POINTS, kinds, points, i & 1, 0, 0};
                    g_sink = g_sink + uint32_t(PS_GlyphOutline(r, glyph.c_str(), &q));
                }
                PS_FreeFontRecord(r);
            }
            PS_FreeCFFFont(f);
        }
    }
    PS_EndContext(c);
    for (const char* name : {"ABCDEF+Font", "Font"}) {
        if (size >= (1u << 24)) break;
        int32_t n = int32_t(size);
        auto* b = static_cast<uint8_t*>(std::malloc(size + 1));
        if (!b) break;
        std::memcpy(b, data, size);
        char fontName[PS_TT_FONT_NAME_MAX + 1];
        std::snprintf(fontName, sizeof fontName, "%s", name);
        int32_t symbol = 0;
        if (PS_LoadTrueTypeFont(&b, &n, fontName, &symbol) == 0) {
            uint32_t v = 0;
            for (int32_t i = 0; i < n; ++i) v += b[i];
            g_sink = g_sink + v;
        }
        std::free(b);
    }
    if (size < (1u << 20)) {
        std::string text(reinterpret_cast<const char*>(data), size);
        for (int unicode = 0; unicode < 2; ++unicode) {
            int privateUse = 0;
            if (PsCMap* m = PS_ParseCMap(text.c_str(), unicode, 1252, &privateUse)) {
                uint8_t out[2048];
                uint32_t cp = 0;
                char face[81];
                g_sink = g_sink + uint32_t(PS_CMapDecode(m, data, int32_t(size), out, sizeof out, &cp, face));
                PS_FreeCMap(m);
            }
        }
        // The bytes through each built-in CMap.
        for (int32_t number : {2, 4, 7, 12, 21, 25, 26, 31, 32, 34, 36, 38, 44, 52, 55}) {
            uint8_t out[2048];
            g_sink = g_sink + uint32_t(PS_CMapLookup(number, data, int32_t(size), out, sizeof out));
        }
    }
    return 0;
}
