// Format determination: the recognition service names the format, raster header families
// are refined from their headers, and files nothing recognises may go to their program.
#include <cstring>
#include <string>
#include <vector>

#include "platform/imh_internal.h"
#include "fmt_internal.h"
#include "vx/hel.h"
#include "os/path.h"
#include "os/process.h"
#include "vx/cfg.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

namespace {

// Works out which format a file has, first from an id given by the recognition service and then,
// where that id names only a raster header family, from the raster header itself. A plain file at
// offset 0 is recognised by its full name; anything else is recognised from a sample of up to 4096
// bytes at the current position. FMT_DetermineFormat starts from a file spec, reports files it
// cannot open and offers unknown ones to an external program, while the handle and memory entry
// points do neither. The shared g_fmtrec carries the slot through which an open can take over the
// header chain that was read.
constexpr int32_t kSampleSize = 0x1000;
constexpr MSGID kCannotOpen = 1217;
constexpr MSGID kNoViewer = 2274;
constexpr char kSource[] = "fmtrec";

struct FmtRecState {
    // Its size also sets the local name buffers in RecogniseHandle and DetermineFromFileName, so
    // the three change together.
    char fullName[1040] = {};
    OBJ_Object** keepHeader = nullptr;  // where the open takes the header chain read
};
constinit FmtRecState g_fmtrec;

// A seek by 0 from the current place returns the low word and writes the high one. Both are made
// unsigned before they are joined; otherwise a low word of 0x80000000 would be sign-extended and
// spoil the high half.
int64_t Position(OBJ_Object* handle) {
    int32_t high = 0;
    uint32_t low = uint32_t(FLR_Seek(handle, 0, &high, FLR_SEEK_CUR));
    return int64_t((uint64_t(uint32_t(high)) << 32) | low);
}

void SeekTo(OBJ_Object* handle, int64_t pos) {
    int32_t high = int32_t(uint64_t(pos) >> 32);
    FLR_Seek(handle, int32_t(uint32_t(pos)), &high, FLR_SEEK_SET);
}

// The recogniser's answer; the stubs answer 0 without a plug-in and leave the id alone,
// so it starts out unknown.
FMT_FormatId RecogniseFile(const char* fullName, int32_t mode) {
    int32_t id = int32_t(FMT_UNKNOWN), second = 0, value = 0;
    if (RECOG_File(fullName, &id, &second, &value, mode) != 0) return FMT_UNKNOWN;
    return FMT_FormatId(id);
}

// The sample path puts the position back, so the caller can go on reading from where it was.
FMT_FormatId RecogniseHandle(OBJ_Object* handle, int32_t mode) {
    int64_t pos = Position(handle);
    if (FLR_GetStorageType(handle) == FLR_KIND_FILE && pos == 0) {
        char name[sizeof g_fmtrec.fullName];
        if (!FLR_GetFullFilename(handle, name)) return FMT_UNKNOWN;
        return RecogniseFile(name, mode);
    }
    FLR_StatusRecord st{};
    if (FLR_Stat(handle, &st) != 0) return FMT_UNKNOWN;
    // Only what lies after the position can be read.
    uint64_t left = st.size > uint64_t(pos) ? st.size - uint64_t(pos) : 0;
    // With 5000 bytes and position 4000 the sample is 1000 bytes; from position 0 it is 4096. A
    // position at or past the end leaves 0 and the format stays unknown.
    int32_t size = left < uint64_t(kSampleSize) ? int32_t(left) : kSampleSize;
    if (size <= 0) return FMT_UNKNOWN;
    auto* buffer = static_cast<uint8_t*>(RMM_AllocName(size, 1, __FILE__, __LINE__));
    if (!buffer) return FMT_UNKNOWN;
    int32_t got = FLR_HugeRead(handle, buffer, size);
    SeekTo(handle, pos);
    FMT_FormatId result = FMT_UNKNOWN;
    if (got > 0) {
        int32_t id = int32_t(FMT_UNKNOWN), second = 0, flag = 0;
        // Only the bytes really read are passed on, since a read may return fewer than were asked
        // for.
        if (RECOG_Buffer(buffer, got, &id, &second, &flag, mode) == 0) result = FMT_FormatId(id);
    }
    RMM_Free(buffer);
    return result;
}

// The exact raster format from the header of an open file; FMT_UNKNOWN when unreadable.
FMT_FormatId ReadRasterHeader(OBJ_Object* handle) {
    OBJ_Object* header = HEL_AllocateHeader();
    if (!header) return FMT_UNKNOWN;
    SeekTo(handle, 0);
    FMT_FormatId result = FMT_UNKNOWN;
    if (HEL_ReadHeader(header, handle) == 0) {
        SeekTo(handle, 0);
        if (const Header* h = HEL_Data(header)) result = FMT_FormatId(uint32_t(h->format));
    }
    // The chain changes owner only when it gave a format, a slot is set and the slot is still
    // empty. In all other cases it is destroyed below, so a second determination never overwrites
    // a chain already handed over.
    if (result != FMT_UNKNOWN && g_fmtrec.keepHeader && !*g_fmtrec.keepHeader) {
        *g_fmtrec.keepHeader = header;
        return result;
    }
    OBJ_DestroyObjectTrace(header, VX_HERE);
    return result;
}

// By class: 0x0005 has only a compression part and names no file format, 0x0300 has only a header
// part and needs the open file, and 0x0305 or a non-raster id is already exact.
FMT_FormatId Refine(FMT_FormatId id, OBJ_Object* handle) {
    switch (FMT_IsRasterFormat(id)) {
    case FMT_RASTER_COMPRESSION_ONLY: return FMT_UNKNOWN;
    case FMT_RASTER_HEADER_ONLY: return handle ? ReadRasterHeader(handle) : FMT_UNKNOWN;
    default: return id;
    }
}

FMT_FormatId DetermineFromHandle(OBJ_Object* handle, int32_t mode) {
    return Refine(RecogniseHandle(handle, mode), handle);
}

FMT_FormatId DetermineFromFileName(FLR_FileSpec* spec, int32_t mode) {
    char full[sizeof g_fmtrec.fullName];
    if (FLR_FullFileName(full, spec->folder, spec->name) != 0) return FMT_UNKNOWN;
    FMT_FormatId id = RecogniseFile(full, mode);
    // The NULL handle is enough here, because the one class that needs a handle has just been
    // ruled out.
    if (FMT_IsRasterFormat(id) != FMT_RASTER_HEADER_ONLY) return Refine(id, nullptr);
    OBJ_Object* handle = nullptr;
    if (FLR_OpenFile(spec, FLR_READ, &handle) != 0) {
        MSG_DispError_Named(0, 0, kCannotOpen, VXLPARAM(spec), 0, kSource, __LINE__);
        // This answer, unlike FMT_UNKNOWN, keeps FMT_DetermineFormat from offering the file to a
        // viewer.
        return FMT_NOT_EXAMINED;
    }
    FMT_FormatId result = ReadRasterHeader(handle);
    FLR_Close(handle);
    return result;
}

// The program registered for the file's extension gets the file name as one argument; the
// configured entry is the program and its own arguments.
bool HandToViewer(const char* fullName) {
    const auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    if (!sys || !sys->launchExternalViewers) return false;
    std::string name = os::path::FromWindows(fullName);
    size_t slash = name.find_last_of('/');
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    size_t dot = base.find_last_of('.');
    // A name without a dot, or ending in one such as "plan.", has no extension to look up.
    if (dot == std::string::npos || dot + 1 >= base.size()) return false;
    std::string ext = base.substr(dot + 1);
    char entry[256] = "";
    CFG_ReadWinIniString("Extensions", ext.c_str(), "", entry, sizeof entry);
    std::string program = entry;
    size_t caret = program.find('^');
    // The entry is cut at the first '^', so "view.exe ^.abc" leaves "view.exe "; a '^' as the last
    // character stays. An extension without an entry gives an empty command line and the answer
    // false.
    if (caret != std::string::npos && caret + 1 < program.size()) program.resize(caret);
    std::vector<std::string> argv = vx::imh::SplitCommandLine(program);
    if (argv.empty()) return false;
    os::process::StartInfo info;
    info.program = os::path::FromWindows(argv[0]);
    info.args.assign(argv.begin() + 1, argv.end());
    // Added after the split, so a name with spaces remains one argument.
    info.args.push_back(fullName);
    os::process::Close(os::process::Start(info));
    return true;
}

} // namespace

// The pointer stays in force until the next call, so it has to be reset to NULL before the
// caller's slot goes away.
void vx::fmt::KeepRasterHeader(OBJ_Object** keep) { g_fmtrec.keepHeader = keep; }

FMT_FormatId FMT_DetermineFormat(FLR_FileSpec* spec, int32_t mode) {
    if (!spec || !spec->name[0] || !spec->folder[0]) return FMT_NOT_EXAMINED;
    char* full = g_fmtrec.fullName;
    if (FLR_FullFileName(full, spec->folder, spec->name) != 0) return FMT_NOT_EXAMINED;
    OBJ_Object* handle = nullptr;
    if (FLR_OpenFile(spec, FLR_READ, &handle) != 0) {
        MSG_DispError_Named(0, 0, kCannotOpen, VXLPARAM(spec), 0, kSource, __LINE__);
        return FMT_NOT_EXAMINED;
    }
    FMT_FormatId result;
    if (FLR_GetStorageType(handle) != FLR_KIND_FILE) {
        result = DetermineFromHandle(handle, mode);
        FLR_Close(handle);
    } else {
        // The file was opened only to learn that it can be read and how it is stored.
        // DetermineFromFileName works by name and opens it again only if the header is needed.
        FLR_Close(handle);
        result = DetermineFromFileName(spec, mode);
    }
    // The result stays FMT_UNKNOWN even when a viewer takes the file; the viewer only replaces the
    // message.
    if (result == FMT_UNKNOWN && !HandToViewer(full))
        MSG_DispError_Named(-1, 0, kNoViewer, VXLPARAM(spec), 0, kSource, __LINE__);
    return result;
}

FMT_FormatId FMT_DetermineFormatFromMemory(OBJ_Object* storage) {
    if (!storage || FLR_GetStorageType(storage) != FLR_KIND_MEMORY) return FMT_UNKNOWN;
    OBJ_Object* handle = nullptr;
    if (FLR_Open(storage, FLR_READ, &handle) != 0 || !handle) return FMT_UNKNOWN;
    FMT_FormatId result = DetermineFromHandle(handle, 3);
    FLR_Close(handle);
    return result;
}

FMT_FormatId FMT_DetermineFormatFromFileHandle(OBJ_Object* handle, int32_t mode) {
    return handle ? DetermineFromHandle(handle, mode) : FMT_UNKNOWN;
}

// Returns the recogniser's id without Refine, so a bare header family or compression id can come
// back from here.
FMT_FormatId FMT_DetermineEditFile(OBJ_Object* handle, int32_t mode) {
    return handle ? RecogniseHandle(handle, mode) : FMT_UNKNOWN;
}

FMT_FormatId FMT_DetermineRasterFormat(OBJ_Object* handle) {
    FMT_FormatId id = handle ? RecogniseHandle(handle, 0) : FMT_UNKNOWN;
    switch (FMT_IsRasterFormat(id)) {
    // Drops the compression part: 0x0305 becomes 0x0300.
    case FMT_RASTER_COMPLETE: return id & 0xFF00u;
    case FMT_RASTER_HEADER_ONLY: return id;
    default: return id == FMT_MPAGE_FXS ? FMT_WINFAX_HEADER : FMT_NO_HEADER;
    }
}
