// Fonts added at run time for this process: font resource files that name a font file,
// font files and font bytes from memory. Every face is checked before it joins the list.
#include "font_internal.h"

#include "os/never_destroyed.h"
#include "os/safefile.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace os::font {
using namespace internal;

namespace {

// Registers extra fonts with the process and takes them away again. Both ways of adding follow one
// path: QueryFaces must yield at least one face, NextResourceId gives a number, that number is
// stamped on the faces, and AddFaces lists them. Removal hands the same number to RemoveFaces.
// g_res remembers which numbers are live: file entries carry a reference count, memory entries are
// bare ids. CreateScalableFontResourceA writes the small text file that FontFileOf later follows
// to the real font.
constexpr const char* kResourceMagic = "VXFONTRES 1";
// Memory handles are this base plus the resource id, so id 5 becomes 0x7E000005 and removal
// subtracts the base again.
constexpr Handle kMemoryBase = 0x7E000000u;
constexpr size_t kMaxFontFile = 64u << 20;

struct Added {
    std::string name;    // as given to AddFontResourceA
    std::string path;    // the font file
    int id = 0;
    int refs = 0;
    // Kept so that a repeated add can return the face count without querying the file again.
    int faces = 0;
};

struct ResourceState {
    std::vector<Added> files;
    std::vector<int> memory;   // ids of memory resources
};
constinit os::NeverDestroyed<ResourceState> g_resStore{};
constinit ResourceState& g_res = g_resStore.value;

// A file shorter than the limit still succeeds; out then holds just the bytes that were read.
bool ReadPrefix(const std::string& file, size_t limit, std::string* out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::vector<char> buf(limit);
    in.read(buf.data(), static_cast<std::streamsize>(limit));
    out->assign(buf.data(), static_cast<size_t>(in.gcount()));
    return true;
}

// The font file a name stands for: the one a resource file names, or the file itself.
bool FontFileOf(const std::string& file, std::string* path) {
    std::string head;
    if (!ReadPrefix(file, 4096, &head)) return false;
    // The newline belongs to the comparison, so a first line that merely starts with the magic
    // does not match.
    std::string magic = std::string(kResourceMagic) + "\n";
    if (head.compare(0, magic.size(), magic) == 0) {
        // The path line must end within the 4096 bytes read. The magic line takes 12 of them,
        // which leaves room for a path of at most 4083 bytes.
        size_t end = head.find('\n', magic.size());
        if (end == std::string::npos) return false;
        *path = head.substr(magic.size(), end - magic.size());
        return !path->empty();
    }
    *path = file;
    return true;
}

bool IsFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    auto size = in.tellg();
    return size > 0 && static_cast<size_t>(size) <= kMaxFontFile;
}

} // namespace

bool CreateScalableFontResourceA(uint32_t, const char* resourceFile, const char* fontFile, const char* currentPath) {
    if (!resourceFile || !*resourceFile || !fontFile || !*fontFile) return false;
    std::string font = fontFile;
    // A relative font file is joined to currentPath: "fonts" and "a.ttf" give "fonts/a.ttf". An
    // absolute one ignores currentPath.
    if (font[0] != '/' && currentPath && *currentPath) {
        font = currentPath;
        if (font.back() != '/') font += '/';
        font += fontFile;
    }
    // A newline inside the path would end the path line early when FontFileOf reads it back.
    if (font.find('\n') != std::string::npos || !IsFile(font)) return false;
    if (QueryFaces(font, nullptr).empty()) return false;
    {
        std::ifstream existing(resourceFile);
        if (existing) return false;   // as the platform: an existing resource file is not replaced
    }
    return os::safefile::WriteWhole(resourceFile, std::string(kResourceMagic) + "\n" + font + "\n");
}

int AddFontResourceA(const char* file) {
    if (!file || !*file) return 0;
    std::string name = file;
    // Adding a name again just raises its count, with no new faces and no broadcast. Names are
    // compared as given, so another spelling of the same file gets its own entry.
    for (Added& a : g_res.files)
        if (a.name == name) {
            ++a.refs;
            return a.faces;
        }
    std::string path;
    if (!FontFileOf(name, &path) || !IsFile(path)) return 0;
    std::vector<std::shared_ptr<Face>> faces = QueryFaces(path, nullptr);
    if (faces.empty()) return 0;
    Added a;
    a.name = name;
    a.path = path;
    a.id = NextResourceId();
    a.refs = 1;
    a.faces = static_cast<int>(faces.size());
    for (auto& f : faces) f->resource = a.id;
    AddFaces(faces);
    g_res.files.push_back(a);
    BroadcastFontChange();
    return a.faces;
}

bool RemoveFontResourceA(const char* file) {
    if (!file) return false;
    std::string name = file;
    for (size_t i = 0; i < g_res.files.size(); ++i) {
        Added& a = g_res.files[i];
        // Either the name used when adding or the font file's path identifies an entry; the first
        // match is taken.
        if (a.name != name && a.path != name) continue;
        // Three adds need three removes: the faces stay listed until the count reaches zero.
        if (--a.refs > 0) return true;
        RemoveFaces(a.id);
        g_res.files.erase(g_res.files.begin() + static_cast<long>(i));
        BroadcastFontChange();
        return true;
    }
    return false;
}

Handle AddFontMemResourceEx(const void* data, uint32_t size, void*, uint32_t* count) {
    if (count) *count = 0;
    if (!data || size < 12 || size > kMaxFontFile) return 0;
    // The bytes are copied, so QueryFaces works on a buffer that does not depend on the caller's
    // memory.
    auto bytes = std::make_shared<std::vector<uint8_t>>(static_cast<const uint8_t*>(data),
                                                        static_cast<const uint8_t*>(data) + size);
    std::vector<std::shared_ptr<Face>> faces = QueryFaces(std::string(), bytes);
    if (faces.empty()) return 0;
    int id = NextResourceId();
    for (auto& f : faces) f->resource = id;
    AddFaces(faces);
    g_res.memory.push_back(id);
    if (count) *count = static_cast<uint32_t>(faces.size());
    return kMemoryBase + static_cast<Handle>(id);
}

bool RemoveFontMemResourceEx(Handle resource) {
    // Tested before the subtraction, which is unsigned and would wrap for a smaller handle.
    if (resource <= kMemoryBase) return false;
    int id = static_cast<int>(resource - kMemoryBase);
    auto it = std::find(g_res.memory.begin(), g_res.memory.end(), id);
    if (it == g_res.memory.end()) return false;
    g_res.memory.erase(it);
    RemoveFaces(id);
    return true;
}

} // namespace os::font
