// Per-user data protection: seals short secrets (stored passwords) with a key that only
// this user can read, so that a settings file never holds them in clear.
//
// The key is 32 random bytes in "vxos-protect.key" of the application data folder, created
// with mode 0600; a key file readable by others or not owned by the user is refused.
// Sealed texts are printable, hold no '=' or line break, and start with kSealedPrefix.
#pragma once

#include <optional>
#include <string>
#include "os/export.h"

OS_API_BEGIN
namespace os::protect {

inline constexpr const char kSealedPrefix[] = "dp1:";

// The sealed text, or nothing when no key can be had or made.
std::optional<std::string> Protect(const std::string& plain, const std::string& purpose);
// The plain text, or nothing when the text was not sealed for this user and purpose or
// was changed.
std::optional<std::string> Unprotect(const std::string& sealed, const std::string& purpose);
bool IsSealed(const std::string& text);

} // namespace os::protect
OS_API_END
