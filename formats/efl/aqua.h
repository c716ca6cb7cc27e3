// What the AQuA page resource and the page description reader share.
#pragma once

#include "vx/obj.h"

#include <cstdint>
#include <vector>
#include "vx/fmt.h"

namespace aqua {

constexpr uint32_t kFormat = FMT_AQUA;

// A page's extent and the state it starts and ends with.
struct PageEntry {
    bool scanned = false;
    uint32_t start = 0, end = 0;
    void* colours = nullptr;   // SEL_CLOR of the images read on the page
    char fontIn[32] = {};
    int32_t sizeIn = 7;
    char fontOut[32] = {};
    int32_t sizeOut = 7;
    double version = 2.0;
};

struct Resource {
    OBJ_Object* storage = nullptr;   // one reference held
    int32_t current = -1;
    int32_t resolution = 1200;
    std::vector<PageEntry> pages;
    std::vector<OBJ_Object*> layers;   // edit data by page, NULL where not loaded
};

// Reads one page from the handle's position: with a layer and its edit data the elements,
// without both only its lines. 0 when a line was counted, -1 when none, -6402 when only one
// of layer and edit data is given.
int32_t ReadPage(OBJ_Object* layer, OBJ_Object* data, OBJ_Object* handle, int32_t resolution, PageEntry* page);
// Lines counted by the last read. For tests.
int32_t LinesCounted();

int32_t ResourceCallback(int32_t operation, void* context, intptr_t argument);
OBJ_Object* CreateResource(OBJ_Object* storage, int32_t resolution);
// The record alone and its end. For tests.
Resource* MakeRecord(OBJ_Object* storage, int32_t resolution);
void Destroy(Resource* r);

} // namespace aqua
