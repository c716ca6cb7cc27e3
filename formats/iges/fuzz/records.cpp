// The section scan, the Global section and the field reader over every directory entry's
// parameters, with the array readers taking their counts from the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "geomrec.h"
#include "getlib.h"
#include "utillib.h"
#include "vx/flr.h"
#include "vx/rmm.h"

namespace {

int32_t Columns(const char* rec, int first) {
    std::string f(rec + first - 1, 8);
    return std::atoi(f.c_str());
}

void ReadEntity(const IgesEntity& e) {
    if (utl_BeginParameters(e) != 0) return;
    int32_t count = 0;
    utl_ReadInt(&count);
    double* reals = nullptr;
    utl_ReadRealArray(&reals, count);
    RMM_Free(reals);
    IgesPoint3* points = nullptr;
    utl_ReadPoint3Array(&points, count);
    RMM_Free(points);
    char** strings = nullptr;
    if (utl_ReadStringArray(&strings, count) == 0 && strings) {
        for (int32_t i = 0; i < count; i++) RMM_Free(strings[i]);
        RMM_Free(strings);
    }
    // The fields that remain, up to the record delimiter; each step moves on or ends.
    for (int i = 0; i < 4096 && utl_NextToken() != IGES_KIND_END; i++) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 256 * 1024) return 0;
    OBJ_Object* h = nullptr;
    if (FLR_OpenMemory(data, FLR_READ | FLR_RANDOM, int32_t(size), &h) != 0 || !h) return 0;
    const int32_t last = utl_ReadSections(h);
    const IgesSections& s = utl_Sections();
    for (int32_t seq = 1; seq < last && seq < 2000; seq += 2) {
        IgesEntity e{};
        if (utl_ReadRecord(s.LastGlobal + seq) < 0) break;
        e.ParamPointer = Columns(utl_Record(), 9);
        if (utl_ReadRecord(s.LastGlobal + seq + 1) < 0) break;
        e.ParamLineCount = Columns(utl_Record(), 25);
        ReadEntity(e);
    }
    // The cache and every record reader over what it holds.
    if (last > 0 && gtl_BuildDirectory(last) == 0) {
        for (int32_t seq = 1; seq <= last && seq < 4000; seq += 2) {
            IgesEntity e{};
            gtl_ReadEntity(seq, &e);
            gtl_ReleaseEntity(&e);
        }
    }
    gtl_FreeDirectory(last);
    utl_EndRead();
    FLR_Close(h);
    return 0;
}
