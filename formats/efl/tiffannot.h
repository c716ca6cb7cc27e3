// The TIFF annotation reader's parts that tests reach directly.
#pragma once

#include "vx/eel.h"
#include "vx/mpl.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tiffannot {

// A colour field (red in byte 2) as an element colour; black and white both 0xFFFFFF.
uint32_t Colour(const uint8_t* field);
// A line of image pixels into `group`; 1 when added, 0 when refused (941 logged).
int32_t AddLine(EEL_OBJECT* group, const MPL_Map* map, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
                EEL_MEAS width);
// The string of a text mark: every line starts with a space, lines broken here end LF CR.
std::string LayOutText(const std::string& text, double box, double space, bool* scanned,
                       const std::function<double(const char*, size_t)>& width);
// The records of the tag's data (`count` bytes) into `root`.
void ReadBlock(OBJ_Object* layer, MPL_Map* map, EEL_OBJECT* root, OBJ_Object* view, const uint8_t* data, uint32_t count);

} // namespace tiffannot
