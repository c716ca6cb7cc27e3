// Types and status codes shared by every engine library and plug-in.
//
// Ownership, where a header says nothing more: arguments are borrowed for the call; an
// object (OBJ_Object*) from a Create, Copy or New call is a new reference the caller gives
// back with OBJ_DestroyObject, one from a Get call is borrowed; a block from an Alloc call
// goes back to its Free partner; a const char* result belongs to the library and stays
// valid until the next call that changes it; a char* result that names a buffer the caller
// passed is that buffer.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define VX_BEGIN_DECLS extern "C" {
#define VX_END_DECLS }
#else
#define VX_BEGIN_DECLS
#define VX_END_DECLS
#endif

#define VX_EXPORT __attribute__((visibility("default")))

// A status code: 0 success, negative failure.
typedef int32_t VXSTATUS;

// A value the engine's records call "32-bit" but that may carry a pointer or a handle
// (property values, selector arguments, message arguments, callback data).
typedef intptr_t VXLPARAM;
typedef uintptr_t VXWPARAM;

// Handles name entries of the platform layer's tables; they fit 32-bit record fields.
typedef uint32_t VXHANDLE;

enum {
    VX_OK = 0,
    VX_ERR_GENERAL = -1,
    VX_ERR_NOMEM = -2,
    VX_ERR_PARAM = -4,
    VX_ERR_NOTFOUND = -6,
    VX_ERR_BADID = -8,
    VX_ERR_NOTAVAIL = -12,
    VX_ERR_OBSOLETE = -18,
    VX_ERR_CLIENTLIB = -19,
    VX_ERR_BADDOCWIN = -102,
};

// Passed by every named allocation and traced object call.
#define VX_HERE __FILE__, __LINE__
