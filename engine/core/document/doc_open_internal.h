// Helpers the opening modules share: page names and the builders of container files.
#pragma once

#include "vx/obj.h"
#include "vx/msg.h"

#include <cstdint>

namespace vx::doc {

constexpr int32_t kFormatMultiImage = 0x1080000;
constexpr int32_t kFormatDcxContainer = 0x1090000;
constexpr int32_t kFormatChainedImages = 0x10B0000;

// The document's name followed by a message's numbered suffix; the whole suffix is kept and
// the name is cut so that both fit in 80 characters.
void pageName(const char* document, MSGID suffix, int32_t number, char* out);

// The document of a container file, one page per image on a storage of that image's bytes;
// NULL when the file cannot be read or holds no image.
OBJ_Object* containerDocument(OBJ_Object* reuse, const char* name, const char* display,
                              OBJ_Object* storage, int32_t format);

} // namespace vx::doc
