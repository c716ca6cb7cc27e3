// What the record tests share: an open memory file over bytes, and made records.
#pragma once

#include "utillib.h"
#include "vx/flr.h"

#include <cstdio>
#include <string>

namespace igestest {

struct Memory {
    OBJ_Object* handle = nullptr;
    explicit Memory(const std::string& b) {
        FLR_OpenMemory(b.data(), FLR_READ | FLR_RANDOM, int32_t(b.size()), &handle);
    }
    ~Memory() {
        utl_EndRead();
        if (handle) FLR_Close(handle);
    }
};

inline std::string Rec(std::string text, char letter, int seq) {
    text.resize(72, ' ');
    char tail[16];
    std::snprintf(tail, sizeof tail, "%c%7d", letter, seq);
    return text + tail;
}

inline std::string Field8(int v) {
    char b[16];
    std::snprintf(b, sizeof b, "%8d", v);
    return b;
}

}  // namespace igestest
