// Seeds of the device-mode fuzzer, made by os/print's own writers: whole wide and 8-bit
// blocks of a few printers' settings, each also cut short and with single bits flipped.
#include <cstdio>
#include <string>
#include <vector>

#include "os/print.h"

namespace {
void Write(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    FILE* f = fopen((dir + "/" + name).c_str(), "wb");
    if (!f) return;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string dir = argv[1];
    namespace pr = os::print;
    int n = 0;
    for (int16_t orientation : {1, 2})
        for (int16_t paper : {1, 9, 256}) {
            pr::DevMode d;
            d.deviceName = orientation == 1 ? "Fuzz" : "Other";
            d.fields = pr::DM_ORIENTATION | pr::DM_PAPERSIZE | (paper == 256 ? pr::DM_PAPERLENGTH | pr::DM_PAPERWIDTH : 0);
            d.orientation = orientation, d.paperSize = paper, d.paperLength = 2000, d.paperWidth = 1500;
            std::vector<uint8_t> wide(pr::kDevModeWSize), narrow(pr::kDevModeSize);
            pr::WriteDevModeW(d, wide.data(), wide.size());
            pr::WriteDevMode(d, narrow.data(), narrow.size());
            for (const auto* b : {&wide, &narrow}) {
                const std::string tag = std::to_string(n++);
                Write(dir, "whole" + tag, *b);
                Write(dir, "cut" + tag, std::vector<uint8_t>(b->begin(), b->begin() + std::ptrdiff_t(b->size() / 2)));
                std::vector<uint8_t> flipped = *b;
                flipped[68 % flipped.size()] ^= 0x80;   // a length of the public part
                flipped[size_t(n * 7) % flipped.size()] ^= 0x10;
                Write(dir, "flip" + tag, flipped);
            }
        }
    return 0;
}
