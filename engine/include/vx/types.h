// Types and status codes shared by every engine library and plug-in.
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
