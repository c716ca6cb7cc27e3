// A drawing's bytes as the readers take them: an open memory file over them.
#pragma once

#include "acd_test_env.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dwgtest {

using Bytes = std::vector<uint8_t>;

struct MemoryFile {
    OBJ_Object* handle = nullptr;
    explicit MemoryFile(const Bytes& b) { FLR_OpenMemory(b.data(), FLR_READ | FLR_RANDOM, int32_t(b.size()), &handle); }
    ~MemoryFile() {
        if (handle) FLR_Close(handle);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
};

inline Bytes FileBytes(const std::string& path) {
    const std::string s = acdtest::ReadAll(path);
    return Bytes(s.begin(), s.end());
}

} // namespace dwgtest
