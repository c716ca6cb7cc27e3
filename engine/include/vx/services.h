// The one seam to a neighbour: a record `XxxServices` of function pointers, set with
// `SetXxxServices(const XxxServices& given, XxxServices* previous)`, where a NULL member keeps
// the default and the record in force before goes to *previous when given.
#pragma once

#include <cstddef>
#include <cstring>

namespace vx {

// Puts `given` in force over `current`, member by member, a NULL member taking the default's.
template <class Services>
void MergeServices(Services& current, const Services& given, const Services& defaults, Services* previous) {
    using Call = void (*)();
    static_assert(sizeof(Services) % sizeof(Call) == 0, "function pointers only");
    if (previous) *previous = current;
    auto* to = reinterpret_cast<unsigned char*>(&current);
    const auto* from = reinterpret_cast<const unsigned char*>(&given);
    const auto* fallback = reinterpret_cast<const unsigned char*>(&defaults);
    for (size_t at = 0; at < sizeof(Services); at += sizeof(Call)) {
        Call member = nullptr;
        memcpy(&member, from + at, sizeof member);
        memmove(to + at, (member ? from : fallback) + at, sizeof member);
    }
}

} // namespace vx
