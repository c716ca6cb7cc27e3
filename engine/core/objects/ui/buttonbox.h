// Private data of the button box objects of the UI configuration.
#pragma once

#include <cstdint>

#include "vx/obj.h"

namespace vx::ui {

// Stands in x and y of a button not laid out yet. The layout tests x alone and leaves other
// positions untouched.
constexpr int32_t kUnplaced = -99;

struct BoxData {
    int32_t style;
    int32_t key;
    char name[33];
    int32_t useSavedDock;
    int32_t dock;
    int32_t value15;
    int32_t value14;
    int32_t size;
    int32_t boxWidth, boxHeight;
    int32_t buttonWidth, buttonHeight;
    int32_t gap;
    int32_t groupGap;
    int32_t margin;
    // Group number last read or assigned; a new separator takes the next one.
    int32_t groupCounter;
    OBJ_Object* buttons;
};

struct ButtonData {
    int32_t command;
    int32_t x, y;
    int32_t width, height;
    int32_t group;
    int32_t size;
};

// Null for a null object or another type.
BoxData* AsBox(OBJ_Object* object);
ButtonData* AsButton(OBJ_Object* object);
OBJ_Object* BoxByKey(int32_t key);
OBJ_Object* NewButton(BoxData* box, int32_t command, int32_t group);
bool ButtonHidden(int32_t command);

} // namespace vx::ui
