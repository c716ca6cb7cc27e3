// Compressed MI files: expanded by an outside program (or the gzip library) in a private
// temporary folder, then read as text.
#pragma once

#include "vx/obj.h"

#include <cstdint>
#include <string>

extern "C" __attribute__((visibility("default"))) int32_t iMI_ReadBinaryFile(OBJ_Object* page, void** mapping,
                                                                             OBJ_Object* source);

// The expansion alone: the expanded text's full name in `folder` (a private folder the caller
// made), or empty on failure. `program` tells which method ran (1 compress, 2 gzip, 0 none).
std::string mi_ExpandCompressed(OBJ_Object* source, const std::string& folder, int32_t* program);
// The last of messages 926 and 927 shown since the last call (0: none).
uint32_t mi_BinaryMessageForTests();
// The temporary folder the reads make their folders in, in place of the layer's (empty: the
// layer's again), so that tests running side by side do not see each other's.
void mi_SetTempFolderForTests(const std::string& folder);
