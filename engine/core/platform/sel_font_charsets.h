// What the character-set module asks of its neighbours, and the fonts it gives the engine's
// own windows. Tests replace the hooks; a NULL member asks the real module.
#pragma once

#include <cstdint>

namespace vx::selfnt {

struct CharsetServices {
    // The current language's character set. Default MSG_QueryCurrentLanguageInt(12).
    int32_t (*languageCharset)() = nullptr;
    // The current language's English name. Default MSG_QueryCurrentLanguageStr(2).
    const char* (*languageEnglishName)() = nullptr;
    // The platform number. Default SEL_OS_GetPlatform().
    int32_t (*platformNumber)() = nullptr;
};
void SetCharsetServices(const CharsetServices& hooks, CharsetServices* previous = nullptr);

// The engine's Unicode face name, set by the font library at its start.
void SetUnicodeFaceName(const char* face);

// The caption, small caption, menu, status and message fonts of the engine's windows.
struct UIFont {
    uint8_t charset = 0;
    char face[32] = "";
};
struct UIFonts {
    UIFont caption, smallCaption, menu, status, message;
};
const UIFonts& CurrentUIFonts();
// True while the fonts differ from the ones saved at the start.
bool UIFontsChanged();

} // namespace vx::selfnt
