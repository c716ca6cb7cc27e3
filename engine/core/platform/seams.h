// Services of neighbouring modules that the platform core needs before they exist: each
// lives behind one function here so the real module can take its place in one spot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vx::seam {

// The platform number (6 for NT 5.1, 4 for other NT, 5 for other NT 5, 1-3 for the 95 family).
int32_t PlatformNumber();

// The engine folder, without a trailing separator.
std::string EnginePath();

// The character set of the system font (0, the Western set).
int32_t SystemCharset();

// Tells the engine API's clients that the language changed; 0.
int32_t NotifyLanguageChanged(const void* languageRecord);

// The code page of the user-interface language.
uint32_t UICodePage();

} // namespace vx::seam
