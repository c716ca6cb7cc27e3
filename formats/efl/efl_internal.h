// What the modules of the vector file library share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vx/flr.h"
#include "vx/obj.h"

#define EFL_EXPORT extern "C" __attribute__((visibility("default")))

// The error log every reader of the library writes to (efl_errorlog.cpp).
extern "C" {
int32_t iEFL_InitializeErrorLog(void);
int32_t iEFL_LogError(uint32_t id, const char* text);
int32_t iEFL_TerminateErrorLog(const char* fileName);
}

namespace efl {

// The File settings of the Ghostscript conversion.
std::string GhostscriptProgram();
int32_t GhostscriptTimeout();
// A new folder of mode 0700 in the temporary folder; empty when none could be made.
std::string PrivateFolder(const char* prefix);

// A segment of a job-ticket file: its bytes are [start, end).
struct ZjtSegment {
    size_t start, end;
};
// The segments of a job ticket held in memory; false when the file has no job, ticket or
// first data marker.
bool ZjtSegments(const uint8_t* data, size_t size, std::vector<ZjtSegment>* segments);
// A document id usable as a plain file name: no '/', no leading '.'.
std::string ZjtSafeId(const std::string& id);

// The formats of this library that later modules add: the VX file reader and writer,
// the DS2 reader and writer, the PICT and DRW readers. Each member answers as its absent module would (noted beside it); the module
// fills its member in the library's open with SetFormatServices, and tests likewise.
struct FormatServices {
    int32_t (*readVX)(OBJ_Object* layer, OBJ_Object* file);                             // -6407
    int32_t (*readDS2)(OBJ_Object* layer, OBJ_Object* file, void* info);                // -6407
    int32_t (*readPict)(void* root, void* map, OBJ_Object* file, VXLPARAM* colours);    // -6407
    int32_t (*writeVX)(OBJ_Object* layer, OBJ_Object* file, void* context);             // 1
    int32_t (*writeDS2)(OBJ_Object* layer, OBJ_Object* file, void* context);            // 1
    int32_t (*readDRW)(OBJ_Object* layer, VXLPARAM ignored, OBJ_Object* file);          // -6407
};
const FormatServices& Later();
// NULL members keep the stand-in; the previous record is given back when asked for.
void SetFormatServices(const FormatServices& formats, FormatServices* previous = nullptr);

// A page an on-demand resource built: the layer's component location and rectangle from the
// page's elements; a copy of the page's colour map (SEL_CLOR) as the layer's palette.
void PlacePage(OBJ_Object* layer, OBJ_Object* data);
void GivePalette(OBJ_Object* layer, void* colours);
// The edit data of loaded page i released (0), or -1 when none is loaded there; all of them.
int32_t UnloadPage(std::vector<OBJ_Object*>& pages, intptr_t i);
void ReleasePages(std::vector<OBJ_Object*>& pages);

} // namespace efl
