// The CALS family: the 2048-byte text headers of 16 records (CALS I, MIL-STD-1840B,
// MIL-PRF-28002B), the S6-encoded form, and the type 2 files whose text block (CALS II) or
// whole header (AIIM CALS II) is followed by a binary document header and tiles.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "mark_headers.h"
#include "vx/rmm.h"

using namespace vx::mark::hdr;

namespace {

// Moves page values between CALS headers and the header record, in both directions. One set of
// readers and printers serves the text forms, steered by a table of offsets and limits for each
// family. Reading takes the whole block first, then its values, then sets up a strip or hands over
// to the binary document header. Writing must first make sure that a full text block exists, then
// print values over it in place, so that records nobody touches keep their text. The density is
// printed last, since the user may have agreed to another one.
constexpr uint32_t kBlock = 2048;
constexpr int32_t kMsgPrompt = 1486;     // orientation warning
constexpr int32_t kMsgShort = 1494;
constexpr int32_t kMsgBadValue = 1496;
constexpr int32_t kMsgDensity = 1507;    // non-standard density: use the suggested one?
constexpr int32_t kMsgRasterType = 1509;
constexpr int32_t kAnswerCancel = MSG_RESULT_CANCEL;
constexpr uint8_t kS6Mark[6] = {0x7C, 0x3E, 0x24, 0x24, 0x27, 0x53};
constexpr uint8_t kS6LeadIn[10] = {0x7C, 0x3E, 0x24, 0x24, 0x27, 0x53, 0x3F, 0x0D, 0x0A, 0x3F};

// Where a text header keeps its values.
struct Layout {
    int32_t family;
    uint32_t rtype;       // value of rtype or dtype
    uint32_t rorient;     // rotation; line progression at +4
    uint32_t rpelcnt;     // the blank before the width; width at +1, length at +8
    uint32_t rdensty;
    uint32_t notes, notesLength;
    uint32_t srcdocid, dstdocid;
    int32_t maxDensity;
    int32_t routine;
    const HEL_DefaultHeader* defaults;
    const char* module;
};

// A record is 128 bytes long and the offsets point behind its keyword: rtype at 775 is 6 * 128 +
// 7, rpelcnt at 1032 is 8 * 128 + 8. Each notes start and length add up to the 2048 bytes of the
// block, as in 1287 + 761, which keeps copies of the notes inside it.
const Layout kCals1{1024, 775, 905, 1032, 1161, 1287, 761, 0, 128, 4000, -1, &kCals1Default, "helcals1"};
const Layout kCals2{3840, 775, 905, 1032, 1161, 1287, 761, 0, 128, 4000, -1, &kCals1Default, "helcals2"};
const Layout kCalsB{8960, 519, 649, 776, 905, 1287, 761, 128, 256, 1200, 1, &kCalsBDefault, "helcalsb"};
const Layout kCal2B{16128, 391, 521, 648, 777, 1031, 1017, 128, 256, 1200, 1, &kCal2BDefault, "helcal2b"};
const Layout kS6{7168, 775, 905, 1032, 1161, 1287, 761, 0, 128, 1200, -1, &kCals1Default, "hels6"};

// A MIL-STD-1840B header without a didid record keeps its notes one record earlier.
Layout NotesOf(const Layout& l, const uint8_t* b) {
    // The change goes into a copy, as the shared layouts are constant and two blocks of this
    // family can differ. The earlier notes still end with the block: 1159 + 889 = 2048.
    Layout out = l;
    if (l.family != 8960) return out;
    int matched = 0;
    for (int i = 0; i < 5 && b[1024 + i] == uint8_t("didid"[i]); ++i) ++matched;
    if (matched != 5) out.notes = 1159, out.notesLength = 889;
    return out;
}

// A number of the text at most `limit` characters long: its end index, or -1 without a digit.
int32_t ReadNumberIn(const char* t, size_t limit, int32_t* value) {
    int64_t v = 0;
    bool digit = false, negative = false;
    size_t i = 0;
    // At most 20 characters are looked at, so a field without an end cannot carry the scan away.
    // Blanks and signs before the digits are skipped, and the first character after them that does
    // not fit ends the number. "  0200," stores 200 and returns 6, the index of the comma.
    const size_t n = std::min<size_t>(limit, 20);
    for (; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(t[i]);
        if (c >= '0' && c <= '9') {
            // Clamping at each digit keeps the next v * 10 well within 64 bits, however many
            // digits follow.
            v = std::min<int64_t>(v * 10 + (c - '0'), INT32_MAX);
            digit = true;
            continue;
        }
        if (c == ' ' || c == '+') {
            if (digit) break;
            continue;
        }
        if (c == '-') {
            if (digit) break;
            negative = true;
            continue;
        }
        // The word ONE counts as the number 1, in capitals only; the case-folding test merely
        // finds out that a letter is there.
        if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z' && i + 3 <= n && std::string_view(t + i, 3) == "ONE") {
            v = 1;
            digit = true;
            i += 3;
        }
        break;
    }
    if (!digit) return -1;
    *value = int32_t(negative ? -v : v);
    return int32_t(i);
}

int32_t ReadPairIn(const char* t, size_t limit, int32_t* first, int32_t* second) {
    int32_t a = 0, b = 0;
    const int32_t e1 = ReadNumberIn(t, limit, &a);
    // The first number must take two characters or more, counting leading blanks, and leave room
    // for a separator and a second number. For " 001728,002200" e1 is 7, the second scan starts at
    // index 8 and gives 6, and the values are 1728 and 2200. The sum returned leaves out the
    // separator; callers here use it as a sign of success.
    if (e1 < 2 || size_t(e1) + 1 >= limit) return -1;
    const int32_t e2 = ReadNumberIn(t + e1 + 1, limit - size_t(e1) - 1, &b);
    if (e2 < 2) return -1;
    *first = a;
    *second = b;
    return e1 + e2;
}

const char* At(const uint8_t* b, uint32_t off) { return reinterpret_cast<const char*>(b + off); }

// Prints `text` into exactly `width` bytes at `off`.
void Put(uint8_t* b, uint32_t off, const char* text, size_t width) {
    // Longer text is cut and shorter text is filled up with blanks, so nothing of an older value
    // stays behind. No terminating zero is written, as the block is plain text without one.
    const size_t n = std::min(strlen(text), width);
    memcpy(b + off, text, n);
    memset(b + off + n, ' ', width - n);
}

// The values every text reader takes from the block; 0 or the reader's failure.
int32_t ReadTextRecords(Header* h, const uint8_t* b, const Layout& base, ShowBitGuard& guard) {
    // Must look at this block, not the default one, because the place of the notes depends on
    // whether a didid record is present.
    const Layout l = NotesOf(base, b);
    int32_t type = 0;
    const bool type2 = l.family == 3840;
    if (ReadNumberIn(At(b, l.rtype), kBlock - l.rtype, &type) < 0 || type != (type2 ? 2 : 1)) {
        ShowError(kMsgRasterType, VXLPARAM(type), 0, l.module, __LINE__, l.routine);
        guard.Clear();
        return kNotHandled;
    }
    int32_t width = 0, length = 0;
    // S6 reads the pair from the width on, the others from the blank before it.
    const uint32_t pel = l.family == 7168 ? l.rpelcnt + 1 : l.rpelcnt;
    if (ReadPairIn(At(b, pel), kBlock - pel, &width, &length) < 0 || width <= 0 || length <= 0) {
        Log(kMsgBadValue, 0, 0, l.module, __LINE__, l.routine);
        return kOutOfRange;
    }
    int32_t rotation = 0, progression = 270;
    h->mirror = 0;
    // A failed pair leaves both variables untouched, so the page goes on with rotation 0 and no
    // mirroring unless the user cancels.
    if (ReadPairIn(At(b, l.rorient), kBlock - l.rorient, &rotation, &progression) < 0) {
        rotation = 0;
        if (MSG_DispWarning_Named(l.routine, 1, MSGID(kMsgPrompt), 0, 0, l.module, __LINE__) == kAnswerCancel)
            return kOutOfRange;
    } else {
        // A line progression of 90 is how a mirrored page is stored; PrintRecords writes 90 or 270
        // back from the same flag.
        if (progression == 90) h->mirror = 1;
        if (progression != 90 && progression != 270 &&
            MSG_DispWarning_Named(l.routine, 0, MSGID(kMsgPrompt), VXLPARAM(progression), 0, l.module, __LINE__) ==
                kAnswerCancel)
            return kOutOfRange;
    }
    if (l.family != 7168) {
        if (rotation == -1) rotation = 0;
        if (rotation != 0 && rotation != 90 && rotation != 180 && rotation != 270) {
            // With an odd angle such as 45, these two families log it and fall back to 0. The
            // others ask, and keep the 45 when the user goes on.
            if (l.family == 1024 || l.family == 3840) {
                Log(kMsgBadValue, VXLPARAM(rotation), 0, l.module, __LINE__, l.routine);
                rotation = 0;
            } else if (MSG_DispWarning_Named(l.routine, 0, MSGID(kMsgBadValue), VXLPARAM(rotation), 0, l.module,
                                             __LINE__) == kAnswerCancel) {
                return kOutOfRange;
            }
        }
    }
    h->rotation = rotation;
    int32_t density = 0;
    if (ReadNumberIn(At(b, l.rdensty), kBlock - l.rdensty, &density) < 0) {
        Log(kMsgBadValue, 0, 0, l.module, __LINE__, l.routine);
        return kOutOfRange;
    }
    if (l.family == 7168) density = density >= 200 && density <= 1200 ? density : 200;
    else density = density < 10 ? 200 : std::min(density, l.maxDensity);
    h->xres = h->yres = density;
    h->length = length;
    h->width = width;
    h->imageLength = uint32_t(length);
    h->imageWidth = uint32_t(width);
    h->tileLength = uint32_t(length);
    h->tileWidth = uint32_t(width);
    if (l.family == 7168) return 0;
    // Notes that differ from the default header's are the page's own.
    const uint8_t* def = l.defaults->bytes;
    // The default block gets its own lookup, since its notes may sit elsewhere than the page's.
    // The lengths have to be compared first: matching 889 bytes against notes that start at 1287
    // would run to 2176, past the end of the block.
    const Layout dl = NotesOf(base, def);
    if (l.notesLength != dl.notesLength || memcmp(b + l.notes, def + dl.notes, l.notesLength) != 0) {
        // The extra zeroed byte terminates the text, which PrintRecords later measures with
        // strlen. The old text is freed after the new block exists, so a failed allocation leaves
        // the header as it was.
        auto* text = static_cast<char*>(RMM_CallocName(1, l.notesLength + 1, l.module, __LINE__));
        if (!text) return kNoMemory;
        memcpy(text, b + l.notes, l.notesLength);
        RMM_Free(h->text);
        h->text = text;
    }
    // Both identification records are kept whole, keyword included, which lets PrintRecords tell
    // real ones from other contents of this area.
    memcpy(h->formatArea, b + l.srcdocid, 128);
    memcpy(h->formatArea + 128, b + l.dstdocid, 128);
    return 0;
}

// The default header's bytes when the raw header is not a whole text block.
bool EnsureBlock(Header* h, const Layout& l) {
    // Both the noted size and the real size of the allocation must cover a block, because the
    // printers write at fixed offsets up to its end.
    if (h->rawHeader && h->rawSize >= kBlock && RMM_Size(h->rawHeader) >= kBlock) return true;
    if (!GrowRaw(h, kBlock)) return false;
    memcpy(h->rawHeader, l.defaults->bytes, kBlock);
    return true;
}

// Non-standard densities: the suggested one when the user agrees, or (boxes off) with a
// log entry; kRefused when the user declines.
int32_t CheckDensity(Header* h, const Layout& l) {
    // Written as negated comparisons so that a NaN fails them too; the cast to an integer below
    // needs a finite value in range.
    if (!(h->xres > 0) || !(h->xres < 1e7)) h->xres = h->yres = 200;
    int32_t snapped = 0;
    if (helcals_SnapDensity(int32_t(h->xres), &snapped) == 0) return 0;
    if ((MSG_GetCurMode() & 3) != MSG_MODE_SHOW) {
        Log(kMsgDensity, VXLPARAM(int32_t(h->xres)), VXLPARAM(snapped), l.module, __LINE__);
    } else if (MSG_DispInfo(MSGID(kMsgDensity), MSG_BOX_QUESTION | MSG_BOX_OKCANCEL, VXLPARAM(int32_t(h->xres)),
                            VXLPARAM(snapped)) != MSG_RESULT_OK) {
        return kRefused;
    }
    h->xres = h->yres = snapped;
    return 0;
}

// Prints the record's values into the text block; kOutOfRange for sizes the fields cannot hold.
int32_t PrintRecords(Header* h, const Layout& base, int32_t type) {
    // This has to come before NotesOf, which reads the block, and the default text may have just
    // replaced it.
    if (!EnsureBlock(h, base)) return kNoMemory;
    uint8_t* b = h->rawHeader;
    const Layout l = NotesOf(base, b);
    // The size fields have six digits. A seventh would push the comma out of the width's seven
    // bytes.
    if (h->width < 0 || h->length < 0 || h->width > 999999 || h->length > 999999) {
        Log(kMsgBadValue, VXLPARAM(h->width), VXLPARAM(h->length), l.module, __LINE__);
        return kOutOfRange;
    }
    char t[32];
    Put(b, l.rtype, type == 2 ? "2" : "1", 5);
    // With rpelcnt at 1032, the width and its comma take 1033 to 1039, and the length starts at
    // 1040, where ReadPairIn expects it.
    snprintf(t, sizeof t, "%06ld", long(h->length));
    Put(b, l.rpelcnt + 8, t, 10);
    snprintf(t, sizeof t, "%06ld,", long(h->width));
    Put(b, l.rpelcnt + 1, t, 7);
    // The second addition brings negative angles into range: -90 becomes 270.
    const int32_t rotation = ((h->rotation % 360) + 360) % 360;
    snprintf(t, sizeof t, "%03d,", rotation);
    Put(b, l.rorient, t, 4);
    snprintf(t, sizeof t, "%03d", h->mirror ? 90 : 270);
    Put(b, l.rorient + 4, t, 7);
    if (h->text && l.family != 7168) {
        const size_t n = std::min<size_t>(strlen(h->text), l.notesLength);
        memcpy(b + l.notes, h->text, n);
        memset(b + l.notes + n, ' ', l.notesLength - n);
    }
    if (l.family != 7168) {
        // An area without the keyword is not a record, and copying it would wipe out the one
        // already in the block.
        if (memcmp(h->formatArea, "srcdocid:", 9) == 0) memcpy(b + l.srcdocid, h->formatArea, 128);
        if (memcmp(h->formatArea + 128, "dstdocid:", 9) == 0) memcpy(b + l.dstdocid, h->formatArea + 128, 128);
    }
    return 0;
}

void PrintDensity(Header* h, const Layout& l) {
    // The field holds four digits, so larger densities are printed as 9999; a negative value or a
    // NaN gives 0000.
    const double x = h->xres > 0 && h->xres < 10000 ? h->xres : h->xres >= 10000 ? 9999 : 0;
    char t[16];
    snprintf(t, sizeof t, "%04u", unsigned(x));
    Put(h->rawHeader, l.rdensty, t, 8);
}

int32_t ReadText(OBJ_Object* obj, OBJ_Object* file, uint8_t* raw, uint16_t* size, const Layout& l) {
    Header* h = HEL_Data(obj);
    if (!h || !raw || !size) return kNotHandled;
    ShowBitGuard guard;
    // The header need not be at the start of the file; the position on entry is where it begins.
    const int64_t start = Tell(file);
    const int64_t fileSize = FileSize(file);
    if (start < 0 || fileSize < 0 || !ReadExact(file, raw, kBlock)) {
        Log(kMsgShort, 0, 0, l.module, __LINE__, l.routine);
        return kNotHandled;
    }
    if (int32_t r = ReadTextRecords(h, raw, l, guard)) return r;
    // Strip offsets count from the header's first byte.
    const int64_t count = std::clamp<int64_t>(fileSize - start - kBlock, 0, UINT32_MAX);
    if (!OneStrip(h, uint32_t(h->length), uint32_t(h->width), kBlock, uint32_t(count)) ||
        !SetColours(h, 1, true))
        return kNoMemory;
    h->format = l.family | 4;
    *size = kBlock;
    return 0;
}

int32_t WriteText(Header* h, OBJ_Object* file, const Layout& l) {
    if (!h) return kWriteFailed;
    if (int32_t r = PrintRecords(h, l, 1)) return r;
    PrintDensity(h, l);
    return WriteAll(file, h->rawHeader, h->rawSize, l.module, __LINE__);
}

} // namespace

extern "C" {

int32_t helcals_ReadNumber(const char* text, int32_t* value) {
    if (!text || !value) return -1;
    return ReadNumberIn(text, strnlen(text, 20), value);
}

int32_t helcals_ReadPair(const char* text, int32_t* first, int32_t* second) {
    if (!text || !first || !second) return -1;
    return ReadPairIn(text, strnlen(text, 42), first, second);
}

int32_t helcals_SnapDensity(int32_t density, int32_t* snapped) {
    // Filled in before any return, so the caller gets a usable density whatever the result. In
    // quiet mode every density passes as standard.
    if (snapped) *snapped = density;
    if (MSG_GetCurMode() == MSG_MODE_QUIET) return 0;
    switch (density) {
    case 200: case 240: case 300: case 400: case 600: case 1200: return 0;
    default: break;
    }
    // The limits lie between the standard values: 203 gives 200, 260 gives 240, and 270 already
    // gives 300.
    if (snapped)
        *snapped = density < 220 ? 200 : density < 270 ? 240 : density < 350 ? 300 : density < 500 ? 400
                 : density < 900 ? 600 : 1200;
    return -1;
}

int32_t helcals1_ReadHeader(OBJ_Object* o, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    return ReadText(o, f, raw, size, kCals1);
}
int32_t helcals1_WriteHeader(Header* h, OBJ_Object* f) { return WriteText(h, f, kCals1); }
int32_t helcalsb_ReadHeader(OBJ_Object* o, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    return ReadText(o, f, raw, size, kCalsB);
}
int32_t helcalsb_WriteHeader(Header* h, OBJ_Object* f) { return WriteText(h, f, kCalsB); }
int32_t helcal2b_ReadHeader(OBJ_Object* o, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    return ReadText(o, f, raw, size, kCal2B);
}
int32_t helcal2b_WriteHeader(Header* h, OBJ_Object* f) { return WriteText(h, f, kCal2B); }

int32_t hels6_ReadHeader(OBJ_Object* o, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(o);
    if (!h || !raw || !size) return kNotHandled;
    ShowBitGuard guard;
    const int64_t fileSize = FileSize(f);
    size_t matched = 0;
    for (uint32_t i = 0; i < kBlock && matched < sizeof kS6Mark; ++i) {
        uint8_t c = 0;
        if (!ReadExact(f, &c, 1)) {
            Log(kMsgShort, 0, 0, kS6.module, __LINE__);
            return kNotHandled;
        }
        // A mismatch falls back to one matched byte when it is itself the first byte of the mark,
        // so 7C 7C 3E counts 1, 1, 2. No longer fallback is needed, as that byte does not occur
        // again within the mark.
        matched = c == kS6Mark[matched] ? matched + 1 : c == kS6Mark[0] ? 1 : 0;
    }
    if (matched < sizeof kS6Mark) return kNotHandled;
    if (!FLR_InitS6Read()) return kNoMemory;
    // Decoding starts right behind the mark. In a file from hels6_WriteHeader the decoder
    // therefore meets the last four bytes of the lead-in first.
    const int32_t got = FLR_S6Read(f, raw, int32_t(kBlock));
    FLR_S6CloseRead();
    if (got != int32_t(kBlock)) {
        Log(kMsgShort, 0, 0, kS6.module, __LINE__);
        return kNotHandled;
    }
    if (int32_t r = ReadTextRecords(h, raw, kS6, guard)) return r;
    const int64_t count = std::clamp<int64_t>(fileSize - int64_t(kBlock), 0, UINT32_MAX);
    if (!OneStrip(h, uint32_t(h->length), uint32_t(h->width), 0, uint32_t(count)) || !SetColours(h, 1, true))
        return kNoMemory;
    h->format = 7168 | 30;
    *size = kBlock;
    return 0;
}

int32_t hels6_WriteHeader(Header* h, OBJ_Object* f) {
    if (!h) return kWriteFailed;
    if (int32_t r = PrintRecords(h, kS6, 1)) return r;
    // The question comes before the first byte goes to the file, so a refusal leaves the file
    // untouched, and before PrintDensity, which must print the density agreed on.
    if (CheckDensity(h, kS6) != 0) return kRefused;
    PrintDensity(h, kS6);
    if (int32_t r = WriteAll(f, kS6LeadIn, sizeof kS6LeadIn, kS6.module, __LINE__)) return r;
    if (!FLR_InitS6Write()) return kNoMemory;
    // Up to two bytes left over from groups of three are not held against the encoder: for 2048
    // bytes, 2046 are enough.
    if (FLR_S6Write(f, h->rawHeader, int32_t(h->rawSize)) < int32_t(h->rawSize / 3 * 3)) {
        Log(kMsgWriteFailed, 0, 0, kS6.module, __LINE__);
        return kWriteFailed;
    }
    return 0;
}

int32_t helcals2_ReadHeader(OBJ_Object* o, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(o);
    if (!h || !raw || !size || *size < kBlock) return kNotHandled;
    // The caller's buffer size is needed again at the end, when *size is about to take the number
    // of bytes kept.
    const uint16_t room = *size;
    ShowBitGuard guard;
    const int64_t start = Tell(f);
    if (start < 0 || !ReadExact(f, raw, kBlock)) {
        Log(kMsgShort, 0, 0, kCals2.module, __LINE__);
        return kNotHandled;
    }
    if (int32_t r = ReadTextRecords(h, raw, kCals2, guard)) return r;
    // Set before the binary reader runs, because that keeps the high byte as the family. It starts
    // at the present file position, just behind the text block, and its size, rotation and density
    // replace those from the text.
    h->format = 3840 | 24;
    if (cals2hd_ReadHeader(f, o) < 1 || !h->stripOffsets || h->stripCount == 0) return kNotHandled;
    // Keep the document header up to the first tile, as far as the buffer holds it.
    const int64_t first = int64_t(h->stripOffsets[0]) - start;
    if (first < kBlock) return kNotHandled;
    const uint32_t keep = uint32_t(std::min<int64_t>(first, room));
    // Reading the tiles' lengths has moved the file position, so the part behind the text is
    // fetched with a new seek.
    if (keep > kBlock && (!SeekTo(f, start + kBlock) || !ReadExact(f, raw + kBlock, keep - kBlock)))
        return kNotHandled;
    *size = uint16_t(keep);
    return 0;
}

int32_t helcals2_WriteHeader(Header* h, OBJ_Object* f) {
    if (!h) return kWriteFailed;
    if (int32_t r = PrintRecords(h, kCals2, 2)) return r;
    ShowBitGuard guard;
    if (CheckDensity(h, kCals2) != 0) {
        guard.Clear();
        return kRefused;
    }
    PrintDensity(h, kCals2);
    // Just the text block is written, even when the raw header is longer, because the binary part
    // behind it is built anew.
    if (int32_t r = WriteAll(f, h->rawHeader, kBlock, kCals2.module, __LINE__)) return r;
    // Follows CheckDensity because the pel spacing in the binary header comes from the density.
    if (cals2hd_BuildHeader(h) != 0) return kNoMemory;
    uint32_t n = 0;
    const uint8_t* built = Cals2Built(h, &n);
    return WriteAll(f, built, n, kCals2.module, __LINE__);
}

int32_t helacal2_ReadHeader(OBJ_Object* o, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(o);
    if (!h || !raw || !size) return -1;
    const int64_t start = Tell(f);
    if (start < 0) return -1;
    h->format = 6656 | 24;
    if (cals2hd_ReadHeader(f, o) < 1 || !h->stripOffsets || h->stripCount == 0) return -1;
    const int64_t first = int64_t(h->stripOffsets[0]) - start;
    if (first < 0) return -1;
    // Here the binary header is the whole raw header, so the kept bytes start at the header's own
    // first byte and may be cut to the buffer.
    const uint32_t keep = uint32_t(std::min<int64_t>(first, *size));
    if (!SeekTo(f, start) || !ReadExact(f, raw, keep)) return -1;
    *size = uint16_t(keep);
    return 0;
}

int32_t helacal2_WriteHeader(Header* h, OBJ_Object* f) {
    if (!h) return kWriteFailed;
    if (cals2hd_BuildHeader(h) != 0) return kNoMemory;
    uint32_t n = 0;
    const uint8_t* built = Cals2Built(h, &n);
    return WriteAll(f, built, n, "helacal2", __LINE__);
}

int32_t helacal2_QueryPages(OBJ_Object* f, int32_t*, int32_t) {
    // These four bytes stand once in the fixed part of each header that cals2hd_BuildHeader
    // writes, so counting them counts pages.
    static constexpr uint8_t kPage[4] = {0x02, 0x01, 0x02, 0x31};
    if (!SeekTo(f, 0)) return 0;
    uint8_t block[4096 + 3];
    size_t carry = 0;
    int32_t pages = 0;
    for (;;) {
        const int32_t got = FLR_Read(f, block + carry, 4096);
        if (got <= 0) break;
        const size_t n = carry + size_t(got);
        for (size_t i = 0; i + 4 <= n; ++i)
            if (memcmp(block + i, kPage, 4) == 0) ++pages;
        // The last three bytes move to the front, so a mark split between two reads is still
        // found. Three bytes cannot hold a whole mark, so none is counted twice. The two ranges
        // can overlap after a short read, hence memmove.
        carry = std::min<size_t>(3, n);
        memmove(block, block + n - carry, carry);
    }
    return pages;
}

} // extern "C"
