// The workbook globals of BIFF5, BIFF8 and Pocket workbooks: the sheet list, the shared
// strings, and the FILEPASS mark of an encrypted workbook.
#include "excel.h"
#include "wrd97ids.h"

#include "vx/rmm.h"
#include "vx/sel_cp.h"
#include "vx/stubs.h"

#include <algorithm>
#include <cstring>

using namespace txt::xls;
using txt::w97::ids::Id;

namespace {

// BOUNDSHEET: u32 offset, visibility, type, name length, (BIFF8) string flags, the name. A
// 16-bit name keeps the low byte of each character until the code-page services take it.
void ReadBoundSheet(ExcelReader* r, const uint8_t* b, uint16_t length, bool biff8) {
    // The fixed part is 4 + 1 + 1 + 1 = 7 bytes, and BIFF8 needs an eighth for the string flags,
    // so the room worked out below cannot be negative.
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
    // The stored length is not relied on alone. A 16-bit name in a 20-byte BIFF8 record has room
    // for (20 - 8) / 2 = 6 characters, even if its length byte says 10. The cap of kSheetName - 1
    // leaves the zeroed last byte as the terminator.
    const int32_t room = int32_t(b + length - at) / (wide ? 2 : 1);
    const int32_t count = std::min<int32_t>({int32_t(n), room, kSheetName - 1});
    if (wide) {
        // A 16-bit name in the user interface's code page.
        VXWCHAR units[kSheetName] = {};
        for (int32_t i = 0; i < count; ++i) units[i] = VXWCHAR(U16(at + 2 * i));
        // If the conversion reports a negative result, the low byte of each 16-bit unit stands in
        // for the character.
        if (SEL_ToAnsiString(SEL_QueryUICodepage(), units, count, name, kSheetName) < 0)
            for (int32_t i = 0; i < count; ++i) name[i] = char(at[2 * i]);
    } else {
        for (int32_t i = 0; i < count; ++i) name[i] = char(at[i]);
    }
    XLS_AddSheet(r, offset, visibility, name);
}

// A built-in NAME in page-layout mode: the print area or the print titles of a sheet.
void ReadName(ExcelReader* r, const uint8_t* b, uint16_t length) {
    if (length < 16) return;
    const uint16_t sheet = U16(b + 8);
    // The sheet number counts from 1 and the slot from 0: sheet 5 uses slot 4. Sheet 0 shares slot
    // 0 with sheet 1, and numbers from 32 up all land in slot 31, which keeps the index inside the
    // arrays.
    const int index = std::min(sheet == 0 ? 0 : sheet - 1, 31);
    // Copies four 16-bit values, first row, last row, first column and last column, but only when
    // all 8 bytes lie inside the record. Otherwise the slot keeps what it had.
    const auto area = [&](uint16_t (*into)[4], int at) {
        if (at + 8 > length) return;
        for (int k = 0; k < 4; ++k) into[index][k] = U16(b + at + 2 * k);
    };
    switch (b[15]) {
    case 0x06: area(r->printAreas, 19); break;
    case 0x07:
        // A longer record holds two areas, columns at 22 and rows at 33, each with its own length
        // check. A record of exactly 27 bytes holds one area at 19, whose last column sits at 25.
        // The value 0xFF there is the last of 256 columns, so the area spans whole rows and is
        // stored as title rows.
        if (length > 27) {
            area(r->titleCols, 22);
            area(r->titleRows, 33);
        } else if (length >= 27) {
            area(U16(b + 25) == 0xFF ? r->titleRows : r->titleCols, 19);
        }
        break;
    default: break;
    }
}

// The font table, the character width of font 0 and the colour table close every globals.
void EndOfGlobals(ExcelReader* r, int variant) {
    // The variant is 0 for BIFF5, 1 for BIFF8 and 2 for Pocket workbooks. This must run after the
    // record loop, because it uses the fonts and the palette gathered there.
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
    // A count of 56 needs 2 + 4 * 56 = 226 bytes. A record that is too short, or a failed
    // allocation, leaves the earlier palette in place, which is freed only once the new copy is
    // complete.
    if (length < 2 || 2u + 4u * U16(b) > length) return;
    auto* p = static_cast<uint8_t*>(RMM_Alloc(2u + 4u * U16(b), 1));
    if (!p) return;
    std::memcpy(p, b, 2u + 4u * U16(b));
    RMM_Free(r->palette);
    r->palette = p;
}

// Walks the records up to EOF. Each branch has to leave the stream at the next header, or the
// following ReadHeader would take body bytes for a type and length. A failed read breaks out of
// the loop and still reaches EndOfGlobals. The result is 0 on every path, so encryption shows only
// in r->encrypted.
int32_t ReadGlobalsOf(ExcelReader* r, OBJ_Object* h, ExcelSharedStrings* strings, bool biff8) {
    uint16_t type = 0, length = 0;
    // Large enough for the biggest 16-bit length, so the reads into it need no check of their own.
    uint8_t body[65536];
    if (biff8) {
        std::memset(r->printAreas, 0, sizeof r->printAreas);
        std::memset(r->titleRows, 0, sizeof r->titleRows);
        for (auto& e : r->titleCols) e[1] = e[3] = 0;
    }
    bool inDrawingGroup = false;
    while (ReadHeader(h, &type, &length)) {
        const uint16_t t = biff8 ? type : LowType(type);
        if (t == kEof) {
            Skip(h, length);
            break;
        }
        // The drawing group and its CONTINUE records, joined for the pictures of the sheets.
        if (biff8 && (t == 0xEB || (t == kContinue && inDrawingGroup))) {
            // A CONTINUE record belongs to the drawing group only while nothing else has come
            // between. A failed append clears the flag, so the CONTINUE records that follow are
            // skipped and not joined after a gap.
            inDrawingGroup = true;
            uint8_t* part = ReadBody(h, length);
            if (!part) break;
            uint32_t capacity = r->groupLength;
            if (XLS_AppendDrawingBytes(&r->groupBytes, &r->groupLength, &capacity, part, length) != 0) inDrawingGroup = false;
            RMM_Free(part);
            continue;
        }
        inDrawingGroup = false;
        if (t == kFont) {
            if (biff8) XLS_FontAddBiff8(r->fonts, h, length, r->tokens);
            else XLS_FontAddBiff5(r->fonts, h, length);
            continue;
        }
        if (t == kGridlines) {
            // The body is read before its length is tested, so even a record too short to use
            // leaves the stream at the next header.
            if (!ReadExact(h, body, length)) break;
            if (length >= 2) XLS_TokAppendValue(r->tokens, Id("quorelgridlines"), int16_t(U16(body)));
            continue;
        }
        if (t == kCountry && biff8) {
            if (!ReadExact(h, body, length)) break;
            if (length < 2) continue;
            const uint16_t language = XLS_LanguageFromCountry(U16(body));
            XLS_TokAppendValue(r->tokens, Id("deflang"), int16_t(language));
            // These are the identifiers of Japanese, Korean and the two Chinese languages. The
            // flag is handed to the shared string reader below, so it affects the strings only if
            // COUNTRY comes before SST.
            if ((language == 0x0411 || language == 0x0412 || language == 0x0804 || language == 0x0404) &&
                ETX_FontQueryUniscribeEnabled() == 1)
                r->tokens->unicodeText = 1;
            continue;
        }
        if (t == kName && biff8 && r->viewMode) {
            if (!ReadExact(h, body, length)) break;
            ReadName(r, body, length);
            continue;
        }
        if (t == kXf) {
            XLS_XfAdd(r->xfs, h, length);
            continue;
        }
        if (t == kFormat8 || t == kFormat5) {
            // BIFF8 takes only kFormat8 and skips kFormat5, while BIFF5 hands either type to its
            // reader.
            if (biff8 && t == kFormat8) XLS_FmtAddBiff8(r->formats, h, length);
            else if (!biff8) XLS_FmtAddBiff5(r->formats, h, length);
            else if (!Skip(h, length)) break;
            continue;
        }
        if (t == kPalette) {
            if (!ReadExact(h, body, length)) break;
            ReadPalette(r, body, length);
            continue;
        }
        if (t == kFilePass) {
            // Leaves before EndOfGlobals, so no font or colour table is emitted for an encrypted
            // workbook.
            r->encrypted = true;
            return 0;
        }
        if (t == kBof) {
            // A BOF met here opens a nested substream. It is passed over whole, as its EOF would
            // otherwise end this loop.
            if (!Skip(h, length)) break;
            XLS_SkipSubstream(h);
            continue;
        }
        if (t == kSst && biff8 && strings) {
            // Worked out before the strings are read, because that moves the position. It marks
            // the end of the SST record itself; CONTINUE records after it come through the loop
            // and are skipped there.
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
    if (biff8) XLS_ReadDrawingGroup(r);
    return 0;
}

}  // namespace

int32_t XLS_ReadGlobalsBiff5(ExcelReader* r, OBJ_Object* h) { return ReadGlobalsOf(r, h, nullptr, false); }

int32_t XLS_ReadGlobalsBiff8(ExcelReader* r, OBJ_Object* h, ExcelSharedStrings* strings) {
    return ReadGlobalsOf(r, h, strings, true);
}

// Pocket records have a one-byte type and no general length field, so each case must work out its
// own size to stay in step. Every exit, failed reads included, passes through EndOfGlobals.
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
            // The third byte counts 16-bit units: a count of 5 skips 2 * 5 + 4 = 14 bytes.
            if (!ReadExact(h, b, 3) || !Skip(h, 2 * int64_t(b[2]) + 4)) goto end;
            break;
        case 0x1E:
            if (!ReadExact(h, b, 1)) goto end;
            last = 2 * int64_t(b[0]);
            if (r->formats) {
                const int64_t at = Position(h);
                XLS_FmtAddPocket(r->formats, h, b[0]);
                // Puts the stream at the end of the format text wherever the format reader
                // stopped. A count of 10 means 20 bytes.
                if (Position(h) != at + last && (at < 0 || FLR_Seek(h, int32_t(at + last), nullptr, FLR_SEEK_SET) != int32_t(at + last))) goto end;
            } else if (!Skip(h, last)) {
                goto end;
            }
            break;
        case 0x2B:
            if (!ReadExact(h, b, 2) || (last != 2 && last > 2 && !Skip(h, last - 2))) goto end;
            XLS_TokAppendValue(r->tokens, Id("quorelgridlines"), int16_t(U16(b)));
            break;
        case 0x31: {
            const int64_t at = Position(h);
            // Looks ahead at the 15 fixed bytes for the name length in the last one, then goes
            // back so that the font reader sees the whole record. A wide name of 5 characters
            // gives 5 * 2 + 15 = 25 bytes.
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
            // All n characters are read, even those that no longer fit the name, to keep the
            // stream in step.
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
        // A break inside the switch leaves only the switch, so a failed skip sets the type to kEof
        // and this test ends the loop.
        if (type == kEof) break;
    }
end:
    EndOfGlobals(r, 2);
    return 0;
}

// Binary search, so the pairs must stay sorted by country code, and a new pair changes both the
// array size and the upper bound. Country 81 probes 48, 90, 64 and then 81, giving 0x0411. A code
// not in the table gives 0x0400.
uint16_t XLS_LanguageFromCountry(uint16_t country) {
    static constexpr uint16_t kPairs[39][2] = {
        {0, 0x0400}, {1, 0x0409}, {2, 0x0409}, {7, 0x0419}, {30, 0x0408}, {31, 0x0413}, {32, 0x040C}, {33, 0x040C},
        {34, 0x040A}, {36, 0x040E}, {39, 0x0410}, {40, 0x0418}, {41, 0x100C}, {42, 0x0405}, {43, 0x0407}, {44, 0x0809},
        {45, 0x0406}, {46, 0x041D}, {47, 0x0414}, {48, 0x0415}, {49, 0x0407}, {52, 0x080A}, {55, 0x0416}, {61, 0x0C09},
        {64, 0x0C09}, {65, 0x0804}, {81, 0x0411}, {82, 0x0412}, {86, 0x0804}, {90, 0x041F}, {351, 0x0816}, {353, 0x0809},
        {354, 0x040F}, {358, 0x040B}, {359, 0x0402}, {385, 0x041A}, {386, 0x041A}, {852, 0x0404}, {886, 0x0404}};
    int lo = 0, hi = 38;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        if (kPairs[mid][0] == country) return kPairs[mid][1];
        if (kPairs[mid][0] < country) lo = mid + 1;
        else hi = mid - 1;
    }
    return 0x0400;
}
