// Dynamic resources: a plug-in that reads its file lazily registers a callback and its own
// context; the document model builds pages one at a time and asks for a page's content
// only when a layer's content is first read. Argument blocks are arrays of pointer-width
// words.
#pragma once

#include "vx/obj.h"
#include "vx/types.h"

#include <stdint.h>

VX_BEGIN_DECLS

// (operation, context, argument: a number or the address of a block of words); 0 success.
typedef int32_t (*DOC_DynaCallback)(int32_t operation, void* context, intptr_t argument);

enum {
    DOC_DYNA_RELEASE = 1,        // 0: the last reference went; destroy the context
    DOC_DYNA_NEXT_PAGE = 2,      // {index out, preset -1}
    DOC_DYNA_CONTENT = 3,        // {page index, layer, content out}
    DOC_DYNA_UNLOAD_PAGE = 4,    // page index
    DOC_DYNA_NAME_PAGE = 5,      // 0: answer 0 when the file has more than one page
    DOC_DYNA_FONT_REMAP = 6,     // {page index, table out}
    DOC_DYNA_COMPLETE_NAME = 7,  // {page index, name text, characters still free}
    DOC_DYNA_AFTER_CONTENT = 8,  // {result out, preset 0}
    DOC_DYNA_DOC_VALUES = 9,     // {external document out, anti-alias level out}
    DOC_DYNA_UNLOAD_DOC = 10     // 0
};

VX_EXPORT OBJ_Object* DOC_CreateDynaResource(DOC_DynaCallback callback, void* context);
VX_EXPORT void* DOC_DynaGetFontRemapTable(OBJ_Object* layer);
VX_EXPORT intptr_t DOC_DynaGetExternalDoc(OBJ_Object* layer);
VX_EXPORT int32_t DOC_DynaGetAntiAliasLevel(OBJ_Object* layer);
VX_EXPORT VXSTATUS DOC_DynaUnloadPDDoc(OBJ_Object* layer);

VX_END_DECLS
