// Internal side of the plug-in library table and the stubs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vx/sel.h"

namespace vx::imh {

// Library ids the core names itself.
enum : int32_t {
    kEfl = 0, kBidi = 6, kZlib = 7, kEtx = 11, kDialog = 17, kDlg = 18, kOle = 19,
    kCdr = 41, kNoLibrary42 = 42, kMark = 43, kCadpp = 49, kDwf = 51, kCompression = 52,
    kDgn8a = 67, kNve = 70, kPdfExH = 77, kSliderForDlg = 61, kSliderForCdl = 62,
};

// Empties every row (flags, handles, callbacks) and makes every stub module unbound, so
// that the next first open starts from scratch: a library missing before is looked for
// again.
void ClearTable();
// The row's module without loading anything; 0 when it has none or the id is out of range.
VXHANDLE RowModule(int32_t id);
// Store a module in a row (extension libraries); marks the row tried.
void SetRowModule(int32_t id, VXHANDLE module);

// Forget the engine folder, the per-user folder and the names found (tests).
void ResetFileNames();

// Find the extension libraries ("*.ext") of the engine folder and load them into rows 21
// to 36 (the first open).
void LoadExtensions();

// An entry exported by the module itself. The loader's lookup also searches the libraries
// a module links, which would hand a plug-in's missing entry over to the core's own stub
// of the same name; an address from outside the module counts as missing.
void* OwnEntry(VXHANDLE module, const char* name);

// Every stub module forgets its binding (part of ClearTable).
void ResetStubModules();

// Whether the stub of a plug-in entry would call it (its module binds, and initialises where
// it must): 1 or 0; -1 when no stub names the entry.
int StubCalls(const char* entry);

// The platform number is asked again (tests).
void ResetPlatform();

// A command line as an argument vector: blanks separate, double quotes group.
std::vector<std::string> SplitCommandLine(const std::string& line);

} // namespace vx::imh

#include "vx/stubs.h"

// Not exported stubs that serve the core alone.
#define IMH_STUB_HIDDEN(ix, mod, ret, name, params, entry, def, flags, args) \
    extern "C" __attribute__((visibility("hidden"))) ret name params;
#define IMH_CUSTOM_HIDDEN(ix, mod, ret, name, params, entry, def, flags, args) \
    extern "C" __attribute__((visibility("hidden"))) ret name params;
#include "vx/imhstubs.inc"
