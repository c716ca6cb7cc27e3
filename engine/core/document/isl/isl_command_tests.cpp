// Command tests for a document window, and the engine API's command overrides.
#include "doc_internal.h"
#include "vx/csl.h"

#include "vx/isl.h"

using namespace vx::doc;

namespace vx::doc {
// Both entry points reach the command list through one changeable pair of function pointers, built
// on first use and returned by reference, so a replacement holds for later calls.
CommandCalls& Commands() {
    static CommandCalls calls = {CSL_CheckCommandEnabling, CSL_APIOverrideCommandEnabling};
    return calls;
}
} // namespace vx::doc

int32_t ISL_TestCommand(OBJ_Object* window, int32_t command, int32_t mode) {
    auto* page = window ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(window, ISL_WINPROP_PAGE)) : nullptr;
    if (mode == 1 || mode == 2) {
        // Only these modes ask a narrower question first; without bit 0x04 in its answer, the 0x33
        // test decides.
        int32_t answer = Commands().check(window, page, command, mode == 1 ? 4 : 8);
        if (answer & 0x04) return 4;
    }
    return Commands().check(window, page, command, 0x33) & 0xFFFF;
}

int32_t ISL_APIOverrideCommandEnabling(int32_t command, int32_t kind, int32_t bits) {
    Commands().override(command, 16, bits & 1);
    Commands().override(command, 64, (bits >> 1) & 1);
    int32_t what;
    switch (kind) {
    case 1: what = 4; break;
    case 2: what = 8; break;
    case 8: what = 2; break;
    // An unlisted kind leaves with the first two overrides already made: kind 3 returns -5.
    default: return kind - 8;
    }
    return Commands().override(command, what, (bits >> 2) & 1);
}
