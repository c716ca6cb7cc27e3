// The resource container's C interface for the DGN reader, and the search for resource files.
#include "fonts/readers/fnt_dgn_resources.h"
#include "vx/dgnrsc.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

// The handle given to C callers. It owns its file: RscWrap creates the pair and dgnrsc_CloseFile
// frees both.
struct DGNRSC_Reader {
    vx::fnt::DgnResourceFile* file;
};

namespace {

// Takes ownership of f: it either passes to the new reader or is closed here, so callers have
// nothing to free on failure. *out is nulled first and stays null on each failing path.
int32_t RscWrap(vx::fnt::DgnResourceFile* f, DGNRSC_Reader** out) {
    if (out) *out = nullptr;
    if (!f || !out) {
        vx::fnt::DgnResourceClose(f);
        return 0;
    }
    auto* r = new (std::nothrow) DGNRSC_Reader{f};
    if (!r) {
        vx::fnt::DgnResourceClose(f);
        return 0;
    }
    *out = r;
    return 1;
}

// Carries the caller's callback and its argument through the one user value of FLR_EnumFileList.
// It lives on the stack of fnt_EnumRscFiles.
struct RscSearch {
    FNT_RscFileProc callback;
    VXLPARAM user;
};

// The callback's result is passed back unchanged.
int32_t RscFound(FLR_FileSpec* spec, FLR_StatusRecord*, VXLPARAM user) {
    const auto* s = reinterpret_cast<const RscSearch*>(user);
    return s->callback(spec, s->user);
}

}  // namespace

extern "C" {

int32_t dgnrsc_OpenFile(const FLR_FileSpec* spec, DGNRSC_Reader** reader) {
    // Goes through RscWrap so that *reader is nulled here too.
    if (!spec) return RscWrap(nullptr, reader);
    char path[FLR_FOLDER_SIZE + FLR_NAME_SIZE + 2];
    snprintf(path, sizeof path, "%s/%s", spec->folder, spec->name);
    return RscWrap(vx::fnt::DgnResourceOpen(path), reader);
}

int32_t dgnrsc_OpenMemory(const uint8_t* bytes, size_t length, DGNRSC_Reader** reader) {
    return RscWrap(vx::fnt::DgnResourceFromBytes(bytes, length), reader);
}

// Must succeed before dgnrsc_FindResource can find anything, since opening only loads the bytes.
int32_t dgnrsc_ReadIndex(DGNRSC_Reader* reader) {
    return reader && vx::fnt::DgnResourceCheck(reader->file) ? 1 : 0;
}

uint32_t dgnrsc_FindResource(DGNRSC_Reader* reader, const char* type, uint32_t id) {
    // Four characters are required and later ones ignored: "ABCD" becomes 0x41424344, the layout
    // DgnResourceType builds.
    if (!reader || !type || strnlen(type, 4) < 4) return 0;
    const uint32_t t = uint32_t(uint8_t(type[0])) << 24 | uint32_t(uint8_t(type[1])) << 16 |
                       uint32_t(uint8_t(type[2])) << 8 | uint32_t(uint8_t(type[3]));
    return vx::fnt::DgnSeekResource(reader->file, t, id);
}

uint32_t dgnrsc_Read(DGNRSC_Reader* reader, void* out, uint32_t n) {
    // The count never exceeds n, so the cast loses nothing.
    return reader && out ? uint32_t(vx::fnt::DgnResourceRead(reader->file, out, n)) : 0;
}

void dgnrsc_CloseFile(DGNRSC_Reader* reader) {
    if (!reader) return;
    vx::fnt::DgnResourceClose(reader->file);
    delete reader;
}

int32_t fnt_EnumRscFiles(const char* pathList, FNT_RscFileProc callback, VXLPARAM user) {
    if (!pathList || !callback) return 0;
    RscSearch search{callback, user};
    const std::string list = pathList;
    // For "a;b" the folders are a and b, then from is 4 and the loop ends. A trailing semicolon
    // gives one empty folder, skipped below.
    for (size_t from = 0; from <= list.size();) {
        size_t to = list.find(';', from);
        if (to == std::string::npos) to = list.size();
        const std::string folder = list.substr(from, to - from);
        from = to + 1;
        if (folder.empty()) continue;
        // The mask list ends with two NULs.
        std::string mask = folder + "/*.rsc";
        // This is the first NUL; c_str() supplies the second.
        mask.push_back('\0');
        // The first non-zero result ends the search, leaving the remaining folders unvisited.
        if (const int32_t r = FLR_EnumFileList(mask.c_str(), RscFound, 1, VXLPARAM(&search))) return r;
    }
    return 0;
}

}  // extern "C"
