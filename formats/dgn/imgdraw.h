// The owners of complex elements: the stack of open complex headers whose components the
// drawing routines hand on, and their completion.
#pragma once

#include "dgnread.h"

struct EEL_OBJECT;

constexpr int32_t kDgnComplexDepth = 64;

// Opens an owner of `type` over `group`, complete at `target`: a member count for chains and
// shapes, a word count from `start` for cells (an owner inside a cell counts its
// `totalLength` + 19 words there at once). False when the stack is full (the header is then
// drawn as a plain member, and logged 948).
bool dgn_PushComplex(int32_t type, EEL_OBJECT* group, int32_t target, int32_t start, int32_t totalLength);
// Closes the innermost owner early (its group goes) and pops it; every one with `all`.
void dgn_CloseComplex(bool all);
int32_t dgn_ComplexDepth();
// The innermost owner's type, 0 with none open.
int32_t dgn_ComplexType();
// Counts one more member of the innermost chain (a nested chain counts once).
void dgn_CountMember();

// Hands a finished element to the innermost owner; a complete owner's group goes on to the
// next outer owner or to the current group.
void dgn_AddToComplex(EEL_OBJECT* element);
// A component that is not shown, or shown with nothing drawn, still counts in its owner.
void dgn_SkipElement();
