// The version note the build stamps into each of its libraries: an ELF note of our own
// (name "VXVER", type 1) with the four 16-bit parts of the project version.
#include <cstdint>

// The address checker pads and aligns the globals it watches, which would make this one a
// note that readers reject.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_NOTE_UNCHECKED __attribute__((no_sanitize("address")))
#endif
#endif
#ifndef VX_NOTE_UNCHECKED
#define VX_NOTE_UNCHECKED
#endif

static const struct VersionNote {
    uint32_t namesz, descsz, type;
    char name[8];
    uint16_t parts[4];
} vx_version_note VX_NOTE_UNCHECKED __attribute__((section(".note.vxver"), used, aligned(4))) = {
    6, 8, 1, "VXVER", {VX_VERSION_MAJOR, VX_VERSION_MINOR, VX_VERSION_PATCH, VX_VERSION_TWEAK}};
