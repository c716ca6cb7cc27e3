#include "platform/langfile.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace vx::langfile {
namespace {

constexpr uint8_t kMagic[5] = {0x7C, 0x3E, 0x24, 0x24, 0x27};
constexpr size_t kHeader = 7;
constexpr char kLanguageType = 'Q';

uint16_t Le16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

} // namespace

Result Parse(const uint8_t* data, size_t size, const Sink& sink) {
    if (size < kHeader || memcmp(data, kMagic, sizeof kMagic) != 0) return Result::NotTagged;
    if (data[5] != kLanguageType) return Result::WrongType;
    size_t at = kHeader;
    while (at < size) {
        if (size - at < 4) return Result::Short;
        uint16_t id = Le16(data + at);
        size_t length = Le16(data + at + 2);
        if (size - at - 4 < length) return Result::Short;
        if (!sink(Record{id, reinterpret_cast<const char*>(data + at + 4), length})) return Result::Stopped;
        at += 4 + length;
    }
    return Result::Ok;
}

Result ReadFile(const std::string& path, const Sink& sink) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return Result::NotOpened;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    fclose(f);
    return Parse(bytes.data(), bytes.size(), sink);
}

} // namespace vx::langfile
