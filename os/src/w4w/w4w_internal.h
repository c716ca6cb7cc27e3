// The module table seeds the W4W filter modules from here.
#pragma once

#include <string>

namespace os::w4w::detail {
void SeedModules();
// Whether a module key (lower case, without ".dll") is one SeedModules registers.
bool Claims(const std::string& key);
}
