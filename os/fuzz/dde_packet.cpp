// DDE packets from outside bytes: whatever parses packs again into a packet that parses to
// the same fields.
#include "os/dde.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    os::dde::Packet p, q;
    if (!os::dde::Parse(data, size, &p)) return 0;
    const std::vector<uint8_t> again = os::dde::Pack(p);
    if (again.size() != size || !os::dde::Parse(again.data(), again.size(), &q)) __builtin_trap();
    if (q.kind != p.kind || q.format != p.format || q.serial != p.serial || q.conv != p.conv || q.result != p.result ||
        q.hasData != p.hasData || q.name1 != p.name1 || q.name2 != p.name2 || q.data != p.data)
        __builtin_trap();
    return 0;
}
