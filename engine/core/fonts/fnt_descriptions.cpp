// Font descriptions: documents define fonts by their metrics and widths, and read them back.
#include "fnt_internal.h"

#include <cstdio>
#include <cstring>

#include "vx/rmm.h"

namespace vx::fnt {

// Creates or overwrites the row of the described face. The row ends with one size holding one
// proportional width group, whatever it held before. The description's blocks are copied, so the
// caller keeps its own memory. Returns -1 when the input is refused or when the size record, group
// or width array cannot be allocated.
int32_t StoreDescription(FontPool* pool, const FontDescription* d) {
    FontChangeScope changing;
    FontNameTable* names = PoolNames(pool);
    FontInfoTable* info = PoolInfo(pool);
    if (!names || !info || !d) return -1;
    // Widths cover codes 0 to 256 only.
    if (d->last > 256 || d->last < d->first) return -1;
    char face[FNT_DESC_NAME + 1];
    // Copies at most FNT_DESC_NAME - 1 characters and always terminates, so a name that fills its
    // field without a terminator is not read past its end.
    snprintf(face, sizeof face, "%.*s", FNT_DESC_NAME - 1, d->faceName);
    int32_t row = FindName(names, face);
    bool fresh = row < 0;
    if (fresh) {
        if (AddName(names, face, &row) != 0) return -1;
        // The name table and the info table share row numbers. If the info table cannot grow, the
        // name just added is taken out again, so no name is left without its row.
        if (InfoTblGrow(info, row) != 0) {
            DropLastName(names);
            return -1;
        }
        info->rows[row].offset = -1;
        info->rows[row].flags |= kRowDefined;
    } else if (InfoTblGrow(info, row) != 0) {
        return -1;
    }
    FontInfoRow& r = info->rows[row];
    // An existing row is read in before kRowLoaded is set, because the code below looks at its old
    // sizes, groups and blocks to reuse or free them.
    if (!fresh) EnsureRowLoaded(info, row);
    r.flags |= kRowChanged | kRowDefined | kRowLoaded;
    if (!r.sizes) {
        r.sizes = static_cast<SizeRecord*>(RMM_CallocName(1, sizeof(SizeRecord), VX_HERE));
        if (!r.sizes) return -1;
    } else {
        // Only size 1 describes the font now.
        for (int32_t i = 1; i < r.data.sizeCount; ++i) FreeGroups(r.sizes[i].groups), r.sizes[i].groups = nullptr;
    }
    r.data.kind = d->kind;
    r.data.charset = d->charset;
    r.data.value = d->value;
    r.data.pitchFamily = d->pitchFamily;
    // The array itself keeps its old length. Records past the first have had their groups freed
    // and nulled above, so the smaller count leaves no groups behind.
    r.data.sizeCount = 1;
    // The description's flags go in by three masks: 0xFFF here, 0x3C000 once the widths are stored
    // and 0x3000 once the embedded data is. Together they make up the 0x3FFFF that DescribeRow
    // hands back.
    r.descFlags = (r.descFlags & ~0xFFFu) | (d->flags & 0xFFFu);
    SizeRecord& s = r.sizes[0];
    s.height = d->height;
    s.ascent = d->ascent;
    s.descent = d->descent;
    s.externalLeading = d->externalLeading;
    s.internalLeading = d->internalLeading;
    s.missingWidth = d->missingWidth;
    s.averageWidth = d->averageWidth;
    WidthGroup* g = s.groups;
    // A group of another kind cannot hold one width per code, so its whole chain is freed and a
    // new group made. A proportional group is kept, but the groups after it go, since one group
    // now covers the font.
    if (!g || g->kind != FNT_GROUP_PROPORTIONAL) {
        FreeGroups(s.groups);
        s.groups = g = NewGroup(FNT_GROUP_PROPORTIONAL, d->first, d->last);
        if (!g) return -1;
    } else {
        FreeGroups(g->next);
        g->next = nullptr;
    }
    if (g->first != d->first || g->last != d->last || !g->widths) {
        // The cached device widths are dropped along with the old code range. A new row skips
        // this.
        if (!fresh && r.gdiWidths) {
            RMM_Free(r.gdiWidths);
            r.gdiWidths = nullptr;
        }
        for (int32_t*& italic : r.gdiItalicWidths)
            if (!fresh && italic) {
                RMM_Free(italic);
                italic = nullptr;
            }
        // Codes 32 to 126 need 126 - 32 + 1 = 95 entries of two bytes. The old array is freed only
        // once the new one exists, so a failed allocation leaves the group's range and widths
        // still matching.
        auto* w = static_cast<int16_t*>(RMM_CallocName(size_t(d->last - d->first + 1), 2, VX_HERE));
        if (!w) return -1;
        if (g->widths) RMM_Free(g->widths);
        g->widths = w;
        g->first = d->first;
        g->last = d->last;
    }
    // The description's widths are indexed by the code itself, the group's from its first code.
    // With first = 32 the width of code 65 lands in entry 33.
    memcpy(g->widths, d->widths + d->first, size_t(d->last - d->first + 1) * 2);
    r.descFlags = (r.descFlags & ~0x3C000u) | (d->flags & 0x3C000u);
    // A first byte of 0 counts as no encoding, and the row then keeps the one it had. A failed
    // allocation also leaves the row without a new encoding, but does not fail the call.
    if (d->encoding && d->encoding[0] > 0) {
        if (!r.encoding) r.encoding = static_cast<uint8_t*>(RMM_AllocName(FNT_ENCODING_BLOCK, 1, VX_HERE));
        if (r.encoding) memcpy(r.encoding, d->encoding, FNT_ENCODING_BLOCK);
    }
    // Embedded data is replaced as a whole: a description without any clears what the row held.
    // The length is set only after a successful copy, so it does not promise bytes that are
    // missing.
    if (r.embedded) RMM_Free(r.embedded);
    r.embedded = nullptr;
    r.embeddedLength = 0;
    if (d->embedded && d->embeddedLength) {
        r.embedded = static_cast<uint8_t*>(RMM_AllocName(d->embeddedLength, 1, VX_HERE));
        if (r.embedded) {
            memcpy(r.embedded, d->embedded, d->embeddedLength);
            r.embeddedLength = d->embeddedLength;
        }
    }
    r.descFlags = (r.descFlags & ~0x3000u) | (d->flags & 0x3000u);
    // This bit lies above the 18 taken from the description, so a redefined row keeps its value
    // and only a new row has it cleared.
    if (fresh) r.descFlags &= ~0x40000u;
    return 0;
}

} // namespace vx::fnt

using namespace vx::fnt;

VXSTATUS FNT_DefineFont(FontDescription* d) {
    FontPool* pool = EnsurePool();
    if (!pool || !d) return -1;
    FontChangeScope changing;
    // Bits 10 and 11 select the embedded step, so flags of 0x400 give 1 here. It runs only when
    // there are bytes as well, and its failure ends the call before StoreDescription changes the
    // row.
    if (((d->flags >> 10) & 3) != 0 && d->embeddedLength != 0 && d->embedded) {
        int32_t rc = DefineEmbedded(pool, d);
        if (rc != 0) return rc;
    }
    return StoreDescription(pool, d);
}

// Fills the record from the row's first size and that size's first group. The encoding and
// embedded pointers lead into the row itself, so the caller must not free them, and a later
// StoreDescription for the face can make them stale.
int32_t vx::fnt::DescribeRow(FontPool* pool, const char* faceName, FontDescription* out) {
    if (!pool || !faceName || !out) return -1;
    int32_t row = FindName(PoolNames(pool), faceName);
    FontInfoTable* info = PoolInfo(pool);
    if (row < 0 || EnsureRowLoaded(info, row) != 0) return -1;
    const FontInfoRow& r = info->rows[row];
    // Clearing first means that a row without sizes or groups yields zero metrics and widths
    // instead of old contents.
    memset(out, 0, sizeof *out);
    // The name comes from the table, so the caller gets it as stored and not as it was asked for.
    snprintf(out->faceName, sizeof out->faceName, "%.*s", FNT_DESC_NAME - 1, PoolNames(pool)->entries[row].name);
    out->kind = r.data.kind;
    out->charset = r.data.charset;
    out->value = r.data.value;
    out->pitchFamily = r.data.pitchFamily;
    if (r.data.sizeCount > 0) {
        const SizeRecord& s = r.sizes[0];
        out->height = s.height;
        out->ascent = s.ascent;
        out->descent = s.descent;
        out->externalLeading = s.externalLeading;
        out->internalLeading = s.internalLeading;
        out->missingWidth = s.missingWidth;
        out->averageWidth = s.averageWidth;
        if (const WidthGroup* g = s.groups) {
            out->first = g->first;
            // A group that runs to code 300 is reported as ending at 256, in step with the widths
            // copied below.
            out->last = g->last < FNT_DESC_WIDTHS ? g->last : FNT_DESC_WIDTHS - 1;
            // The record holds codes 0 to 256; a wider group is cut there.
            for (uint32_t c = g->first; c <= g->last && c < FNT_DESC_WIDTHS; ++c)
                out->widths[c] = GroupWidth(g, c);
        }
    }
    // Only the 18 bits that StoreDescription accepts are returned; the row's own higher bits stay
    // inside.
    out->flags = r.descFlags & 0x3FFFFu;
    out->encoding = r.encoding && r.encoding[0] > 0 ? r.encoding : nullptr;
    if (r.embedded && r.embeddedLength) {
        out->embedded = r.embedded;
        out->embeddedLength = r.embeddedLength;
    }
    return 0;
}

VXSTATUS FNT_GetFontDescription(const char* faceName, FontDescription* out) {
    return DescribeRow(EnsurePool(), faceName, out);
}

VXSTATUS FNT_GetFontData(const char* faceName, FontData* out) {
    FontPool* pool = EnsurePool();
    if (!pool || !faceName) return -1;
    int32_t row = FindName(PoolNames(pool), faceName);
    if (row < 0) return -1;
    // A null out turns the call into a test of whether the name is known.
    if (out) {
        FontInfoTable* info = PoolInfo(pool);
        // The info table can be shorter than the name table. A name with no row there still
        // succeeds, with all fields zero.
        if (row < info->count) {
            EnsureRowLoaded(info, row);
            *out = info->rows[row].data;
        } else {
            memset(out, 0, sizeof *out);
        }
    }
    return 0;
}
