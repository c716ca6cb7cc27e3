// The C boundary of functions that allocate through C++ containers: an allocation failure
// inside answers a value instead of unwinding into a C caller or a plug-in.
//
//     int32_t CFG_Something(...) try {
//         ...
//     } VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)
#pragma once

#include <new>

#define VX_ON_ALLOC_FAILURE(...) \
    catch (const std::bad_alloc&) { return __VA_ARGS__; }
