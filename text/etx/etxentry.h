// The library's exported entry points, bound by name by the core's ETX_ stubs.
#pragma once

#include "vx/etx_token.h"
#include "vx/types.h"

// Offers the library as flat functions for opening and closing it, working on objects, filling
// sources, and asking about formatted pages and fonts. Objects, sources and pages pass as untyped
// pointers, so the compiler cannot tell one from another and a caller has to keep them apart.
// Because binding goes by name, a renamed function or changed parameter list has to be matched on
// the binding side.
VX_BEGIN_DECLS

VX_EXPORT void iETX_OpenLib(void);
VX_EXPORT void iETX_CloseLib(void);
VX_EXPORT const EtxControlWord* iETX_TokenLookupInfoByName(const char* name, int32_t length);
VX_EXPORT int32_t iETX_ObjIs(void* object, int32_t flags);
VX_EXPORT void iETX_ObjDestroy(void* object);
VX_EXPORT void* iETX_ObjClone(void* object);
// Six untyped parameters mean that swapped arguments still compile, so their order needs checking
// by hand at each call.
VX_EXPORT int32_t iETX_ObjRender(void*, void*, void*, void*, void*, void*);
VX_EXPORT int32_t iETX_ObjGetMer(void* object, void* placement, void* mer, void* map);
VX_EXPORT int32_t iETX_ObjGetRect(void*, int32_t, int32_t, void*, void*, void*);
VX_EXPORT void* iETX_ObjQueryText(void*, int32_t*, int32_t*);
VX_EXPORT void* iETX_ObjQueryStdObj(void*, int32_t, int32_t);
VX_EXPORT void iETX_ObjFreeStdTextObj(void*);
VX_EXPORT int32_t iETX_ObjReplaceText(void*, int32_t, int32_t, void*, int32_t);
VX_EXPORT int32_t iETX_SubObjParmsSet(void*, void*, void*, void*);
VX_EXPORT void iETX_SubObjParmsReset(void*, void*, void*, void*);
VX_EXPORT void* iETX_FmtDocCreateEGF(void*, int32_t, void*, void*);
VX_EXPORT void* iETX_FmtPageGetPalette(void*);
VX_EXPORT void* iETX_SrcCreate(void*, int32_t);
VX_EXPORT void iETX_SrcDestroy(void*);
VX_EXPORT int32_t iETX_SrcAppendTokens(void*, const EtxToken*, int32_t);
// The length is a signed 32-bit number, so text above 2147483647 bytes has to be appended in
// several pieces.
VX_EXPORT int32_t iETX_SrcAppendRtf(void*, const char*, int32_t);
VX_EXPORT void iETX_SrcSetDelayActive(void*);
VX_EXPORT void iETX_SrcResetDelayActive(void*);
VX_EXPORT void* iETX_SrcQueryDelay(void*);
VX_EXPORT void iETX_SrcCreateDelayObjB(void*, void*, void*, void*, void*);
VX_EXPORT void iETX_SrcLimitDelays(void*);
VX_EXPORT int32_t iETX_SrcQuerySourceFormat(void*);
VX_EXPORT int32_t iETX_FmtPageQueryHeaderSize(void*);
VX_EXPORT int32_t iETX_FmtPageQueryFooterSize(void*);
// The text pointer is writable and nothing is returned, so a string literal must not be passed.
VX_EXPORT void iETX_TextReOrderRtoL(char*, int32_t, int32_t);
VX_EXPORT void* iETX_CreateDynaLoadResource(void*, void*, void*, void*, void*);
VX_EXPORT int32_t iETX_CurrentDate(char*, const char*);
VX_EXPORT int32_t iETX_RichTextFormat(void*, void*, void*, void*);
VX_EXPORT int32_t iETX_GetRTFPageEGF(void*, void*, void*, void*, void*);
VX_EXPORT int32_t iETX_FontQueryUniscribeEnabled(void);
VX_EXPORT int32_t iETX_ObjQueryFontAtribute(void*, int32_t);

VX_END_DECLS
