// Text search across a document: a search object (type 455) walks a document window's pages
// and their shown edit layers, keeps the current page's matches, steps through them across
// pages, replaces the current match, highlights it and brings it into view.
//
// Ownership: ISL_SearchOpen hands out a counted object the caller releases; a document
// window keeps its search as property 110 and releases it with the window.
#pragma once

#include "vx/com.h"
#include "vx/eel_search.h"
#include "vx/obj.h"
#include "vx/types.h"

// Search flags beside the element search's options (ignore case, whole words, character set).
enum {
    ISL_SEARCH_FORWARD = 0x08,
    ISL_SEARCH_WRAP = 0x10,   // with ISL_SEARCH_FORWARD: from the first page when nothing follows
    ISL_SEARCH_BLINK = 0x20,
};

VX_BEGIN_DECLS

VX_EXPORT OBJ_Object* ISL_SearchOpen(OBJ_Object* docwin, const char* pattern, uint32_t flags);
VX_EXPORT int32_t ISL_SearchFirst(OBJ_Object* search);
VX_EXPORT int32_t ISL_SearchLast(OBJ_Object* search);
VX_EXPORT int32_t ISL_SearchNext(OBJ_Object* search);
VX_EXPORT int32_t ISL_SearchPrev(OBJ_Object* search);
VX_EXPORT int32_t ISL_SearchReplace(OBJ_Object* search, const char* text, int32_t length);
VX_EXPORT OBJ_Object* ISL_SearchQueryLayer(OBJ_Object* search);
VX_EXPORT int32_t ISL_SearchGetPoint(OBJ_Object* search, EEL_POINT* point);
VX_EXPORT const char* ISL_SearchGetPattern(OBJ_Object* search);
VX_EXPORT uint32_t ISL_SearchGetFlags(OBJ_Object* search);
VX_EXPORT OBJ_Object* ISL_SearchGetMatchPage(OBJ_Object* search);
VX_EXPORT uint32_t ISL_SearchGetHighlightColour(OBJ_Object* search);
VX_EXPORT OBJ_Object* ISL_SearchSetFlags(OBJ_Object* search, uint32_t flags);
VX_EXPORT OBJ_Object* ISL_SearchSetHighlightColour(OBJ_Object* search, uint32_t colour);
VX_EXPORT int32_t ISL_SearchAllowMatchHighlight(OBJ_Object* search, int32_t allowed);
// The current match of the search (0: the window's own, property 110) drawn in exclusive-or.
VX_EXPORT int32_t ISL_SearchDrawHighlight(OBJ_Object* docwin, struct COM_GUI* gui, OBJ_Object* search);
VX_EXPORT int32_t ISL_SearchUndrawHighlight(OBJ_Object* docwin, OBJ_Object* search);
VX_EXPORT void ISL_SearchShowMatchedPage(OBJ_Object* docwin);

VX_END_DECLS
