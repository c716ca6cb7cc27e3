// Bit strings for the DWG readers' tests, written most significant bit first.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace dwgtest {

// Fields follow each other without alignment; unused bits of the last byte stay zero.
struct BitWriter {
    std::vector<uint8_t> bytes;
    int used = 0;
    void bits(uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) {
            if (used % 8 == 0) bytes.push_back(0);
            // With used = 2 the mask is 0x80 >> 2 = 0x20, the third bit from the top.
            if ((v >> i) & 1) bytes.back() |= uint8_t(0x80 >> (used % 8));
            ++used;
        }
    }
    void raw(std::initializer_list<uint8_t> b) {
        for (uint8_t x : b) bits(x, 8);
    }
    void rs(uint16_t v) { raw({uint8_t(v), uint8_t(v >> 8)}); }
    // Prefix 00 announces a full 16-bit value, stored low byte first.
    void bs(uint16_t v) { bits(0, 2), rs(v); }
    void text(const std::string& t) {
        bs(uint16_t(t.size()));
        for (char c : t) bits(uint8_t(c), 8);
    }
};

} // namespace dwgtest
