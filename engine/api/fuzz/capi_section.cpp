// Call blocks from outside bytes through a client's shared sections, as a client process
// leaves them: the first section of any size (shorter than the header among them), its size
// word claiming what it likes, and a block past the first section's room in the second one,
// which may be missing or shorter than the claim. Results go back into the sections only.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "capi_commands.h"
#include "os/shm.h"
#include "vx/api_capi.h"
#include "vx/apiwire.h"

namespace {
constexpr uint32_t kWindow = 0x7A11;
constexpr size_t kFirstRoom = 65536;

std::string Name(bool second) {
    char name[64];
    std::snprintf(name, sizeof name, second ? VN_WIRE_SECTION2_FORMAT : VN_WIRE_SECTION_FORMAT, (unsigned long)kWindow);
    return name;
}

bool Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    os::shm::Remove(name);
    os::shm::Section s;
    if (!os::shm::Create(name, bytes.empty() ? 1 : bytes.size(), &s)) return false;
    const bool ok = bytes.empty() || os::shm::Write(s, 0, bytes.data(), bytes.size());
    os::shm::Close(&s);
    return ok;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 70000) return 0;
    // The first byte picks the command, the second how the sections are laid out: bit 0 a
    // block in the second section, bit 1 the first section cut to the bytes given, bit 2 no
    // second section at all.
    const uint8_t layout = data[1];
    std::vector<uint8_t> block(data + 2, data + size);
    const bool cut = (layout & 2) && block.size() < 60;
    const size_t given = block.size();
    capifuzz::NameBlock(block, data[0]);
    if (cut) block.resize(given);
    std::vector<uint8_t> first = block;
    if ((layout & 1) && block.size() >= 8) {
        // A block for the second section: both headers carry a size word past the first
        // section's room; bit 3 leaves the second section a byte short of it.
        const uint32_t claimed = uint32_t(kFirstRoom + 1 + block.size() % 4096);
        std::vector<uint8_t> second = block;
        second.resize(claimed - ((layout & 8) ? 1 : 0), 0);
        for (int i = 0; i < 4; ++i) first[4 + size_t(i)] = second[4 + size_t(i)] = uint8_t(claimed >> (8 * i));
        if (!(layout & 4) && !Put(Name(true), second)) return 0;
    }
    if (!Put(Name(false), first)) return 0;
    CSVR_TransportFromProcess(kWindow, 0);
    CSVR_DropClientSections(kWindow);
    os::shm::Remove(Name(false));
    os::shm::Remove(Name(true));
    return 0;
}
