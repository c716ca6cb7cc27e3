// Private data of the menu objects of the UI configuration.
#pragma once

#include <cstdint>

#include "vx/obj.h"

namespace vx::ui {

constexpr int kMenuText = 80;

struct BarData {
    int32_t number;
};

struct PopupData {
    OBJ_Object* items;   // object list, made on the first entry
    char name[kMenuText + 1];
    int16_t id;
};

struct ItemData {
    char label[kMenuText + 1];
    char second[kMenuText + 1];
    uint8_t flags;
    int16_t id;
    OBJ_Object* subItems;
    char name[kMenuText + 1];
};

ItemData* AsItem(OBJ_Object* object);
PopupData* AsPopup(OBJ_Object* object);
OBJ_Object* NewItem(int32_t id);
OBJ_Object* NewPoolItem(int32_t id);
OBJ_Object* NewPopup(int32_t id);
// Puts a popup on a bar: first, after a popup, or last (after NULL).
bool PlaceOnBar(OBJ_Object* bar, OBJ_Object* popup, OBJ_Object* after, bool first);
bool InsertBefore(OBJ_Object* bar, OBJ_Object* next, OBJ_Object* popup);
OBJ_Object* ContextPopup(int32_t key);
OBJ_Object* NewBar1();

} // namespace vx::ui
