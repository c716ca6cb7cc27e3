// The expansion on any bytes: it ends, writes only what it made, and never reads past the
// buffer it was handed.
#include "implode.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {
struct Io {
    const uint8_t* data;
    size_t size, at;
    size_t out;
};
unsigned Read(char* buffer, unsigned* size, void* param) {
    auto* io = static_cast<Io*>(param);
    size_t n = io->size - io->at;
    if (n > *size) n = *size;
    if (n > 13) n = 13;  // small pieces: the refill path runs often
    std::memcpy(buffer, io->data + io->at, n);
    io->at += n;
    return unsigned(n);
}
void Write(char*, unsigned* size, void* param) { static_cast<Io*>(param)->out += *size; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Io io{data, size, 0, 0};
    std::vector<char> work(EXPLODE_WORK_SIZE);
    explode(Read, Write, work.data(), &io);
    return 0;
}
