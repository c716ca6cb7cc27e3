// Zip archives: the end record and central directory, the zip check of a file's first
// local header, and member streams inflated only as far as reads need.
#include <algorithm>
#include <climits>
#include <cstring>

#include "containers.h"

namespace recog {
namespace {

// Reads a zip archive from its tail: ZipDirectory::Read finds the end record and walks the central
// directory into entries, and Find returns a pointer into that list. ArchiveSource owns the
// directory, and OpenMember hands out a ZipMemberStream that checks the member's local header
// against its entry first. The stream fills one output buffer on demand through MakeAvailable, for
// Read and ReadLine alike, and keeps what it has produced, so seeking back inflates nothing again.
// Streams borrow the file and the entry, so close them before their ArchiveSource.
uint16_t U16(const uint8_t* b) { return GetU16LittleEndian(b); }
// The cast back to unsigned keeps values from 0x80000000 up from sign-extending when stored in a
// 64-bit size.
uint32_t U32(const uint8_t* b) { return uint32_t(GetU32LittleEndian(b)); }

bool ReadAt(FileSource& file, int64_t at, void* out, int32_t count) {
    // A short read counts as failure. ReadBlock leaves the file's position alone, so member
    // streams can share one FileSource.
    return file.ReadBlock(at, out, count) == count;
}

bool ReadText(FileSource& file, int64_t at, uint16_t length, std::string& out) {
    out.assign(length, '\0');
    return length == 0 || ReadAt(file, at, out.data(), length);
}

constexpr int32_t kChunk = 2048;

} // namespace

// Success leaves the file on the first byte after header, name and extra field, which
// ZipMemberStream::Open takes as the start of the data: a header at 0 with an 8-byte name and no
// extra gives 38. A failure does not move the position, but fields may already be overwritten.
int32_t ZipEntry::ReadLocal(FileSource& file) {
    uint8_t h[30];
    int64_t at = file.Position();
    if (file.Length() <= 30 || !ReadAt(file, at, h, 30) || U32(h) != 0x04034B50u) return kGeneral;
    versionNeeded = U16(h + 4);
    flags = U16(h + 6);
    method = U16(h + 8);
    time = U16(h + 10);
    date = U16(h + 12);
    crc = U32(h + 14);
    compressedSize = U32(h + 18);
    uncompressedSize = U32(h + 22);
    nameLength = U16(h + 26);
    extraLength = U16(h + 28);
    if (!ReadText(file, at + 30, nameLength, name) || !ReadText(file, at + 30 + nameLength, extraLength, extra))
        return kGeneral;
    file.SeekAbsolute(at + 30 + nameLength + extraLength);
    return kOk;
}

bool IsZipArchive(FileSource& file) {
    ZipEntry e;
    if (file.SeekAbsolute(0) != 0 || e.ReadLocal(file) != kOk) return false;
    return e.versionNeeded != 0 && e.uncompressedSize >= e.compressedSize &&
           30u + e.nameLength + e.extraLength < 65535u;
}

int32_t ZipDirectory::Read(FileSource& file) {
    const int64_t length = file.Length();
    if (length <= 0) return kArchiveIo;
    // The end record: the occurrence nearest the end of the last 65,557 bytes wins, read
    // backwards in blocks that overlap by 3 bytes.
    const int64_t window = std::min<int64_t>(length, 65557);
    constexpr int64_t kBlock = 32768;
    std::vector<uint8_t> block(kBlock);
    int64_t found = -1;
    // s and e are distances back from the end of the file. The window is the 22-byte record plus
    // the longest comment, 65,535 bytes. In a 100,000-byte file the blocks start at 67,232, 34,467
    // and 34,443.
    for (int64_t s = 0; found < 0 && s < window;) {
        int64_t e = std::min(s + kBlock, window);
        int32_t n = int32_t(e - s);
        if (!ReadAt(file, length - e, block.data(), n)) return kArchiveIo;
        for (int32_t i = n - 4; i >= 0; --i) {
            if (U32(block.data() + i) == 0x06054B50u) {
                found = length - e + i;
                break;
            }
        }
        // Without this exit s would keep returning to window - 3 and the loop would not end.
        if (e == window) break;
        // A 4-byte signature cut by a block's lower edge lies whole in the next block.
        s = e - 3;
    }
    if (found < 0) return kArchiveIo;
    uint8_t r[22];
    if (!ReadAt(file, found, r, 22) || U32(r) != 0x06054B50u) return kArchiveIo;
    endOffset = uint64_t(found);
    disk = U16(r + 4);
    centralDisk = U16(r + 6);
    diskEntries = U16(r + 8);
    totalEntries = U16(r + 10);
    centralSize = U32(r + 12);
    centralOffset = U32(r + 16);
    commentLength = U16(r + 20);
    // An archive without entries is refused here too.
    if (diskEntries < 1 || totalEntries < 1 || centralSize == 0 || centralOffset == 0) return kArchiveIo;
    // Every record takes at least 46 bytes of the file: a count the file cannot hold is refused.
    if (uint64_t(centralOffset) + uint64_t(totalEntries) * 46 > uint64_t(length)) return kGeneral;
    // Entries are appended, so Read needs a fresh ZipDirectory, which ArchiveSource::Open gives
    // it.
    entries.reserve(totalEntries);
    int64_t at = centralOffset;
    for (uint32_t k = 0; k < totalEntries; ++k) {
        entries.emplace_back();
        ZipEntry& z = entries.back();
        uint8_t h[46];
        if (length < 47 || !ReadAt(file, at, h, 46) || U32(h) != 0x02014B50u) return kGeneral;
        z.versionMade = U16(h + 4);
        z.versionNeeded = U16(h + 6);
        z.flags = U16(h + 8);
        z.method = U16(h + 10);
        z.time = U16(h + 12);
        z.date = U16(h + 14);
        z.crc = U32(h + 16);
        z.compressedSize = U32(h + 20);
        z.uncompressedSize = U32(h + 24);
        z.nameLength = U16(h + 28);
        z.extraLength = U16(h + 30);
        z.commentLength = U16(h + 32);
        z.diskStart = U16(h + 34);
        z.internalAttributes = U16(h + 36);
        z.externalAttributes = U32(h + 38);
        z.localOffset = U32(h + 42);
        // Records are packed, so the next one is found only by adding all three lengths: an 8-byte
        // name alone makes a step of 54.
        at += 46;
        if (!ReadText(file, at, z.nameLength, z.name)) return kGeneral;
        at += z.nameLength;
        if (!ReadText(file, at, z.extraLength, z.extra)) return kGeneral;
        at += z.extraLength;
        if (!ReadText(file, at, z.commentLength, z.comment)) return kGeneral;
        at += z.commentLength;
        z.central = true;
    }
    return kOk;
}

const ZipEntry* ZipDirectory::Find(const std::string& name) const {
    // Of duplicate names the first in directory order wins. The pointer lasts as long as the
    // directory.
    for (const ZipEntry& e : entries)
        if (SameNameNoCase(e.name, name)) return &e;
    return nullptr;
}

int32_t ZipMemberStream::Open(FileSource* file, const ZipEntry* entry, int32_t mode) {
    if (!file || !entry) return kOpenFailed;
    if (mode != 1 && mode != 2) return kBadParameter;
    if (entry->method != 0 && entry->method != 8) return kOpenFailed;
    if (file->SeekAbsolute(int64_t(entry->localOffset)) < 0) return kGeneral;
    ZipEntry local;
    if (local.ReadLocal(*file) != kOk) return kGeneral;
    // A zero crc or size in the local header is accepted, since writers that stream put these
    // values after the data; the entry's own are used.
    if (local.versionNeeded != entry->versionNeeded || local.flags != entry->flags || local.method != entry->method ||
        (local.crc != 0 && local.crc != entry->crc) ||
        (local.compressedSize != 0 && local.compressedSize != entry->compressedSize) ||
        (local.uncompressedSize != 0 && local.uncompressedSize != entry->uncompressedSize) ||
        local.nameLength != entry->nameLength)
        return kGeneral;
    file_ = file;
    entry_ = entry;
    // Taken from the local header's end because its extra field may differ in length from the
    // central one.
    dataAt_ = uint64_t(file->Position());
    // The recorded size is the archive's word, not a fact: nothing is allocated for it.
    size_ = std::min<uint64_t>(entry->uncompressedSize, kDeliverLimit);
    // Only counters are reset here; buffers and inflate state of an earlier member go in Close,
    // which must come before a second Open.
    position_ = available_ = consumed_ = 0;
    more_ = size_ > 0;
    ended_ = false;
    return kOk;
}

int32_t ZipMemberStream::Close() {
    // inflateEnd frees zlib's own memory, which destroying the z_stream would not.
    if (inflate_) inflateEnd(inflate_.get());
    inflate_.reset();
    input_.clear();
    input_.shrink_to_fit();
    output_.clear();
    output_.shrink_to_fit();
    file_ = nullptr;
    entry_ = nullptr;
    size_ = position_ = available_ = consumed_ = 0;
    more_ = false;
    return kOk;
}

// Extends the valid prefix of output_, available_ bytes long, to position_ + count or size_,
// whichever is less: position 100, count 50 and size 120 give a target of 120.
int32_t ZipMemberStream::MakeAvailable(uint64_t count) {
    if (!more_) return kOk;
    const uint64_t target = std::min(position_ + count, size_);
    if (target <= available_) return kOk;
    // Grows to 4096 bytes at least, but not past size_. New bytes are zero, which the fill for
    // short data below relies on.
    if (output_.size() < target) output_.resize(size_t(std::min<uint64_t>(size_, std::max<uint64_t>(target, 4096))), 0);
    const uint64_t compressed = entry_->compressedSize;
    if (entry_->method == 0) {
        uint64_t want = target - available_;
        if (consumed_ + want > compressed) return kArchiveIo;
        if (!ReadAt(*file_, int64_t(dataAt_ + consumed_), output_.data() + available_, int32_t(want))) return kArchiveIo;
        // Stored data maps one to one, so both counters move together.
        available_ = consumed_ = target;
    } else {
        if (!inflate_) {
            input_.resize(kChunk + 4);
            inflate_.reset(new z_stream());
            memset(inflate_.get(), 0, sizeof(z_stream));
            // Negative window bits select raw deflate: zip members carry no zlib header.
            int rc = inflateInit2(inflate_.get(), -15);
            if (rc != Z_OK) {
                // Dropped so that Close does not end a state that was never set up, and a later
                // call can try again.
                inflate_.reset();
                return rc == Z_MEM_ERROR ? kNoMemory : kDecompress;
            }
        }
        z_stream& z = *inflate_;
        while (available_ < target && !ended_) {
            if (z.avail_in == 0) {
                if (consumed_ >= compressed) break;
                int32_t chunk = int32_t(std::min<uint64_t>(kChunk, compressed - consumed_));
                if (!ReadAt(*file_, int64_t(dataAt_ + consumed_), input_.data(), chunk)) return kDecompress;
                consumed_ += uint64_t(chunk);
                z.next_in = input_.data();
                z.avail_in = uInt(chunk);
            }
            // Set anew each time because resize may have moved the buffer. All free room is
            // offered, so more than target may be produced.
            z.next_out = output_.data() + available_;
            z.avail_out = uInt(output_.size() - available_);
            int rc = inflate(&z, Z_SYNC_FLUSH);
            available_ = output_.size() - z.avail_out;
            if (rc == Z_STREAM_END) ended_ = true;
            else if (rc == Z_BUF_ERROR && z.avail_in == 0) continue;
            else if (rc != Z_OK) return kDecompress;
        }
        // Data that ends before the recorded size: the rest of the member reads as zero.
        if (available_ < target && (ended_ || consumed_ >= compressed)) available_ = target;
    }
    // Once everything is produced, later calls return at the top.
    if (available_ >= size_) more_ = false;
    return kOk;
}

int64_t ZipMemberStream::Seek(int32_t offset, int32_t origin) {
    if (!entry_) return kArchiveIo;
    int64_t to;
    switch (origin) {
    case kFromStart: to = offset; break;
    case kFromCurrent: to = int64_t(position_) + offset; break;
    case kFromEnd:
        // From the end, offset 0 gives size_ itself and the start cannot be reached: with size
        // 100, -99 gives 1 and -100 is refused. The other origins accept 0 to size_ - 1. A refused
        // seek keeps the position.
        if (!(offset > -int64_t(size_) && offset <= 0)) return kArchiveIo;
        position_ = uint64_t(int64_t(size_) + offset);
        return int64_t(position_);
    default: return kArchiveIo;
    }
    if (to < 0 || uint64_t(to) >= size_) return kArchiveIo;
    position_ = uint64_t(to);
    return to;
}

int32_t ZipMemberStream::Read(void* buffer, int32_t count) {
    if (!entry_ || !buffer || count <= 0) return 0;
    int32_t status = MakeAvailable(uint64_t(count));
    if (status != kOk) return status;
    if (position_ >= size_) return 0;
    // The inner min keeps the unsigned subtraction from wrapping when the position is past the
    // available bytes. With 300 available, position 250 and count 100, n is 50.
    uint64_t n = std::min<uint64_t>(uint64_t(count), std::min(size_, available_) - std::min(available_, position_));
    if (position_ >= available_) return 0;
    memcpy(buffer, output_.data() + position_, size_t(n));
    position_ += n;
    return int32_t(n);
}

char* ZipMemberStream::ReadLine(char* buffer, int32_t size) {
    if (!entry_ || !buffer || size < 1) return nullptr;
    if (MakeAvailable(uint64_t(size)) != kOk || position_ >= available_) return nullptr;
    // The view borrows output_, so nothing may grow that buffer until the line is read.
    MemorySource view(output_.data(), int32_t(std::min(size_, available_)));
    if (view.Seek(int32_t(position_), kFromStart) < 0) return nullptr;
    char* line = ReadTextLine(view, buffer, size);
    int64_t at = view.Seek(0, kFromCurrent);
    // Carries over how far ReadTextLine went: "ab\r\ncd" read from 0 returns "ab" and leaves
    // position 4.
    position_ = at >= 0 ? uint64_t(at) : available_;
    return line;
}

int32_t ArchiveSource::Open(int32_t mode) {
    if (directory_) return kOpenFailed;
    if (mode != 1) return mode == 2 || mode == 3 ? kOpenFailed : kBadParameter;
    directory_.reset(new ZipDirectory());
    int32_t status = directory_->Read(file_);
    // A directory that is set has therefore been read in full, and a failed Open can be repeated.
    if (status != kOk) directory_.reset();
    return status;
}

int32_t ArchiveSource::Close() {
    directory_.reset();
    return kOk;
}

ZipMemberStream* ArchiveSource::OpenMember(const std::string& name, int32_t mode) {
    if (!directory_ || name.empty()) return nullptr;
    const ZipEntry* entry = directory_->Find(name);
    if (!entry) return nullptr;
    // The caller owns the stream and releases it with CloseStream or delete.
    auto* s = new ZipMemberStream();
    if (s->Open(&file_, entry, mode) != kOk) {
        delete s;
        return nullptr;
    }
    return s;
}

} // namespace recog
