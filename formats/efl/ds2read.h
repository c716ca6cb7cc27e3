// The reader of the engine's multi-page layered vector document: the document, page and
// layer queries, the shared parameter tables and one layer's elements. Every record body is
// read whole after its length was checked against the data left; fields are taken inside it.
#pragma once

#include "ds2format.h"
#include "vxread.h"   // the element-building state shared with the vector file reader

#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/obj.h"

#include <cstdint>
#include <vector>

namespace ds2read {

constexpr int32_t kOk = 0, kEnd = 6403, kNotDs2 = -1, kBad = -6401, kNoMemory = -6403, kNotStored = -6406;
enum : int32_t {
    kMsgRasterData = 33956, kMsgRasterHeader = 33957, kMsgObject = 33958, kMsgUnknown = 33959,
    kMsgFileHeader = 33960, kMsgPage = 33961, kMsgLayer = 33962, kMsgRecord = 33967, kMsgMemory = 1273,
    kMsgMemoryError = 1271, kMsgMemoryWarning = 1262, kErrNotStored = 941
};

// One layer read: what the element records refer to beside the shared element state.
struct State {
    OBJ_Object* layer = nullptr;
    DOC_StyleRecord* source = nullptr;   // the tables the file's style numbers count in
    DOC_StyleRecord* target = nullptr;   // the document's
    int32_t xRes = 0, yRes = 0;
    uint8_t firstByte = 0;
    uint32_t layersRead = 0;
    int32_t depth = 0;
};
State& S();

void Log(int32_t id, VXLPARAM a = 0, VXLPARAM b = 0, int line = 0);
// The next record head through the shared window; false at the end of data, on a short read
// or at a code of 0.
bool ReadHead(ds2::Head* h);
// A body of `length` bytes, refused (message `msg`, -6401) when longer than the data left.
using vxread::ReadBody;
// One record by its code into `parent`; the body has been read.
int32_t Dispatch(EEL_OBJECT* parent, const ds2::Head& h, const ds2::Fields& f);

} // namespace ds2read

int32_t ds2read_ReadLayer(OBJ_Object* layer, OBJ_Object* h, void* info);

extern "C" int32_t iEFL_QueryDS2DocInfo(OBJ_Object* h, uint16_t* pages, char** name);
extern "C" int32_t iEFL_QueryDS2PageInfo(OBJ_Object* h, OBJ_Object* page, uint16_t* layers, uint32_t* first,
                                         uint32_t* length, char* kinds);
extern "C" int32_t iEFL_QueryDS2LayerInfo(OBJ_Object* h, OBJ_Object* page, uint16_t* count, uint32_t** offsets,
                                          uint32_t** lengths);
extern "C" int32_t iEFL_ReadDS2ParameterTables(OBJ_Object* h, DOC_StyleRecord* tables, int32_t pages);
extern "C" int32_t iEFL_ReadDS2File(OBJ_Object* layer, OBJ_Object* h, void* info);
