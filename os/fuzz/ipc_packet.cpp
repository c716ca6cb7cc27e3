// Packets between processes from outside bytes: whatever parses packs again into a packet
// that parses to the same fields.
#include "os/ipc.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    os::ipc::Packet p, q;
    if (!os::ipc::Parse(data, size, &p)) return 0;
    const std::vector<uint8_t> again = os::ipc::Pack(p);
    if (again.empty() || again.size() > size || !os::ipc::Parse(again.data(), again.size(), &q)) __builtin_trap();
    if (q.kind != p.kind || q.serial != p.serial || q.target != p.target || q.message != p.message ||
        q.wParam != p.wParam || q.lParam != p.lParam || q.name != p.name || q.hasText != p.hasText || q.text != p.text)
        __builtin_trap();
    return 0;
}
