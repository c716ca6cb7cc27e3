// The engine's side of the flat client API: the call block's dispatcher and transports, its
// command table's report, and the engine command line.
#pragma once

#include "vx/types.h"
#include "vx/flr.h"
#include "vx/obj.h"

VX_BEGIN_DECLS

// Command line kinds 1 and 2 (start, before the frame), 3, 4 (from clients) and 7; the result
// word gets 0x08 automation or embedding, 0x10 quit, 0x20 compile only.
VX_EXPORT void API_ProcessCommandLine(int32_t* pResult, const char* commandLine, int32_t kind);
enum { API_CMDLINE_AUTOMATION = 0x08, API_CMDLINE_QUIT = 0x10, API_CMDLINE_COMPILE_ONLY = 0x20 };
VX_EXPORT int32_t CommandLineMatchLoad(FLR_FileSpec* spec, FLR_StatusRecord* ignored, VXLPARAM nameBuffer);

// One call block (header of 60 bytes, then the arguments; results written in place).
VX_EXPORT int32_t CallServerFunction(void* block);
VX_EXPORT int32_t API_OleDispatch(void* block);
VX_EXPORT int32_t API_Dispatch(uint32_t threadID, void* block);
// A client's call through its section; `clientWindow` is its shared window handle.
VX_EXPORT int32_t CSVR_TransportMemoryMap(uint32_t clientWindow, intptr_t ignored);
// The same, with the process the "VN_API:FunctionCall" message came from (0: this one).
VX_EXPORT int32_t CSVR_TransportFromProcess(uint32_t clientWindow, uint32_t senderPid);
// Lets go of the mapped sections kept for a client window (0: of every client).
VX_EXPORT void CSVR_DropClientSections(uint32_t clientWindow);
VX_EXPORT int32_t API_WriteCAPIFunctionReport(OBJ_Object* storage, int32_t replace);

VX_END_DECLS
