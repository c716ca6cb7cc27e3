// Character sets and code pages of fonts, and the user-interface fonts of the language.
#include "vx/sel_cp.h"

#include "vx/msg.h"
#include "vx/sel_os.h"

#include "sel_font_charsets.h"

#include "os/text.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace vx::selfnt {
namespace {

struct CharsetPage {
    uint8_t charset;
    uint16_t codePage;
};
constexpr CharsetPage kCharsets[] = {
    {2, 42},     {128, 932},  {129, 949},  {130, 1361}, {134, 936},  {136, 950},
    {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256}, {186, 1257},
    {204, 1251}, {222, 874},  {238, 1250},
};

struct SelfntState {
    CharsetServices hooks;
    bool osKnown = false;
    uint32_t osCharset = 0;
    uint32_t osCodePage = 1252;
    uint32_t uiCharset = 0;
    uint32_t uiCodePage = 1252;
    int32_t lastApplied = -1;   // no character set applied yet
    bool changed = false;
    bool savedKnown = false;
    UIFonts saved;     // as the engine's windows had them at the start
    UIFonts applied;
    char unicodeFace[32] = "";
} g_selfnt;

void LearnOS() {
    if (g_selfnt.osKnown) return;
    g_selfnt.osKnown = true;
    // The stand-in's system font is drawn in the process's ANSI code page.
    g_selfnt.osCharset = SEL_XlatCodepageToCharset(os::text::GetACP()) & 0xFF;
    g_selfnt.osCodePage = SEL_XlatCharsetToCodepage(g_selfnt.osCharset);
}

void SaveFonts() {
    if (g_selfnt.savedKnown) return;
    LearnOS();
    g_selfnt.savedKnown = true;
    for (UIFont* f : {&g_selfnt.saved.caption, &g_selfnt.saved.smallCaption, &g_selfnt.saved.menu,
                      &g_selfnt.saved.status, &g_selfnt.saved.message})
        f->charset = static_cast<uint8_t>(g_selfnt.osCharset);
    g_selfnt.applied = g_selfnt.saved;
}

int32_t Platform() { return g_selfnt.hooks.platformNumber ? g_selfnt.hooks.platformNumber() : SEL_OS_GetPlatform(); }

} // namespace

void SetCharsetServices(const CharsetServices& hooks, CharsetServices* previous) {
    if (previous) *previous = g_selfnt.hooks;
    g_selfnt.hooks = hooks;
}

void SetUnicodeFaceName(const char* face) {
    snprintf(g_selfnt.unicodeFace, sizeof g_selfnt.unicodeFace, "%s", face ? face : "");
}

const UIFonts& CurrentUIFonts() {
    SaveFonts();
    return g_selfnt.applied;
}

bool UIFontsChanged() {
    SaveFonts();
    return memcmp(&g_selfnt.applied, &g_selfnt.saved, sizeof(UIFonts)) != 0;
}

} // namespace vx::selfnt

using namespace vx::selfnt;

uint32_t SEL_XlatCharsetToCodepage(uint32_t charset) {
    for (const CharsetPage& c : kCharsets)
        if (c.charset == (charset & 0xFF)) return c.codePage;
    return 1252;
}

uint32_t SEL_XlatCodepageToCharset(uint32_t codePage) {
    for (const CharsetPage& c : kCharsets)
        if (c.codePage == codePage) return c.charset;
    return 0;
}

uint32_t SEL_QueryOSCharset(void) {
    LearnOS();
    return g_selfnt.osCharset;
}
uint32_t SEL_QueryOSCodepage(void) {
    LearnOS();
    return g_selfnt.osCodePage;
}
uint32_t SEL_QueryUICharset(void) { return g_selfnt.uiCharset; }
uint32_t SEL_QueryUICodepage(void) { return g_selfnt.uiCodePage; }

void SEL_UpdateUIUnicodeFont(void) {
    SaveFonts();
    int32_t cs = g_selfnt.hooks.languageCharset ? g_selfnt.hooks.languageCharset() : MSG_QueryCurrentLanguageInt(12);
    g_selfnt.uiCharset = static_cast<uint32_t>(cs) & 0xFF;
    g_selfnt.uiCodePage = SEL_XlatCharsetToCodepage(g_selfnt.uiCharset);
    if (Platform() < 4) return;
    if (static_cast<int32_t>(g_selfnt.uiCharset) == g_selfnt.lastApplied) return;
    g_selfnt.lastApplied = static_cast<int32_t>(g_selfnt.uiCharset);
    UIFonts fonts = g_selfnt.saved;
    const char* english = g_selfnt.hooks.languageEnglishName ? g_selfnt.hooks.languageEnglishName()
                                                             : MSG_QueryCurrentLanguageStr(2);
    if ((!english || !strstr(english, "English")) && g_selfnt.uiCharset != g_selfnt.osCharset) {
        g_selfnt.changed = true;
        for (UIFont* f : {&fonts.caption, &fonts.smallCaption, &fonts.menu, &fonts.status, &fonts.message}) {
            f->charset = static_cast<uint8_t>(g_selfnt.uiCharset);
            if (g_selfnt.unicodeFace[0]) snprintf(f->face, sizeof f->face, "%s", g_selfnt.unicodeFace);
        }
    }
    // Only the engine's own windows take these fonts: other programs keep theirs.
    g_selfnt.applied = fonts;
}

void SEL_RestoreOSFont(void) {
    if (Platform() < 4) return;
    SaveFonts();
    if (g_selfnt.changed) g_selfnt.applied = g_selfnt.saved;
}
