// The workbook globals of BIFF5, BIFF8 and Pocket workbooks: the sheet list, the shared
// strings, and the FILEPASS mark of an encrypted workbook.
#include "excel.h"

#include <algorithm>
#include <cstring>

using namespace txt::xls;

namespace {

// BOUNDSHEET: u32 offset, visibility, type, name length, (BIFF8) string flags, the name. A
// 16-bit name keeps the low byte of each character until the code-page services take it.
void ReadBoundSheet(ExcelReader* r, const uint8_t* b, uint16_t length, bool biff8) {
    if (length < 7) return;
    const uint32_t offset = U32(b);
    const uint8_t visibility = b[4], n = b[6];
    char name[kSheetName] = {};
    const uint8_t* at = b + 7;
    bool wide = false;
    if (biff8) {
        if (length < 8) return;
        wide = b[7] & 1;
        at = b + 8;
    }
    const int32_t room = int32_t(b + length - at) / (wide ? 2 : 1);
    const int32_t count = std::min<int32_t>({int32_t(n), room, kSheetName - 1});
    for (int32_t i = 0; i < count; ++i) name[i] = char(wide ? at[2 * i] : at[i]);
    XLS_AddSheet(r, offset, visibility, name);
}

int32_t ReadGlobalsOf(ExcelReader* r, OBJ_Object* h, ExcelSharedStrings* strings, bool biff8) {
    uint16_t type = 0, length = 0;
    uint8_t body[65536];
    while (ReadHeader(h, &type, &length)) {
        const uint16_t t = biff8 ? type : LowType(type);
        if (t == kEof) {
            if (!Skip(h, length)) break;
            break;
        }
        if (t == kFilePass) {
            r->encrypted = true;
            return 0;
        }
        if (t == kBof) {
            if (!Skip(h, length)) break;
            XLS_SkipSubstream(h);
            continue;
        }
        if (t == kSst && biff8 && strings) {
            const int64_t end = Position(h) + length;
            XLS_ReadSharedStrings(&r->continued, h, strings, r->tokens ? r->tokens->unicodeText : 0);
            // Back to the record chain: past the SST and its CONTINUE records.
            if (end > 0x7FFFFFFF || FLR_Seek(h, int32_t(end), nullptr, FLR_SEEK_SET) != int32_t(end)) break;
            continue;
        }
        if (t == kBoundSheet) {
            if (!ReadExact(h, body, length)) break;
            ReadBoundSheet(r, body, length, biff8);
            continue;
        }
        if (!Skip(h, length)) break;
    }
    return 0;
}

}  // namespace

int32_t XLS_ReadGlobalsBiff5(ExcelReader* r, OBJ_Object* h) { return ReadGlobalsOf(r, h, nullptr, false); }

int32_t XLS_ReadGlobalsBiff8(ExcelReader* r, OBJ_Object* h, ExcelSharedStrings* strings) {
    return ReadGlobalsOf(r, h, strings, true);
}

int32_t XLS_ReadPocketGlobals(ExcelReader* r, OBJ_Object* h) {
    const bool wide = r->biffVersion >= 0x0100;
    int64_t last = 0;  // the last length worked out
    uint8_t type = 0;
    while (ReadExact(h, &type, 1) && type != kEof) {
        uint8_t b[16];
        switch (type) {
        case 0x09:
            if (!Skip(h, last)) return 0;
            XLS_SkipSubstream(h);
            break;
        case 0x18:
            if (!ReadExact(h, b, 3) || !Skip(h, 2 * int64_t(b[2]) + 4)) return 0;
            break;
        case 0x1E:
            if (!ReadExact(h, b, 1)) return 0;
            last = 2 * int64_t(b[0]);
            if (!Skip(h, last)) return 0;
            break;
        case 0x2B:
            if (!ReadExact(h, b, 2) || (last != 2 && last > 2 && !Skip(h, last - 2))) return 0;
            break;
        case 0x31:
            if (!ReadExact(h, b, 15)) return 0;
            last = int64_t(b[14]) * (wide ? 2 : 1) + 15;
            if (!Skip(h, last - 15)) return 0;
            break;
        case 0x3D: case 0x8C: case 0xA0:
            if (!Skip(h, 4)) return 0;
            break;
        case 0x42:
            if (!Skip(h, 2)) return 0;
            break;
        case 0x85: {
            if (!ReadExact(h, b, 2)) return 0;
            const int32_t n = b[1];
            char name[kSheetName] = {};
            for (int32_t i = 0; i < n; ++i) {
                uint8_t c[2] = {};
                if (!ReadExact(h, c, wide ? 2 : 1)) return 0;
                if (i < kSheetName - 1) name[i] = char(c[0]);
            }
            XLS_AddSheet(r, 0, 0, name);
            break;
        }
        case 0xE0:
            if (!Skip(h, 22)) return 0;
            break;
        default:
            if (!Skip(h, last)) return 0;
        }
    }
    return 0;
}
