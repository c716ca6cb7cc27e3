// Flat print settings for the engine API: banner texts, print switches and the choice of
// printer. Every text handed in is cut to the field that keeps it; every text handed out
// is measured against the caller's buffer before anything is written.
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/isl_print.h"
#include "vx/mpl.h"
#include "vx/rmm.h"
#include "vx/sel_num.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <strings.h>

namespace {

// Keeps the engine's print and banner settings by editing, in place, the records that
// CFG_GetDefaults hands out, and reports the printer list as quoted text. The setters fetch a
// record, change its fields and may pass it back through CFG_SetDefaults, while the printer calls
// walk or repoint the linked list inside the print record. The two text getters measure with
// strnlen first, so a short buffer yields an error code or fewer entries rather than a cut entry.
constexpr int32_t kBadArgument = ISL_PRINT_BAD_ARGUMENT;
constexpr int32_t kBufferTooSmall = ISL_PRINT_BUFFER_TOO_SMALL;
constexpr size_t kBannerText = 255;
constexpr double kBannerHeightMax = 4096.0;
// Passed as dither or threshold, this value (32767) means leave the stored setting alone, so 32767
// itself cannot be stored through ISL_SetPrintOptions.
constexpr int32_t kKeep = 0x7FFF;

// Copies at most size - 1 bytes and always terminates.
void CopyCut(char* field, size_t size, const char* text) {
    // A zero size must leave here, because size - 1 would wrap to a huge bound below.
    if (!size) return;
    size_t n = text ? strnlen(text, size - 1) : 0;
    if (n) memcpy(field, text, n);
    field[n] = 0;
}

// Positions 0 to 5 are their own slot and 20 shares slot 3, so a text set at 20 replaces one set
// at 3. Anything else gives -1, which the caller turns into a bad-argument result.
int32_t BannerSlot(int32_t position) {
    if (position >= 0 && position <= 5) return position;
    return position == 20 ? 3 : -1;
}

} // namespace

int32_t ISL_SetBannerPrintOptions(int32_t position, double height, int32_t unit, const char* font,
                                  const char* text, int32_t write) {
    int32_t slot = BannerSlot(position);
    if (slot < 0 || unit > 10) return kBadArgument;
    auto* w = static_cast<CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
    if (!w) return -1;
    // The height travels as text with four decimals, as a typed entry would; the bound is
    // taken in the caller's unit.
    char number[MPL_NUMBER_TEXT_SIZE] = {};
    SEL_OS_ftoa(number, sizeof number, height, 4);
    MPL_Meas m{};
    MPL_XlatSTRtoMEAS(number, unit, &m);
    // Written as a negated test so that a NaN, which fails every comparison, also becomes 0. A
    // value of -3 ends as 0 and 5000 ends as 4096.
    if (!(m.value >= 0.0)) m.value = 0.0;
    if (m.value > kBannerHeightMax) m.value = kBannerHeightMax;
    w->bannerFontHeight.unit = unit;
    w->bannerFontHeight.value = m.value;
    CopyCut(w->bannerFont, sizeof w->bannerFont, font);
    char* block = static_cast<char*>(RMM_Alloc(kBannerText + 1, 1));
    // The new block is obtained before the old one is freed, so a failed allocation leaves the
    // slot's earlier text in place. The slot owns its block, which is why the old one goes back
    // through RMM_Free.
    if (block) {
        CopyCut(block, kBannerText + 1, text);
        if (w->banner[slot]) RMM_Free(w->banner[slot]);
        w->banner[slot] = block;
    }
    // With write at zero the change stays in the record already edited above and CFG_SetDefaults
    // is not called.
    if (write && CFG_SetDefaults(CFG_WATERMARK, w, uint32_t(write)) != 0) return -1;
    return 0;
}

int32_t ISL_SetPrintOptions(int32_t center, int32_t dither, int32_t banner, int32_t merge, int32_t bilevel,
                            int32_t threshold, int32_t scaleType, int32_t mode, int32_t write) {
    auto* p = static_cast<CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0));
    if (!p) return -1;
    // These switches keep only their low 16 bits; kKeep has no special meaning for them and is
    // stored like any other number.
    p->center = uint16_t(center);
    p->banner = uint16_t(banner);
    p->merge = uint16_t(merge);
    p->bilevel = uint16_t(bilevel);
    p->scaleType = uint16_t(scaleType);
    p->mode = uint16_t(mode);
    if (dither != kKeep) p->ditherValue = int16_t(dither);
    if (threshold != kKeep) p->thresholdValue = threshold;
    CFG_SetDefaults(CFG_PRINT, p, uint32_t(write));
    return 0;
}

int32_t ISL_GetPrinterName(int32_t size, char* buffer) {
    if (!buffer) return kBadArgument;
    auto* p = static_cast<CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0));
    if (!p || !p->current) return -1;
    const CFG_PrinterEntry* c = p->current;
    // The field sizes bound each strnlen, so a field filled to its last byte without a terminator
    // is not read past its end; the lengths then serve as print precisions.
    size_t ln = strnlen(c->name, sizeof c->name), ld = strnlen(c->driver, sizeof c->driver),
           lp = strnlen(c->port, sizeof c->port);
    // Six quotes, two commas and the terminator.
    if (size < 0 || size_t(size) < ln + ld + lp + 9) return kBufferTooSmall;
    // Parts A, B and C need 3 + 9 = 12 bytes: eleven characters of text and the terminator.
    snprintf(buffer, size_t(size), "\"%.*s\",\"%.*s\",\"%.*s\"", int(ln), c->name, int(ld), c->driver,
             int(lp), c->port);
    return 0;
}

// Writes the printer count and the index of the current printer, then one quoted triple per
// printer. The count covers the whole list even when the buffer ends the triples early. If no
// triple was written the result is -1, though the buffer already holds the header, "0,0" for an
// empty list.
int32_t ISL_GetPrinterNames(int32_t size, char* buffer) {
    if (!buffer) return kBadArgument;
    auto* p = static_cast<CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0));
    if (!p) return -1;
    uint32_t count = 0, current = 0;
    for (const CFG_PrinterEntry* e = p->printers; e; e = e->next) {
        // Without a match the index stays 0, the same as when the first printer is current.
        if (e == p->current) current = count;
        ++count;
    }
    char line[32];
    int n = snprintf(line, sizeof line, "%u,%u", count, current);
    if (size <= 0 || n < 0 || n >= size) return kBufferTooSmall;
    memcpy(buffer, line, size_t(n) + 1);
    size_t used = size_t(n);
    bool any = false;
    for (const CFG_PrinterEntry* e = p->printers; e; e = e->next) {
        size_t ln = strnlen(e->name, sizeof e->name), ld = strnlen(e->driver, sizeof e->driver),
               lp = strnlen(e->port, sizeof e->port);
        size_t entry = ln + ld + lp + 9;  // a leading comma, six quotes and two commas
        // Entries go in whole or not at all, and the first one that does not fit ends the list
        // even if a later one is shorter.
        if (used + entry + 1 >= size_t(size)) break;
        snprintf(buffer + used, size_t(size) - used, ",\"%.*s\",\"%.*s\",\"%.*s\"", int(ln), e->name, int(ld),
                 e->driver, int(lp), e->port);
        used += entry;
        any = true;
    }
    return any ? 0 : -1;
}

// Name, driver and port must all match one listed printer, ignoring case. Only the record's
// current pointer moves, to an entry that the list still owns; CFG_SetDefaults is not called here.
int32_t ISL_SetPrinterName(const char* name, const char* driver, const char* port) {
    if (!name || !driver || !port) return kBadArgument;
    auto* p = static_cast<CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0));
    if (!p) return kBadArgument;
    for (CFG_PrinterEntry* e = p->printers; e; e = e->next) {
        if (strncasecmp(e->name, name, sizeof e->name) == 0 && strncasecmp(e->driver, driver, sizeof e->driver) == 0 &&
            strncasecmp(e->port, port, sizeof e->port) == 0) {
            p->current = e;
            return 0;
        }
    }
    return kBadArgument;
}

// Fetches the print and fax records with 1 where the other calls pass 0, and hands each straight
// back with a write value of 1. A category without a record is skipped, and the result is 0 either
// way.
int32_t ISL_RefreshPrintOptions(void) {
    for (CFG_Category c : {CFG_PRINT, CFG_FAX}) {
        void* record = CFG_GetDefaults(c, 1);
        if (record) CFG_SetDefaults(c, record, 1);
    }
    return 0;
}
