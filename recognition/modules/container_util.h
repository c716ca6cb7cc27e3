// Helpers of the storage and archive tests: a stream that is closed whatever the test's
// outcome, and exact reads from it.
#pragma once

#include "../server/containers.h"
#include "module_util.h"

namespace recog {

template <class S> class Held {
public:
    explicit Held(S* s) : s_(s) {}
    ~Held() { CloseStream(s_); }
    Held(const Held&) = delete;
    Held(Held&& o) noexcept : s_(o.s_) { o.s_ = nullptr; }
    Held& operator=(Held&& o) noexcept {
        if (this != &o) {
            CloseStream(s_);
            s_ = o.s_;
            o.s_ = nullptr;
        }
        return *this;
    }
    explicit operator bool() const { return s_ != nullptr; }
    S* operator->() const { return s_; }
    S* get() const { return s_; }
    bool ReadExact(uint8_t* out, int32_t count) { return s_ && s_->Read(out, count) == count; }

private:
    S* s_;
};

inline Held<RecognitionStream> OpenStream(RecognitionSource& source, const std::string& name) {
    return Held<RecognitionStream>(static_cast<StorageSource&>(source).OpenStream(name, 1));
}
inline bool HasStream(RecognitionSource& source, const std::string& name) { return bool(OpenStream(source, name)); }
inline Held<ZipMemberStream> OpenMember(RecognitionSource& source, const std::string& name) {
    return Held<ZipMemberStream>(static_cast<ArchiveSource&>(source).OpenMember(name, 1));
}

// The name "\x01CompObj".
inline std::string CompObjName() { return std::string(1, '\x01') + "CompObj"; }

// True when the n bytes of marker occur in bytes[0..count).
inline bool Contains(const uint8_t* bytes, int32_t count, const char* marker, size_t n) {
    for (int32_t i = 0; i + int64_t(n) <= count; ++i)
        if (memcmp(bytes + i, marker, n) == 0) return true;
    return false;
}

} // namespace recog
