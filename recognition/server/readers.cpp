// Reading helpers of the module tests: a text line reader over any stream source and
// readers of numbers in a fixed byte order.
#include <cstring>

#include "recog.h"

namespace recog {

// Reads numbers and text lines for the module tests. ReadTextLine takes a block of up to size - 1
// bytes, cuts it at the first line end and seeks the source back over the rest, so the next call
// starts on the next line. A block without a line end is returned whole. The number readers return
// 0 for a null pointer.
char* ReadTextLine(StreamSource& source, char* buffer, int32_t size) {
    if (!buffer || size < 1) return nullptr;
    buffer[0] = '\0';
    int32_t n = source.Read(buffer, size - 1);
    if (n <= 0) {
        buffer[0] = '\0';
        return nullptr;
    }
    buffer[n] = '\0';
    if (uint8_t(buffer[0]) == 0x1A) {
        buffer[0] = '\0';
        return nullptr;
    }
    // Ctrl-Z ends the text: the source is left standing on it.
    if (char* z = strchr(buffer, 0x1A)) {
        int32_t at = int32_t(z - buffer);
        source.Seek(at - n, kFromCurrent);
        *z = '\0';
        // The rewind below must count from the Ctrl-Z, where the source now stands.
        n = at;
    }
    char* lf = strchr(buffer, '\n');
    char* cr = strchr(buffer, '\r');
    if (!lf && !cr) return buffer;
    int32_t end, next;
    if (lf && cr) {
        end = int32_t((lf < cr ? lf : cr) - buffer);
        // In bounds, since the terminator follows the last byte read.
        char after = buffer[end + 1];
        next = end + ((after == '\n' || after == '\r') ? 2 : 1);
    } else {
        end = int32_t((lf ? lf : cr) - buffer);
        next = end + 1;
    }
    buffer[end] = '\0';
    if (n - next > 0) source.Seek(next - n, kFromCurrent);
    return buffer;
}

uint16_t GetU16BigEndian(const uint8_t* b) { return b ? uint16_t((b[0] << 8) | b[1]) : 0; }
uint16_t GetU16LittleEndian(const uint8_t* b) { return b ? uint16_t(b[0] | (b[1] << 8)) : 0; }

int32_t GetU32BigEndian(const uint8_t* b) {
    // Shifting unsigned values avoids signed overflow; FF FF FF FE gives -2.
    return b ? int32_t((uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3]) : 0;
}

int32_t GetU32LittleEndian(const uint8_t* b) {
    return b ? int32_t(b[0] | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24)) : 0;
}

double GetFloat32(const uint8_t* b) {
    if (!b) return 0;
    uint32_t bits = uint32_t(GetU32LittleEndian(b));
    float f;
    // Copies the bit pattern instead of converting the number: 00 00 80 3F gives 1.0.
    memcpy(&f, &bits, sizeof f);
    return f;
}

double GetFloat64(const uint8_t* b) {
    if (!b) return 0;
    // The inner cast stops a negative low half from filling the high half with ones.
    uint64_t bits = uint32_t(GetU32LittleEndian(b)) | (uint64_t(uint32_t(GetU32LittleEndian(b + 4))) << 32);
    double d;
    memcpy(&d, &bits, sizeof d);
    return d;
}

} // namespace recog
