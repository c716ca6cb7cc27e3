// Handlers for printing, faxing, printer trays and paper, banners, stamps and watermarks.
#include <cstring>
#include <string>
#include <vector>

#include "vx/api.h"
#include "vx/impl.h"

#include "capi/capi_block.h"

namespace vx::capi {

namespace {
// Lists of trays and paper sizes are built in at least this much room before the cut.
constexpr int32_t kListWork = 2048;
} // namespace

int32_t CAPI_PrintDocumentWindow(Block& b) {
    return IMPL_PrintDocumentWindow(b.U32(60), b.U16(64), b.U16(66), b.U16(68), b.S16(70), b.S16(72), b.S16(74),
                                    b.S16(76), b.U16(78), b.S16(80), b.S16(82), b.U16(84));
}

// The four coordinates at 64 to 76 lie ahead of the words at 80 and 82, so the order in the block
// is not the order of the arguments.
int32_t CAPI_PrintAreaDocumentWindow(Block& b) {
    return IMPL_PrintAreaDocumentWindow(b.U32(60), b.U16(80), b.S32(64), b.S32(68), b.S32(72), b.S32(76), b.U16(82));
}

int32_t CAPI_FaxDocumentWindow(Block& b) {
    // The phone number has its own 60 bytes; a number running past them is refused.
    if (!memchr(b.p + 64, 0, 60) || !b.Text(64)) return VN_ERR_INVALID_PARAMETERS;
    // The number may have 59 characters plus its terminator, filling 64 to 123 up to the next
    // field at 124.
    const std::string phone = b.Text(64);
    char job[64] = {};
    const int32_t r = IMPL_FaxDocumentWindow(b.U32(60), phone.c_str(), b.U16(124), b.S16(126), b.S16(128), b.S16(130),
                                             b.S16(132), b.S16(134), b.S16(136), b.S16(138), b.U16(140), b.U16(142),
                                             job);
    // The job text goes over the argument at 60 and the phone number. The limit of 64 bytes ends
    // it at 123, just short of the fields from 124 on.
    if (r == 0) API_CopyText(b.Out(60), b.Room(60, 64), job);
    return r;
}

int32_t CAPI_GetPagesPerSheet(Block& b) {
    int32_t n = 0;
    const int32_t r = IMPL_GetPagesPerSheet(&n);
    if (r == 0) b.Put16(60, uint32_t(n));
    return r;
}

int32_t CAPI_SetPagesPerSheet(Block& b) { return IMPL_SetPagesPerSheet(b.U16(60)); }
int32_t CAPI_RefreshPrintOptions(Block&) { return IMPL_RefreshPrintOptions(); }

int32_t CAPI_SetPrinterName(Block& b) {
    const char* printer = b.Text(62);
    const char* driver = b.NextText(printer);
    const char* device = b.NextText(driver);
    // Each string is found from the one before it, so a null device stands for a break anywhere in
    // the chain, provided NextText passes a null on.
    if (!device) return VN_ERR_INVALID_PARAMETERS;
    return IMPL_SetPrinterName(printer, driver, device);
}

int32_t CAPI_GetPrinterName(Block& b) {
    // The work size of 0 asks for no minimum beyond the client's room, unlike the lists, which are
    // built in kListWork. The cap keeps the size positive in the int16_t the engine takes.
    return TextResult(b, 62, b.U16(60), 0,
                      [](int32_t size, char* out) { return IMPL_GetPrinterName(int16_t(size > 32767 ? 32767 : size), out); });
}

int32_t CAPI_GetPrinterNames(Block& b) {
    return TextResult(b, 62, b.U16(60), kListWork, [](int32_t size, char* out) {
        return IMPL_GetPrinterNames(int16_t(size > 32767 ? 32767 : size), out);
    });
}

int32_t CAPI_GetPrintToFileName(Block& b) {
    // The block has no size field for this name, so the whole block size is given as the client's
    // limit.
    return TextResult(b, 62, int32_t(b.size), 1024,
                      [](int32_t size, char* out) { return IMPL_GetPrintToFileName(out, size); });
}

int32_t CAPI_SetPrintTileOptions(Block& b) {
    const char* name = b.Text(72);
    if (!name) return VN_ERR_INVALID_PARAMETERS;
    // An empty name is passed on as null, while a missing one has already been refused;
    // CAPI_SetPrintOptions treats its name alike.
    return IMPL_SetPrintTileOptions(b.U16(60), b.U16(64), b.U16(68), *name ? name : nullptr, 0);
}

int32_t CAPI_SetPrintOptions(Block& b) {
    const char* name = b.Text(80);
    if (!name) return VN_ERR_INVALID_PARAMETERS;
    return IMPL_SetPrintOptions(b.S16(60), b.S16(62), b.S16(64), b.S16(66), b.S16(68), b.S16(70), b.S16(72), b.U16(74),
                                *name ? name : nullptr, b.U16(76), b.U16(78));
}

int32_t CAPI_GetPrintOptions(Block& b) {
    int16_t v[8] = {};
    char name[1024] = {};
    const int32_t r = IMPL_GetPrintOptions(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], name);
    if (r != 0) return r;
    // The eight values fill 60 to 74 in steps of two, which leaves the name to start at 76.
    for (uint32_t i = 0; i < 8; ++i) b.Put16(60 + 2 * i, uint16_t(v[i]));
    // A name cut to the client's room turns the success into a warning, with the eight values
    // already stored. Other results of the copy are dropped in favour of the engine's.
    return API_CopyText(b.Out(76), b.Room(76, int32_t(sizeof name)), name) == VN_WARN_BUFFER_TOO_SMALL
               ? VN_WARN_BUFFER_TOO_SMALL
               : r;
}

int32_t CAPI_SetPrintMode(Block& b) {
    // Mode and margins go through the same engine call. The second argument is 0 here and 1 in
    // CAPI_SetPrintMargins, which fills in the four doubles and passes 0 for the mode instead.
    return IMPL_SetMorePrintOptions(b.S32(60), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, b.S16(64));
}

int32_t CAPI_GetPrintMode(Block& b) {
    int32_t mode = 0;
    const int32_t r = IMPL_GetPrinterMode(&mode);
    if (r == 0) b.Put32(60, uint32_t(mode));
    return r;
}

int32_t CAPI_SetPrintMargins(Block& b) {
    return IMPL_SetMorePrintOptions(0, 1, b.F64(64), b.F64(72), b.F64(80), b.F64(88), b.S32(96), 0, 0, 0, 0,
                                    b.S16(100));
}

int32_t CAPI_GetPrintMargins(Block& b) {
    double top = 0, bottom = 0, left = 0, right = 0;
    int32_t units = 0;
    const int32_t r = IMPL_GetPrinterMargins(&top, &bottom, &left, &right, &units);
    if (r != 0) return r;
    // These are the offsets CAPI_SetPrintMargins reads, so a client can change one margin and send
    // the block back once it has set the word at 100.
    b.PutF64(64, top);
    b.PutF64(72, bottom);
    b.PutF64(80, left);
    b.PutF64(88, right);
    b.Put32(96, uint32_t(units));
    return r;
}

int32_t CAPI_GetPrinterTrayCount(Block& b) {
    int32_t n = 0;
    const int32_t r = IMPL_GetPrinterTrayCount(&n);
    if (r == 0) b.Put16(60, uint32_t(n));
    return r;
}

int32_t CAPI_GetPrinterTrayIDs(Block& b) {
    int32_t n = 0;
    int32_t r = IMPL_GetPrinterTrayCount(&n);
    if (r != 0) return r;
    // The count sizes the vector and is later stored in 16 bits, so a negative or larger one is
    // turned down before either use.
    if (n < 0 || n > 0xFFFF) return VN_ERR_FAILURE;
    // IMPL_GetPrinterTrayIDs is given no size, so the vector has to hold the full count even if
    // the client has room for fewer. The spare element keeps the pointer usable with no trays.
    std::vector<int16_t> ids(size_t(n) + 1, 0);
    r = IMPL_GetPrinterTrayIDs(ids.data());
    if (r != 0) return r;
    const uint16_t most = ListRoom(b, 62, b.U16(60), 2);
    // With five trays and room for three, the ids go to 62, 64 and 66 and 60 says 3. The result
    // stays 0 even so; CAPI_GetPrinterTrayCount gives a client the full number to compare with.
    const uint16_t written = uint16_t(n < most ? n : most);
    b.Put16(60, written);
    for (uint16_t i = 0; i < written; ++i) b.Put16(62 + 2u * i, uint16_t(ids[i]));
    return r;
}

int32_t CAPI_GetPrinterTrayID(Block& b) {
    int32_t id = 0;
    const int32_t r = IMPL_GetPrinterTrayID(&id);
    if (r == 0) b.Put16(62, uint32_t(id));
    return r;
}

int32_t CAPI_SetPrinterTrayID(Block& b) { return IMPL_SetPrinterTrayID(b.U16(62)); }

int32_t CAPI_GetPrinterTrayNames(Block& b) {
    return TextResult(b, 64, b.U16(60), kListWork,
                      [](int32_t size, char* out) { return IMPL_GetPrinterTrayNames(out, size); });
}

int32_t CAPI_GetPrinterTrayIDNames(Block& b) {
    return TextResult(b, 64, b.U16(60), kListWork,
                      [](int32_t size, char* out) { return IMPL_GetPrinterTrayIDNames(out, size); });
}

int32_t CAPI_SetPrinterPaperSize(Block& b) { return IMPL_SetPrinterPaperSize(b.F64(64), b.F64(72), 3); }
int32_t CAPI_ResetPrinterPaperSize(Block&) { return IMPL_ResetPrinterPaperSize(); }

int32_t CAPI_GetStandardPaperSizes(Block& b) {
    // The list begins at 60, on top of the word that gives its size, so that word has to be read
    // before any text is stored.
    return TextResult(b, 60, b.U16(60), kListWork,
                      [](int32_t size, char* out) { return IMPL_GetStandardPaperSizes(out, size); });
}

int32_t CAPI_SetStandardPaperSize(Block& b) { return IMPL_SetStandardPaperSize(b.U16(62)); }

int32_t CAPI_SetBannerPrintOptions(Block& b) {
    // Font comes before text here, the reverse of CAPI_PlaceText, and an empty font is passed on
    // as it is rather than as null.
    const char* font = b.Text(78);
    const char* text = b.NextText(font);
    if (!text) return VN_ERR_INVALID_PARAMETERS;
    return IMPL_SetBannerOptions(b.S16(72), b.F64(64), b.S16(74), font, text, b.U16(76));
}

// ---- stamps; each watermark row shares its stamp twin's handler --------------------------------

int32_t CAPI_SetStampString(Block& b) {
    const char* text = b.Text(92);
    return text ? IMPL_SetStampString(b.S32(72), b.S16(84), text) : VN_ERR_INVALID_PARAMETERS;
}

int32_t CAPI_GetStampString(Block& b) {
    // The text returned from 82 covers the id at 84 and the size at 86, so the inputs are read
    // into locals first.
    const int32_t object = b.S32(72);
    const int16_t id = b.S16(84);
    return TextResult(b, 82, b.U16(86), 1024, [&](int32_t size, char* out) {
        return IMPL_GetStampString(object, id, int16_t(size > 32767 ? 32767 : size), out);
    });
}

int32_t CAPI_SetStampFont(Block& b) {
    const char* font = b.Text(92);
    if (!font) return VN_ERR_INVALID_PARAMETERS;
    return IMPL_SetStampFont(b.S32(72), b.S16(84), font, b.F64(64), b.S16(88), b.S32(76));
}

int32_t CAPI_GetStampFont(Block& b) {
    const int32_t object = b.S32(72);
    const int16_t id = b.S16(84);
    const int32_t room = b.Room(82, b.U16(86));
    // No room at all is refused here, so the engine has at least one byte to write the name into.
    if (room <= 0) return VN_ERR_INVALID_PARAMETERS;
    std::vector<char> font(size_t(room) + 1, 0);
    double size = 0;
    int32_t units = 0, colour = 0;
    const int32_t r = IMPL_GetStampFont(object, id, int16_t(room > 32767 ? 32767 : room), font.data(), &size, &units,
                                        &colour);
    if (r != 0 && r != VN_WARN_BUFFER_TOO_SMALL) return r;
    // The results do not lie where CAPI_SetStampFont reads its fields: the name is stored at 82
    // but set from 92, so a client cannot send this block back unchanged.
    b.PutF64(64, size);
    b.Put32(72, uint32_t(colour));
    // The name from 82 overwrites the upper half of the units word, as the clients expect.
    b.Put32(80, uint32_t(units));
    // The vector starts zeroed and the whole room is copied, so no old block bytes remain behind a
    // short name. Copying after the units word is stored is what lets the name win the two shared
    // bytes.
    memcpy(b.Out(82), font.data(), size_t(room));
    return r;
}

int32_t CAPI_SetStampParameter(Block& b) { return IMPL_SetStampParameter(b.S32(72), b.S16(84), b.S16(90), b.S32(80)); }

int32_t CAPI_GetStampParameter(Block& b) {
    int32_t value = 0;
    const int32_t r = IMPL_GetStampParameter(b.S32(72), b.S16(84), b.S16(90), &value);
    // The value is returned at 76, while CAPI_SetStampParameter reads it at 80.
    if (r == 0) b.Put32(76, uint32_t(value));
    return r;
}

int32_t CAPI_GetStampPageView(Block& b) {
    int16_t value = 0;
    const int32_t r = IMPL_GetStampPageView(b.U32(60), b.U32(64), &value);
    // Two bytes of the first argument at 60 are overwritten, so a client has to restore that word
    // before using the block again. CAPI_SetStampPageView takes the value from 68 instead.
    if (r == 0) b.Put16(60, uint16_t(value));
    return r;
}

int32_t CAPI_SetStampPageView(Block& b) { return IMPL_SetStampPageView(b.U32(60), b.U32(64), b.S16(68)); }

} // namespace vx::capi
