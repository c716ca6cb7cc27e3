// The run of handle references that ends every R13 to R2000 object: read into the reader's
// table, the owner resolved by the entity-mode state, and the hard pointers filed into the
// current entity header by the kind of the object they name.
#pragma once

#include "dwg13prs.h"

enum { DWG13_HANDLE_SLOTS = 100 };

// Reads from the current bit position to the end of the object; called last by every decoder.
void dwg13_ReadHandleTail(void);
void dwg15_ReadHandleTail(void);
// R2004's references, which also give polylines and inserts their owned records.
int32_t dwg2004_ReadHandleRefs(void);
