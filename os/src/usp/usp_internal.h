// The module table seeds "usp10.dll" from the complex-script module.
#pragma once

namespace os::usp::detail {
void SeedModule();
}
