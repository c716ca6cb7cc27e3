// The notification members of the core's engine API record.
#pragma once

#include "platform/imh_later_modules.h"

namespace vx::api::notify {
void FillRecord(vx::later::EngineApi& record);
} // namespace vx::api::notify
