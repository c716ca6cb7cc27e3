// The COLD formatting lookups the format attribute calls share: -1 when no row matches.
#pragma once

#include <cstdint>

namespace vx::api {

int32_t ColdAttribute(int32_t apiFormat, int32_t tag);
int32_t ColdValueToEngine(int32_t apiFormat, int32_t tag, int32_t apiValue);
int32_t ColdValueToAPI(int32_t apiFormat, int32_t tag, int32_t engineValue);

} // namespace vx::api
