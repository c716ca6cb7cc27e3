// Resources: pictures a module carries (cursors, icons, bitmaps by number) and resource
// bundles, files that hold only such pictures as data. A bundle is never loaded as code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "os/os.h"
#include "os/export.h"

OS_API_BEGIN
namespace os::resource {

// Resource kinds carry the platform's numbers.
enum Kind : uint16_t { RT_CURSOR = 1, RT_BITMAP = 2, RT_ICON = 3, RT_DIALOG = 5 };

// System cursors of LoadSystemCursor.
enum : uint32_t {
    IDC_ARROW = 32512, IDC_WAIT = 32514, IDC_CROSS = 32515, IDC_SIZENWSE = 32642, IDC_SIZENESW = 32643,
    IDC_SIZEWE = 32644, IDC_SIZENS = 32645,
};

// A module's own resources, registered by the module when it starts. Registering an id
// again replaces its data. A bitmap's data is a packed device-independent bitmap.
void Register(Handle module, Kind kind, uint32_t id, std::vector<uint8_t> data);
void Unregister(Handle module);
// Resources under a name (dialog templates): names compare ignoring ASCII case, and a name
// "#<number>" is the resource of that number.
void Register(Handle module, Kind kind, const std::string& name, std::vector<uint8_t> data);

// A bundle file, read whole and checked. Layout, little-endian: "VXRB", a 16-bit version
// (1), a 16-bit count, then count entries of {16-bit kind, 16-bit id, 32-bit offset,
// 32-bit size} counted from the start of the file, then the data. 0 when the path is not
// absolute, the file is missing, larger than 16 MiB or malformed (nothing logged).
Handle LoadBundle(const std::string& absolutePath);
// The same from bytes in memory (fuzzing and tests).
Handle LoadBundleFromMemory(const uint8_t* data, size_t size);
bool FreeBundle(Handle bundle);
// Bytes of a bundle, for tools and tests.
std::vector<uint8_t> BuildBundle(const std::vector<std::pair<std::pair<Kind, uint16_t>, std::vector<uint8_t>>>& items);

// Finding and locking (module or bundle): a resource handle, 0 when absent.
Handle Find(Handle source, Kind kind, uint32_t id);
Handle Find(Handle source, Kind kind, const std::string& name);
// Its bytes while the source stays loaded; nullptr for an unknown handle.
const uint8_t* Lock(Handle resource, size_t* size);
bool Free(Handle resource);

// Pictures made from resources; 0 when the source holds no such resource (or, for a
// bitmap, its data is no well-formed bitmap). A bitmap is an os::bitmap handle. An icon
// whose data is an icon file or icon image carries its pixels (os/icon.h) at the size
// asked (0: 32); loading the same icon at the same size again gives the same picture
// until it is destroyed or its source changes.
Handle LoadIcon(Handle source, uint32_t id, int32_t width = 0, int32_t height = 0);
Handle LoadCursor(Handle source, uint32_t id);
Handle LoadBitmap(Handle source, uint32_t id);
Handle LoadSystemCursor(uint32_t id);
// The system's own bitmaps: OBM_CHECK, the menu check mark, a monochrome bitmap of the menu
// check place's size (black mark on white); 0 for any other id. A new bitmap every call.
enum : uint32_t { OBM_CHECK = 32760 };
Handle LoadSystemBitmap(uint32_t id);
bool DestroyPicture(Handle picture);

// The current cursor: SetCursor gives the previous one (0 when none); a change is journalled
// as a "cursor" entry with the new handle.
Handle SetCursor(Handle cursor);
Handle GetCursor();

// What a picture handle is, for tests.
struct Info {
    Handle source = 0;  // 0 for a system cursor
    Kind kind = RT_ICON;
    uint32_t id = 0;
    int32_t width = 0, height = 0;
};
bool Describe(Handle picture, Info* out);

} // namespace os::resource
OS_API_END
