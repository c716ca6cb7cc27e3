// The notification members of the core's engine API record.
#pragma once

#include "vx/later.h"

namespace vx::api::notify {
void FillRecord(vx::later::EngineApi& record);
} // namespace vx::api::notify
