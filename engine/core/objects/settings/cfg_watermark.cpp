// The WATERMARK category: watermark and banner texts and their fonts.
#include <cstdio>
#include <cstring>
#include <string>

#include "objects/settings/cfg_neighbours.h"
#include "vx/com.h"
#include "vx/rmm.h"


using namespace vx::cfg;

namespace {

// Keeps one live record of watermark settings, read from and written to the settings file through
// key tables plus two runs of numbered text keys. WatermarkRead, WatermarkWrite and WatermarkClose
// are reached by the rest of the settings code through kWatermarkCategory. The live record owns
// its message and banner texts as heap pointers, while callers work on shallow copies that share
// them, so a text has to be released or nulled before the pointer to it is overwritten.
constexpr uint32_t kPendingWatermark = 0x00800000;
constexpr size_t kWorkSize = 8192;

struct WtrmkCfgState {
    Flags flags;
    CFG_WatermarkSettings live{};
} g_wtrmkcfg;

#define WK(id, kind, field, ...) CFG_KEY(CFG_WatermarkSettings, S_WMARK, K_WMARK_##id, kind, field, 0, __VA_ARGS__)
// Both tables hold the same ten keys with the same defaults; they differ in where TOPMOST stands,
// so a new key belongs in both.
const Key kRead[] = {
    WK(PROMPT_BEFORE_STAMP, Int, promptBeforeStamp), WK(PROMPT_BEFORE_BANNER, Int, promptBeforeBanner),
    WK(VIEW, Int, view), WK(PRINT, Int, print), WK(COLOUR, Colour, colour, .number = 0xFFFF00), WK(FONT_SIZE, Measure, fontSize, .number = 10.0, .unit = CFG_UNIT_POINTS),
    WK(FONT, Text, font, .text = "Times New Roman"), WK(TOPMOST, Int, topmost), WK(BANNER_FONT_HEIGHT, Measure, bannerFontHeight, .number = 10.0, .unit = CFG_UNIT_POINTS),
    WK(BANNER_FONT, Text, bannerFont, .text = "Times New Roman"),
};
const Key kWrite[] = {
    WK(PROMPT_BEFORE_STAMP, Int, promptBeforeStamp), WK(PROMPT_BEFORE_BANNER, Int, promptBeforeBanner),
    WK(VIEW, Int, view), WK(PRINT, Int, print), WK(COLOUR, Colour, colour, .number = 0xFFFF00), WK(FONT_SIZE, Measure, fontSize, .number = 10.0, .unit = CFG_UNIT_POINTS),
    WK(FONT, Text, font, .text = "Times New Roman"), WK(BANNER_FONT_HEIGHT, Measure, bannerFontHeight, .number = 10.0, .unit = CFG_UNIT_POINTS), WK(BANNER_FONT, Text, bannerFont, .text = "Times New Roman"),
    WK(TOPMOST, Int, topmost),
};

std::string MessageKey(int n) {
    char key[128];
    snprintf(key, sizeof key, "%s %d", MsgText(K_WMARK_WATERMARK_MESSAGE).c_str(), n);
    return key;
}

std::string BannerKey(int n) {
    std::string fmt = MsgText(K_WMARK_BANNER_INFO_N);
    char key[128];
    snprintf(key, sizeof key, fmt.empty() ? "Banner Info %ld" : fmt.c_str(), static_cast<long>(n));
    return key;
}

// "\n" in the file is a line break in the text.
std::string FromFile(const char* v) {
    std::string out;
    for (const char* p = v; *p; ++p) {
        if (p[0] == '\\' && p[1] == 'n') {
            out += "\r\n";
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// Inverse of FromFile: CR LF becomes a backslash and n, while a lone CR or LF is copied as it is.
// A null text gives an empty string, so WatermarkWrite still lists the key of an unused slot.
std::string ToFile(const char* t) {
    std::string out;
    for (const char* p = t ? t : ""; *p; ++p) {
        if (p[0] == '\r' && p[1] == '\n') {
            out += "\\n";
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

int32_t HasMessages(const CFG_WatermarkSettings& w) {
    for (const char* m : w.messages)
        if (m) return 1;
    return 0;
}

void FreeMessages(CFG_WatermarkSettings& w) {
    for (char*& m : w.messages) FreeText(m);
    w.hasMessages = 0;
}

void FreeBanner(CFG_WatermarkSettings& w) {
    for (char*& b : w.banner) FreeText(b);
}

void ReadTexts(CFG_WatermarkSettings& w) {
    char* work = static_cast<char*>(RMM_Alloc(kWorkSize, 1));
    // Returns before the old texts are freed, so a failed allocation loses nothing already held.
    if (!work) return;
    FreeMessages(w);
    for (int n = 1; n <= 8; ++n) {
        // Cleared each time so that a text left from the previous key is not taken twice.
        work[0] = 0;
        CFG_ReadIniString(S_WMARK, RuntimeKey(MessageKey(n)), "", work, kWorkSize, nullptr);
        if (!work[0]) continue;
        w.messages[n - 1] = AllocText(FromFile(work));
        if (w.messages[n - 1]) w.hasMessages = 1;
    }
    FreeBanner(w);
    for (int n = 1; n <= 6; ++n) {
        work[0] = 0;
        CFG_ReadIniString(S_WMARK, RuntimeKey(BannerKey(n)), "", work, kWorkSize, nullptr);
        if (work[0]) w.banner[n - 1] = AllocText(FromFile(work));
    }
    RMM_Free(work);
}

void* WatermarkRead(uint32_t reload) {
    CFG_WatermarkSettings& w = g_wtrmkcfg.live;
    if (g_wtrmkcfg.flags.Begin(reload)) {
        // Texts go first: the assignment below would overwrite the pointers to them.
        FreeMessages(w);
        FreeBanner(w);
        w = CFG_WatermarkSettings{};
        SetDefaults(kRead, &w);
        SetDefaults(kWrite, &w);
    }
    if (reload && SettingsExists()) {
        ClearPending(kPendingWatermark);
        ReadKeys(kRead, &w);
        ReadTexts(w);
    }
    return &w;
}

// Texts of the live record that the new record no longer holds are freed.
template <size_t N> void ReleaseDropped(char* (&live)[N], char* const (&in)[N]) {
    for (size_t i = 0; i < N; ++i) {
        bool kept = false;
        // A text counts as kept wherever it stands in the new record, so moving message 1 to slot
        // 3 does not free it.
        for (size_t j = 0; j < N; ++j) kept |= live[i] && live[i] == in[j];
        if (live[i] && !kept) RMM_Free(live[i]);
        live[i] = nullptr;
    }
}

VXSTATUS WatermarkWrite(const void* record, uint32_t write) {
    WatermarkRead(0);
    CFG_WatermarkSettings& w = g_wtrmkcfg.live;
    if (record && record != &w) {
        const auto* in = static_cast<const CFG_WatermarkSettings*>(record);
        // Taken before the copy, because the UI is refreshed just when the presence of messages
        // changes; the caller's own hasMessages is recomputed.
        int32_t before = w.hasMessages;
        ReleaseDropped(w.messages, in->messages);
        ReleaseDropped(w.banner, in->banner);
        // From here the live record owns the texts the caller's record points to.
        w = *in;
        w.hasMessages = HasMessages(w);
        if (w.hasMessages != before) {
            if (Nb().uiRefresh) Nb().uiRefresh();
            else COM_UI_Refresh(nullptr);
        }
    }
    if (!WriteNow(write, kPendingWatermark)) return 0;
    // The &= below does not short-circuit, so a failed key does not keep the later ones from being
    // written.
    bool ok = WriteKeys(kWrite, &w);
    for (int n = 1; n <= 6; ++n)
        ok &= CFG_WriteIniString(S_WMARK, RuntimeKey(BannerKey(n)), ToFile(w.banner[n - 1]).c_str(), nullptr) == 0;
    for (int n = 1; n <= 8; ++n)
        ok &= CFG_WriteIniString(S_WMARK, RuntimeKey(MessageKey(n)), ToFile(w.messages[n - 1]).c_str(), nullptr) == 0;
    return ok ? 0 : -1;
}

void WatermarkClose() {
    FreeMessages(g_wtrmkcfg.live);
    FreeBanner(g_wtrmkcfg.live);
    g_wtrmkcfg.flags.Reset();
}

} // namespace

constinit const Category vx::cfg::kWatermarkCategory{WatermarkRead, WatermarkWrite, WatermarkClose, kPendingWatermark};

void CFG_DeleteBannerInfo(void) { FreeBanner(g_wtrmkcfg.live); }

// hasMessages of the live record stays as it was; a later write of the emptied copy then sees the
// change from 1 to 0 and refreshes the UI.
VXSTATUS CFG_DeleteWatermarkInfo(CFG_WatermarkSettings* record) {
    if (!record) return 0;
    // A copy shares its texts with the live record: those are gone from both.
    CFG_WatermarkSettings& live = g_wtrmkcfg.live;
    if (record != &live)
        for (char* m : record->messages)
            for (char*& l : live.messages)
                if (m && l == m) l = nullptr;
    FreeMessages(*record);
    return 0;
}
