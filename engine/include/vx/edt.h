// The edit tools of the mark library as the core and its callers see them: the tool
// message record and its codes, and the words of a page view descriptor's display record
// that hold the drawing grid. The entries themselves are reached through the core's EDT_
// stubs (vx/stubs.h).
#pragma once

#include "vx/types.h"

// Tool message codes (word 0 of a tool message).
enum {
    EDT_LEFT_DOWN = 2025,
    EDT_UNSENT_2026 = 2026,
    EDT_RIGHT_DOWN = 2027,
    EDT_LEFT_UP = 2028,
    EDT_RIGHT_UP = 2030,
    EDT_DOUBLE_CLICK = 2031,
    EDT_MOVE = 2034,
    EDT_CHARACTER = 2035,
    EDT_LEFT_MOVE = 2036,
    EDT_RIGHT_MOVE = 2037,
    EDT_TIMER = 2041,
};

// The tool message: code, character, key state, x and y in window pixels.
typedef struct EDT_ToolMessage {
    int32_t code, character, keys, x, y;
} EDT_ToolMessage;

// Words of the page view descriptor's display record (SEL_DSP::more) that hold the grid,
// copied from the View settings when the descriptor is made. The grid size is a double
// in two words; the origin is in page coordinates.
enum {
    EDT_DSP_GRID_DISPLAY = 31,  // the page renderer draws the grid when set
    EDT_DSP_GRID_SIZE = 44,     // two words
    EDT_DSP_GRID_UNIT = 46,
    EDT_DSP_SNAP_GRID = 47,
    EDT_DSP_SNAP_ORTHO = 48,
    EDT_DSP_GRID_COLOUR = 49,
    EDT_DSP_GRID_ORIGIN_X = 50,
    EDT_DSP_GRID_ORIGIN_Y = 51,
    EDT_DSP_NOTE_WORD = 52,     // 1: a click on a note edits its text
};

