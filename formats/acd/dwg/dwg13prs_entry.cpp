// The R13/R14 and R2000 readers' state blocks, files, version probes and state save and
// restore around a nested read.
#include "dwg13prs_state.h"
#include "dwgparse_releases.h"
#include "vx/flr.h"

#include <stdio.h>
#include <string.h>

namespace {

// There is one block per reader, alive for the whole program. A second read on the same reader
// overwrites the first unless its state was saved before.
Dwg13State g_state13;
Dwg13State g_state15;

// A null file still clears the pending polyline and the stored file, so a later probe refuses. The
// result is 1 with a file, 0 without.
int32_t setFile(Dwg13State& s, OBJ_Object* file) {
    s.pendingPolyline = 0;
    s.context.file = file;
    if (!file) return 0;
    FLR_Buffer(file);
    return 1;
}

// The first 25 bytes: one of the version strings, a section-locator count whose low byte is
// from `low` to `high`, and one of its three other bytes zero.
const DwgRelease* probe(Dwg13State& s, const char* const* versions, int32_t low, int32_t high, uint8_t* maintenance) {
    OBJ_Object* file = s.context.file;
    if (!file) return nullptr;
    int32_t top = 0;
    FLR_Seek(file, 0, &top, FLR_SEEK_SET);
    uint8_t b[25];
    if (FLR_Read(file, b, 25) != 25) return nullptr;
    bool known = false;
    for (const char* const* v = versions; *v; ++v) known = known || memcmp(b, *v, 6) == 0;
    if (!known) return nullptr;
    // Bytes 21 to 24 are the count, low byte first: 06 00 00 00 passes a range of 3 to 6, 07 00 00
    // 00 does not.
    if (b[21] < low || b[21] > high) return nullptr;
    if (b[22] != 0 && b[23] != 0 && b[24] != 0) return nullptr;
    const DwgRelease* r = dwg_FindRelease(b);
    if (!r) return nullptr;
    // The state changes only from here on, so a refused file leaves the earlier version code and
    // name standing.
    s.info.versionCode = r->code;
    snprintf(s.releaseName, sizeof s.releaseName, "%s", r->name);
    if (maintenance) *maintenance = b[11];
    s.formatId = dwg_FormatId(r, b[11]);
    return r;
}

// This is a plain byte copy, so area must hold a whole Dwg13State. Pointers are copied, not what
// they point to: the buffer, handle map and container of the saved state must stay allocated and
// unmoved until it is restored.
void save(const Dwg13State& s, void* area) {
    if (area) memcpy(area, &s, sizeof s);
}

void restore(Dwg13State& s, const void* area) {
    if (area) memcpy(&s, area, sizeof s);
}

} // namespace

Dwg13State& Dwg13() { return g_state13; }
Dwg13State& Dwg15() { return g_state15; }

extern "C" {

int32_t dwg13_SetFile(OBJ_Object* file) { return setFile(g_state13, file); }
int32_t dwg15_SetFile(OBJ_Object* file) { return setFile(g_state15, file); }

int32_t dwg13_IsR13File(int32_t*) {
    static const char* const kR13[] = {"AC1012", nullptr};
    return probe(g_state13, kR13, 3, 5, nullptr) ? 0 : -1;
}

int32_t dwg13_IsR14File(int32_t*) {
    static const char* const kR14[] = {"AC1013", "AC1014", nullptr};
    return probe(g_state13, kR14, 3, 6, nullptr) ? 0 : -1;
}

int32_t dwg15_IsR2000File(int32_t* release) {
    static const char* const kR2000[] = {"AC1500", "AC1015", nullptr};
    uint8_t maintenance = 0;
    if (!probe(g_state15, kR2000, 3, 6, &maintenance)) return -1;
    // Byte 11 tells the two releases apart: 13 gives 2002, any other value 2000.
    g_state15.release = maintenance == 13 ? 2002 : 2000;
    if (release) *release = g_state15.release;
    return 0;
}

DwgReaderState* dwg13_GetState(void) { return &g_state13.context.shared; }
DwgReaderState* dwg15_GetState(void) { return &g_state15.context.shared; }
void dwg13_SaveState(void* area) { save(g_state13, area); }
void dwg15_SaveState(void* area) { save(g_state15, area); }
void dwg13_RestoreState(void* area) { restore(g_state13, area); }
void dwg15_RestoreState(void* area) { restore(g_state15, area); }
int32_t dwg13_GetViewportFlag(void) { return g_state13.viewportFlag; }
int32_t dwg15_GetViewportFlag(void) { return g_state15.viewportFlag; }
// R2004 drawings live in the R2000 reader's block, so these share its state and its save area
// size.
DwgReaderState* dwg2004_GetState(void) { return dwg15_GetState(); }
void dwg2004_SaveState(void* area) { dwg15_SaveState(area); }
void dwg2004_RestoreState(void* area) { dwg15_RestoreState(area); }
int32_t dwg2004_GetViewportFlag(void) { return dwg15_GetViewportFlag(); }
uint16_t dwg13_VersionCode(void) { return g_state13.info.versionCode; }
uint16_t dwg15_VersionCode(void) { return g_state15.info.versionCode; }
const char* dwg13_ReleaseName(void) { return g_state13.releaseName; }
const char* dwg15_ReleaseName(void) { return g_state15.releaseName; }

} // extern "C"
