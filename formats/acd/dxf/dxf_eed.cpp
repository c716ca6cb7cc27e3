// Extended entity data, spatial filters and groups. Group elements and the data elements of
// extended data land with the DXF objects; until then entities go to their contexts' targets
// and a group element carries no data.
#include "../driver/acd_driver.h"

extern "C" {

int32_t acd_PrepareGroupElements(void) { return 0; }
int32_t acd_InstallGroupTargets(const Handle*) { return 0; }
void acd_RestoreGroupTargets(void) { acd::State().groupTargets = nullptr; }
int32_t acd_AppendGroupElements(void) { return 0; }
EEL_OBJECT* acd_AttachEed(EEL_OBJECT* group, EedList*) { return group; }

} // extern "C"
