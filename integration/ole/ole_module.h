// The OLE library (library id 19, the table's "VX2_ole.DLL"): structured-storage services
// for the core's file layer. Interface pointers pass through the core as opaque handles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vxole {

// Names travel between the ANSI code page and UTF-16 through two buffers of this size
// (characters, the terminator included); a longer name is refused.
inline constexpr size_t kNameBuffer = 32000;

// Module state: the two conversion buffers.
struct ModuleState {
    // The last few short names widened, with their code page: readers open the same few
    // streams over and over (a presentation its document and its pictures, in turn), and
    // converting a name costs more than the rest of the open. First, so that they share a
    // page with the start of the wide buffer.
    static constexpr size_t kRecent = 64;
    static constexpr int kRecentNames = 4;
    struct RecentName {
        int units = 0;   // 0: none kept
        uint32_t codePage = 0;
        char narrow[kRecent];
        char16_t wide[kRecent];
    };
    RecentName recent[kRecentNames];
    int recentNext = 0;    // the slot a name not kept yet takes
    char16_t wide[kNameBuffer];
    char narrow[kNameBuffer * 3];
};
ModuleState& Module();

// The type library beside the library in the engine folder.
#define kTypeLibraryFile "VX2_ole.tlb"

// Registry texts with %P (engine folder), %C0..%C6 (the class ids), %H ("%P\" and the
// host program's file name) and %% expanded; any other "%" stays with what follows.
std::string ExpandRegistryText(const char* text);
// The document class entries, and the application and type library entries (then those
// written only when missing); true when written and verified, or when nothing is to be
// written (the settings' "OLE Auto Register" off on a newer platform).
bool RegisterDocumentClass();
bool RegisterApplication();

// Gives up the data object this library put on the clipboard: flushed first, so what was
// copied stays readable.
void DropClipboardObject();

// The automation start (after the application's registry entries): the application object
// with its type information, its class object and its entry in the running object table.
// False when it cannot start. The "-Automation" switch is taken out of the line in place.
bool StartAutomation(char* commandLine);
void EndAutomation();
// The host's frame window: the one the host named, else the core's.
uintptr_t FrameWindowHandle();

} // namespace vxole
