// The module table seeds the W4W filter modules from here.
#pragma once

namespace os::w4w::detail {
void SeedModules();
}
