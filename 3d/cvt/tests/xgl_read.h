// What the tests and the bench read back of a document: a storage's bytes and a zlib stream's
// text ("(bad stream)" when it does not end).
#pragma once

#include <zlib.h>

#include <string>
#include <vector>

#include "vx/flr.h"

namespace cvttest {

inline std::string ReadStorage(OBJ_Object* storage) {
    OBJ_Object* h = nullptr;
    std::string bytes;
    if (FLR_Open(storage, FLR_READ, &h) != 0 || !h) return bytes;
    std::vector<char> buf(1 << 16);
    int32_t n;
    while ((n = FLR_Read(h, buf.data(), int32_t(buf.size()))) > 0) bytes.append(buf.data(), size_t(n));
    FLR_Close(h);
    return bytes;
}

inline std::string Inflate(const std::string& z) {
    std::vector<char> out(1 << 20);
    z_stream s{};
    inflateInit(&s);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.data()));
    s.avail_in = uInt(z.size());
    std::string all;
    int r;
    do {
        s.next_out = reinterpret_cast<Bytef*>(out.data());
        s.avail_out = uInt(out.size());
        r = inflate(&s, Z_NO_FLUSH);
        all.append(out.data(), out.size() - s.avail_out);
    } while (r == Z_OK);
    inflateEnd(&s);
    return r == Z_STREAM_END ? all : "(bad stream)";
}

}  // namespace cvttest
