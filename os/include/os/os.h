// Common declarations of the platform stand-in layer.
#pragma once

#include <cstdint>
#include <string>
#include "os/export.h"

OS_API_BEGIN
namespace os {

// Handles are 32-bit ids into the layer's tables, never pointers: the engine stores them
// in 32-bit fields of records and wire blocks. 0 is never a valid handle.
using Handle = uint32_t;

// Platform error codes that travel (GetLastError values).
enum : uint32_t {
    ERROR_SUCCESS = 0,
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_PATH_NOT_FOUND = 3,
    ERROR_ACCESS_DENIED = 5,
    ERROR_INVALID_HANDLE = 6,
    ERROR_NOT_ENOUGH_MEMORY = 8,
    ERROR_INVALID_PARAMETER = 87,
    ERROR_MOD_NOT_FOUND = 126,
    ERROR_INSUFFICIENT_BUFFER = 122,
    ERROR_PROC_NOT_FOUND = 127,
    WAIT_TIMEOUT = 258,
};

uint32_t GetLastError();
void SetLastError(uint32_t code);

} // namespace os
OS_API_END
