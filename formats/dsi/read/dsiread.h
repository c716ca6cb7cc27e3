// The DSI reader: full DSI files and the record-stream variant into a page's edit layer.
#pragma once

#include "dsiformat.h"
#include "vx/obj.h"

#include <cstdint>

#define DSI_EXPORT extern "C" __attribute__((visibility("default")))

DSI_EXPORT int32_t iDSI_ReadFile(OBJ_Object* page, void** mapping, OBJ_Object* handle);
DSI_EXPORT int32_t iDSI_ReadDWGFile(OBJ_Object* page, void** mapping, OBJ_Object* handle);

constexpr int32_t kDsiTooFewRecords = 6402;
constexpr int32_t kDsiFailed = -6405;
constexpr int32_t kDsiMaxChain = 19999;

struct DsiReadState;
// One record's conversion from `at` in the stream: the index of the next record to convert,
// or -1 when an element could not be added.
int32_t dsi_ConvertArc(DsiReadState& s, const DsiRecord& r);
int32_t dsi_ConvertChain(DsiReadState& s, int32_t at);
int32_t dsi_ConvertText(DsiReadState& s, const DsiRecord& r, const DsiRecord* string);
// The read behind both entries; tests name an element copy that fails.
int32_t dsi_Read(OBJ_Object* page, void** mapping, OBJ_Object* handle, bool full, int32_t failCopyAt);
