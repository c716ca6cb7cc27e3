// EEL3D_GetView: the selector dispatcher.
#include "e3dobj.h"

int32_t e3d::GetViewEntry(void*, int32_t, VXLPARAM, VXLPARAM) { return 0; }
