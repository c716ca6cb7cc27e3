// The C entries through which the tests reach the library's internals.
#include "eelint.h"

extern "C" {
// C linkage gives these entries unmangled names. They keep no state of their own and pass pointers
// on as given.
void EEL_InstallCoreHooksForTests(void) { eel::InstallCoreHooks(); }
void EEL_FailAllocationsAfterForTests(int32_t n) { eel::FailAllocationsAfter(n); }
void EEL_SetTextWidthsForTests(const float* widths) { eel::SetTextWidthsForTests(widths); }
void EEL_ForgetBidiForTests(void) { eel::ForgetBidi(); }
int32_t EEL_IndexedEntriesForTests(const EEL_OBJECT* root) { return eel::IndexedEntries(root); }
int32_t EEL_RBTreeCheckForTests(const RBTree* tree) { return eel::RBTreeCheck(tree); }
int32_t EEL_RBTreeReferencesForTests(RBTree* tree, const void* key) { return eel::RBTreeReferences(tree, key); }
int32_t EEL_BoxWindowForTests(const MPL_Rect* box, const MPL_Map* map, EEL_MER* work) {
    // A null box gives 0 without calling eel::BoxWindow, because the box has to be dereferenced
    // for the call.
    return box && eel::BoxWindow(*box, map, work) ? 1 : 0;
}
int32_t EEL_MaskWidthsForTests(const SEL_DSP* d, uint32_t colour, const MPL_Map* map, int32_t* xwork, int32_t* disp) {
    // The result is reduced to exactly 1 or 0, so a caller can compare it with either value.
    return eel::MaskWidths(d, colour, map, xwork, disp) ? 1 : 0;
}
int32_t EEL_ReleaseTransformForTests(void* transform) { return eel::ReleaseTransform(transform) ? 1 : 0; }
void EEL_BeginKeepingForTests(VXHANDLE dc) { eel::BeginKeeping(dc); }
void EEL_EndKeepingForTests(void) { eel::EndKeeping(); }
}
