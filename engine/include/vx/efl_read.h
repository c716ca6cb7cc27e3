// Bounded reading for vector readers: a record body held in memory and an open FLR_ handle.
// Every take checks that its bytes lie inside what is there; the first failure sticks, so a
// reader may take a run of fields and test once. A failed reader answers
// EFL_READ_BAD_RECORD (vx/efl.h). Counts and lengths from a file are checked with
// FitsCount before anything is allocated for them.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "vx/efl.h"
#include "vx/flr.h"

namespace efl_read {

// Whether `count` items of `itemSize` bytes fit into `available` bytes (no overflow).
inline bool FitsCount(uint64_t count, uint64_t itemSize, uint64_t available) {
    return itemSize == 0 ? true : count <= available / itemSize;
}

// A record body: bytes [0, size) read from position 0 on.
class Body {
public:
    Body() = default;
    Body(const void* data, size_t size) : p_(static_cast<const uint8_t*>(data)), size_(data ? size : 0) {}

    bool ok() const { return ok_; }
    int32_t code() const { return ok_ ? EFL_READ_OK : EFL_READ_BAD_RECORD; }
    size_t size() const { return size_; }
    size_t pos() const { return pos_; }
    size_t left() const { return ok_ ? size_ - pos_ : 0; }
    const uint8_t* here() const { return p_ ? p_ + pos_ : nullptr; }

    // Moves to an offset inside the body (the end is allowed).
    bool seek(uint64_t offset) {
        if (!ok_ || offset > size_) return fail();
        pos_ = size_t(offset);
        return true;
    }
    bool skip(uint64_t n) { return ok_ && n <= left() ? seek(pos_ + n) : fail(); }
    bool bytes(void* out, uint64_t n) {
        if (!ok_ || n > left()) return fail();
        if (n) memcpy(out, p_ + pos_, size_t(n));
        pos_ += size_t(n);
        return true;
    }
    // A part of this body of n bytes from here; this body moves past it.
    bool sub(uint64_t n, Body* out) {
        if (!ok_ || n > left()) return fail();
        *out = Body(p_ + pos_, size_t(n));
        pos_ += size_t(n);
        return true;
    }
    // n bytes holding text; the copy is NUL-terminated at its first NUL or at n.
    bool text(uint64_t n, char* out, size_t outSize) {
        if (outSize == 0 || !ok_ || n > left()) return fail();
        size_t k = size_t(n) < outSize - 1 ? size_t(n) : outSize - 1;
        const void* nul = memchr(p_ + pos_, 0, k);
        if (nul) k = size_t(static_cast<const uint8_t*>(nul) - (p_ + pos_));
        memcpy(out, p_ + pos_, k);
        out[k] = 0;
        pos_ += size_t(n);
        return true;
    }

    bool u8(uint8_t* v) { return take(v, 1, false); }
    bool u16(uint16_t* v) { return take(v, 2, false); }
    bool u32(uint32_t* v) { return take(v, 4, false); }
    bool u64(uint64_t* v) { return take(v, 8, false); }
    bool i16(int16_t* v) { return take(v, 2, false); }
    bool i32(int32_t* v) { return take(v, 4, false); }
    bool f32(float* v) { return take(v, 4, false); }
    bool f64(double* v) { return take(v, 8, false); }
    bool u16be(uint16_t* v) { return take(v, 2, true); }
    bool u32be(uint32_t* v) { return take(v, 4, true); }
    bool i16be(int16_t* v) { return take(v, 2, true); }
    bool i32be(int32_t* v) { return take(v, 4, true); }
    bool f64be(double* v) { return take(v, 8, true); }

    bool fail() {
        ok_ = false;
        return false;
    }

private:
    template <class T>
    bool take(T* v, int n, bool bigEndian) {
        if (!ok_ || size_t(n) > left()) return fail();
        uint64_t x = 0;
        for (int i = 0; i < n; ++i) {
            uint64_t b = p_[pos_ + size_t(i)];
            x |= b << (8 * (bigEndian ? n - 1 - i : i));
        }
        pos_ += size_t(n);
        if (n == 1) { uint8_t t = uint8_t(x); memcpy(v, &t, 1); }
        if (n == 2) { uint16_t t = uint16_t(x); memcpy(v, &t, 2); }
        if (n == 4) { uint32_t t = uint32_t(x); memcpy(v, &t, 4); }
        if (n == 8) memcpy(v, &x, 8);
        return true;
    }

    const uint8_t* p_ = nullptr;
    size_t size_ = 0, pos_ = 0;
    bool ok_ = true;
};

// An open handle read exactly: a short read is a failure, and a record length is checked
// against the reader's own limit before its bytes are read.
class Source {
public:
    explicit Source(OBJ_Object* handle) : h_(handle) {}

    bool ok() const { return ok_; }
    int32_t code() const { return ok_ ? EFL_READ_OK : EFL_READ_BAD_RECORD; }

    bool bytes(void* out, uint64_t n) {
        if (!ok_ || !h_ || n > uint64_t(INT32_MAX)) return fail();
        if (n == 0) return true;
        int32_t got = FLR_Read(h_, out, int32_t(n));
        return got == int32_t(n) ? true : fail();
    }
    // A record body of `length` bytes, refused when above `maxLength`.
    bool record(uint64_t length, uint64_t maxLength, std::vector<uint8_t>* out) {
        if (!ok_ || length > maxLength || length > uint64_t(INT32_MAX)) return fail();
        out->resize(size_t(length));
        return bytes(out->data(), length);
    }
    bool u8(uint8_t* v) { return little(v, 1); }
    bool u16(uint16_t* v) { return little(v, 2); }
    bool u32(uint32_t* v) { return little(v, 4); }
    bool i16(int16_t* v) { return little(v, 2); }
    bool i32(int32_t* v) { return little(v, 4); }
    bool u16be(uint16_t* v) { return big(v, 2); }
    bool u32be(uint32_t* v) { return big(v, 4); }
    bool i32be(int32_t* v) { return big(v, 4); }

    bool fail() {
        ok_ = false;
        return false;
    }

private:
    template <class T>
    bool little(T* v, int n) {
        uint8_t b[8];
        if (!bytes(b, uint64_t(n))) return false;
        Body body(b, size_t(n));
        return n == 1 ? body.u8(reinterpret_cast<uint8_t*>(v)) : n == 2 ? body.u16(reinterpret_cast<uint16_t*>(v))
                                                                         : body.u32(reinterpret_cast<uint32_t*>(v));
    }
    template <class T>
    bool big(T* v, int n) {
        uint8_t b[8];
        if (!bytes(b, uint64_t(n))) return false;
        Body body(b, size_t(n));
        return n == 2 ? body.u16be(reinterpret_cast<uint16_t*>(v)) : body.u32be(reinterpret_cast<uint32_t*>(v));
    }

    OBJ_Object* h_;
    bool ok_ = true;
};

} // namespace efl_read
