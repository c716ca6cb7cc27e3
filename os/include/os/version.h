// File version information. Our libraries and programs carry a version note the build
// stamps into them (an ELF note of name "VXVER", type 1, with the four 16-bit parts of
// the project version); other files have none. The reader checks every header, section,
// note size and name length against the file: a damaged file simply has no version.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "os/export.h"

OS_API_BEGIN
namespace os::version {

// The fixed part of a version block, in the platform's layout.
struct FixedFileInfo {
    uint32_t signature = 0xFEEF04BD;
    uint32_t structVersion = 0x00010000;
    uint32_t fileVersionMS = 0, fileVersionLS = 0;
    uint32_t productVersionMS = 0, productVersionLS = 0;
    uint32_t fileFlagsMask = 0x3F, fileFlags = 0, fileOS = 0x40004, fileType = 0, fileSubtype = 0;
    uint32_t fileDateMS = 0, fileDateLS = 0;
};

// The four parts of a version note found in an ELF image held in memory; false when the
// bytes are no ELF image or carry no (well-formed) note.
bool ReadVersionNote(const uint8_t* data, size_t size, uint16_t parts[4]);

// The block's size for a file with a version note, else 0. `handle` is set to 0.
uint32_t GetFileVersionInfoSizeA(const char* path, uint32_t* handle);
// Fills `data` (at least the size above) with the file's version block.
bool GetFileVersionInfoA(const char* path, uint32_t handle, uint32_t size, void* data);
// "\\" gives the block's FixedFileInfo; other sub-blocks are not kept.
bool VerQueryValueA(const void* block, const char* subBlock, void** out, uint32_t* length);

} // namespace os::version
OS_API_END
