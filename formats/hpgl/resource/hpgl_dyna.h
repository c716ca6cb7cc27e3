// The plot file's page resource and the reader entry behind it.
#pragma once

#include "hpgl_state.h"

#include "vx/obj.h"
#include "vx/types.h"

// The settings pens' dash patterns as dash records of the edit data; PenDash names each
// pen's record (255: none).
void HpglBuildPenDashes(void* editData);
// One read on state (its InFile open): 0, or the reader's code.
int32_t HpglReaderRun(HpglPageState* state);
// A resource's context over a plot file's storage (one reference held); operation 1 frees it.
void* HpglNewDynaContext(OBJ_Object* storage);
int32_t HpglDynaCallback(int32_t operation, void* context, intptr_t argument);
// Sets or clears the busy bit of a resource's context (for callers that hold it).
int32_t HpglDynaBusy(void* context, int32_t busy);
// Where reads take their data and report (NULL ops: the engine's files and logs).
void HpglUseInput(const HpglInputOps* ops, HpglLogSink log);

extern "C" VX_EXPORT void* iHPGL_CreateDynaLoadResource(void* file);
