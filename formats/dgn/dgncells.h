// Shared cells: the definitions read so far (type 34) and their placed copies (type 35).
#pragma once

#include "dgnread.h"

#include <string>

struct EEL_OBJECT;

constexpr int32_t kDgnSharedCells = 512;

struct DgnSharedCell {
    EEL_OBJECT* group = nullptr;  // the definition's members; never part of the drawing
    DgnElement header;            // the definition header as parsed
    int32_t words = 0;            // the running word count of the definition
};

// Definition and instance handlers.
int32_t dgn_DrawSharedCellDefinition(DgnElement* element, DgnDrawContext* context, int32_t unused);
int32_t dgn_DrawSharedCellInstance(DgnElement* element, DgnDrawContext* context, int32_t unused);
// The newest definition of `name`, letter case ignored; none without one.
const DgnSharedCell* dgn_FindSharedCell(const std::string& name);
// Every member's level word becomes `level`, or grows by `offset` where it is not 0xFFFF; each
// resulting level is marked used.
void dgn_SetMemberLevels(OBJ_Object* view, EEL_OBJECT* group, int32_t level);
void dgn_ShiftMemberLevels(OBJ_Object* view, EEL_OBJECT* group, int32_t offset);

// Follows the loop through definitions: a definition header opens one for its words, its
// components use them up. Inside one the scanner tests no levels and the measuring pass takes
// no ranges.
void dgn_NoteDefinitionWords(const DgnElement& element, int32_t words);
bool dgn_InSharedCellDefinition();
// Empties the table: every definition's group is destroyed.
void dgn_FreeSharedCells();
int32_t dgn_SharedCellCount();
