// Version notes of ELF files, read from bytes that come from outside: every offset and
// length is checked against the file before it is used.
#include "os/version.h"

#include <cstring>
#include <fstream>
#include <vector>

namespace os::version {
namespace {

// Finds a four-part version number in a note of an ELF file and hands it out as a fixed version
// block. ReadVersionNote goes through the section headers and has Notes walk each note section
// until one matches. Callers ask GetFileVersionInfoSizeA for the size, let GetFileVersionInfoA
// fill a buffer, and get a pointer into that buffer from VerQueryValueA. The first two each read
// the file anew, and the block's tag ties the third to the second.
constexpr char kNoteName[] = "VXVER";   // with its terminator: namesz 6
constexpr uint32_t kNoteType = 1;
constexpr uint32_t kBlockMagic = 0x56455856;   // the block's own tag ahead of the fixed part
// Files larger than this are not read for a note.
constexpr size_t kLargestFile = size_t(512) << 20;

struct Block {
    uint32_t magic;
    FixedFileInfo fixed;
};

// Builds the value byte by byte in the file's order, so the host's order doesn't matter: bytes 34
// 12 read as little-endian give 0x1234. The bound is tested by subtraction because at + sizeof(T)
// could wrap for a huge offset.
template <typename T>
bool Get(const uint8_t* data, size_t size, uint64_t at, bool big, T* out) {
    if (at > size || sizeof(T) > size - at) return false;
    uint8_t b[sizeof(T)];
    memcpy(b, data + at, sizeof(T));
    T v = 0;
    for (size_t k = 0; k < sizeof(T); ++k) {
        const size_t i = big ? k : sizeof(T) - 1 - k;
        v = T((uint64_t(v) << 8) | b[i]);
    }
    *out = v;
    return true;
}

// Names and descriptors are padded to four bytes: 6 becomes 8, and 8 stays 8.
uint64_t Align4(uint64_t v) { return (v + 3) & ~uint64_t(3); }

// Walks the notes of [offset, offset + length).
bool Notes(const uint8_t* data, size_t size, uint64_t offset, uint64_t length, bool big, uint16_t parts[4]) {
    if (offset > size || length > size - offset) return false;
    uint64_t at = offset;
    const uint64_t end = offset + length;
    // Twelve bytes are the three header words. The checks below keep next within end, so this
    // unsigned subtraction can't wrap, and even an empty note moves the walk on by 12.
    while (end - at >= 12) {
        uint32_t namesz, descsz, type;
        if (!Get(data, size, at, big, &namesz) || !Get(data, size, at + 4, big, &descsz) ||
            !Get(data, size, at + 8, big, &type))
            return false;
        const uint64_t name = at + 12, desc = name + Align4(namesz), next = desc + Align4(descsz);
        if (Align4(namesz) > end - name || desc > end || Align4(descsz) > end - desc) return false;
        // A matching note takes 28 bytes: 12 of header, the 6-byte name padded to 8, and four
        // 16-bit parts.
        if (namesz == sizeof kNoteName && type == kNoteType && descsz == 8 &&
            memcmp(data + name, kNoteName, sizeof kNoteName) == 0) {
            for (int k = 0; k < 4; ++k)
                if (!Get(data, size, desc + 2 * k, big, &parts[k])) return false;
            return true;
        }
        at = next;
    }
    return false;
}

bool ReadFile(const char* path, std::vector<uint8_t>* out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    f.seekg(0, std::ios::end);
    std::streamoff n = f.tellg();
    // A failed tellg gives -1, so this turns away unreadable and empty files alike.
    if (n <= 0 || uint64_t(n) > kLargestFile) return false;
    f.seekg(0);
    out->resize(size_t(n));
    f.read(reinterpret_cast<char*>(out->data()), n);
    return bool(f);
}

bool PartsOf(const char* path, uint16_t parts[4]) {
    if (!path) return false;
    std::vector<uint8_t> bytes;
    return ReadFile(path, &bytes) && ReadVersionNote(bytes.data(), bytes.size(), parts);
}

} // namespace

bool ReadVersionNote(const uint8_t* data, size_t size, uint16_t parts[4]) {
    // 52 bytes is the size of the 32-bit ELF header; the longer 64-bit one is covered by the
    // checks in Get.
    if (!data || !parts || size < 52 || memcmp(data, "\x7F" "ELF", 4) != 0) return false;
    const uint8_t cls = data[4], enc = data[5];
    if ((cls != 1 && cls != 2) || (enc != 1 && enc != 2)) return false;
    const bool wide = cls == 2, big = enc == 2;
    uint64_t shoff = 0;
    uint16_t shentsize = 0, shnum = 0;
    if (wide) {
        if (!Get(data, size, 0x28, big, &shoff) || !Get(data, size, 0x3A, big, &shentsize) ||
            !Get(data, size, 0x3C, big, &shnum))
            return false;
    } else {
        uint32_t off32;
        if (!Get(data, size, 0x20, big, &off32) || !Get(data, size, 0x2E, big, &shentsize) ||
            !Get(data, size, 0x30, big, &shnum))
            return false;
        shoff = off32;
    }
    const uint16_t need = wide ? 64 : 40;
    // An entry size above the minimum is accepted and used as the stride. The product of two
    // 16-bit values can't overflow 64 bits.
    if (shnum == 0 || shentsize < need || shoff > size || uint64_t(shnum) * shentsize > size - shoff) return false;
    for (uint16_t k = 0; k < shnum; ++k) {
        const uint64_t s = shoff + uint64_t(k) * shentsize;
        uint32_t type;
        if (!Get(data, size, s + 4, big, &type)) return false;
        if (type != 7) continue;   // SHT_NOTE
        uint64_t offset = 0, length = 0;
        if (wide) {
            if (!Get(data, size, s + 0x18, big, &offset) || !Get(data, size, s + 0x20, big, &length)) return false;
        } else {
            uint32_t o, l;
            if (!Get(data, size, s + 0x10, big, &o) || !Get(data, size, s + 0x14, big, &l)) return false;
            offset = o, length = l;
        }
        // A note section that is malformed or has no match doesn't end the search; the next one is
        // tried.
        if (Notes(data, size, offset, length, big, parts)) return true;
    }
    return false;
}

uint32_t GetFileVersionInfoSizeA(const char* path, uint32_t* handle) {
    if (handle) *handle = 0;
    uint16_t parts[4];
    return PartsOf(path, parts) ? uint32_t(sizeof(Block)) : 0;
}

bool GetFileVersionInfoA(const char* path, uint32_t, uint32_t size, void* data) {
    uint16_t parts[4];
    if (!data || size < sizeof(Block) || !PartsOf(path, parts)) return false;
    Block b{};
    b.magic = kBlockMagic;
    // Parts 1, 2, 3, 4 give 0x00010002 here and 0x00030004 in the low half. File and product
    // version are the same.
    b.fixed.fileVersionMS = b.fixed.productVersionMS = uint32_t(parts[0]) << 16 | parts[1];
    b.fixed.fileVersionLS = b.fixed.productVersionLS = uint32_t(parts[2]) << 16 | parts[3];
    memcpy(data, &b, sizeof b);
    return true;
}

// Answers the root query "\" alone. The result points into the caller's block and lasts as long as
// that does; the tag is copied out because the block may not be aligned.
bool VerQueryValueA(const void* block, const char* subBlock, void** out, uint32_t* length) {
    if (!block || !subBlock || !out || strcmp(subBlock, "\\") != 0) return false;
    uint32_t magic;
    memcpy(&magic, block, sizeof magic);
    if (magic != kBlockMagic) return false;
    *out = const_cast<uint8_t*>(static_cast<const uint8_t*>(block) + offsetof(Block, fixed));
    if (length) *length = sizeof(FixedFileInfo);
    return true;
}

} // namespace os::version
