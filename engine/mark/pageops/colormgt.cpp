// Colour management: the platform's colour library ("mscms.dll") bound by name, each entry
// possibly missing; lists of installed profiles with a default each; input colour spaces.
// Profiles and transforms are the library's 32-bit handles carried in pointer-width words.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os/bitmap.h"
#include "os/folders.h"
#include "os/icm.h"
#include "os/module.h"
#include "os/print.h"
#include "pil_colormgt.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/rmm.h"
#include "vx/sel.h"

namespace {

namespace icm = os::icm;

using GetDirFn = bool (*)(const char*, char*, uint32_t*);
using OpenFn = icm::HPROFILE (*)(const icm::Profile*, uint32_t, uint32_t, uint32_t);
using ElementFn = bool (*)(icm::HPROFILE, uint32_t, uint32_t, uint32_t*, void*, bool*);
using TagFn = bool (*)(icm::HPROFILE, uint32_t, bool*);
using HeaderFn = bool (*)(icm::HPROFILE, icm::ProfileHeader*);
using ValidFn = bool (*)(icm::HPROFILE, bool*);
using CloseFn = bool (*)(icm::HPROFILE);
using CreateFn = icm::HTRANSFORM (*)(const icm::LogColorSpaceA*, icm::HPROFILE, icm::HPROFILE, uint32_t);
using TranslateFn = bool (*)(icm::HTRANSFORM, const void*, uint32_t, uint32_t, uint32_t, uint32_t, void*, uint32_t,
                             uint32_t, void*, uintptr_t);
using DeleteFn = bool (*)(icm::HTRANSFORM);

constexpr uint32_t kTransformFlags = 0x80010002;
// Both sizes include the terminating zero, so a description holds at most 59 characters.
constexpr size_t kPath = 260, kDescription = 60;
constexpr const char* kMonitorDefault = "srgb color space profile.icm";
constexpr const char* kPrinterDefaults[] = {"USWebCoatedSWOP.icc", "Photoshop5DefaultCMYK.icc"};

// The one table of library entries that the functions here share. iPIL_OpenCMSLib fills it and
// iPIL_CloseCMSLib zeroes it; in between, a slot is null when the library lacks that entry, so
// code tests the slot it is about to call. Close profiles and delete transforms before closing the
// library, because the functions that release them leave the table with it.
struct ColourState {
    VXHANDLE library;
    GetDirFn getDirectory;
    OpenFn open;
    ElementFn element;
    TagFn tagPresent;
    HeaderFn header;
    ValidFn valid;
    CloseFn close;
    CreateFn create;
    TranslateFn translate;
    DeleteFn destroy;
    bool opened;
} g_cms{};

// The cast is unchecked: the slot's function type must match the exported function's real
// signature, or calls through it pass wrong arguments.
template <class F>
void Bind(F* slot, const char* name) {
    *slot = reinterpret_cast<F>(os::module::GetProcAddress(g_cms.library, name));
}

icm::HPROFILE H(void* p) { return icm::HPROFILE(uintptr_t(p)); }
// A handle of 0 becomes nullptr, so callers of the public functions can test a failed open as a
// null pointer.
void* P(uint32_t h) { return reinterpret_cast<void*>(uintptr_t(h)); }

// Cuts the text to fit and always terminates it. `size` must be at least 1, since `size - 1` would
// wrap at 0.
void CopyText(char* out, size_t size, const std::string& s) {
    const size_t n = std::min(s.size(), size - 1);
    memcpy(out, s.data(), n);
    out[n] = 0;
}

// Accepts both separators, as paths may come from the library or from the folder listing. A name
// without a separator is returned whole.
std::string FileName(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool Printable(uint32_t c) { return c >= 0x20 && c < 0x7F; }

// The text of a description tag: the ASCII part of a v2 description (its count read as a
// whole word) or the first record of a v4 multi-localised one; printable characters only.
std::string DescriptionText(const std::vector<uint8_t>& t) {
    // Reads past the end give 0, so a truncated tag looks like one with no records or no text.
    auto be32 = [&](size_t at) {
        return at + 4 <= t.size() ? uint32_t(t[at]) << 24 | uint32_t(t[at + 1]) << 16 | uint32_t(t[at + 2]) << 8 | t[at + 3]
                                  : 0u;
    };
    std::string out;
    if (t.size() < 12) return out;
    const uint32_t type = be32(0);
    if (type == 0x6D6C7563) { // mluc
        const uint32_t records = be32(8), recordSize = be32(12);
        if (records == 0 || recordSize < 12 || t.size() < 28) return out;
        // The offset counts from the start of the tag. Comparing the length with `t.size() -
        // offset`, after the offset is checked, avoids a sum that could wrap in 32 bits.
        const uint32_t length = be32(20), offset = be32(24);
        if (offset > t.size() || length > t.size() - offset) return out;
        // The text is big-endian UTF-16, taken two bytes at a time. Units outside printable ASCII
        // are dropped, and an odd last byte is ignored.
        for (uint32_t i = 0; i + 1 < length && out.size() < kDescription - 1; i += 2) {
            const uint32_t c = uint32_t(t[offset + i]) << 8 | t[offset + i + 1];
            if (c == 0) break;
            if (Printable(c)) out.push_back(char(c));
        }
        return out;
    }
    const uint32_t count = be32(8);
    // The count is cut to the tag size before 12 is added, so it can't overflow: a count of
    // 0xFFFFFFFF in a 90-byte tag gives min(90, 12 + 90) = 90.
    const size_t end = std::min<size_t>(t.size(), 12 + size_t(std::min<uint32_t>(count, uint32_t(t.size()))));
    for (size_t i = 12; i < end && out.size() < kDescription - 1; ++i) {
        if (t[i] == 0) break;
        if (Printable(t[i])) out.push_back(char(t[i]));
    }
    return out;
}

// false when the profile has no description tag (or the entries are missing).
bool Description(icm::HPROFILE h, std::string* out) {
    out->clear();
    if (!g_cms.tagPresent || !g_cms.element) return false;
    bool present = false;
    if (!g_cms.tagPresent(h, icm::kSigDesc, &present) || !present) return false;
    uint32_t size = 0;
    bool ref = false;
    // The call without a buffer only asks for the size. A tag that exists but is too small, over 1
    // MiB or unreadable still returns true with empty text.
    if (!g_cms.element(h, icm::kSigDesc, 0, &size, nullptr, &ref) || size <= 5 || size > (1u << 20)) return true;
    std::vector<uint8_t> tag(size);
    uint32_t got = size;
    if (!g_cms.element(h, icm::kSigDesc, 0, &got, tag.data(), &ref)) return true;
    // The second call may report fewer bytes than the first, and the parser must not see the
    // unused tail.
    tag.resize(std::min(got, size));
    *out = DescriptionText(tag);
    return true;
}

// A valid profile of RGB (kind 0) or CMYK (kind 1) data, its device class out.
bool ValidOfKind(icm::HPROFILE h, int32_t kind, uint32_t* deviceClass) {
    if (!h || !g_cms.valid || !g_cms.header || (kind != 0 && kind != 1)) return false;
    bool valid = false;
    if (!g_cms.valid(h, &valid) || !valid) return false;
    icm::ProfileHeader head{};
    if (!g_cms.header(h, &head)) return false;
    if (head.colorSpace != (kind == 0 ? icm::kSigRgb : icm::kSigCmyk)) return false;
    if (deviceClass) *deviceClass = head.deviceClass;
    return true;
}

// The size given with the name counts its terminating zero. A nonzero handle belongs to the
// caller, who must close it.
icm::HPROFILE OpenFile(const char* path) {
    if (!g_cms.open || !path) return 0;
    icm::Profile p{icm::PROFILE_FILENAME, path, uint32_t(strlen(path) + 1)};
    return g_cms.open(&p, icm::PROFILE_READ, icm::FILE_SHARE_READ, icm::OPEN_EXISTING);
}

bool Same(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// The first entry matching the name gets the flag and every other loses it; nothing
// matching leaves the flags.
bool Choose(ProfileListEntry* list, const std::string& name) {
    if (name.empty()) return false;
    // A name with a separator is compared with the whole path, a bare one with the file name
    // alone, both ignoring case: "SRGB.icm" finds "/color/srgb.icm".
    const bool full = name.find_first_of("/\\") != std::string::npos;
    ProfileListEntry* hit = nullptr;
    for (ProfileListEntry* e = list; e && !hit; e = e->next)
        if (Same(full ? std::string(e->path) : FileName(e->path), name)) hit = e;
    if (!hit) return false;
    for (ProfileListEntry* e = list; e; e = e->next) e->isDefault = e == hit;
    return true;
}

// Opens the profile just to check it and closes it again. Besides the colour space, the device
// class must fit: monitor for kind 0, printer for kind 1.
bool NamedOfKind(const char* name, int32_t kind) {
    if (!name || !*name) return false;
    icm::HPROFILE h = OpenFile(name);
    uint32_t cls = 0;
    const bool ok = h && ValidOfKind(h, kind, &cls) && cls == (kind == 0 ? icm::kSigMonitor : icm::kSigPrinter);
    if (h && g_cms.close) g_cms.close(h);
    return ok;
}

// Gives the bare file name of the context's profile, so Choose matches it in whichever folder the
// list has it. A null context or a failed query gives an empty name, which Choose rejects.
std::string ProfileOfDc(icm::HDC dc) {
    char name[1024] = "";
    uint32_t size = sizeof name;
    if (!dc || !icm::GetICMProfileA(dc, &size, name)) return {};
    return FileName(name);
}

std::string PrinterProfile() {
    auto* print = static_cast<CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0));
    if (!print || !print->current || !print->current->name[0]) return {};
    const std::string device = print->current->name;
    std::vector<uint8_t> mode;
    // The first call returns the size of the device's settings block, the second fills it. If
    // either fails, the context is created without settings.
    const int32_t need = os::print::DocumentPropertiesA(0, 0, device, nullptr, 0, nullptr, 0, 0);
    if (need > 0) {
        mode.resize(size_t(need));
        if (os::print::DocumentPropertiesA(0, 0, device, mode.data(), mode.size(), nullptr, 0,
                                           os::print::DM_OUT_BUFFER) < 0)
            mode.clear();
    }
    icm::HDC dc = os::print::CreateDCA(print->current->driver, device, print->current->port,
                                       mode.empty() ? nullptr : mode.data(), mode.size());
    std::string name = ProfileOfDc(dc);
    if (dc) os::bitmap::DeleteDC(dc);
    return name;
}

// Tries candidates in order until one is in the list: the given name, if it opens as a profile of
// this kind; then for monitors the screen's own profile and the sRGB file, for printers the two
// fixed CMYK files and the current printer's profile. If none matches, the head of the list is
// flagged.
void ChooseDefault(ProfileListEntry* list, const char* name, int32_t kind) {
    if (name && *name && NamedOfKind(name, kind) && Choose(list, name)) return;
    if (kind == 0) {
        icm::HDC screen = os::bitmap::GetDC(0);
        const std::string own = ProfileOfDc(screen);
        if (screen) os::bitmap::ReleaseDC(0, screen);
        if (Choose(list, own) || Choose(list, kMonitorDefault)) return;
    } else {
        for (const char* n : kPrinterDefaults)
            if (Choose(list, n)) return;
        if (Choose(list, PrinterProfile())) return;
    }
    if (list) list->isDefault = 1;
}

// Converts to fixed point with `shift` fraction bits, whole part and fraction apart, truncating.
// 2.2 at shift 16 gives 2 * 65536 + 13107 = 0x23333. At shift 30 the result can hold only values
// from -2 to just below 2.
int32_t Fixed(float v, int shift) {
    const double d = double(v);
    const int64_t whole = int64_t(d);
    return int32_t(uint32_t(whole << shift) + uint32_t(int64_t((d - double(whole)) * double(int64_t(1) << shift))));
}

} // namespace

// Repeated calls do nothing once the library is loaded, and loads are not counted, so one
// iPIL_CloseCMSLib ends them all. After a failed load `opened` stays false and the next call tries
// again.
void iPIL_OpenCMSLib(void) {
    if (g_cms.opened) return;
    // The system folder's library, never one found along a search path.
    const VXHANDLE lib = SEL_LoadLibrary((os::folders::Windows() + "/system32/mscms.dll").c_str());
    if (!lib) return;
    g_cms.library = lib;
    Bind(&g_cms.getDirectory, "GetColorDirectoryA");
    Bind(&g_cms.open, "OpenColorProfileA");
    Bind(&g_cms.element, "GetColorProfileElement");
    Bind(&g_cms.tagPresent, "IsColorProfileTagPresent");
    Bind(&g_cms.header, "GetColorProfileHeader");
    Bind(&g_cms.valid, "IsColorProfileValid");
    Bind(&g_cms.close, "CloseColorProfile");
    Bind(&g_cms.create, "CreateColorTransformA");
    Bind(&g_cms.translate, "TranslateBitmapBits");
    Bind(&g_cms.destroy, "DeleteColorTransform");
    g_cms.opened = true;
}

// Clearing the whole table with the library keeps stale function pointers from being called and
// lets iPIL_OpenCMSLib load it anew.
void iPIL_CloseCMSLib(void) {
    if (g_cms.library) os::module::FreeLibrary(g_cms.library);
    g_cms = ColourState{};
}

int32_t iPIL_IsColorMgtAvailable(void) { return g_cms.library ? 1 : 0; }

// `buffer` must hold 260 bytes. It is set to an empty string first, so it is terminated even when
// the entry is missing.
int32_t iPIL_GetColorDirectory(char* buffer) {
    if (!buffer) return -1;
    buffer[0] = 0;
    if (!g_cms.getDirectory) return -1;
    uint32_t size = kPath;
    return g_cms.getDirectory(nullptr, buffer, &size) ? 0 : -1;
}

// Appends the matching profiles of the colour folder to `*list`, which must be null or a valid
// list on entry. Finding none is still success. No exception leaves the function: it becomes -1.
int32_t iPIL_GetProfileListFromColorDir(ProfileListEntry** list, int32_t kind) try {
    if (!list || !g_cms.library || !g_cms.getDirectory || (kind != 0 && kind != 1)) return -1;
    char dir[kPath] = "";
    uint32_t size = kPath;
    if (!g_cms.getDirectory(nullptr, dir, &size) || !dir[0]) return -1;
    DIR* d = opendir(dir);
    if (!d) return -1;
    std::vector<std::string> names;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
    // readdir gives no fixed order; sorting makes list indexes repeatable for the same folder
    // contents.
    std::sort(names.begin(), names.end());
    const uint32_t wanted = kind == 0 ? icm::kSigMonitor : icm::kSigPrinter;
    for (const std::string& n : names) {
        const std::string full = std::string(dir) + "/" + n;
        // A longer path would be cut when copied and then name another file, so it is skipped.
        if (full.size() >= kPath) continue;
        icm::HPROFILE h = OpenFile(full.c_str());
        if (!h) continue;
        uint32_t cls = 0;
        // The entry keeps only text taken from the profile, so the handle can be closed right
        // after.
        if (ValidOfKind(h, kind, &cls) && cls == wanted) iPIL_AddProfileToList(list, full.c_str(), P(h));
        if (g_cms.close) g_cms.close(h);
    }
    ChooseDefault(*list, nullptr, kind);
    return 0;
} catch (...) {
    return -1;
}

// Walks to the last link and appends there. A path already listed, compared with case, returns 0
// and adds nothing. `profile` is used only to read a description and stays the caller's; with no
// handle or no description tag, the file name serves as description.
int32_t iPIL_AddProfileToList(ProfileListEntry** list, const char* path, void* profile) {
    if (!g_cms.library || !list || !path || !*path) return -1;
    ProfileListEntry** tail = list;
    for (; *tail; tail = &(*tail)->next)
        if (strcmp((*tail)->path, path) == 0) return 0;
    auto* e = static_cast<ProfileListEntry*>(RMM_CallocName(1, sizeof(ProfileListEntry), VX_HERE));
    if (!e) return -1;
    CopyText(e->path, sizeof e->path, path);
    std::string text;
    if (!profile || !Description(H(profile), &text)) text = FileName(path);
    CopyText(e->description, sizeof e->description, text);
    *tail = e;
    return 0;
}

int32_t iPIL_DestroyProfilesList(ProfileListEntry* list) {
    while (list) {
        // The link must be read before its entry is freed.
        ProfileListEntry* next = list->next;
        RMM_Free(list);
        list = next;
    }
    return 0;
}

// Returns 0 even when `name` isn't usable, because ChooseDefault then falls back to another entry.
int32_t iPIL_SetDefaultProfile(ProfileListEntry** list, const char* name, int32_t kind) {
    if (!list || !*list || !g_cms.library || (kind != 0 && kind != 1)) return -1;
    ChooseDefault(*list, name, kind);
    return 0;
}

// Returns the index of the first flagged entry and copies its texts. The copies take the full
// field sizes, not the string lengths, so the buffers must be as large as the entry's fields. A
// null list gives 0 and leaves them untouched.
int32_t iPIL_GetDefaultProfile(ProfileListEntry* list, char* path, char* description) {
    if (!list) return 0;
    int32_t i = 0;
    ProfileListEntry* hit = list;
    for (ProfileListEntry* e = list; e; e = e->next, ++i)
        if (e->isDefault) {
            hit = e;
            break;
        }
    // With no flag set the loop ends with `i` at the entry count, 3 for three entries, while `hit`
    // is still the head; the index must go back to 0 to agree.
    if (!hit->isDefault) i = 0;
    if (path) memcpy(path, hit->path, sizeof hit->path);
    if (description) memcpy(description, hit->description, sizeof hit->description);
    return i;
}

// Indexes start at 0 in list order, as iPIL_GetDefaultProfile returns them. One past the end gives
// -1 with the buffers untouched.
int32_t iPIL_GetProfileFromIndex(ProfileListEntry** list, int32_t index, char* path, char* description) {
    if (!list || index < 0) return -1;
    ProfileListEntry* e = *list;
    for (int32_t i = 0; e && i < index; ++i) e = e->next;
    if (!e) return -1;
    if (path) memcpy(path, e->path, sizeof e->path);
    if (description) memcpy(description, e->description, sizeof e->description);
    return 0;
}

// A valid profile is returned open, and the caller must close it with iPIL_CloseColorProfile. One
// that fails the check is closed here and null is returned.
void* iPIL_IsValidProfile(const char* path, int32_t kind, int32_t* valid) {
    if (!g_cms.library) return nullptr;
    icm::HPROFILE h = OpenFile(path);
    const bool ok = h && ValidOfKind(h, kind, nullptr);
    if (valid) *valid = ok ? 1 : 0;
    if (!ok && h && g_cms.close) g_cms.close(h);
    return ok ? P(h) : nullptr;
}

// Judges by the header's colour space alone, without the library's validity check that ValidOfKind
// makes. `deviceClass` is written only on success.
int32_t iPIL_IsValidProfileFromHandle(void* profile, int32_t kind, uint32_t* deviceClass) {
    if (!profile || !g_cms.header || (kind != 0 && kind != 1)) return 0;
    icm::ProfileHeader head{};
    if (!g_cms.header(H(profile), &head)) return 0;
    if (head.colorSpace != (kind == 0 ? icm::kSigRgb : icm::kSigCmyk)) return 0;
    if (deviceClass) *deviceClass = head.deviceClass;
    return 1;
}

void* iPIL_OpenColorProfileFromFile(const char* path) {
    if (!g_cms.library) return nullptr;
    return P(OpenFile(path));
}

// Testing the entry alone is enough, since it is null whenever the library isn't loaded.
void* iPIL_OpenColorProfileFromMemory(const void* data, int32_t size) {
    if (!g_cms.open || !data || size <= 0) return nullptr;
    icm::Profile p{icm::PROFILE_MEMBUFFER, data, uint32_t(size)};
    return P(g_cms.open(&p, icm::PROFILE_READ, icm::FILE_SHARE_READ, icm::OPEN_EXISTING));
}

int32_t iPIL_CloseColorProfile(void* profile) {
    if (!g_cms.library || !g_cms.close) return -1;
    return g_cms.close(H(profile)) ? 0 : -1;
}

// Builds the source description for iPIL_CreateColorTransform; the block is allocated here and
// passes to the caller. Kind 0 is sRGB with explicit values, 1 a profile given as data, 2 a
// profile file, 3 the caller's endpoints and gamma; other kinds are plain sRGB. `fileName` is
// output for kind 1 but input for kind 2.
void* iPIL_GetInputColorSpace(int32_t kind, char* fileName, const void* data, int32_t size, const float* gamma,
                              const float* endPoints, int32_t intent, int32_t* madeFile) {
    if (!g_cms.library) return nullptr;
    auto* cs = static_cast<icm::LogColorSpaceA*>(RMM_CallocName(1, sizeof(icm::LogColorSpaceA), VX_HERE));
    if (!cs) return nullptr;
    *cs = icm::LogColorSpaceA{};
    cs->csType = 0;
    cs->intent = intent == -1 ? icm::LCS_GM_IMAGES : uint32_t(intent);
    switch (kind) {
    case 0: {
        cs->csType = icm::LCS_sRGB;
        static const double kPrimaries[9] = {0.64, 0.33, 0.03, 0.30, 0.60, 0.10, 0.15, 0.06, 0.79};
        // Red, green and blue x, y, z in turn, each three adding up to 1, scaled to 30 fraction
        // bits: 0.64 becomes 687194767.
        for (int i = 0; i < 9; ++i) cs->endpoints[i] = int32_t(kPrimaries[i] * double(1 << 30));
        cs->gammaRed = cs->gammaGreen = cs->gammaBlue = 0x00023333;
        break;
    }
    case 1: {
        if (!madeFile) break;
        // The caller's data in a file of its own, readable by this user only.
        std::string name = os::folders::Temp();
        if (name.empty()) name = "/tmp";
        name += "/ICMXXXXXX";
        // mkstemp replaces the six X's in place, so it needs a writable, terminated copy.
        std::vector<char> tmpl(name.begin(), name.end());
        tmpl.push_back(0);
        // The name must fit the caller's 260-byte buffer with its terminator, otherwise the copy
        // below would name a different file.
        const int fd = tmpl.size() <= kPath ? mkstemp(tmpl.data()) : -1;
        bool ok = fd >= 0;
        // A partial write counts as failure, and the file is then removed with the block freed, so
        // nothing is left behind. Null or empty data leaves an empty file.
        if (ok && data && size > 0) ok = write(fd, data, size_t(size)) == ssize_t(size);
        if (fd >= 0) close(fd);
        if (!ok) {
            if (fd >= 0) unlink(tmpl.data());
            RMM_Free(cs);
            return nullptr;
        }
        CopyText(cs->filename, sizeof cs->filename, tmpl.data());
        // On success the temporary file stays on disk, because the block refers to it by name.
        // `madeFile` tells the caller that there is one to delete.
        if (fileName) CopyText(fileName, kPath, tmpl.data());
        *madeFile = 1;
        break;
    }
    case 2:
        if (fileName) CopyText(cs->filename, sizeof cs->filename, fileName);
        break;
    case 3:
        // Without endpoints the loop doesn't run and they stay zero, as do the gammas without
        // `gamma`.
        for (int i = 0; i < 9 && endPoints; ++i) cs->endpoints[i] = Fixed(endPoints[i], 30);
        if (gamma) {
            cs->gammaRed = uint32_t(Fixed(gamma[0], 16));
            cs->gammaGreen = uint32_t(Fixed(gamma[1], 16));
            cs->gammaBlue = uint32_t(Fixed(gamma[2], 16));
        }
        break;
    default:
        cs->csType = icm::LCS_sRGB;
        break;
    }
    return cs;
}

// `input` is a block from iPIL_GetInputColorSpace, the other two are profile handles. `target` may
// be null and is then passed as 0.
void* iPIL_CreateColorTransform(void* input, void* destination, void* target) {
    if (!g_cms.library || !g_cms.create || !input || !destination) return nullptr;
    return P(g_cms.create(static_cast<const icm::LogColorSpaceA*>(input), H(destination), H(target),
                          kTransformFlags));
}

// A null transform, or a library already closed, counts as done; only a missing entry or a failed
// delete gives -1.
int32_t iPIL_DestroyColorTransform(void* transform) {
    if (!g_cms.library || !transform) return 0;
    if (!g_cms.destroy) return -1;
    return g_cms.destroy(H(transform)) ? 0 : -1;
}

// A null transform returns 0 without writing `destination`, so 0 alone doesn't prove that pixels
// were converted. Both strides are passed as 0, which tells the library that rows are padded to
// four bytes.
int32_t iPIL_TranslateColor(void* transform, const void* source, uint32_t sourceFormat, uint32_t width,
                            uint32_t height, void* destination, uint32_t destinationFormat) {
    if (!g_cms.translate) return -1;
    if (!transform) return 0;
    return g_cms.translate(H(transform), source, sourceFormat, width, height, 0, destination, destinationFormat, 0,
                           nullptr, 0)
               ? 0
               : -1;
}
