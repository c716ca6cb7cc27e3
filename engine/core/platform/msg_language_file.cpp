/*
 * Decodes the records of a language file and hands them one at a time to a caller's sink. ReadPath
 * splits a path into a file spec for ReadFile; ReadFile and Parse each open a handle, on a file or
 * on memory, and pass it with the open result to ReadHandle, which closes it after ReadRecords.
 * One buffer serves every record, so a sink must copy any text it wants to keep.
 */
#include "platform/msg_language_file.h"

#include <cstring>
#include <vector>

#include "vx/flr.h"
#include "vx/tfl.h"

namespace vx::langfile {
namespace {

constexpr int32_t kLanguageType = 34;

Result ReadRecords(OBJ_Object* h, const Sink& sink) {
    int32_t type = 0;
    int32_t rc = TFL_ReadFileType(h, &type);   // the version byte, or an error
    if (rc == TFL_ERR_EOF || rc == TFL_ERR_NOTTAGGED || rc == TFL_ERR_FILETYPE || type != kLanguageType)
        return Result::NotTagged;
    // 65535 is the largest length two bytes can hold, so no record overruns the buffer.
    std::vector<char> text(65535);
    for (;;) {
        uint8_t head[4];
        int32_t got = FLR_Read(h, head, 4);
        if (got == 0) return Result::Ok;
        if (got != 4) return Result::Short;
        uint16_t id = (uint16_t)(head[0] | head[1] << 8);
        // Head bytes 05 00 00 01 give id 5 and length 256.
        int32_t length = head[2] | head[3] << 8;
        if (length > 0 && FLR_Read(h, text.data(), length) != length) return Result::Short;
        if (!sink(Record{id, text.data(), (size_t)length})) return Result::Stopped;
    }
}

Result ReadHandle(int32_t rc, OBJ_Object* h, const Sink& sink) {
    if (rc != 0 || !h) return Result::NotOpened;
    Result r = ReadRecords(h, sink);
    FLR_Close(h);
    return r;
}

} // namespace

Result ReadFile(FLR_FileSpec* spec, const Sink& sink) {
    OBJ_Object* h = nullptr;
    int32_t rc = FLR_OpenFile(spec, FLR_READ | FLR_BUFFERED, &h);
    return ReadHandle(rc, h, sink);
}

Result ReadPath(const std::string& path, const Sink& sink) {
    size_t slash = path.rfind('/');
    // A leading slash stays as the folder: "/a" gives "/" and "a", while "d/a" gives "d" and "a".
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (folder.size() >= FLR_FOLDER_SIZE || name.size() >= FLR_NAME_SIZE) return Result::NotOpened;
    FLR_FileSpec spec;
    memset(&spec, 0, sizeof spec);
    memcpy(spec.folder, folder.data(), folder.size());
    memcpy(spec.name, name.data(), name.size());
    return ReadFile(&spec, sink);
}

Result Parse(const uint8_t* data, size_t size, const Sink& sink) {
    if (size > INT32_MAX) return Result::NotOpened;
    OBJ_Object* h = nullptr;
    int32_t rc = FLR_OpenMemory(data, FLR_READ, (int32_t)size, &h);
    return ReadHandle(rc, h, sink);
}

} // namespace vx::langfile
