// The workbook globals of BIFF5, BIFF8 and Pocket workbooks: the sheet list, the shared
// strings, and the FILEPASS mark of an encrypted workbook.
#include "excel.h"

#include "vx/rmm.h"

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

// The font table, the character width of font 0 and the colour table close every globals.
void EndOfGlobals(ExcelReader* r, int variant) {
    if (variant == 2) XLS_FontTableEmitPocket(r->fonts, r->tokens, r->biffVersion);
    else XLS_FontTableEmit(r->fonts, r->tokens);
    char name[64];
    XLS_FontName(r->fonts, 0, name, sizeof name);
    r->charWidth = XLS_CharWidth(name, XLS_FontHeight(r->fonts, 0), &r->charExtra);
    RMM_Free(r->colourTable);
    r->colourTable = (variant == 0 ? XLS_ColourTableBiff5 : variant == 1 ? XLS_ColourTableBiff8 : XLS_ColourTablePocket)(
        r->palette, r->tokens, &r->colourCount);
}

// PALETTE: a count and that many 4-byte colours, kept whole when the record holds them.
void ReadPalette(ExcelReader* r, const uint8_t* b, uint16_t length) {
    if (length < 2 || 2u + 4u * U16(b) > length) return;
    auto* p = static_cast<uint8_t*>(RMM_Alloc(2u + 4u * U16(b), 1));
    if (!p) return;
    std::memcpy(p, b, 2u + 4u * U16(b));
    RMM_Free(r->palette);
    r->palette = p;
}

int32_t ReadGlobalsOf(ExcelReader* r, OBJ_Object* h, ExcelSharedStrings* strings, bool biff8) {
    uint16_t type = 0, length = 0;
    uint8_t body[65536];
    while (ReadHeader(h, &type, &length)) {
        const uint16_t t = biff8 ? type : LowType(type);
        if (t == kEof) {
            Skip(h, length);
            break;
        }
        if (t == kFont) {
            if (biff8) XLS_FontAddBiff8(r->fonts, h, length, r->tokens);
            else XLS_FontAddBiff5(r->fonts, h, length);
            continue;
        }
        if (t == kXf) {
            XLS_XfAdd(r->xfs, h, length);
            continue;
        }
        if (t == kPalette) {
            if (!ReadExact(h, body, length)) break;
            ReadPalette(r, body, length);
            continue;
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
    EndOfGlobals(r, biff8 ? 1 : 0);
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
            if (!Skip(h, last)) goto end;
            XLS_SkipSubstream(h);
            break;
        case 0x18:
            if (!ReadExact(h, b, 3) || !Skip(h, 2 * int64_t(b[2]) + 4)) goto end;
            break;
        case 0x1E:
            if (!ReadExact(h, b, 1)) goto end;
            last = 2 * int64_t(b[0]);
            if (!Skip(h, last)) goto end;
            break;
        case 0x2B:
            if (!ReadExact(h, b, 2) || (last != 2 && last > 2 && !Skip(h, last - 2))) goto end;
            break;
        case 0x31: {
            const int64_t at = Position(h);
            if (!ReadExact(h, b, 15) || FLR_Seek(h, int32_t(at), nullptr, FLR_SEEK_SET) != int32_t(at)) goto end;
            last = int64_t(b[14]) * (wide ? 2 : 1) + 15;
            XLS_FontAddPocket(r->fonts, h, uint16_t(last));
            break;
        }
        case 0x3D: case 0x8C: case 0xA0:
            if (!Skip(h, 4)) goto end;
            break;
        case 0x42:
            if (!Skip(h, 2)) goto end;
            break;
        case 0x85: {
            if (!ReadExact(h, b, 2)) goto end;
            const int32_t n = b[1];
            char name[kSheetName] = {};
            for (int32_t i = 0; i < n; ++i) {
                uint8_t c[2] = {};
                if (!ReadExact(h, c, wide ? 2 : 1)) goto end;
                if (i < kSheetName - 1) name[i] = char(c[0]);
            }
            XLS_AddSheet(r, 0, 0, name);
            break;
        }
        case 0xE0:
            XLS_XfAdd(r->xfs, h, 22);
            break;
        default:
            if (!Skip(h, last)) type = kEof;
        }
        if (type == kEof) break;
    }
end:
    EndOfGlobals(r, 2);
    return 0;
}
