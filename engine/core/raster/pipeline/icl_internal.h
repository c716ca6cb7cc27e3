// Internal calls shared by the pipeline's files.
#pragma once

#include "vx/icl.h"

namespace vx::icl {

// A message with a buffer of `size` bytes it owns (none for 0), or NULL.
Msg* NewMsg(int32_t size);
void FreeMsgList(Msg* list);

} // namespace vx::icl
