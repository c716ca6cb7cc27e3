// The library's exported entry points, bound by name by the core's ETX_ stubs.
#pragma once

#include "vx/etx_token.h"
#include "vx/types.h"
#include "vx/stubs.h"

// Declares the flat set of functions through which the core reaches the text library. Text
// objects, sources and formatted pages cross this boundary as void*, so the compiler cannot tell
// one handle from another. Since binding goes by name, a renamed function no longer matches its
// stub, and a changed parameter list has to change on the stub's side too.
VX_BEGIN_DECLS

VX_EXPORT void iETX_OpenLib(void);
VX_EXPORT void iETX_CloseLib(void);
VX_EXPORT const EtxControlWord* iETX_TokenLookupInfoByName(const char* name, int32_t length);
VX_EXPORT int32_t iETX_ObjIs(void* object, int32_t flags);
VX_EXPORT void iETX_ObjDestroy(void* object);
VX_EXPORT void* iETX_ObjClone(void* object);
VX_EXPORT int32_t iETX_ObjRender(void* object, OBJ_Object* view, OBJ_Object* layer, COM_GUI* target,
                                 SEL_DSP* context, void* placement);
VX_EXPORT int32_t iETX_ObjGetMer(void* object, void* placement, MPL_Rect* mer, const MPL_Map* map);
// first is 32 bits wide here, while etxobj_GetRect takes it as int16_t, so a position has to fit
// in 16 bits to reach that function unchanged.
VX_EXPORT int32_t iETX_ObjGetRect(void* object, int32_t first, int32_t count, void* placement, void* corners,
                                  const MPL_Map* map);
// The two out values are int32_t here, whereas etxobj_GetText writes int16_t, so variables
// declared for one cannot be handed to the other.
VX_EXPORT void* iETX_ObjQueryText(void* object, int32_t* length, int32_t* second);
VX_EXPORT void* iETX_ObjQueryStdObj(void* object, int32_t flag, void* reserved);
VX_EXPORT void iETX_ObjFreeStdTextObj(void* object);
VX_EXPORT int32_t iETX_ObjReplaceText(void* object, int32_t first, int32_t count, const char* text, int32_t length);
VX_EXPORT int32_t iETX_SubObjParmsSet(VXLPARAM view, VXLPARAM layer, struct EEL_OBJECT* element, void* parms);
VX_EXPORT void iETX_SubObjParmsReset(VXLPARAM view, VXLPARAM layer, struct EEL_OBJECT* element, void* parms);
VX_EXPORT void* iETX_FmtDocCreateEGF(void* header, int32_t page, void* source, OBJ_Object* layer);
VX_EXPORT void* iETX_FmtPageGetPalette(void*);
VX_EXPORT void* iETX_SrcCreate(void*, int32_t);
VX_EXPORT void iETX_SrcDestroy(void*);
VX_EXPORT int32_t iETX_SrcAppendTokens(void*, const EtxToken*, int32_t);
VX_EXPORT int32_t iETX_SrcAppendRtf(void*, const char*, int32_t);
VX_EXPORT void iETX_SrcSetDelayActive(void*);
VX_EXPORT void iETX_SrcResetDelayActive(void*);
VX_EXPORT void* iETX_SrcQueryDelay(void*);
// All five arguments are void*, so swapped ones still compile; check their order at each call.
VX_EXPORT void iETX_SrcCreateDelayObjB(void*, void*, void*, void*, void*);
VX_EXPORT void iETX_SrcLimitDelays(void*);
VX_EXPORT int32_t iETX_SrcQuerySourceFormat(void*);
VX_EXPORT int32_t iETX_FmtPageQueryHeaderSize(void*);
VX_EXPORT int32_t iETX_FmtPageQueryFooterSize(void*);
VX_EXPORT void iETX_TextReOrderRtoL(char*, int32_t, int32_t);
VX_EXPORT void* iETX_CreateDynaLoadResource(void* spec, void* source, int32_t resolution, int32_t format,
                                            int32_t kind);
VX_EXPORT int32_t iETX_CurrentDate(char*, const char*);
VX_EXPORT struct EEL_OBJECT* iETX_RichTextFormat(const char* text, int32_t length, int32_t frame, int32_t resolution);
VX_EXPORT int32_t iETX_GetRTFPageEGF(OBJ_Object* object, OBJ_Object* editData, void* storage, FLR_FileSpec* file,
                                     OBJ_Object* document);
VX_EXPORT int32_t iETX_FontQueryUniscribeEnabled(void);
// The spelling is part of the bound name and has to match the stub letter for letter.
VX_EXPORT int32_t iETX_ObjQueryFontAtribute(void* object, struct FontSpec* spec);

VX_END_DECLS
