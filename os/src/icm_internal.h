// The module table seeds "mscms.dll" from the colour-management module.
#pragma once

namespace os::icm::detail {
void SeedModule();
} // namespace os::icm::detail
