// What the scanner's modify entry needs of a running run-table clip.
#pragma once

#include "vx/icl.h"

// Moves the left and right edges (0-based columns) of a clip node opened by
// iTRL_OpenClip or iTRL_OpenClip8Bit; width and terminators stay as opened (a byte-line
// clip takes only edges as far apart as it was opened with). 0, or -1 for another node.
int32_t clip_MoveEdges(Trans* node, int32_t left, int32_t right);
