// What the COLD report-file modules share: the resource record, the page list and the
// expansions behind their own interfaces.
#pragma once

#include "vx/eel.h"
#include "vx/mpl.h"
#include "vx/obj.h"

#include <cstdint>
#include <string>
#include <vector>
#include "vx/fmt.h"

extern "C" {
int32_t iEFL_InitializeErrorLog(void);
int32_t iEFL_LogError(uint32_t id, const char* text);
int32_t iEFL_TerminateErrorLog(const char* fileName);
}

namespace cold {

constexpr uint32_t kIndexed = FMT_COLD, kTable = FMT_TWCOLD;
constexpr uint32_t kTextRoom = 65000;   // expanded page text, either kit
constexpr uint32_t kCxWork = 65300;

struct PageEntry {
    bool set = false;     // a page whose offsets the file gave soundly
    bool built = false;
    uint32_t start = 0, end = 0;
    void* colours = nullptr;   // SEL_CLOR of the page, or none
};

struct Resource {
    OBJ_Object* storage = nullptr;   // one reference held
    int32_t current = -1;
    int32_t resolution = 1200;
    uint32_t format = 0;
    uint16_t compressed = 0;         // table files
    EEL_OBJECT* overlay = nullptr;   // the form image behind every page
    std::vector<PageEntry> pages;
    std::vector<OBJ_Object*> loaded;
    std::string fileName;
};

// The page list of the open file `h`, by format.
void ReadPageList(Resource& r, OBJ_Object* h);
// The text of page i (method byte, table NULs); false when the page has no text to show.
bool PageText(Resource& r, OBJ_Object* h, size_t i, std::string* text);
// Lays the text out into `root` with the map: lines, blank lines, the overlay. `layer` may
// be NULL (a scan of the page).
int32_t LayOut(Resource& r, OBJ_Object* layer, OBJ_Object* data, MPL_Map* map, const std::string& text);
// Builds page i into new edit data (NULL when building failed).
OBJ_Object* BuildPage(Resource& r, size_t i, OBJ_Object* layer);
// The form overlay from the COLD settings, or none.
EEL_OBJECT* ReadOverlay();

// The expansion of an imploded stream on `h` from its position (at most `input` bytes),
// dropping the first `skip` bytes and keeping at most `room`: through "implode.dll" in the
// engine folder, loaded for each expansion. The number of bytes stored.
uint32_t Explode(OBJ_Object* h, uint32_t input, uint32_t skip, uint8_t* out, uint32_t room);
// The module the expansion loads; empty: the engine folder's. For tests.
void SetExplodeModule(const std::string& path);

// The Cx data compression kit's decoder: work area of kCxWork bytes, the input and its true
// size, the output buffer; 0xFFFC to 0xFFFF are failures. The kit has no form on this
// platform: the stand-in answers 0xFFFF.
using CxDecoder = uint16_t (*)(uint8_t* work, uint8_t* input, uint32_t size, uint8_t* output);
void SetCxDecoder(CxDecoder decoder);   // nullptr: the stand-in

// The callback and creation of the resource (the hub's rows 0x382B0000 and 0x382C0000).
int32_t Callback(int32_t operation, void* context, intptr_t argument);
OBJ_Object* Create(OBJ_Object* storage, int32_t resolution, uint32_t format);
// The record alone, and its end (operation 1). For tests.
Resource* MakeRecord(OBJ_Object* storage, int32_t resolution, uint32_t format);
void Destroy(Resource* r);
// Pages built so far in this process. For tests.
uint64_t PagesBuilt();

} // namespace cold
