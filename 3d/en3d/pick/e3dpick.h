// Picking what lies under a point of a 3D view: OpenGL's selection mode over the scene's
// lists, the nearest hit's occurrence toggled and painted in the highlight colour.
#pragma once

#include <stdint.h>

#include "vx/en3d.h"
#include "vx/obj.h"

// One pick cache record per primitive occurrence of the scene's lists.
typedef struct E3D_PickRecord {
    uint32_t list;          // the occurrence's pickable list: its name
    E3D_Object* primitive;
    uint32_t base;          // the primitive's first list
    uint32_t selected;
    uint32_t reserved;
} E3D_PickRecord;

enum { E3D_PICK_BUFFER = 512 };

// The scene's pick cache from its compiled lists (made once; the lists' numbers are kept for
// the scene's life): its count, 0 when the scene has none.
uint32_t e3dpick_BuildCache(E3D_Object* scene);
// Selection mode at window point (x, y) over the scene's lists, in the current context whose
// last frame set the model-view matrix: the nearest hit's name (0 for none) and the hit count.
// A selection buffer too small for the hits is tried once more at the size of the cache.
int32_t e3dpick_SelectHits(E3D_Object* scene, const E3D_Viewport* viewport, int32_t x, int32_t y, uint32_t* pick);
// The record or face named `pick` toggled: 1, 0 when nothing has that name.
int32_t e3dpick_Toggle(E3D_Object* scene, uint32_t pick);
// The highlight lists of the pick recompiled; without ctrl the other selections cleared first.
void e3dpick_CompileHighlight(E3D_Object* scene, uint32_t pick, int32_t ctrl);
// A whole pick: hits, toggle, highlight; an empty point clears every highlight. 0, or -1
// without the scene's lists.
int32_t e3dpick_Pick(E3D_Object* scene, const E3D_Viewport* viewport, int32_t x, int32_t y, int32_t ctrl);
// The entry: the document window's page, GUI record and 3D layer.
int32_t e3dpick_PickObject(OBJ_Object* view, int32_t x, int32_t y);

// Tests: the highlight table's groups, the size of group g, the selection buffer sizes asked
// for by the last pick, the table emptied.
uint32_t e3dpick_GroupCount(void);
uint32_t e3dpick_GroupSize(uint32_t group);
void e3dpick_LastBuffers(uint32_t* first, uint32_t* second);
// Tests: whether the edge named `name` is selected (a vertex's part record holds its own).
int32_t e3dpick_EdgeSelected(uint32_t name);
void e3dpick_ResetForTests(void);
