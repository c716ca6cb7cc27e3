// Six engine dialogs a client borrows without a document: the starting values arrive as a
// parameter block (lines "key=value", each ending in a zero byte, the block in an empty
// line), go field by field into the dialog library's record, and the confirmed values go
// back the same way.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <strings.h>

#include "vx/alloc_guard.h"
#include "vx/api.h"
#include "vx/com.h"
#include "vx/csl_rasterize.h"
#include "vx/dlg.h"
#include "vx/dlg_external.h"
#include "vx/impl.h"
#include "vx/rmm.h"
#include "vx/sel_num.h"
#include "vx/stubs.h"

#include "impl/api_frame.h"

namespace {

constexpr size_t kWorkBuffer = 25000;

enum class Kind { Int, Long, Real, Text, BothReal, Style, Red, Green, Blue, Flags };

struct Field {
    const char* key;
    Kind kind;
    size_t offset;
    size_t size;   // a text's room, with its zero byte
    size_t second; // the other real of BothReal
};

enum class Put { Int, Real, Text, Red, Green, Blue, Format };

struct OutField {
    const char* key;
    Put kind;
    size_t offset;
};

#define VX_TEXT(key, R, member) {key, Kind::Text, offsetof(R, member), sizeof(R::member), 0}
#define VX_FIELD(key, kind, R, member) {key, Kind::kind, offsetof(R, member), 0, 0}
#define VX_TEXTN(key, R, member, i) {key, Kind::Text, offsetof(R, member) + (i) * DLG_EXT_TEXT, DLG_EXT_TEXT, 0}

using Banner = DLG_BannerRecord;
using Watermark = DLG_WatermarkRecord;
using Resize = DLG_ResizeRecord;
using Thumb = DLG_ThumbnailRecord;
using Open = DLG_ExternalOpenRecord;
using Save = DLG_ExternalSaveRecord;

const char* const kCorners[8] = {"Top Left",    "Top Center",    "Top Right",     "Bottom Left",
                                 "Bottom Center", "Bottom Right", "Top to Bottom", "Bottom to Top"};

const Field kBannerIn[] = {
    VX_TEXT("Font", Banner, font), VX_FIELD("Units", Int, Banner, units), VX_FIELD("Value", Real, Banner, size),
    VX_TEXTN(kCorners[0], Banner, texts, 0), VX_TEXTN(kCorners[1], Banner, texts, 1),
    VX_TEXTN(kCorners[2], Banner, texts, 2), VX_TEXTN(kCorners[3], Banner, texts, 3),
    VX_TEXTN(kCorners[4], Banner, texts, 4), VX_TEXTN(kCorners[5], Banner, texts, 5),
};
const OutField kBannerOut[] = {
    {"Font", Put::Text, offsetof(Banner, font)},
    {"Units", Put::Int, offsetof(Banner, units)},
    {"Value", Put::Real, offsetof(Banner, size)},
    {kCorners[0], Put::Text, offsetof(Banner, texts) + 0 * DLG_EXT_TEXT},
    {kCorners[1], Put::Text, offsetof(Banner, texts) + 1 * DLG_EXT_TEXT},
    {kCorners[2], Put::Text, offsetof(Banner, texts) + 2 * DLG_EXT_TEXT},
    {kCorners[3], Put::Text, offsetof(Banner, texts) + 3 * DLG_EXT_TEXT},
    {kCorners[4], Put::Text, offsetof(Banner, texts) + 4 * DLG_EXT_TEXT},
    {kCorners[5], Put::Text, offsetof(Banner, texts) + 5 * DLG_EXT_TEXT},
};

const Field kWatermarkIn[] = {
    VX_FIELD("Style", Style, Watermark, style),
    VX_TEXT("Font", Watermark, font),
    VX_FIELD("Font Units", Int, Watermark, units),
    VX_FIELD("Font Size", Real, Watermark, size),
    VX_FIELD("Text Red", Red, Watermark, colour),
    VX_FIELD("Text Green", Green, Watermark, colour),
    VX_FIELD("Text Blue", Blue, Watermark, colour),
    VX_TEXTN(kCorners[0], Watermark, texts, 0), VX_TEXTN(kCorners[1], Watermark, texts, 1),
    VX_TEXTN(kCorners[2], Watermark, texts, 2), VX_TEXTN(kCorners[3], Watermark, texts, 3),
    VX_TEXTN(kCorners[4], Watermark, texts, 4), VX_TEXTN(kCorners[5], Watermark, texts, 5),
    VX_TEXTN(kCorners[6], Watermark, texts, 6), VX_TEXTN(kCorners[7], Watermark, texts, 7),
};
const OutField kWatermarkOut[] = {
    {"Font", Put::Text, offsetof(Watermark, font)},
    {"Font Units", Put::Int, offsetof(Watermark, units)},
    {"Font Size", Put::Real, offsetof(Watermark, size)},
    {"Text Red", Put::Red, offsetof(Watermark, colour)},
    {"Text Green", Put::Green, offsetof(Watermark, colour)},
    {"Text Blue", Put::Blue, offsetof(Watermark, colour)},
    {kCorners[0], Put::Text, offsetof(Watermark, texts) + 0 * DLG_EXT_TEXT},
    {kCorners[1], Put::Text, offsetof(Watermark, texts) + 1 * DLG_EXT_TEXT},
    {kCorners[2], Put::Text, offsetof(Watermark, texts) + 2 * DLG_EXT_TEXT},
    {kCorners[3], Put::Text, offsetof(Watermark, texts) + 3 * DLG_EXT_TEXT},
    {kCorners[4], Put::Text, offsetof(Watermark, texts) + 4 * DLG_EXT_TEXT},
    {kCorners[5], Put::Text, offsetof(Watermark, texts) + 5 * DLG_EXT_TEXT},
    {kCorners[6], Put::Text, offsetof(Watermark, texts) + 6 * DLG_EXT_TEXT},
    {kCorners[7], Put::Text, offsetof(Watermark, texts) + 7 * DLG_EXT_TEXT},
};

const Field kResizeIn[] = {
    VX_FIELD("Pagesize", Int, Resize, pageSize),
    VX_FIELD("Current Size Units", Int, Resize, current.units),
    VX_FIELD("Current Horizontal Size", Real, Resize, current.horizontal),
    VX_FIELD("Current Vertical Size", Real, Resize, current.vertical),
    VX_FIELD("New Size Units", Int, Resize, wanted.units),
    VX_FIELD("New Horizontal Size", Real, Resize, wanted.horizontal),
    VX_FIELD("New Vertical Size", Real, Resize, wanted.vertical),
    VX_FIELD("Current Resolution Units", Int, Resize, currentResolution.units),
    VX_FIELD("Current Horizontal Resolution", Real, Resize, currentResolution.horizontal),
    VX_FIELD("Current Vertical Resolution", Real, Resize, currentResolution.vertical),
    VX_FIELD("New Resolution Units", Int, Resize, newResolution.units),
    VX_FIELD("New Horizontal Resolution", Real, Resize, newResolution.horizontal),
    VX_FIELD("New Vertical Resolution", Real, Resize, newResolution.vertical),
    VX_FIELD("Override Current Resolution", Int, Resize, overrideResolution),
    VX_FIELD("Preserve Aspect", Int, Resize, preserveAspect),
    VX_FIELD("Scale Factor", Real, Resize, scale),
};
const OutField kResizeOut[] = {
    {"New Horizontal Size", Put::Real, offsetof(Resize, wanted.horizontal)},
    {"New Vertical Size", Put::Real, offsetof(Resize, wanted.vertical)},
    {"New Size Units", Put::Int, offsetof(Resize, wanted.units)},
    {"Pagesize", Put::Int, offsetof(Resize, pageSize)},
    {"Preserve Aspect", Put::Int, offsetof(Resize, preserveAspect)},
    {"Scale Factor", Put::Real, offsetof(Resize, scale)},
    {"New Horizontal Resolution", Put::Real, offsetof(Resize, newResolution.horizontal)},
    {"New Vertical Resolution", Put::Real, offsetof(Resize, newResolution.vertical)},
    {"New Resolution Units", Put::Int, offsetof(Resize, newResolution.units)},
    {"Override Current Resolution", Put::Int, offsetof(Resize, overrideResolution)},
};

const Field kThumbnailIn[] = {
    VX_FIELD("Resolution Units", Int, Thumb, resolution.units),
    {"Resolution", Kind::BothReal, offsetof(Thumb, resolution.horizontal), 0, offsetof(Thumb, resolution.vertical)},
    VX_FIELD("Size Units", Int, Thumb, size.units),
    VX_FIELD("Horizontal Size", Real, Thumb, size.horizontal),
    VX_FIELD("Vertical Size", Real, Thumb, size.vertical),
    VX_FIELD("Colour", Int, Thumb, colour),
    VX_FIELD("Brightness", Int, Thumb, brightness),
    VX_FIELD("Format", Long, Thumb, format),
};
const OutField kThumbnailOut[] = {
    {"Horizontal Size", Put::Real, offsetof(Thumb, size.horizontal)},
    {"Vertical Size", Put::Real, offsetof(Thumb, size.vertical)},
    {"Size Units", Put::Int, offsetof(Thumb, size.units)},
    {"Resolution", Put::Real, offsetof(Thumb, resolution.horizontal)},
    {"Resolution Units", Put::Int, offsetof(Thumb, resolution.units)},
    {"Colour", Put::Int, offsetof(Thumb, colour)},
    {"Format", Put::Format, offsetof(Thumb, format)},
    {"Brightness", Put::Int, offsetof(Thumb, brightness)},
};

const Field kOpenIn[] = {
    VX_TEXT("Dialog Title", Open, title),
    VX_TEXT("File Path", Open, folder),
    VX_TEXT("Filter Strings", Open, filter),
    VX_FIELD("Current Filter", Int, Open, filterIndex),
    VX_FIELD("Flags", Flags, Open, flags),
    VX_FIELD("HelpId", Int, Open, helpId),
};
const OutField kOpenOut[] = {
    {"File Path", Put::Text, offsetof(Open, folder)},
    {"Current Filter", Put::Int, offsetof(Open, filterIndex)},
};

const Field kSaveIn[] = {
    VX_TEXT("Dialog Title", Save, title),
    VX_TEXT("File Path", Save, folder),
    VX_TEXT("Filename", Save, defaultName),
    VX_TEXT("Filter Strings", Save, filter),
    VX_FIELD("Current Filter", Int, Save, filterIndex),
    VX_FIELD("Flags", Flags, Save, flags),
    VX_FIELD("HelpId", Int, Save, helpId),
};
const OutField kSaveOut[] = {
    {"File Path", Put::Text, offsetof(Save, folder)},
    {"Current Filter", Put::Int, offsetof(Save, filterIndex)},
    {"Save Filename", Put::Text, offsetof(Save, file)},
};

struct Dialog {
    int32_t id;
    const Field* in;
    size_t inCount;
    const OutField* out;
    size_t outCount;
    size_t recordSize;
    size_t resultOffset;
};

template <size_t A, size_t B>
constexpr Dialog Make(int32_t id, const Field (&in)[A], const OutField (&out)[B], size_t size, size_t result) {
    return {id, in, A, out, B, size, result};
}

const Dialog kDialogs[] = {
    Make(DLG_EXT_BANNER, kBannerIn, kBannerOut, sizeof(Banner), offsetof(Banner, result)),
    Make(DLG_EXT_RESIZE, kResizeIn, kResizeOut, sizeof(Resize), offsetof(Resize, result)),
    Make(DLG_EXT_THUMBNAIL, kThumbnailIn, kThumbnailOut, sizeof(Thumb), offsetof(Thumb, result)),
    Make(DLG_EXT_WATERMARK, kWatermarkIn, kWatermarkOut, sizeof(Watermark), offsetof(Watermark, result)),
    Make(DLG_EXT_OPEN, kOpenIn, kOpenOut, sizeof(Open), offsetof(Open, result)),
    Make(DLG_EXT_SAVE, kSaveIn, kSaveOut, sizeof(Save), offsetof(Save, result)),
};

const Dialog* DialogOf(int32_t id) {
    for (const Dialog& d : kDialogs)
        if (d.id == id) return &d;
    return nullptr;
}

union Records {
    Banner banner;
    Watermark watermark;
    Resize resize;
    Thumb thumbnail;
    Open open;
    Save save;
};

bool Blank(char c) { return c == ' ' || c == '\t'; }

// The value after "key<blanks>=<blanks>", or NULL when the line is not this key's.
const char* ValueOf(const std::string& line, const char* key) {
    const size_t n = strlen(key);
    if (line.size() < n || strncasecmp(line.c_str(), key, n) != 0) return nullptr;
    size_t i = n;
    while (i < line.size() && Blank(line[i])) ++i;
    if (i >= line.size() || line[i] != '=') return nullptr;
    ++i;
    while (i < line.size() && Blank(line[i])) ++i;
    return line.c_str() + i;
}

template <class T> void Store(uint8_t* record, size_t offset, T value) { memcpy(record + offset, &value, sizeof value); }
template <class T> T Load(const uint8_t* record, size_t offset) {
    T value;
    memcpy(&value, record + offset, sizeof value);
    return value;
}

int32_t Byte(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

struct Given {
    int32_t rgb[3] = {-1, -1, -1};
};

int32_t ApplyLine(const Dialog& d, const std::string& line, uint8_t* record, Given* given) {
    for (size_t k = 0; k < d.inCount; ++k) {
        const Field& f = d.in[k];
        const char* value = ValueOf(line, f.key);
        if (!value) continue;
        switch (f.kind) {
        case Kind::Int: Store(record, f.offset, SEL_OS_atoi(value)); break;
        case Kind::Long: Store(record, f.offset, SEL_OS_atol(value)); break;
        case Kind::Flags: Store(record, f.offset, SEL_OS_atoi(value) & 0x1F); break;
        case Kind::Real:
        case Kind::BothReal: {
            double v = 0;
            SEL_OS_atof(value, &v);
            Store(record, f.offset, v);
            if (f.kind == Kind::BothReal) Store(record, f.second, v);
            break;
        }
        case Kind::Text: {
            // A value the field cannot hold is refused, never cut.
            const size_t n = strlen(value);
            if (n >= f.size) return VN_ERR_INVALID_PARAMETERS;
            memset(record + f.offset, 0, f.size);
            memcpy(record + f.offset, value, n);
            break;
        }
        case Kind::Style: Store(record, f.offset, int32_t(strncasecmp(value, "Color", 5) == 0 ? 1 : 2)); break;
        case Kind::Red: given->rgb[0] = Byte(SEL_OS_atoi(value)); break;
        case Kind::Green: given->rgb[1] = Byte(SEL_OS_atoi(value)); break;
        case Kind::Blue: given->rgb[2] = Byte(SEL_OS_atoi(value)); break;
        }
        return 0;
    }
    return VN_ERR_INVALID_DIALOG_TAG;
}

int32_t ReadBlock(const Dialog& d, const char* block, size_t size, uint8_t* record, vx::api::Call* call) {
    Given given;
    size_t at = 0;
    while (block && at < size) {
        const void* end = memchr(block + at, 0, size - at);
        const size_t n = end ? size_t(static_cast<const char*>(end) - (block + at)) : size - at;
        if (n == 0) break;
        const std::string line(block + at, n);
        if (call) call->Info("%s", line.c_str());
        if (const int32_t r = ApplyLine(d, line, record, &given); r != 0) return r;
        at += n + 1;
    }
    if (d.id == DLG_EXT_WATERMARK && given.rgb[0] >= 0 && given.rgb[1] >= 0 && given.rgb[2] >= 0)
        Store(record, offsetof(Watermark, colour), int32_t(given.rgb[0] << 16 | given.rgb[1] << 8 | given.rgb[2]));
    if (d.id == DLG_EXT_RESIZE) {
        auto* r = reinterpret_cast<Resize*>(record);
        if (r->current.units != 255) {
            r->second = {r->current.units, r->current.horizontal * 0.01, r->current.vertical * 0.01};
            r->third = {r->current.units, r->current.horizontal * 100, r->current.vertical * 100};
        }
    }
    return 0;
}

// Lines appended with their zero bytes; the block stays ended by a second zero byte, and a
// line that would not leave room for it is not written.
class Block {
public:
    Block(char* out, size_t size) : out_(out), size_(size) {}
    bool Add(const std::string& line) {
        const size_t need = line.size() + 1;
        if (used_ + need + 1 > size_) return false;
        memcpy(out_ + used_, line.c_str(), need);
        used_ += need;
        out_[used_] = 0;
        return true;
    }

private:
    char* out_;
    size_t size_;
    size_t used_ = 0;
};

int32_t WriteBlock(const Dialog& d, const uint8_t* record, char* const* files, char* out, size_t size) {
    Block block(out, size);
    std::string line;
    line.reserve(kWorkBuffer);
    char number[64];
    for (size_t k = 0; k < d.outCount; ++k) {
        const OutField& f = d.out[k];
        line = f.key;
        line += '=';
        switch (f.kind) {
        case Put::Int: line += std::to_string(Load<int32_t>(record, f.offset)); break;
        case Put::Format: line += std::to_string(API_FFConvertToAPI(Load<int32_t>(record, f.offset))); break;
        case Put::Red: line += std::to_string((Load<int32_t>(record, f.offset) >> 16) & 0xFF); break;
        case Put::Green: line += std::to_string((Load<int32_t>(record, f.offset) >> 8) & 0xFF); break;
        case Put::Blue: line += std::to_string(Load<int32_t>(record, f.offset) & 0xFF); break;
        case Put::Real:
            SEL_OS_ftoa(number, int32_t(sizeof number), Load<double>(record, f.offset), 3);
            number[sizeof number - 1] = 0;
            line += number;
            break;
        case Put::Text: {
            const char* text = reinterpret_cast<const char*>(record + f.offset);
            const size_t room = d.recordSize - f.offset;
            const size_t n = strnlen(text, room < size_t(DLG_EXT_TEXT) ? room : size_t(DLG_EXT_TEXT));
            if (n == 0) continue;
            line.append(text, n);
            break;
        }
        }
        if (!block.Add(line)) return VN_ERR_FAILURE;
    }
    for (int32_t i = 0; files && files[i]; ++i) {
        line = "Filename" + std::to_string(i + 1) + "=";
        line += files[i];
        if (!block.Add(line)) return VN_ERR_FAILURE;
    }
    return 0;
}

void Defaults(int32_t id, Records* r) {
    switch (id) {
    case DLG_EXT_BANNER:
        r->banner.result = 2;
        snprintf(r->banner.font, sizeof r->banner.font, "%s", "Times New Roman");
        r->banner.units = 6;
        r->banner.size = 10.0;
        DLG_InitBannerInfo(&r->banner);
        break;
    case DLG_EXT_WATERMARK:
        r->watermark.result = 2;
        r->watermark.style = 1;
        snprintf(r->watermark.font, sizeof r->watermark.font, "%s", "Times New Roman");
        r->watermark.units = 6;
        r->watermark.size = 10.0;
        r->watermark.colour = 0x008080;
        DLG_InitWatermarkInfo(&r->watermark);
        break;
    case DLG_EXT_RESIZE:
        r->resize.result = 2;
        r->resize.current.units = 255;
        DLG_InitResizeInfo(&r->resize, 0, 0);
        r->resize.pageSize = 255;
        r->resize.wanted = {1, 11.0, 8.5};
        break;
    case DLG_EXT_THUMBNAIL:
        r->thumbnail.resolution = {1, 200.0, 200.0};
        r->thumbnail.size = {1, 1.0, 1.0};
        r->thumbnail.reserved = 0;
        r->thumbnail.result = 2;
        r->thumbnail.colour = 1;
        r->thumbnail.brightness = 0;
        r->thumbnail.format = 32;
        break;
    default: break;
    }
}

struct FileList {
    char** names = nullptr;
    ~FileList() {
        if (!names) return;
        for (char** n = names; *n; ++n) RMM_Free(*n);
        RMM_Free(names);
    }
};

int32_t RunDialog(int32_t id, COM_GUI* gui, Records* r, FileList* files) {
    switch (id) {
    case DLG_EXT_BANNER: return CSU_ExternalBannerDialog(gui, &r->banner);
    case DLG_EXT_RESIZE: return CSU_ExternalResizeDialog(gui, &r->resize);
    case DLG_EXT_WATERMARK: return CSU_ExternalWatermarkDialog(gui, &r->watermark);
    case DLG_EXT_OPEN: r->open.gui = *gui; return CSU_ExternalOpenDialog(&files->names, &r->open);
    case DLG_EXT_SAVE: r->save.gui = *gui; return CSU_ExternalSaveDialog(&r->save);
    case DLG_EXT_THUMBNAIL: {
        r->thumbnail.format = API_FFConvertFromAPI(r->thumbnail.format);
        return CSU_ExternalThumbnailDialog(gui, &r->thumbnail);
    }
    default: return -1;
    }
}

// Up to and with the empty line that ends the block; no byte past it is read.
size_t BlockLength(const char* block) {
    if (!block) return 0;
    size_t n = 0;
    while (block[n]) n += strlen(block + n) + 1;
    return n + 1;
}

} // namespace

int32_t API_ReadDialogBlock(int32_t dialogID, const char* block, size_t size, void* record, size_t recordSize) try {
    const Dialog* d = DialogOf(dialogID);
    if (!d || !record || recordSize < d->recordSize) return VN_ERR_INVALID_PARAMETERS;
    return ReadBlock(*d, block, size, static_cast<uint8_t*>(record), nullptr);
} VX_ON_ALLOC_FAILURE(VN_ERR_MEMORY)

int32_t API_WriteDialogBlock(int32_t dialogID, const void* record, size_t recordSize, char* const* files, char* out,
                             size_t size) try {
    const Dialog* d = DialogOf(dialogID);
    if (!d || !record || recordSize < d->recordSize || !out || size == 0) return VN_ERR_INVALID_PARAMETERS;
    out[0] = 0;
    if (size > 1) out[1] = 0;
    return WriteBlock(*d, static_cast<const uint8_t*>(record), files, out, size);
} VX_ON_ALLOC_FAILURE(VN_ERR_MEMORY)

size_t API_DialogRecordSize(int32_t dialogID) {
    const Dialog* d = DialogOf(dialogID);
    return d ? d->recordSize : 0;
}

int32_t IMPL_InvokeExternalDialog(VXHANDLE hParentWnd, int32_t dialogID, const char* pInputInfo,
                                  int32_t cbOutputInfoSize, char* pOutputInfo, int32_t* pResult) try {
    VN_IMPL_FRAME("InvokeExternalDialog",
                  "hParentWnd=%ld, dialogID=%d, pInputInfo=%#lX, cbOutputInfoSize=%d, pOutputInfo=%#lX, pResult=%#lX",
                  long(hParentWnd), int(dialogID), long(uintptr_t(pInputInfo)), int(cbOutputInfoSize),
                  long(uintptr_t(pOutputInfo)), long(uintptr_t(pResult)));
    if (cbOutputInfoSize == 0) return 0;
    if (call.Check(cbOutputInfoSize > 0 && pOutputInfo && pResult, VN_ERR_INVALID_PARAMETERS).Failed())
        return call.Result();
    *pResult = 0;
    pOutputInfo[0] = 0;
    if (cbOutputInfoSize > 1) pOutputInfo[1] = 0;
    COM_GUI gui;
    COM_InitGUI(&gui);
    gui.hwnd = hParentWnd ? hParentWnd : COM_GetFrameWnd();
    const Dialog* d = call.Need(DialogOf(dialogID), VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    auto records = std::make_unique<Records>();
    memset(records.get(), 0, sizeof(Records));
    Defaults(dialogID, records.get());
    auto* record = reinterpret_cast<uint8_t*>(records.get());
    if (const int32_t r = ReadBlock(*d, pInputInfo, BlockLength(pInputInfo), record, &call); r != 0)
        return call.Finish(r);
    FileList files;
    if (RunDialog(dialogID, &gui, records.get(), &files) != 0) return call.Finish(VN_ERR_FAILURE);
    const bool confirmed = Load<int32_t>(record, d->resultOffset) == 1;
    if (confirmed) {
        if (const int32_t r = WriteBlock(*d, record, files.names, pOutputInfo, size_t(cbOutputInfoSize)); r != 0)
            return call.Finish(r);
    }
    *pResult = confirmed ? 0 : 1;
    API_TraceReturnValues(call.Label(), VX_HERE, "*pResult=%d", int(*pResult));
    return call.Finish(0);
} VX_ON_ALLOC_FAILURE(VN_ERR_MEMORY)
