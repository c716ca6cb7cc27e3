// Property modifiers of Word 97 groups: their operand sizes and the scans the reader makes
// before it writes properties. Modifiers nobody writes yet are stepped over by their sizes.
#include "wrd97.h"

#include <algorithm>

namespace txt::w97 {

int32_t OperandSize(uint16_t code, const uint8_t* operand, int32_t left) {
    if (code == 0) return 0;
    switch (code >> 13) {
    case 0:
    case 1: return 1;
    case 2:
    case 4:
    case 5: return 2;
    case 3: return 4;
    case 7: return 3;
    default:
        // The row definition's operand begins with a 16-bit length, every other with a byte.
        if (code == 0xD608) return left >= 2 ? U16(operand) + 1 : left + 1;
        return left >= 1 ? operand[0] + 1 : 1;
    }
}

namespace {

// Calls visit(code, operand, size) for each modifier while more than one byte remains.
template <typename Visit>
void Walk(const uint8_t* bytes, int32_t length, Visit visit) {
    int32_t at = 0;
    while (length - at > 1) {
        const uint16_t code = U16(bytes + at);
        at += 2;
        const int32_t size = OperandSize(code, bytes + at, length - at);
        if (size > length - at) break;
        visit(code, bytes + at, size);
        at += size;
    }
}

}  // namespace

int8_t SpecialFlag(const uint8_t* bytes, int32_t length) {
    int8_t flag = -1;
    Walk(bytes, length, [&](uint16_t code, const uint8_t* op, int32_t size) {
        if (code == 0x0855 && size >= 1) flag = op[0] ? 1 : 0;
    });
    return flag;
}

bool HasModifier(const uint8_t* bytes, int32_t length, uint16_t code) {
    bool found = false;
    Walk(bytes, length, [&](uint16_t c, const uint8_t*, int32_t) { found = found || c == code; });
    return found;
}

int32_t ReadGroup(OBJ_Object* stream, uint32_t offset, int32_t lengthBytes, Grpprl* group) {
    *group = Grpprl{};
    uint8_t head[2] = {};
    if (ReadAt(stream, offset, head, lengthBytes) != lengthBytes) return -1;
    const int32_t length = std::min<int32_t>(lengthBytes == 2 ? U16(head) : head[0], kModifierArea);
    if (ReadAt(stream, offset + uint32_t(lengthBytes), group->bytes, length) != length) return -1;
    group->length = length;
    return 0;
}

}  // namespace txt::w97
