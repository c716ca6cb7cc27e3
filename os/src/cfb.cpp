// The compound-file reader. Tables are read once at open; streams map their position to a
// sector through a chain built and checked at stream open.
#include "os/cfb.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace os::cfb {
namespace {

[[maybe_unused]] constexpr uint32_t kFree = 0xFFFFFFFFu, kEnd = 0xFFFFFFFEu, kMaxSector = 0xFFFFFFFAu;
[[maybe_unused]] constexpr uint32_t kNoEntry = 0xFFFFFFFFu;
constexpr size_t kRunSectors = 64; // a table's sectors read by one call at most
constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

uint16_t U16(const uint8_t* b) { return uint16_t(b[0] | b[1] << 8); }
uint32_t U32(const uint8_t* b) { return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24; }

class FdReader : public Reader {
public:
    explicit FdReader(int fd, uint64_t size) : fd_(fd), size_(size) {}
    ~FdReader() override { ::close(fd_); }
    uint64_t Size() override { return size_; }
    size_t ReadAt(uint64_t at, void* out, size_t count) override {
        size_t done = 0;
        while (done < count) {
            ssize_t n = ::pread(fd_, static_cast<uint8_t*>(out) + done, count - done, off_t(at + done));
            if (n <= 0) break;
            done += size_t(n);
        }
        return done;
    }

private:
    int fd_;
    uint64_t size_;
};

class MemoryReader : public Reader {
public:
    MemoryReader(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
    uint64_t Size() override { return size_; }
    size_t ReadAt(uint64_t at, void* out, size_t count) override {
        if (at >= size_) return 0;
        size_t n = std::min<uint64_t>(count, size_ - at);
        memcpy(out, data_ + at, n);
        return n;
    }

private:
    const uint8_t* data_;
    size_t size_;
};

void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | c >> 18);
        out += char(0x80 | (c >> 12 & 0x3F));
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::string NameOf(const uint8_t* b, uint16_t bytes) {
    // The length counts the terminator; a name never fills more than its 64 bytes.
    size_t units = std::min<size_t>(bytes / 2, 32);
    if (units > 0) --units;
    std::string out;
    for (size_t i = 0; i < units; ++i) {
        uint32_t c = U16(b + 2 * i);
        if (c == 0) break;
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
            uint32_t low = U16(b + 2 * i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        AppendUtf8(out, c);
    }
    return out;
}

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

} // namespace

bool HasSignature(const void* bytes, size_t size) { return bytes && size >= 8 && memcmp(bytes, kSignature, 8) == 0; }

Storage::Storage() = default;
Storage::~Storage() { Close(); }

void Storage::Close() {
    delete owned_;
    owned_ = nullptr;
    reader_ = nullptr;
    fat_.clear();
    miniFat_.clear();
    miniChain_.clear();
    entries_.clear();
}

int32_t Storage::Open(Reader& reader) {
    Close();
    reader_ = &reader;
    int32_t status;
    try {
        status = Load();
    } catch (const std::bad_alloc&) {
        status = kNoMemory;
    }
    if (status != kOk) Close();
    return status;
}

int32_t Storage::OpenFile(const std::string& path) {
    Close();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return kIo;
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return kIo;
    }
    auto* r = new (std::nothrow) FdReader(fd, uint64_t(st.st_size));
    if (!r) {
        ::close(fd);
        return kNoMemory;
    }
    int32_t status = Open(*r);
    if (status == kOk) owned_ = r;
    else delete r;
    return status;
}

int32_t Storage::OpenMemory(const void* data, size_t size) {
    Close();
    if (!data) return kNotCompound;
    auto* r = new (std::nothrow) MemoryReader(data, size);
    if (!r) return kNoMemory;
    int32_t status = Open(*r);
    if (status == kOk) owned_ = r;
    else delete r;
    return status;
}

size_t Storage::ReadSector(uint32_t sector, uint32_t offset, void* out, size_t count) const {
    uint64_t at = (uint64_t(sector) + 1) * sectorSize_ + offset;
    size_t n = reader_->ReadAt(at, out, count);
    // The last sector of a file may be cut short; what it lacks reads as zero.
    if (n < count) memset(static_cast<uint8_t*>(out) + n, 0, count - n);
    return count;
}

int32_t Storage::Chain(uint32_t start, bool mini, uint64_t size, std::vector<uint32_t>& out) const {
    out.clear();
    const std::vector<uint32_t>& table = mini ? miniFat_ : fat_;
    const uint64_t unit = mini ? miniSize_ : sectorSize_;
    const uint64_t limit = mini ? uint64_t(miniChain_.size()) * (sectorSize_ / miniSize_) : sectorCount_;
    // Counted without adding to the size: a 64-bit size near its top must not wrap to a few sectors.
    const uint64_t need = size / unit + (size % unit != 0);
    if (size > fileSize_ || need > limit) return kDamaged;
    if (need == 0) return kOk;
    out.resize(size_t(need));
    // A chain longer than the size is allowed (writers round up); a loop inside the part
    // used shows as a sector taken twice. A long chain marks the sectors it takes, one bit
    // each: sorting a copy of a large stream's chain cost more than the rest of the open.
    const bool marks = limit / 64 <= need;
    std::vector<uint64_t> taken(marks ? size_t(limit / 64 + 1) : 0);
    // A sector outside the table or the file, or a free or special mark, is at or past this.
    const uint64_t bound = std::min<uint64_t>({table.size(), limit, uint64_t(kMaxSector) + 1});
    uint32_t s = start;
    for (size_t k = 0; k < need; ++k) {
        if (s >= bound) return kDamaged;
        if (marks) {
            uint64_t& word = taken[s / 64];
            const uint64_t bit = uint64_t(1) << (s % 64);
            if (word & bit) return kDamaged;
            word |= bit;
        }
        out[k] = s;
        s = table[s];
    }
    if (!marks) {
        std::vector<uint32_t> sorted(out);
        std::sort(sorted.begin(), sorted.end());
        if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return kDamaged;
    }
    return kOk;
}

int32_t Storage::Load() {
    uint8_t h[512];
    fileSize_ = reader_->Size();
    if (fileSize_ < 512 || reader_->ReadAt(0, h, 512) != 512) return kNotCompound;
    if (!HasSignature(h, 8)) return kNotCompound;
    major_ = U16(h + 26);
    uint16_t shift = U16(h + 30), miniShift = U16(h + 32);
    if (U16(h + 28) != 0xFFFE) return kDamaged;
    if (!((major_ == 3 && shift == 9) || (major_ == 4 && shift == 12)) || miniShift != 6) return kDamaged;
    sectorSize_ = 1u << shift;
    miniSize_ = 1u << miniShift;
    cutoff_ = U32(h + 56);
    if (cutoff_ != 4096) return kDamaged;
    uint32_t fatSectors = U32(h + 44), dirStart = U32(h + 48), miniFatStart = U32(h + 60);
    uint32_t miniFatSectors = U32(h + 64), difatStart = U32(h + 68), difatSectors = U32(h + 72);
    sectorCount_ = (fileSize_ + sectorSize_ - 1) / sectorSize_ - 1;
    if (fatSectors > sectorCount_ || difatSectors > sectorCount_ || miniFatSectors > sectorCount_) return kDamaged;

    // The FAT's sectors: 109 in the header, the rest in the DIFAT chain.
    std::vector<uint32_t> fatList;
    fatList.reserve(fatSectors);
    for (uint32_t i = 0; i < 109 && fatList.size() < fatSectors; ++i) fatList.push_back(U32(h + 76 + 4 * i));
    const uint32_t perDifat = sectorSize_ / 4 - 1;
    std::vector<uint8_t> block(sectorSize_), run;
    uint32_t d = difatStart;
    for (uint32_t n = 0; fatList.size() < fatSectors; ++n) {
        if (n >= difatSectors || d > kMaxSector || d >= sectorCount_) return kDamaged;
        ReadSector(d, 0, block.data(), sectorSize_);
        for (uint32_t i = 0; i < perDifat && fatList.size() < fatSectors; ++i) fatList.push_back(U32(block.data() + 4 * i));
        d = U32(block.data() + 4 * perDifat);
    }
    // The sectors of a table from `i` on that follow one another in the file (writers put
    // them so), read by one call instead of one each; gives how many were read.
    auto readRun = [&](const std::vector<uint32_t>& list, size_t i) {
        size_t n = 1;
        while (i + n < list.size() && n < kRunSectors && list[i + n] == list[i] + n && list[i + n] <= kMaxSector &&
               list[i + n] < sectorCount_)
            ++n;
        run.resize(n * sectorSize_);
        ReadSector(list[i], 0, run.data(), run.size());
        return n;
    };
    fat_.resize(size_t(fatSectors) * (sectorSize_ / 4));
    for (size_t i = 0; i < fatList.size();) {
        if (fatList[i] > kMaxSector || fatList[i] >= sectorCount_) return kDamaged;
        const size_t n = readRun(fatList, i);
        for (size_t j = 0; j < n * (sectorSize_ / 4); ++j) fat_[i * (sectorSize_ / 4) + j] = U32(run.data() + 4 * j);
        i += n;
    }

    // The directory: its chain runs to its end mark; no size is recorded in version 3.
    std::vector<uint32_t> dirChain;
    for (uint32_t s = dirStart; s != kEnd;) {
        if (s > kMaxSector || s >= fat_.size() || s >= sectorCount_ || dirChain.size() >= sectorCount_) return kDamaged;
        dirChain.push_back(s);
        s = fat_[s];
    }
    if (dirChain.empty()) return kDamaged;
    {
        std::vector<uint32_t> sorted(dirChain);
        std::sort(sorted.begin(), sorted.end());
        if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return kDamaged;
    }
    const uint32_t perSector = sectorSize_ / 128;
    entries_.reserve(dirChain.size() * perSector);
    for (size_t i = 0; i < dirChain.size();) {
        const size_t n = readRun(dirChain, i);
        i += n;
        for (uint32_t k = 0; k < n * perSector; ++k) {
            const uint8_t* e = run.data() + 128 * k;
            Entry entry;
            entry.type = e[66];
            if (entry.type == kStorage || entry.type == kStream || entry.type == kRoot) {
                entry.name = NameOf(e, U16(e + 64));
                entry.left = U32(e + 68);
                entry.right = U32(e + 72);
                entry.child = U32(e + 76);
                memcpy(entry.classId, e + 80, 16);
                entry.start = U32(e + 116);
                // Version 3 writers may leave junk in the size's high half.
                entry.size = major_ == 3 ? U32(e + 120) : (uint64_t(U32(e + 124)) << 32 | U32(e + 120));
            } else {
                entry.type = kEmpty;
            }
            entries_.push_back(std::move(entry));
        }
    }
    if (entries_[0].type != kRoot) return kDamaged;

    // The mini FAT and the mini stream (the root entry's data).
    std::vector<uint32_t> chain;
    uint32_t m = miniFatStart;
    for (uint32_t n = 0; m != kEnd && n < miniFatSectors; ++n) {
        if (m > kMaxSector || m >= fat_.size() || m >= sectorCount_) return kDamaged;
        chain.push_back(m);
        m = fat_[m];
    }
    miniFat_.resize(chain.size() * (sectorSize_ / 4));
    for (size_t i = 0; i < chain.size();) {
        const size_t n = readRun(chain, i);
        for (size_t j = 0; j < n * (sectorSize_ / 4); ++j) miniFat_[i * (sectorSize_ / 4) + j] = U32(run.data() + 4 * j);
        i += n;
    }
    if (entries_[0].size > 0 && Chain(entries_[0].start, false, entries_[0].size, miniChain_) != kOk) {
        // A broken mini stream leaves the small streams unreadable, not the storage.
        miniChain_.clear();
    }
    return kOk;
}

bool Storage::ClassId(uint8_t out[16]) const {
    if (!reader_ || entries_.empty()) return false;
    memcpy(out, entries_[0].classId, 16);
    return true;
}

std::vector<int32_t> Storage::Children(int32_t parent) const {
    std::vector<int32_t> out;
    const Entry* p = At(parent);
    if (!p || (p->type != kRoot && p->type != kStorage)) return out;
    // An in-order walk with a visited mark, so a tree that loops ends.
    std::vector<uint8_t> seen(entries_.size(), 0);
    std::vector<std::pair<uint32_t, bool>> work{{p->child, false}};
    while (!work.empty()) {
        auto [i, expanded] = work.back();
        work.pop_back();
        if (i >= entries_.size() || entries_[i].type == kEmpty) continue;
        if (expanded) {
            out.push_back(int32_t(i));
            continue;
        }
        if (seen[i]) continue;
        seen[i] = 1;
        work.push_back({entries_[i].right, false});
        work.push_back({i, true});
        work.push_back({entries_[i].left, false});
    }
    return out;
}

int32_t Storage::Find(const std::string& name, int32_t parent) const {
    for (int32_t i : Children(parent))
        if (SameName(entries_[size_t(i)].name, name)) return i;
    return -1;
}

const Entry* Storage::At(int32_t index) const {
    if (!reader_ || index < 0 || size_t(index) >= entries_.size()) return nullptr;
    return &entries_[size_t(index)];
}

int32_t Stream::Open(const Storage& storage, int32_t entry) {
    Close();
    const Entry* e = storage.At(entry);
    if (!e || e->type != kStream) return kNotFound;
    bool mini = e->size < storage.cutoff_;
    int32_t status;
    try {
        status = storage.Chain(e->start, mini, e->size, chain_);
    } catch (const std::bad_alloc&) {
        status = kNoMemory;
    }
    if (status != kOk) {
        chain_.clear();
        return status;
    }
    storage_ = &storage;
    mini_ = mini;
    size_ = e->size;
    position_ = 0;
    return kOk;
}

void Stream::Close() {
    storage_ = nullptr;
    chain_.clear();
    size_ = position_ = 0;
}

int64_t Stream::Seek(int64_t offset, int whence) {
    if (!storage_) return -1;
    int64_t base = whence == 0 ? 0 : whence == 1 ? int64_t(position_) : whence == 2 ? int64_t(size_) : -1;
    if (base < 0) return -1;
    if ((offset > 0 && base > INT64_MAX - offset)) return -1;
    int64_t to = base + offset;
    if (to < 0 || uint64_t(to) > size_) return -1;
    position_ = uint64_t(to);
    return to;
}

size_t Stream::Read(void* out, size_t count) {
    if (!storage_ || !out || position_ >= size_) return 0;
    count = size_t(std::min<uint64_t>(count, size_ - position_));
    const Storage& s = *storage_;
    const uint32_t unit = mini_ ? s.miniSize_ : s.sectorSize_;
    auto* dst = static_cast<uint8_t*>(out);
    size_t done = 0;
    while (done < count) {
        uint64_t index = position_ / unit;
        uint32_t within = uint32_t(position_ % unit);
        size_t n = std::min<size_t>(count - done, unit - within);
        uint32_t sector = chain_[size_t(index)];
        if (mini_) {
            // Where a place of the mini stream lies in the file.
            auto fileAt = [&](uint64_t miniAt) {
                return (uint64_t(s.miniChain_[size_t(miniAt / s.sectorSize_)]) + 1) * s.sectorSize_ +
                       miniAt % s.sectorSize_;
            };
            const uint64_t at = uint64_t(sector) * s.miniSize_ + within;
            // Mini sectors that follow one another in the file are read at once too.
            const uint64_t start = fileAt(at);
            for (size_t k = size_t(index); done + n < count && k + 1 < chain_.size(); ++k) {
                if (fileAt(uint64_t(chain_[k + 1]) * s.miniSize_) != start + n) break;
                n += std::min<size_t>(count - done - n, s.miniSize_);
            }
            s.ReadSector(s.miniChain_[size_t(at / s.sectorSize_)], uint32_t(at % s.sectorSize_), dst + done, n);
        } else {
            // Sectors that follow one another in the file are read at once.
            for (size_t k = size_t(index); done + n < count && k + 1 < chain_.size() && chain_[k + 1] == chain_[k] + 1; ++k)
                n += std::min<size_t>(count - done - n, unit);
            s.ReadSector(sector, within, dst + done, n);
        }
        done += n;
        position_ += n;
    }
    return done;
}

} // namespace os::cfb
