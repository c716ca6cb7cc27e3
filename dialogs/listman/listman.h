// The list manager: a tree of list nodes over a document's objects, shown as an indented,
// owner-drawn list box whose entries open and close.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dlg_supp.h"
#include "os/gdi.h"
#include "vx/obj.h"

inline constexpr int32_t kListNodeType = 450;
// Flag word of a node: 2-bit fields.
enum : uint32_t {
    kNodeLeaf = 1,          // nothing below is shown
    kNodeShown = 4,
    kNodeExpanded = 16,
    kNodeFixed = 0x40,      // cannot be collapsed, no glyph (set by the dialog)
    kNodeGrey = 0x100,      // name in the grey text colour (set by the dialog)
    kNodeFileName = 0x400,  // the file name follows after a tab (set by the dialog)
    kNodeFieldMask = 3,
};
struct DLG_ListNode {
    OBJ_Object* object;
    int32_t depth;   // 16 bits used
    uint32_t flags;
};
inline constexpr size_t kNodeLabelSize = 90;

// The list mode: bit 3 names objects by property 134 instead of 100; 12 and 5 add the page
// number to page entries.
void dlg_SetListMode(uint16_t mode);
uint16_t dlg_GetListMode();

DLG_ListNode* dlg_NodeData(OBJ_Object* node);
int32_t dlg_CreateListTree(OBJ_Object* object, int32_t deepestType, OBJ_Object** root);
int32_t dlg_BuildListNode(OBJ_Object* object, int32_t deepestType, OBJ_Object* node, int32_t depth);
int32_t dlg_ListRefill(VXHANDLE dialog, int32_t list, OBJ_Object* root);
int32_t dlg_FillTreeList(VXHANDLE dialog, int32_t list, OBJ_Object* node);
int32_t dlg_ToggleTreeItem(VXHANDLE dialog, int32_t list, OBJ_Object* root, OBJ_Object* scope);
OBJ_Object* dlg_GetVisibleNode(int32_t index, OBJ_Object* root);
int32_t dlg_GetNodeIndex(OBJ_Object* node, OBJ_Object* root);
OBJ_Object* dlg_FindNodeOfObject(OBJ_Object* object, OBJ_Object* root);
// The entry's text, at most 89 characters, into `buffer` (kNodeLabelSize bytes).
void dlg_NodeLabel(OBJ_Object* node, char* buffer);
int32_t dlg_SnapGlyphSize(int32_t size, int32_t smallest, int32_t largest);
// One entry of an owner-drawn tree list (the WM_DRAWITEM record): background, indented text
// in the colours of its state; the focus action draws the focus frame only.
void dlg_DrawTreeItem(const void* item);
// A glyph in a square: ids 500 to 599 are icons at the square's size, others bitmaps
// stretched in with SRCAND (NOTSRCERASE when the entry is selected).
void dlg_DrawGlyph(os::gdi::HDC dc, const os::gdi::Rect& square, int32_t id, bool selected);
