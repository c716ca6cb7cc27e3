// A settings key as one row: its section and id, the form of its value, where the value
// lives in its category record and its default. Categories read, write and default their
// records by walking tables of these rows.
#pragma once

#include <cstddef>
#include <cstdint>

struct FLR_FileSpec;

namespace vx::cfg {

enum class Kind : uint8_t { Int, Long, Int16, Float, Double, Colour, Text, Measure, PageSize, Rect, Pair, Unit, Triple };
enum : uint8_t { KEY_READ_ONLY = 1 };   // read, never written

// A number (integers, colours, units, a measure's amount), a measure's unit and a text.
// Rectangles, pairs, triples and page sizes take their defaults from their category's code.
struct KeyDefault {
    double number = 0;
    int32_t unit = 0;
    const char* text = nullptr;
};

struct Key {
    uint16_t section, id;
    Kind kind;
    uint32_t offset, size;
    uint8_t flags;
    KeyDefault def;
};

// Reads one key into the record with the record's current value as default.
void ReadKey(const Key& key, void* record, const FLR_FileSpec* file = nullptr);
// Writes one key unless it is read only; false when the write failed.
bool WriteKey(const Key& key, const void* record);
// Puts the row's default into the record.
void SetDefault(const Key& key, void* record);

template <size_t N> void ReadKeys(const Key (&keys)[N], void* r) {
    for (const Key& k : keys) ReadKey(k, r);
}
template <size_t N> bool WriteKeys(const Key (&keys)[N], const void* r) {
    bool ok = true;
    for (const Key& k : keys) ok &= WriteKey(k, r);
    return ok;
}
template <size_t N> void SetDefaults(const Key (&keys)[N], void* r) {
    for (const Key& k : keys) SetDefault(k, r);
}

} // namespace vx::cfg

// A row of record type `rec`: section, key id, kind, field, flags, then the default
// (number, unit, text), all optional.
#define CFG_KEY(rec, sec, id, kind, field, flags, ...)                                            \
    ::vx::cfg::Key {                                                                              \
        sec, id, ::vx::cfg::Kind::kind, offsetof(rec, field), sizeof(rec::field), flags, { __VA_ARGS__ } \
    }
