// Editing button boxes: membership, adding and removing commands, definitions as arrays of
// command ids, and the separators between groups.
#include <cstring>

#include "objects/ui/buttonbox.h"
#include "objects/ui/uicfg_internal.h"
#include "vx/rmm.h"

using namespace vx::ui;

namespace {

// A null list counts as empty, since a box can be without one until its first button is added.
int32_t Count(OBJ_Object* list) { return list ? OBJ_ListGetCountTrace(list, VX_HERE) : 0; }

ButtonData* At(BoxData* b, int32_t i) { return AsButton(OBJ_ListGetObjectTrace(b->buttons, i, VX_HERE)); }

// Finds the first button with this command, hidden ones included, or returns -1. The editing calls
// below use it to locate their target and, when adding, to refuse a command the box already has.
int32_t IndexOf(BoxData* b, int32_t command) {
    for (int32_t i = 0, n = Count(b->buttons); i < n; ++i)
        if (At(b, i) && At(b, i)->command == command) return i;
    return -1;
}

} // namespace

// The layout keeps any button that already has a position, so all of them must be cleared before
// it runs; otherwise nothing would move.
int32_t CFG_ResetButtonPositions(int32_t key) {
    OBJ_Object* o = BoxByKey(key);
    BoxData* b = AsBox(o);
    if (!b) return -1;
    for (int32_t i = 0, n = Count(b->buttons); i < n; ++i) At(b, i)->x = At(b, i)->y = kUnplaced;
    CFG_CalculateButtonPositions(o);
    return 0;
}

// Returns -1 if the box or the command in it is missing, 0 if the button is there but hidden, 1 if
// it is visible.
int32_t CFG_IsCommandInBox(int32_t key, int32_t command) {
    BoxData* b = AsBox(BoxByKey(key));
    if (!b || IndexOf(b, command) < 0) return -1;
    return ButtonHidden(command) ? 0 : 1;
}

// The place is -1 for the front, -2 for the end, -3 before the reference command and -4 after it.
// The new button joins the group of the button it is put next to, so adding never creates a
// separator. With commands 10 and 20, reference 20 and place -3 give index 1. The button stays
// unplaced until the next layout.
int32_t CFG_AddCommandToBox(int32_t key, int32_t command, int32_t reference, int32_t place) {
    BoxData* b = AsBox(BoxByKey(key));
    if (!b || IndexOf(b, command) >= 0) return -1;
    int32_t n = Count(b->buttons), index, group;
    switch (place) {
    case -1:
        index = 0;
        group = n ? At(b, 0)->group : b->groupCounter;
        break;
    case -2:
        index = n;
        group = n ? At(b, n - 1)->group : b->groupCounter;
        break;
    case -3:
    case -4: {
        int32_t r = IndexOf(b, reference);
        if (r < 0) return -1;
        index = place == -3 ? r : r + 1;
        group = At(b, r)->group;
        break;
    }
    default:
        return -1;
    }
    OBJ_Object* button = NewButton(b, command, group);
    if (!button) return -1;
    if (!b->buttons) b->buttons = OBJ_CreateObjectListTrace(VX_HERE);
    int32_t rc = b->buttons ? OBJ_ListInsertObjectTrace(b->buttons, index, button, VX_HERE) : -1;
    // Until the insertion succeeds no list holds the button, so it has to be destroyed here.
    if (rc != 0) OBJ_DestroyObjectTrace(button, VX_HERE);
    return rc;
}

int32_t CFG_DeleteCommandFromBox(int32_t key, int32_t command) {
    BoxData* b = AsBox(BoxByKey(key));
    int32_t i = b ? IndexOf(b, command) : -1;
    if (i < 0) return -1;
    OBJ_DestroyObjectTrace(OBJ_ListRemoveObjectTrace(b->buttons, i, VX_HERE), VX_HERE);
    return 0;
}

// Returns a newly allocated array that the box does not keep: element 0 is the number of entries
// after it, then come the visible commands with -2 between groups. Commands 10 and 11 in group 0
// and 20 in group 1 give 4, 10, 11, -2, 20. An empty box gives a single 0.
int32_t* CFG_GetBoxDefinition(int32_t key) {
    BoxData* b = AsBox(BoxByKey(key));
    if (!b) return nullptr;
    int32_t n = Count(b->buttons);
    // At most every button and a separator before each.
    int32_t* out = static_cast<int32_t*>(RMM_Alloc(size_t(2 * n + 1), sizeof(int32_t)));
    if (!out) return nullptr;
    int32_t used = 0;
    bool any = false;
    int32_t group = 0;
    for (int32_t i = 0; i < n; ++i) {
        ButtonData* btn = At(b, i);
        // Hidden buttons are skipped before groups are compared, so a wholly hidden group leaves
        // no doubled separator.
        if (ButtonHidden(btn->command)) continue;
        if (any && btn->group != group) out[1 + used++] = -2;
        out[1 + used++] = btn->command;
        group = btn->group;
        any = true;
    }
    out[0] = used;
    return out;
}

// Takes the entries without the leading count that CFG_GetBoxDefinition writes. Each -2 raises the
// group number, so 10, -2, 20 gives groups 0 and 1. The new list is built completely before the
// old one is destroyed, and a failure halfway leaves the box as it was.
int32_t CFG_SetBoxDefinition(int32_t key, const int32_t* ids, int32_t count) {
    BoxData* b = AsBox(BoxByKey(key));
    if (!b || count < 0 || (count > 0 && !ids)) return -1;
    OBJ_Object* list = OBJ_CreateObjectListTrace(VX_HERE);
    if (!list) return -1;
    int32_t group = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (ids[i] == -2) {
            ++group;
            continue;
        }
        OBJ_Object* button = NewButton(b, ids[i], group);
        if (!button || OBJ_ListInsertObjectTrace(list, Count(list), button, VX_HERE) != 0) {
            if (button) OBJ_DestroyObjectTrace(button, VX_HERE);
            OBJ_DestroyListAndObjectsTrace(list, VX_HERE);
            return -1;
        }
    }
    if (b->buttons) OBJ_DestroyListAndObjectsTrace(b->buttons, VX_HERE);
    b->buttons = list;
    // Holds the highest group in use, so the next separator gets an unused number.
    b->groupCounter = group;
    return 0;
}

// Splits a group in two by renumbering its right-hand part. It fails if there is no neighbour on
// that side or if the neighbour is already in another group. With groups 0, 0, 0 and a counter of
// 0, a separator after the first button gives 0, 1, 1.
int32_t CFG_AddButtonSeparator(int32_t key, int32_t command, int32_t place) {
    BoxData* b = AsBox(BoxByKey(key));
    int32_t i = b ? IndexOf(b, command) : -1;
    if (i < 0 || (place != -3 && place != -4)) return -1;
    int32_t neighbour = place == -3 ? i - 1 : i + 1;
    if (neighbour < 0 || neighbour >= Count(b->buttons) || At(b, neighbour)->group != At(b, i)->group) return -1;
    int32_t old = At(b, i)->group;
    int32_t fresh = ++b->groupCounter;
    for (int32_t k = place == -3 ? i : neighbour, n = Count(b->buttons); k < n && At(b, k)->group == old; ++k)
        At(b, k)->group = fresh;
    return 0;
}

// Joins two groups: the right-hand run takes the number of the left one, whichever side the
// command is on. Groups 0, 1, 1, 2 become 0, 0, 0, 2 when the separator before the second button
// goes.
int32_t CFG_DeleteButtonSeparator(int32_t key, int32_t command, int32_t place) {
    BoxData* b = AsBox(BoxByKey(key));
    int32_t i = b ? IndexOf(b, command) : -1;
    if (i < 0) return -1;
    int32_t neighbour = place == -3 ? i - 1 : i + 1;
    if (neighbour < 0 || neighbour >= Count(b->buttons) || At(b, neighbour)->group == At(b, i)->group) return -1;
    int32_t from = place == -3 ? i : neighbour;
    int32_t to = place == -3 ? At(b, neighbour)->group : At(b, i)->group;
    int32_t old = At(b, from)->group;
    for (int32_t k = from, n = Count(b->buttons); k < n && At(b, k)->group == old; ++k) At(b, k)->group = to;
    return 0;
}
