// Engine format ids of recognition results, and the fall-backs for headerless fax data,
// Wireless Bitmaps and the TIFF byte-order marks.
#include "recog_format.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "os/module.h"
#include "recog.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/msg.h"
#include "vx/stubs.h"
#include "vx/fmt.h"

namespace recog {
namespace {

constexpr uint32_t kGzipNumber = 2502;
constexpr int32_t kFaxSlack = 10240;
constexpr int32_t kFaxStatusMessage = 1490;
// Inflated gzip content kept for its recognition: more than any test reads.
constexpr size_t kGzipContentLimit = 1 << 20;

struct FormatState {
    G4Decoder decoder = nullptr;
    bool decoderSet = false;
} g_format;

// The core's G4 test, when the core has one.
int32_t CoreTestG4(const uint8_t* data, int32_t length, int32_t kind, int32_t width, int32_t lines) {
    using Fn = int32_t (*)(const void*, int32_t, int32_t, int32_t, int32_t);
    static Fn fn = [] {
        os::Handle core = os::module::GetModuleHandle("VX2_CORE");
        return core ? reinterpret_cast<Fn>(os::module::GetProcAddress(core, "TRL_TestG4")) : nullptr;
    }();
    return fn ? fn(data, length, kind, width, lines) : -1;
}

int32_t TestG4(const uint8_t* data, int32_t length, int32_t kind, int32_t width, int32_t lines) {
    return g_format.decoderSet ? (g_format.decoder ? g_format.decoder(data, length, kind, width, lines) : -1)
                               : CoreTestG4(data, length, kind, width, lines);
}

// The status text with the width in place of its one number.
void ShowWidth(const char* text, int32_t width) {
    std::string s = text;
    std::string n = std::to_string(width);
    size_t at = s.find("%d");
    if (at == std::string::npos) at = s.find("%1");
    if (at != std::string::npos) s.replace(at, 2, n);
    else s += " " + n;
    COM_ModalStatusMsg(s.c_str());
}

bool Accepted(uint32_t id) {
    switch (id) {
    case FMT_SVG: case FMT_VRML10: case FMT_VRML97: case FMT_MI: case FMT_MPAGE_SMF_INTERNAL: case FMT_MPAGE_SMF_V30: return true;
    default: return false;
    }
}

} // namespace

void SetG4Decoder(G4Decoder decoder) {
    g_format.decoder = decoder;
    g_format.decoderSet = decoder != nullptr;
}

G4Description DescribeG4(const CFG_G4Header& h) {
    // The settings store keeps the values as second, first, third, fourth and fifth number
    // of the key: resolution, header size, width, length, last width.
    return G4Description{h.v[1], h.v[0], h.v[2], h.v[3], h.v[4]};
}

uint32_t MapRecognitionNumber(uint32_t number, const int32_t* password, int32_t flags, const char* fileName) {
    size_t count = 0;
    const IdMapRow* rows = IdMap(&count);
    uint32_t result = kUnknownId;
    bool found = false;
    for (size_t i = 0; i < count; ++i) {
        if (rows[i].recognitionNumber == number) {
            result = CheckFormatAvailable(rows[i].engineId, flags, password ? *password : 0);
            found = true;
            break;
        }
    }
    if (!found) return kUnknownId;
    if (number == kGzipNumber && fileName) result = RecognizeGzipContent(fileName);
    return result;
}

uint32_t MapEngineFormatId(uint32_t id) {
    size_t count = 0;
    const IdMapRow* rows = IdMap(&count);
    for (size_t i = 0; i < count; ++i)
        if (rows[i].engineId == id) return rows[i].recognitionNumber;
    return kUnknownId;
}

uint32_t CheckFormatAvailable(uint32_t id, int32_t flags, int32_t password) {
    if ((id & 0x04800000u) == 0x04800000u && EFL_isAcis_LibAvailable() == 0) return kNeedsKernel;
    if ((flags & 2) && password != 0) return uint32_t(kRefusedProtected);
    return id;
}

uint32_t FileFallback(const char* fileName) {
    uint32_t id = TestGenericFax(fileName);
    if (id != kUnknownId) return id;
    id = TestWirelessBitmap(fileName, nullptr, 0);
    return id != kUnknownId ? id : kUnknownId;
}

uint32_t BufferFallback(const uint8_t* data, int32_t size) {
    if (data && size >= 4) {
        if (memcmp(data, "II*\0", 4) == 0) return kTiffLsbMark;
        if (memcmp(data, "MM\0*", 4) == 0) return kTiffMsbMark;
    }
    uint32_t id = TestWirelessBitmap(nullptr, data, size);
    return id != kUnknownId ? id : kUnknownId;
}

uint32_t TestGenericFax(const char* fileName) {
    const auto* file = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    if (!fileName || !*fileName || !file || file->g4Count < 1 || !file->g4Headers) return kUnknownId;
    std::vector<G4Description> records;
    int64_t largest = 0;
    for (int32_t i = 0; i < file->g4Count; ++i) {
        records.push_back(DescribeG4(file->g4Headers[i]));
        largest = std::max<int64_t>(largest, records.back().headerSize);
    }
    if (largest > (64 << 20)) return kUnknownId;
    int32_t size = int32_t(largest) + kFaxSlack;
    std::vector<uint8_t> buffer;
    try {
        buffer.resize(size_t(size));
    } catch (const std::bad_alloc&) {
        return kUnknownId;
    }
    int32_t got;
    {
        FileSource source(fileName);
        if (source.Open(1) != kOk) return kUnknownId;
        got = source.Read(buffer.data(), size);
    }
    uint32_t result = kUnknownId;
    bool found = false;
    for (const G4Description& r : records) {
        // A file shorter than the header holds no data for this record.
        if (r.headerSize < 0 || got - r.headerSize < 0) continue;
        const uint8_t* data = buffer.data() + r.headerSize;
        int32_t length = got - r.headerSize;
        if (r.lastWidth > r.firstWidth) {
            if (found) continue;
            char text[40];
            MSG_LoadStringEx(0, kFaxStatusMessage, text, sizeof text);
            text[sizeof text - 1] = '\0';
            int32_t last = std::min(r.lastWidth, 65535);
            for (int32_t kind : {4, 3}) {
                for (int32_t w = r.firstWidth; w <= last && !found; ++w) {
                    ShowWidth(text, w);
                    if (TestG4(data, length, kind, w, r.lineCount) == 0) {
                        result = kind == 4 ? kFaxAsStored : kFaxReversed;
                        found = true;
                    }
                }
            }
        } else {
            if (TestG4(data, length, 4, r.firstWidth, r.lineCount) == 0) return kFaxAsStored;
            if (TestG4(data, length, 3, r.firstWidth, r.lineCount) == 0) return kFaxReversed;
        }
    }
    return result;
}

uint32_t TestWirelessBitmap(const char* fileName, const uint8_t* data, int32_t size) {
    bool fileForm = fileName && !data && size == 0;
    bool blockForm = !fileName && data && size > 0;
    if (!fileForm && !blockForm) return kUnknownId;
    uint8_t head[50];
    int32_t have;
    int64_t length = 0;
    if (fileForm) {
        FileSource source(fileName);
        if (source.Open(1) != kOk) return kUnknownId;
        length = source.Length();
        have = source.Read(head, sizeof head);
        data = head;
    } else {
        have = size;
    }
    if (have < 4 || data[0] != 0 || data[1] != 0) return kUnknownId;
    int32_t at = 2;
    auto number = [&](int64_t& v) {
        if (at >= have) return false;
        if (data[at] < 0x80) {
            v = data[at++];
            return true;
        }
        if (at + 1 >= have) return false;
        v = int64_t(data[at] - 0x80) * 128 + data[at + 1];
        at += 2;
        return true;
    };
    int64_t width = 0, height = 0;
    if (!number(width) || !number(height)) return kUnknownId;
    int64_t expected = height * ((width + 7) / 8 * 8);
    if (fileForm) return (length - at) * 8 == expected ? kWirelessBitmap : kUnknownId;
    return (int64_t(size) - at) * 8 <= expected ? kWirelessBitmap : kUnknownId;
}

uint32_t IdentifyNamedBuffer(const uint8_t* data, int32_t size, const char* name, RecognitionResult& result);

uint32_t RecognizeGzipContent(const char* fileName) {
    if (!fileName) return kUnknownId;
    gzFile gz = gzopen(fileName, "rb");
    if (!gz) return kUnknownId;
    std::vector<uint8_t> content(kGzipContentLimit);
    int got = gzread(gz, content.data(), unsigned(content.size()));
    gzclose(gz);
    if (got <= 0) return kUnknownId;
    // The content is recognised once, as a world file: a gzip inside is not opened again.
    RecognitionResult result;
    IdentifyNamedBuffer(content.data(), got, "content.wrl", result);
    if (result.format == 0) return kUnknownId;
    uint32_t number = CatalogueRecognitionNumber(result.format);
    int32_t password = result.passwordProtected;
    uint32_t id = MapRecognitionNumber(number, &password, 3, nullptr);
    return Accepted(id) ? id : kUnknownId;
}

} // namespace recog
