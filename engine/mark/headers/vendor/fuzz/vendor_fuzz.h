// The scanner, fax and engineering readers under the fuzz contract, and the message mode
// each read must leave as it found it.
#pragma once

#include "fuzz_common.h"

namespace fuzzvendor {

inline void Check(HEL_ReadProc reader, const uint8_t* data, size_t size, uint16_t room, bool sized = true) {
    fuzzhdr::Ready();
    if (size > (1u << 20)) return;
    OBJ_Object* storage = fuzzhdr::Storage(data, size);
    if (!storage) return;
    // A reader that silences its boxes does so for its own read only.
    const int32_t mode = MSG_GetCurMode();
    MSG_ChangeMode(mode | MSG_MODE_SHOW);
    fuzzhdr::Run(reader, storage, size, room, sized);
    if (MSG_GetCurMode() != (mode | MSG_MODE_SHOW)) __builtin_trap();
    MSG_ChangeMode(mode);
    FLR_Close(storage);
}

} // namespace fuzzvendor
