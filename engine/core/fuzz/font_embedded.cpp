// Font data embedded in documents: handed to the system reader's registration and to
// FNT_DefineFont. The first byte picks the character set and the description's flags.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "os/font.h"

#include "../fonts/readers/fnt_reader.h"
#include "vx/msg.h"
#include "temp_dir.h"

using namespace vx::fnt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (MSG_Login(nullptr, MSG_MODE_QUIET), true);
    // One installed face keeps every run's listing short.
    static bool folder = [] {
        const std::string t = vxtest::MakeProcessTempDir("fuzzemb");
        if (!t.empty()) {
            symlink("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", (t + "/DejaVuSans.ttf").c_str());
            os::font::SetFontFolders({t});
        }
        return true;
    }();
    (void)quiet;
    (void)folder;
    if (size < 1) return 0;
    const uint8_t knobs = data[0];
    std::vector<uint8_t> bytes(data + 1, data + size);
    const FontReaderOps* ops = SystemReaderOps();
    void* reader = ops->create(nullptr);
    if (!reader) return 0;
    FontInfoRow row{};
    row.data.kind = kPsTType;
    row.embedded = bytes.empty() ? nullptr : bytes.data();
    row.embeddedLength = uint32_t(bytes.size());
    const uint8_t sets[] = {0, 1, 128, 204, 238, 161};
    void* f = ops->installEmbedded(reader, &row, "FuzzFace_Emb_1", sets[knobs % 6]);
    if (f) {
        ops->faceName(reader, f);
        ops->enumMetrics(reader, f, [](void*, int32_t, const void*, int32_t) { return 0; }, nullptr);
    }
    ops->destroy(reader);

    FontDescription d{};
    strcpy(d.faceName, "FuzzDefined");
    d.kind = (knobs & 0x80) ? kT2Embed : kPsTType;
    d.flags = (1u << 10) | ((knobs & 0x40) ? (1u << 6) : 0);
    d.embedded = row.embedded;
    d.embeddedLength = row.embeddedLength;
    d.last = 0;
    FNT_DefineFont(&d);
    return 0;
}
