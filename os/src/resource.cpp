/*
 * Keeps binary resources by source, kind and number or name, and makes icons, cursors and bitmaps
 * from them. Data comes either from Register, under a module handle, or from a bundle that
 * LoadBundleFromMemory has checked and copied. Find gives a handle that Lock later turns into a
 * pointer, while the loaders read the data directly through Data. All of them share g_res, so
 * replacing or removing a source must also drop the shared icons made from it.
 */
#include "os/resource.h"

#include "os/journal.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <tuple>

#include "icon_internal.h"
#include "os/bitmap.h"
#include "os/never_destroyed.h"

namespace os::resource {
namespace {

constexpr size_t kMaxBundle = 16u << 20;
// Each sort of handle counts up from its own base, so the ranges stay apart for the first
// 0x1000000 handles of a sort.
constexpr Handle kBundleBase = 0x31000000u;
constexpr Handle kResourceBase = 0x32000000u;
constexpr Handle kPictureBase = 0x33000000u;

using Key = std::tuple<Handle, uint16_t, uint32_t>;

// Entries are ranges within bytes that were checked on loading, so Data can use them without
// checking again.
struct Bundle {
    std::vector<uint8_t> bytes;
    std::map<std::pair<uint16_t, uint32_t>, std::pair<size_t, size_t>> entries;  // offset, size
};

// Holds what to look up, not a pointer. Lock therefore sees data registered again after Find, and
// fails if the data has gone.
struct Found {
    Handle source;
    uint16_t kind;
    uint32_t id;
    std::string name;   // empty: by number
};

using NameKey = std::tuple<Handle, uint16_t, std::string>;

struct ResourceState {
    std::map<Key, std::vector<uint8_t>> own;
    std::map<NameKey, std::vector<uint8_t>> named;
    std::map<Handle, std::unique_ptr<Bundle>> bundles;
    std::map<Handle, Found> found;
    std::map<Handle, Info> pictures;
    // Icons are shared while they live, as loaded module resources are: drawing code loads
    // one for every paint.
    std::map<std::tuple<Handle, uint32_t, int32_t, int32_t>, Handle> icons;
    Handle nextBundle = kBundleBase, nextResource = kResourceBase, nextPicture = kPictureBase;
    Handle cursor = 0;
};
os::BuiltAtLoad<ResourceState> g_resStore{};
ResourceState& g_res = g_resStore.value();

// Numbers are little-endian whatever the machine: bytes 34 12 (hex) read as 0x1234.
uint32_t Get16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Get32(const uint8_t* p) { return Get16(p) | Get16(p + 2) << 16; }
void Put16(std::vector<uint8_t>& v, uint32_t x) { v.push_back(uint8_t(x)); v.push_back(uint8_t(x >> 8)); }
void Put32(std::vector<uint8_t>& v, uint32_t x) { Put16(v, x & 0xFFFF); Put16(v, x >> 16); }

// The pointer goes into the stored bytes, so it lasts only until that resource is replaced or its
// source removed. The outputs are set only when this returns true.
bool Data(Handle source, uint16_t kind, uint32_t id, const uint8_t** data, size_t* size) {
    auto b = g_res.bundles.find(source);
    if (b != g_res.bundles.end()) {
        auto e = b->second->entries.find({kind, id});
        if (e == b->second->entries.end()) return false;
        *data = b->second->bytes.data() + e->second.first;
        *size = e->second.second;
        return true;
    }
    auto o = g_res.own.find(Key{source, kind, id});
    if (o == g_res.own.end() || source == 0) return false;
    *data = o->second.data();
    *size = o->second.size();
    return true;
}

std::string Upper(const std::string& s) {
    std::string u = s;
    for (char& c : u)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return u;
}

// "#123" names the resource of number 123.
bool NumberName(const std::string& name, uint32_t* id) {
    // At most five digits follow the #, so v cannot pass 99999 or overflow before the range check
    // below. "#70000" fails that check and is treated as an ordinary name.
    if (name.size() < 2 || name.size() > 6 || name[0] != '#') return false;
    uint32_t v = 0;
    for (size_t i = 1; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
        v = v * 10 + uint32_t(name[i] - '0');
    }
    if (v > 0xFFFF) return false;
    *id = v;
    return true;
}

// The name must already be in upper case, as Register stores it. Bundles are not searched, since
// their entries have numbers only.
bool NamedData(Handle source, uint16_t kind, const std::string& name, const uint8_t** data, size_t* size) {
    auto o = g_res.named.find(NameKey{source, kind, name});
    if (o == g_res.named.end() || source == 0) return false;
    *data = o->second.data();
    *size = o->second.size();
    return true;
}

void ForgetIcons(Handle source, bool anyId, uint32_t id) {
    for (auto it = g_res.icons.begin(); it != g_res.icons.end();)
        it = std::get<0>(it->first) == source && (anyId || std::get<1>(it->first) == id) ? g_res.icons.erase(it)
                                                                                         : std::next(it);
}

Handle NewPicture(const Info& info) {
    Handle h = g_res.nextPicture++;
    g_res.pictures[h] = info;
    return h;
}

} // namespace

void Register(Handle module, Kind kind, uint32_t id, std::vector<uint8_t> data) {
    // Icons made from the old data leave the sharing table, so the next LoadIcon uses the new
    // data. Their handles stay valid until DestroyPicture.
    if (kind == RT_ICON) ForgetIcons(module, false, id);
    if (module) g_res.own[Key{module, kind, id}] = std::move(data);
}

void Register(Handle module, Kind kind, const std::string& name, std::vector<uint8_t> data) {
    uint32_t id;
    // "#7" and the number 7 reach the same entry, in Find as well.
    if (NumberName(name, &id)) return Register(module, kind, id, std::move(data));
    if (module && !name.empty()) g_res.named[NameKey{module, kind, Upper(name)}] = std::move(data);
}

// Handles from Find are left in place, but Lock returns null for them once their data is gone.
// Pictures already made also remain.
void Unregister(Handle module) {
    ForgetIcons(module, true, 0);
    for (auto it = g_res.own.begin(); it != g_res.own.end();)
        it = std::get<0>(it->first) == module ? g_res.own.erase(it) : std::next(it);
    for (auto it = g_res.named.begin(); it != g_res.named.end();)
        it = std::get<0>(it->first) == module ? g_res.named.erase(it) : std::next(it);
}

Handle LoadBundleFromMemory(const uint8_t* data, size_t size) {
    // The header is 8 bytes: four letters, a 16-bit version that must be 1, and a 16-bit entry
    // count.
    if (!data || size < 8 || size > kMaxBundle || memcmp(data, "VXRB", 4) != 0 || Get16(data + 4) != 1)
        return 0;
    size_t count = Get16(data + 6);
    // The table must fit before it is read: 2 entries need 8 + 2 * 12 = 32 bytes. The count is at
    // most 65535, so the sum cannot overflow.
    if (8 + count * 12 > size) return 0;
    auto b = std::make_unique<Bundle>();
    b->bytes.assign(data, data + size);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = data + 8 + i * 12;
        uint64_t offset = Get32(e + 4), length = Get32(e + 8);
        // Subtracting offset only after checking it avoids both overflow and wrap-round. One bad
        // entry rejects the whole bundle, before a handle is given out.
        if (offset > size || length > size - offset) return 0;
        // If a kind and number occur twice, the later entry wins.
        b->entries[{uint16_t(Get16(e)), Get16(e + 2)}] = {size_t(offset), size_t(length)};
    }
    Handle h = g_res.nextBundle++;
    g_res.bundles[h] = std::move(b);
    return h;
}

Handle LoadBundle(const std::string& path) {
    // Only absolute paths are taken, so the result does not depend on the current directory.
    if (path.empty() || path[0] != '/') return 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) return 0;
    in.seekg(0, std::ios::end);
    std::streamoff n = in.tellg();
    // The limit is checked before the buffer is allocated. An empty file passes here and is
    // refused by LoadBundleFromMemory as too short.
    if (n < 0 || size_t(n) > kMaxBundle) return 0;
    in.seekg(0);
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    if (n && !in.read(reinterpret_cast<char*>(bytes.data()), n)) return 0;
    return LoadBundleFromMemory(bytes.data(), bytes.size());
}

bool FreeBundle(Handle bundle) {
    if (!g_res.bundles.erase(bundle)) return false;
    ForgetIcons(bundle, true, 0);
    // Handles found in this bundle go with it, so both Lock and Free fail on them afterwards.
    for (auto it = g_res.found.begin(); it != g_res.found.end();)
        it = it->second.source == bundle ? g_res.found.erase(it) : std::next(it);
    return true;
}

// Writes the layout that LoadBundleFromMemory reads. Kinds, numbers and the item count are stored
// in 16 bits, and sizes and offsets in 32.
std::vector<uint8_t> BuildBundle(
    const std::vector<std::pair<std::pair<Kind, uint16_t>, std::vector<uint8_t>>>& items) {
    std::vector<uint8_t> out{'V', 'X', 'R', 'B'};
    Put16(out, 1);
    Put16(out, uint32_t(items.size()));
    // Data starts right after the table. Two items of 5 and 3 bytes get offsets 32 and 37, in a
    // bundle of 40 bytes.
    uint32_t offset = uint32_t(8 + items.size() * 12);
    for (const auto& it : items) {
        Put16(out, it.first.first);
        Put16(out, it.first.second);
        Put32(out, offset);
        Put32(out, uint32_t(it.second.size()));
        offset += uint32_t(it.second.size());
    }
    // The data must follow in the same order as the table, because the offsets were added up that
    // way.
    for (const auto& it : items) out.insert(out.end(), it.second.begin(), it.second.end());
    return out;
}

// Each successful call makes a new handle, even for the same resource, and it stays until Free or
// FreeBundle removes it.
Handle Find(Handle source, Kind kind, uint32_t id) {
    const uint8_t* d;
    size_t n;
    if (!Data(source, kind, id, &d, &n)) return 0;
    Handle h = g_res.nextResource++;
    g_res.found[h] = Found{source, kind, id, {}};
    return h;
}

Handle Find(Handle source, Kind kind, const std::string& name) {
    uint32_t id;
    if (NumberName(name, &id)) return Find(source, kind, id);
    const uint8_t* d;
    size_t n;
    std::string key = Upper(name);
    if (!NamedData(source, kind, key, &d, &n)) return 0;
    Handle h = g_res.nextResource++;
    g_res.found[h] = Found{source, kind, 0, key};
    return h;
}

const uint8_t* Lock(Handle resource, size_t* size) {
    auto it = g_res.found.find(resource);
    if (it == g_res.found.end()) return nullptr;
    const uint8_t* d;
    size_t n;
    const Found& f = it->second;
    // An empty name means the resource was found by number; the string form of Find cannot store
    // one, because Register refuses empty names.
    if (f.name.empty() ? !Data(f.source, f.kind, f.id, &d, &n) : !NamedData(f.source, f.kind, f.name, &d, &n))
        return nullptr;
    if (size) *size = n;
    return d;
}

bool Free(Handle resource) { return g_res.found.erase(resource) != 0; }

Handle LoadIcon(Handle source, uint32_t id, int32_t width, int32_t height) {
    const uint8_t* d;
    size_t n;
    if (!Data(source, RT_ICON, id, &d, &n)) return 0;
    // Defaults are filled in before the shared lookup, so asking for 0 by 0 and for 32 by 32 gives
    // the same icon.
    width = width > 0 ? width : 32;
    height = height > 0 ? height : 32;
    auto shared = g_res.icons.find({source, id, width, height});
    // Callers asking for the same icon hold the same handle, so DestroyPicture ends it for all of
    // them.
    if (shared != g_res.icons.end()) return shared->second;
    Handle h = NewPicture(Info{source, RT_ICON, id, width, height});
    g_res.icons[{source, id, width, height}] = h;
    // An icon file or a single icon image gives the picture its pixels, at the size asked.
    std::vector<icon::Image> images(1);
    // If neither reader accepts the data, the handle is still returned, just without pixels. The
    // pixels are capped at kMaxSide, while Info keeps the size asked for.
    if (icon::ReadIconFile(d, n, &images) || icon::ReadIconImage(d, n, &images[0]))
        if (const icon::Image* near = icon::Nearest(images, width, height))
            icon::detail::Attach(h, icon::Resized(*near, std::min(width, icon::kMaxSide),
                                                  std::min(height, icon::kMaxSide)));
    return h;
}

Handle LoadCursor(Handle source, uint32_t id) {
    const uint8_t* d;
    size_t n;
    if (!Data(source, RT_CURSOR, id, &d, &n)) return 0;
    // Unlike icons, cursors are not shared: each call makes a picture of its own.
    return NewPicture(Info{source, RT_CURSOR, id, 32, 32});
}

Handle LoadSystemCursor(uint32_t id) {
    switch (id) {
    case IDC_ARROW: case IDC_WAIT: case IDC_CROSS: case IDC_SIZENWSE: case IDC_SIZENESW: case IDC_SIZEWE: case IDC_SIZENS:
        return NewPicture(Info{0, RT_CURSOR, id, 32, 32});
    default:
        return 0;
    }
}

Handle LoadSystemBitmap(uint32_t id) {
    if (id != OBM_CHECK) return 0;
    // Our own mark: a stroke down to the bottom point and a longer one up, two pixels thick,
    // black (0) on white (1), rows of 16 bits as monochrome bitmaps keep them.
    constexpr int32_t kSide = 13;
    uint8_t bits[kSide * 2];
    // Starts all white; ink then clears single bits, the highest bit being the leftmost pixel. For
    // x = 10 that is byte 1 of the row, mask 0x80 >> 2 = 0x20.
    std::memset(bits, 0xFF, sizeof bits);
    auto ink = [&](int32_t x, int32_t y) {
        for (int32_t dy = 0; dy < 2; ++dy)
            if (y + dy < kSide) bits[(y + dy) * 2 + x / 8] &= uint8_t(~(0x80 >> (x % 8)));
    };
    // The short stroke runs through (3,6), (4,7) and (5,8); the long one starts at that same point
    // and climbs to (10,3).
    for (int32_t i = 0; i <= 2; ++i) ink(3 + i, 6 + i);
    for (int32_t i = 0; i <= 5; ++i) ink(5 + i, 8 - i);
    return bitmap::CreateBitmap(kSide, kSide, 1, 1, bits);
}

Handle LoadBitmap(Handle source, uint32_t id) {
    const uint8_t* d;
    size_t n;
    if (!Data(source, RT_BITMAP, id, &d, &n)) return 0;
    bitmap::Dib dib;
    // Data that does not parse as a packed bitmap gives 0, the same result as a missing resource.
    if (!bitmap::ParsePackedDib(d, n, &dib)) return 0;
    return bitmap::CreateDIBitmap(0, &dib.header, bitmap::CBM_INIT, dib.bits.data(),
                                  dib.colours.empty() ? nullptr : dib.colours.data(), bitmap::DIB_RGB_COLORS);
}

bool DestroyPicture(Handle picture) {
    if (g_res.cursor == picture) g_res.cursor = 0;
    icon::detail::Detach(picture);
    // Without this, LoadIcon would go on handing out the destroyed handle from the sharing table.
    for (auto it = g_res.icons.begin(); it != g_res.icons.end();)
        it = it->second == picture ? g_res.icons.erase(it) : std::next(it);
    return g_res.pictures.erase(picture) != 0;
}

Handle SetCursor(Handle cursor) {
    Handle old = g_res.cursor;
    g_res.cursor = cursor;
    // Only a real change is recorded, so setting the same cursor repeatedly adds nothing to the
    // journal.
    if (cursor != old) journal::Record("cursor", std::to_string(cursor));
    return old;
}

Handle GetCursor() { return g_res.cursor; }

// A null out is allowed and simply tests whether the picture exists.
bool Describe(Handle picture, Info* out) {
    auto it = g_res.pictures.find(picture);
    if (it == g_res.pictures.end()) return false;
    if (out) *out = it->second;
    return true;
}

} // namespace os::resource
