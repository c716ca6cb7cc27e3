// Streams inside a compound document or a zip archive, and the two sources that hold them.
// Both read through the request's FileSource, so its cached prefix and tail serve them and
// a file is opened once per request.
#pragma once

#include <zlib.h>

#include <memory>

#include "os/cfb.h"
#include "recog.h"

namespace recog {

class RecognitionStream : public Allocated {
public:
    virtual int32_t Close() = 0;
    virtual int64_t Seek(int32_t offset, int32_t origin) = 0;
    virtual int32_t Read(void* buffer, int32_t count) = 0;
    virtual int32_t Write(const void*, int32_t) { return kGeneral; }
};
// Closes and destroys a stream; -1 when none is given.
int32_t CloseStream(RecognitionStream* stream);

// Stream and member names compare with ASCII letters folded.
bool SameNameNoCase(const std::string& a, const std::string& b);

class StorageStream : public RecognitionStream {
public:
    int32_t Open(const os::cfb::Storage* storage, const std::string& name, int32_t mode);
    int32_t Close() override;
    int64_t Seek(int32_t offset, int32_t origin) override;
    int32_t Read(void* buffer, int32_t count) override;

private:
    os::cfb::Stream stream_;
};

class StorageSource : public RecognitionSource {
public:
    explicit StorageSource(FileSource& file) : RecognitionSource(file.Name()), file_(file) {}
    ~StorageSource() override { Close(); }
    int32_t Open(int32_t mode) override;
    int32_t Close() override;
    int32_t Kind() const override { return kStorageKind; }
    // None when the storage is not open or has no such stream.
    RecognitionStream* OpenStream(const std::string& name, int32_t mode);
    int32_t ReadClassId(uint8_t id[16]) const;

private:
    struct Adapter : os::cfb::Reader {
        FileSource* file = nullptr;
        uint64_t Size() override { return uint64_t(file->Length()); }
        size_t ReadAt(uint64_t at, void* out, size_t count) override;
    };
    FileSource& file_;
    Adapter adapter_;
    os::cfb::Storage storage_;
    bool open_ = false;
};

struct ZipEntry {
    uint16_t versionMade = 0, versionNeeded = 0, flags = 0, method = 0, time = 0, date = 0;
    uint32_t crc = 0;
    uint64_t compressedSize = 0, uncompressedSize = 0;
    uint16_t nameLength = 0, extraLength = 0, commentLength = 0, diskStart = 0, internalAttributes = 0;
    uint32_t externalAttributes = 0;
    uint64_t localOffset = 0;
    std::string name, comment, extra;
    bool central = false;
    // The local header at the file's current position; 0, or -1 for a short read or a wrong signature.
    int32_t ReadLocal(FileSource& file);
};

// The zip check of a file: its first local header is sound.
bool IsZipArchive(FileSource& file);

struct ZipDirectory {
    uint64_t endOffset = 0;
    uint16_t disk = 0, centralDisk = 0, diskEntries = 0, totalEntries = 0, commentLength = 0;
    uint32_t centralSize = 0, centralOffset = 0;
    std::vector<ZipEntry> entries;
    int32_t Read(FileSource& file);
    const ZipEntry* Find(const std::string& name) const;
};

class ZipMemberStream : public RecognitionStream {
public:
    // What a member can deliver to a test; the rest of a larger member reads as absent.
    static constexpr uint64_t kDeliverLimit = 64 * 1024;
    ~ZipMemberStream() override { Close(); }
    int32_t Open(FileSource* file, const ZipEntry* entry, int32_t mode);
    int32_t Close() override;
    int64_t Seek(int32_t offset, int32_t origin) override;
    int32_t Read(void* buffer, int32_t count) override;
    char* ReadLine(char* buffer, int32_t size);
    uint64_t Available() const { return available_; }

private:
    int32_t MakeAvailable(uint64_t count);
    FileSource* file_ = nullptr;
    const ZipEntry* entry_ = nullptr;
    std::vector<uint8_t> output_;
    uint64_t size_ = 0; // what is presented: the member's size up to the limit
    uint64_t position_ = 0, dataAt_ = 0, available_ = 0, consumed_ = 0;
    bool more_ = false, ended_ = false;
    std::unique_ptr<z_stream> inflate_;
    std::vector<uint8_t> input_;
};

class ArchiveSource : public RecognitionSource {
public:
    explicit ArchiveSource(FileSource& file) : RecognitionSource(file.Name()), file_(file) {}
    ~ArchiveSource() override { Close(); }
    int32_t Open(int32_t mode) override;
    int32_t Close() override;
    int32_t Kind() const override { return kArchiveKind; }
    // None when the archive is not open, the name is empty or missing, or the member cannot be opened.
    ZipMemberStream* OpenMember(const std::string& name, int32_t mode);

private:
    FileSource& file_;
    std::unique_ptr<ZipDirectory> directory_;
};

} // namespace recog
