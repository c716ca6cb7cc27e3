// Laid-out pages as the picture, frame and footnote tests look at them: pages of pixels and
// the text pieces of a page with their positions.
#pragma once

#include "etxlayp.h"
#include "etxobj.h"
#include "etxopage.h"
#include "etxotext.h"

#include "vx/eel.h"
#include "vx/fnt.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace etxtest {

// 0xRRGGBB pixels by rows.
struct RgbPage {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    uint32_t At(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
    int Grey(int x, int y) const {
        const uint32_t c = At(x, y);
        return int(((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255)) / 3;
    }
};

// A text piece of a laid-out page: its left, the top of its line box and its baseline in
// twips, its text, and whether it is a plain text element (else a run draws it).
struct PageText {
    int32_t x, top, base;
    std::string text;
    bool plain = false;
};

// Of a plain text element's font, in twips: the room above its baseline in a line (ascent
// and line gap, as a run's box has it), and how far below its top the font library sets the
// baseline of text aligned by its top (the ascent's share of the font's height).
inline void PlainTextAscents(const EEL_OBJECT* e, int32_t* line, int32_t* top) {
    EEL_TextParms parms = e->u.text.parms;
    FontSpec spec;
    EGF_SetupSelAttr(&parms, nullptr, nullptr, nullptr, &spec);
    FontObject* font = FNT_FontCreate(&spec);
    FNT_FontSize size{};
    const bool ok = font && FNT_FontGetFontSize(font, &size) == 0 && size.v[0] > 0;
    if (font) FNT_FontDestroy(font);
    *line = ok ? size.v[1] + size.v[3] : 0;
    *top = ok ? int32_t(std::lround(double(size.v[1]) * spec.height / size.v[0])) : 0;
}

// Every text piece of a laid-out page at a resolution, pages held in formatted-text elements
// walked into: formatted texts stand by their top, plain ones by their top or baseline as
// their alignment says.
inline void PageTexts(const EEL_OBJECT* e, int32_t dx, int32_t dy, std::vector<PageText>& out, int32_t res = 1) {
    const int32_t unit = etx::EtxToElement(1440, res);
    const auto twips = [unit](int64_t v) { return int32_t(v * 1440 / unit); };
    for (; e; e = e->next) {
        const int32_t cls = EGF_GetObjectClass(const_cast<EEL_OBJECT*>(e));
        if (cls == EEL_CLASS_GROUP) {
            PageTexts(e->u.group.first, dx, dy, out, res);
        } else if (cls == EEL_CLASS_FTEXT) {
            auto* o = static_cast<etx::EtxObject*>(e->u.ftext.textObject);
            if (etx::EtxPage* p = etx::EtxPageOf(o)) {
                PageTexts(p->group, dx + e->u.ftext.position.x, dy + e->u.ftext.position.y, out, res);
                continue;
            }
            int16_t n = 0, second = 0;
            const char* t = etx::etxobj_GetText(o, &n, &second);
            if (!t || n <= 0) continue;
            const int32_t top = twips(int64_t(dy) + e->u.ftext.position.y);
            const etx::EtxBox* box = etx::etxobj_GetBox(o);
            const int32_t base = o->kind == etx::kTextRun ? etx::EtxTextRunBaseline(o) : box ? box->ascent : 0;
            out.push_back({twips(int64_t(dx) + e->u.ftext.position.x), top, top + base, std::string(t, size_t(n))});
        } else if (cls == EEL_CLASS_TEXT && e->u.text.text) {
            const int32_t y = twips(int64_t(dy) + e->u.text.anchor.y);
            int32_t line = 0, top = 0;
            PlainTextAscents(e, &line, &top);
            const bool onBaseline = ((e->u.text.parms.textFlags >> 3) & 3) == 3;
            out.push_back({twips(int64_t(dx) + e->u.text.anchor.x), onBaseline ? y - line : y, onBaseline ? y : y + top,
                           std::string(e->u.text.text), true});
        }
    }
}

// Every text piece of a laid-out page with its left and top in twips.
inline void Pieces(const EEL_OBJECT* e, int32_t dx, int32_t dy, std::vector<std::tuple<int32_t, int32_t, std::string>>& out) {
    std::vector<PageText> texts;
    PageTexts(e, dx, dy, texts);
    for (PageText& t : texts) out.emplace_back(t.x, t.top, std::move(t.text));
}

}  // namespace etxtest
