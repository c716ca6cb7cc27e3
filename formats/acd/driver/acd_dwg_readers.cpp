// The DWG readers' record and the stand-ins of an absent reader.
#include "acd_dwg_readers.h"

namespace {

int32_t failRead(OBJ_Object*) { return -1; }
int32_t failReadId(OBJ_Object*, int32_t*) { return -1; }
// Clears the outputs before failing, so a caller that loops over the count finds no names.
int32_t failNames(OBJ_Object*, int32_t* count, char*** names, int32_t* saved) {
    if (count) *count = 0;
    if (names) *names = nullptr;
    if (saved) *saved = 0;
    return -1;
}
int32_t zeroFile(OBJ_Object*) { return 0; }
int32_t zero() { return 0; }
int32_t notThisVersion(int32_t*) { return -1; }
int32_t notR2004(OBJ_Object*, int32_t*) { return -1; }
DwgReaderState* noState() { return nullptr; }
void noArea(void*) {}
void noName(const char*) {}
void* noBlock(const Handle*) { return nullptr; }
// The box starts inside out, lows at 1e20 and highs at -1e20, so the first point united with it
// sets both ends, and a box still inverted holds nothing.
int32_t emptyExtents(void*, double box[6], double, double, double) {
    if (box) {
        for (int i = 0; i < 3; ++i) box[i] = 1e20, box[i + 3] = -1e20;
    }
    return 0;
}

// The initialiser is positional: each entry must stand at its member's place in AcdDwgReaders, so
// a member added or moved there has to be added or moved here too.
const AcdDwgReaders kAbsent = {
    failRead, failReadId, failReadId, failReadId, failReadId, failReadId, failReadId, failNames, failNames,
    zeroFile, zeroFile, zero, zero, zero, zero, zeroFile, zeroFile, zeroFile, zero, notThisVersion,
    notThisVersion, notThisVersion, notR2004, noState, noState, noState, noState, noArea, noArea, noArea,
    noArea, noArea, noArea, noArea, noArea, noName, noBlock, noBlock, emptyExtents, emptyExtents, emptyExtents,
};

AcdDwgReaders g_readers = kAbsent;

} // namespace

namespace acd {

const AcdDwgReaders& DwgReaders() { return g_readers; }

void SetDwgReaders(const AcdDwgReaders& r) {
    // Member by member: a NULL member keeps what stands.
    auto* to = reinterpret_cast<void (**)()>(&g_readers);
    auto* from = reinterpret_cast<void (*const*)()>(&r);
    // The record is walked as an array of function pointers, which holds only while every member
    // is one. A second fill merges over the first.
    for (size_t i = 0; i < sizeof(AcdDwgReaders) / sizeof(void (*)()); ++i)
        if (from[i]) to[i] = from[i];
}

void ResetDwgReaders() { g_readers = kAbsent; }

} // namespace acd
