// The DXF writer's entry. Until the writer lands nothing is written, and the status word
// says so (a short write), never an empty success.
#include "../driver/acd_entries.h"
#include "vx/efl.h"

ACD_EXPORT int32_t iACD_WriteDXFFile(OBJ_Object*, OBJ_Object*, int32_t) { return EFL_WRITE_SHORT; }
