// The mark library's own state: one record for the whole library.
#include "mark_colour.h"

namespace {

struct MarkLibraryState {
    uint32_t random = 1; // generator state; 1 when the library is loaded, never seeded
};
MarkLibraryState g_markLibrary;

} // namespace

namespace vx::mark {

int32_t LibraryRandom() {
    g_markLibrary.random = g_markLibrary.random * 214013u + 2531011u;
    return int32_t((g_markLibrary.random >> 16) & 0x7FFF);
}

void ResetLibraryRandomForTest() { g_markLibrary.random = 1; }

} // namespace vx::mark

// The plug-in keeps its own copy of the record: tests that reach the stages through the
// core's stubs put that copy back through this entry.
extern "C" VX_EXPORT void vxmark_ResetRandomForTest(void) { vx::mark::ResetLibraryRandomForTest(); }
