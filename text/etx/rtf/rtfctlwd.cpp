// The control-word table. Its records are compiled in (etxctlwd.inc, written by
// tools/etxgen/gen_ctlwords.py), and so is the order for the name lookup, since the
// engine's own words ("quorel...") keep ids out of their names' order: sorting it at every
// start cost a process more than the lookups it serves.
#include "rtfctlwd.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace etx {
namespace {

constexpr EtxControlWord kTable[ETX_TOKEN_COUNT] = {
#include "etxctlwd.inc"
};
static_assert(sizeof(kTable) / sizeof(kTable[0]) == ETX_TOKEN_COUNT, "820 records");

// Byte order, as strcmp compares (the named records' names differ, so the order is whole).
constexpr bool NameBefore(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b);
}

constexpr std::array<int16_t, ETX_NAMED_WORDS> kByName = [] {
    std::array<int16_t, ETX_NAMED_WORDS> order{};
    for (int16_t i = 0; i < ETX_NAMED_WORDS; ++i) order[size_t(i)] = i;
    std::sort(order.begin(), order.end(), [](int16_t a, int16_t b) { return NameBefore(kTable[a].name, kTable[b].name); });
    return order;
}();

}  // namespace

const EtxControlWord* rtfparse_TokenLookupInfoByName(const char* name, int32_t length) {
    const EtxControlWord* unknown = &kTable[ETX_TOKEN_UNKNOWN];
    // A name that does not fit the record's 28 bytes is no word of the table.
    if (!name || length <= 0 || length > 27 || std::memchr(name, 0, size_t(length))) return unknown;
    char key[28];
    std::memcpy(key, name, size_t(length));
    key[length] = 0;
    for (int32_t i = 0; i < length; ++i)
        if (key[i] >= 'A' && key[i] <= 'Z') key[i] = char(key[i] - 'A' + 'a');
    int32_t low = -1, high = ETX_NAMED_WORDS;
    while (high - low > 1) {
        const int32_t middle = (low + high) / 2;
        const EtxControlWord& r = kTable[kByName[size_t(middle)]];
        const int c = std::strcmp(key, r.name);
        if (c == 0) return &r;
        if (c < 0)
            high = middle;
        else
            low = middle;
    }
    return unknown;
}

const EtxControlWord* rtfparse_TokenLookupInfoById(int32_t id) {
    return id >= 0 && id < ETX_TOKEN_COUNT ? &kTable[id] : nullptr;
}

const EtxControlWord* rtfparse_WordRecord(const char* name) {
    struct Slot {
        const char* text;
        const EtxControlWord* record;
    };
    // Literals lie a few bytes apart: the address is mixed before it picks one of 1,024 slots.
    thread_local Slot slots[1024];
    Slot& slot = slots[(uint64_t(reinterpret_cast<uintptr_t>(name)) * 0x9E3779B97F4A7C15ull) >> 54];
    if (slot.text == name && std::strcmp(slot.record->name, name) == 0) return slot.record;
    const EtxControlWord* r = rtfparse_TokenLookupInfoByName(name, int32_t(std::strlen(name)));
    slot = {name, r};
    return r;
}

}  // namespace etx
