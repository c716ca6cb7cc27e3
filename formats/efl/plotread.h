// The Auto-trol vector file reader and the CalComp 906/907 plotter file reader: each reads
// one file into the edit data of a vector layer, scaling through an import mapping record
// and leaving an attribute record per layer number or pen used.
#pragma once

#include "efl_internal.h"

#include "vx/efl.h"
#include "vx/obj.h"

#include <cstdint>
#include <vector>
#include "vx/fmt.h"

extern "C" {
int32_t iEFL_InitializeErrorLog(void);
int32_t iEFL_LogError(uint32_t id, const char* text);
int32_t iEFL_TerminateErrorLog(const char* name);
void* iEFL_CreateInfo(OBJ_Object* target, int32_t format);
int32_t iEFL_SetMapFactor(OBJ_Object* target, EFL_ImportInfo* r, int32_t format);
}

// Read entries: the layer, the caller's slot for a mapping record (or NULL) and the open
// handle positioned at the file's start.
EFL_EXPORT int32_t iEFL_ReadAutotrolFile(OBJ_Object* layer, void** info, OBJ_Object* handle);
EFL_EXPORT int32_t iEFL_ReadCalcompFile(OBJ_Object* layer, void** info, OBJ_Object* handle);

namespace plotread {

constexpr int32_t kAutotrolFormat = FMT_ATTC;
constexpr int32_t kAutotrolSavedAs = FMT_MPAGE_ATTC_DC;
constexpr int32_t kCalcompFormat = FMT_CCVF;
constexpr int32_t kCalcompSavedAs = FMT_EDT;
constexpr int32_t kWorkBufferSize = 160040;
constexpr uint32_t kMsgFault = 2708;

// The rest of an open handle from its position, read in pieces (the file's own size bounds it).
bool ReadRest(OBJ_Object* handle, std::vector<uint8_t>* out);
// A double as a 32-bit integer, truncated toward zero; NaN gives 0 and the range is clamped.
int32_t Trunc(double v);
// The layer's name for the log: the base name of its source storage.
void SourceBaseName(OBJ_Object* layer, char* out, size_t size);
// The layer's attribute table replaced by one of 256 entries; records made for every
// number flagged used, named by `nameFormat` with the number, carrying the two colours.
bool ReplaceAttributeTable(OBJ_Object* layer, const bool used[256], const char* nameFormat,
                           const uint32_t first[256], const uint32_t second[256]);
// The end every read takes: source format, properties 132 and 133, the element MER.
void FinishLayer(OBJ_Object* layer, int32_t format, int32_t savedAs);
// Message 2708, shown and logged, for a failure caught during a read.
void ReportFault();

// The progress box of a read (message 301 with the layer's file name) and its one level of
// 100 steps; a request to cancel is not honoured.
struct Progress {
    void* box = nullptr;
    void* level = nullptr;
    bool own = false;
    int32_t done = 0;
    void Start(OBJ_Object* layer);
    // Moves the level on to `percent` (0 to 100).
    void To(int64_t percent);
    void End();
};

} // namespace plotread
