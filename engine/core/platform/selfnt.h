// What the character-set module asks of its neighbours, and the fonts it gives the engine's
// own windows. The language and font libraries fill the hooks; a NULL member keeps the
// default given beside it.
#pragma once

#include <cstdint>

namespace vx::selfnt {

struct Hooks {
    // The current language's character set (index 12 of the language query). Default 0.
    int32_t (*languageCharset)() = nullptr;
    // The current language's English name. Default "English".
    const char* (*languageEnglishName)() = nullptr;
    // The platform number. Default 6.
    int32_t (*platformNumber)() = nullptr;
};
void SetHooks(const Hooks& hooks, Hooks* previous = nullptr);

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
