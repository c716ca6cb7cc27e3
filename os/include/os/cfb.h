// Compound files (structured storage) read by our own reader: versions 3 and 4, the FAT,
// mini FAT and DIFAT, the directory tree and the streams in it. Every sector chain is
// checked for range and loops and every size against the file before a byte is handed out.
// Reading only; the storage is a file, a memory block or a caller's reader.
#pragma once

#include "os/export.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

OS_API_BEGIN

namespace os::cfb {

enum Status : int32_t {
    kOk = 0,
    kNotCompound = -1, // no compound-file header
    kDamaged = -2,     // a chain, a table or a size that does not fit the file
    kIo = -3,          // the file cannot be opened or read
    kNotFound = -4,    // no entry of that name
    kNoMemory = -5,
};

enum EntryType : uint8_t { kEmpty = 0, kStorage = 1, kStream = 2, kRoot = 5 };

// Where the storage's bytes come from; it must outlive the Storage that reads it.
class Reader {
public:
    virtual ~Reader() = default;
    virtual uint64_t Size() = 0;
    // Bytes copied from `at`; fewer only at the end of the data.
    virtual size_t ReadAt(uint64_t at, void* out, size_t count) = 0;
};

struct Entry {
    std::string name; // UTF-8, control characters kept ("\x01CompObj")
    uint8_t type = kEmpty;
    uint8_t classId[16] = {}; // as stored: first three fields little-endian
    uint32_t left = 0xFFFFFFFFu, right = 0xFFFFFFFFu, child = 0xFFFFFFFFu;
    uint32_t start = 0;
    uint64_t size = 0;
};

// The 8 bytes every compound file starts with.
bool HasSignature(const void* bytes, size_t size);

class Storage {
public:
    Storage();
    ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    int32_t Open(Reader& reader); // borrowed
    int32_t OpenFile(const std::string& path);
    int32_t OpenMemory(const void* data, size_t size); // borrowed
    void Close();
    bool IsOpen() const { return reader_ != nullptr; }

    int32_t Version() const { return major_; }
    // The root storage's class id; false when the storage is not open.
    bool ClassId(uint8_t out[16]) const;
    // The child of `parent` (0 = root) of that name, ASCII letters compared without case; -1 when none.
    int32_t Find(const std::string& name, int32_t parent = 0) const;
    // The children of a storage entry, in tree order.
    std::vector<int32_t> Children(int32_t parent = 0) const;
    const Entry* At(int32_t index) const;
    int32_t EntryCount() const { return int32_t(entries_.size()); }

private:
    friend class Stream;
    int32_t Load();
    int32_t Chain(uint32_t start, bool mini, uint64_t size, std::vector<uint32_t>& out) const;
    size_t ReadSector(uint32_t sector, uint32_t offset, void* out, size_t count) const;

    Reader* reader_ = nullptr;
    Reader* owned_ = nullptr;
    uint64_t fileSize_ = 0;
    uint16_t major_ = 0;
    uint32_t sectorSize_ = 512, miniSize_ = 64, cutoff_ = 4096;
    uint64_t sectorCount_ = 0; // sectors that start inside the file
    std::vector<uint32_t> fat_, miniFat_;
    std::vector<uint32_t> miniChain_; // the mini stream's sectors
    std::vector<Entry> entries_;
};

// One stream of an open storage; the storage must outlive it.
class Stream {
public:
    int32_t Open(const Storage& storage, int32_t entry);
    int32_t Open(const Storage& storage, const std::string& name) {
        int32_t e = storage.Find(name);
        return e < 0 ? kNotFound : Open(storage, e);
    }
    void Close();
    bool IsOpen() const { return storage_ != nullptr; }
    // whence 0 start, 1 current, 2 end; the new position, or -1 outside 0..size.
    int64_t Seek(int64_t offset, int whence);
    size_t Read(void* out, size_t count);
    uint64_t Size() const { return size_; }
    uint64_t Position() const { return position_; }

private:
    const Storage* storage_ = nullptr;
    std::vector<uint32_t> chain_;
    bool mini_ = false;
    uint64_t size_ = 0, position_ = 0;
};

} // namespace os::cfb

OS_API_END
