// Dynamic libraries, loaded by absolute path only: never through the search path.
#pragma once

#include <cstdint>
#include <string>

#include "os/os.h"
#include "os/export.h"

OS_API_BEGIN
namespace os::module {

// Load the library at an absolute path (a relative name is refused). A library already
// loaded gets its reference count raised and the same handle. 0 on failure, nothing logged
// (last error ERROR_MOD_NOT_FOUND). Windows-style names are converted first, and a ".dll"
// name loads the library of the same name ending in ".so". A name whose file name is a
// virtual system module's answers as that module, whatever its folder.
Handle LoadLibrary(const std::string& absolutePath);
// Address of an exported entry, or nullptr (last error ERROR_PROC_NOT_FOUND).
void* GetProcAddress(Handle module, const char* name);
// The same, but only an entry the library itself defines, not one of a library it brings
// (a virtual system module answers with its registered entries).
void* GetOwnProcAddress(Handle module, const char* name);
// Entries by ordinal: a library that offers them exports a table named "VX_OrdinalTable"
// of these records, ended by one with ordinal 0.
struct OrdinalEntry {
    uint16_t ordinal;
    void* address;
};
constexpr const char* kOrdinalTable = "VX_OrdinalTable";
// Address of the entry with that ordinal, or nullptr (last error ERROR_PROC_NOT_FOUND). The
// table is read no further than 65,535 records.
void* GetProcAddressByOrdinal(Handle module, uint16_t ordinal);
// Handle of an already loaded module whose file name (without folder, case-insensitive,
// with or without ".so"/".dll") is `name`; never loads. 0 when not loaded. Libraries the
// dynamic linker mapped are found too; those stay loaded whatever FreeLibrary is told.
Handle GetModuleHandle(const std::string& name);
// Lower the reference count; unload at zero. False for an unknown handle.
bool FreeLibrary(Handle module);
std::string GetModuleFileName(Handle module);

// Virtual system modules: the platform libraries the engine asks for by name
// ("SHFOLDER.DLL", "gdiplus.dll", ...). A present one loads as a handle with no entries
// unless entries were registered for it; an absent one fails to load like a missing file.
// "SHFOLDER.DLL" is known and absent until switched on, "gdiplus.dll" (os/gdiplus) known
// and present until switched off; switching one
// off invalidates its handles. Naming an unknown module in SetSystemEntry makes it known
// (absent until switched on); an entry of nullptr removes the entry.
void SetSystemModule(const std::string& name, bool present);
void SetSystemEntry(const std::string& module, const std::string& entry, void* address);
bool IsSystemModule(const std::string& name);
// A present virtual module whose presence is also asked at each load, for one that stands in
// for an outside program which may come or go; nullptr removes the question.
void SetSystemProbe(const std::string& name, bool (*present)());

} // namespace os::module
OS_API_END
