// Stand-ins for the style fonts of drawing text until the font module of the plug-in lands:
// every style resolves to its primary font file (an SHX font, character set 36) or to the
// built-in "Arial" block, with the block's width as the natural character width and no size
// correction.
#include "acd_text.h"
#include "driver/acd_driver.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

namespace {

EEL_TextParms g_block;

bool endsWith(const char* s, const char* tail) {
    const size_t n = strlen(s), k = strlen(tail);
    return n >= k && strcasecmp(s + n - k, tail) == 0;
}

} // namespace

extern "C" {

const EEL_TextParms* acd_ResolveStyleFont(int32_t styleIndex) {
    const AcdDriverState& s = acd::State();
    memset(&g_block, 0, sizeof g_block);
    g_block.height.value = 20.0;
    g_block.width.value = 10.0;
    snprintf(g_block.fontName, sizeof g_block.fontName, "%s", "Arial");
    const AcdTextStyle* style =
        s.textStyles && styleIndex >= 0 && styleIndex < s.textStyleCount ? &s.textStyles[styleIndex] : nullptr;
    if (style && style->primaryFont[0]) {
        snprintf(g_block.fontName, sizeof g_block.fontName, "%s", style->primaryFont);
        if (endsWith(style->primaryFont, ".shx") || !strchr(style->primaryFont, '.')) g_block.charset = 36;
    }
    return &g_block;
}

double acd_NaturalFontWidth(const EEL_TextParms* block) { return block ? block->width.value : 10.0; }

void acd_AdjustFontSize(const char* fontName, double* width, double* height, double* extra) {
    (void)fontName, (void)width, (void)height, (void)extra;
}

} // extern "C"
