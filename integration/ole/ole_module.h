// The OLE library (library id 19, the table's "VX2_ole.DLL"): structured-storage services
// for the core's file layer. Interface pointers pass through the core as opaque handles.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vxole {

// Names travel between the ANSI code page and UTF-16 through two buffers of this size
// (characters, the terminator included); a longer name is refused.
inline constexpr size_t kNameBuffer = 32000;

// Module state: the two conversion buffers.
struct ModuleState {
    char16_t wide[kNameBuffer];
    char narrow[kNameBuffer * 3];
};
ModuleState& Module();

// Gives up the data object this library put on the clipboard: flushed first, so what was
// copied stays readable.
void DropClipboardObject();

} // namespace vxole
