// Small readers shared by the module tests: fixed reads, bounded decimal reads and
// bounded text comparisons. Nothing here reads past the bytes it is given.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstring>

#include "../server/recog.h"

namespace recog {

// Reads exactly count bytes from the current position; false when the data is shorter.
inline bool ReadExact(StreamSource& source, uint8_t* out, int32_t count) {
    return source.Length() >= count && source.Read(out, count) == count;
}

// A decimal integer read like "%d" (white space, sign, digits) from bytes[at] up to size.
// False when no digit stands there. Values saturate instead of overflowing.
inline bool ScanInt(const uint8_t* bytes, int32_t size, int32_t at, int64_t& value) {
    int32_t p = at;
    while (p < size && isspace(bytes[p])) ++p;
    bool negative = false;
    if (p < size && (bytes[p] == '+' || bytes[p] == '-')) negative = bytes[p++] == '-';
    if (p >= size || !isdigit(bytes[p])) return false;
    int64_t v = 0;
    while (p < size && isdigit(bytes[p])) {
        if (v < (int64_t(1) << 40)) v = v * 10 + (bytes[p] - '0');
        ++p;
    }
    value = negative ? -v : v;
    return true;
}

// Like ScanInt but 0 when there is no digit (the PDF readers' number).
inline int64_t NumberAt(const char* text) {
    int64_t v = 0;
    size_t n = strlen(text);
    return ScanInt(reinterpret_cast<const uint8_t*>(text), int32_t(n), 0, v) ? v : 0;
}

// A move to an absolute position within the data; the end itself is a valid place, which
// a memory block reaches only from its end.
inline bool SeekTo(StreamSource& s, int64_t target) {
    int64_t length = s.Length();
    if (target < 0 || target > length || target > INT32_MAX) return false;
    if (target == length) return s.Seek(0, kFromEnd) >= 0;
    return s.Seek(int32_t(target), kFromStart) == target;
}

inline bool Digit(uint8_t c) { return c >= '0' && c <= '9'; }

inline bool Same(const uint8_t* bytes, const char* text) { return memcmp(bytes, text, strlen(text)) == 0; }

// The first strlen(word) characters equal word, ignoring case; the text may be shorter.
inline bool BeginsNoCase(const char* text, const char* word) {
    for (; *word; ++text, ++word)
        if (!*text || tolower(uint8_t(*text)) != tolower(uint8_t(*word))) return false;
    return true;
}

inline bool SameNoCase(const uint8_t* bytes, const char* word, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (tolower(bytes[i]) != tolower(uint8_t(word[i]))) return false;
    return true;
}

inline uint32_t U32LE(const uint8_t* b) { return uint32_t(GetU32LittleEndian(b)); }
inline uint32_t U32BE(const uint8_t* b) { return uint32_t(GetU32BigEndian(b)); }

// A module whose whole test is one function of the source.
using DataTest = uint32_t (*)(StreamSource& source);

class FunctionModule : public RecognitionModule {
public:
    FunctionModule(DataTest test, const char* name, std::vector<std::string> ext, std::vector<uint32_t> formats)
        : RecognitionModule(name, std::move(ext), std::move(formats)), test_(test) {}
    int32_t TestData(StreamSource& source, RecognitionResult& result) override {
        uint32_t format = test_(source);
        return format ? Match(result, format) : 0;
    }

private:
    DataTest test_;
};

struct FamilyRow {
    int32_t position;
    DataTest test;
};

// The module of a position when the family holds it, else null.
template <size_t N>
RecognitionModule* FamilyModule(const FamilyRow (&rows)[N], int32_t position, const char* name,
                                std::vector<std::string>& ext, std::vector<uint32_t>& formats) {
    for (const FamilyRow& r : rows)
        if (r.position == position) return new FunctionModule(r.test, name, std::move(ext), std::move(formats));
    return nullptr;
}

} // namespace recog
