// Width groups of a font size: ranges of characters with one width each or one width for
// all, kept in a list; a new range takes precedence over the ranges it meets.
#include "fnt_internal.h"

#include <cstring>

#include "vx/rmm.h"

namespace vx::fnt {

WidthGroup* NewGroup(int32_t kind, uint16_t first, uint16_t last) {
    NoteFontChange();
    auto* g = static_cast<WidthGroup*>(RMM_CallocName(1, sizeof(WidthGroup), VX_HERE));
    if (!g) return nullptr;
    g->kind = kind;
    g->first = first;
    g->last = last;
    if (kind == FNT_GROUP_PROPORTIONAL && last >= first) {
        g->widths = static_cast<int16_t*>(RMM_CallocName(size_t(last - first + 1), 2, VX_HERE));
        if (!g->widths) {
            RMM_Free(g);
            return nullptr;
        }
    }
    return g;
}

void FreeGroups(WidthGroup* g) {
    if (g) NoteFontChange();
    while (g) {
        WidthGroup* next = g->next;
        if (g->widths) RMM_Free(g->widths);
        RMM_Free(g);
        g = next;
    }
}

int16_t GroupWidth(const WidthGroup* g, uint32_t code) {
    if (!g || code < g->first || code > g->last) return 0;
    if (g->kind == FNT_GROUP_FIXED) return g->width;
    return g->widths ? g->widths[code - g->first] : 0;
}

namespace {

// The group's characters lo..hi as a group of its own kind, widths kept.
WidthGroup* Piece(const WidthGroup* g, uint16_t lo, uint16_t hi) {
    WidthGroup* p = NewGroup(g->kind, lo, hi);
    if (!p) return nullptr;
    if (g->kind == FNT_GROUP_FIXED) p->width = g->width;
    else if (g->widths)
        memcpy(p->widths, g->widths + (lo - g->first), size_t(hi - lo + 1) * 2);
    return p;
}

bool Trim(WidthGroup* g, uint16_t lo, uint16_t hi) {
    WidthGroup* p = Piece(g, lo, hi);
    if (!p) return false;
    if (g->widths) RMM_Free(g->widths);
    g->first = p->first;
    g->last = p->last;
    g->widths = p->widths;
    g->width = p->width;
    RMM_Free(p);
    return true;
}

} // namespace

WidthGroup* PutGroup(SizeRecord* size, int32_t kind, uint16_t first, uint16_t last) {
    if (!size || last < first) return nullptr;
    NoteFontChange();
    WidthGroup** link = &size->groups;
    // The new range inside one existing group.
    for (WidthGroup* g = size->groups; g; g = g->next) {
        if (g->first <= first && last <= g->last) {
            if (g->kind == FNT_GROUP_PROPORTIONAL && kind == FNT_GROUP_PROPORTIONAL) return g;
            WidthGroup* made = NewGroup(kind, first, last);
            if (!made) return nullptr;
            WidthGroup* after = last < g->last ? Piece(g, uint16_t(last + 1), g->last) : nullptr;
            if (last < g->last && !after) {
                FreeGroups(made);
                return nullptr;
            }
            if (first > g->first) {
                if (!Trim(g, g->first, uint16_t(first - 1))) {
                    FreeGroups(made);
                    FreeGroups(after);
                    return nullptr;
                }
                made->next = after ? after : g->next;
                if (after) after->next = g->next;
                g->next = made;
            } else {
                // Nothing before the new range: the old group becomes what follows it.
                if (after) {
                    after->next = g->next;
                    made->next = after;
                } else {
                    made->next = g->next;
                }
                for (WidthGroup** l = &size->groups; *l; l = &(*l)->next)
                    if (*l == g) {
                        *l = made;
                        break;
                    }
                g->next = nullptr;
                FreeGroups(g);
            }
            return made;
        }
    }
    // Remove the groups inside the range, trim those that overlap one end.
    while (*link) {
        WidthGroup* g = *link;
        if (g->first >= first && g->last <= last) {
            *link = g->next;
            g->next = nullptr;
            FreeGroups(g);
            continue;
        }
        if (g->first < first && g->last >= first) {
            if (!Trim(g, g->first, uint16_t(first - 1))) return nullptr;
        } else if (g->last > last && g->first <= last) {
            if (!Trim(g, uint16_t(last + 1), g->last)) return nullptr;
        }
        link = &g->next;
    }
    WidthGroup* made = NewGroup(kind, first, last);
    if (!made) return nullptr;
    *link = made;
    return made;
}

} // namespace vx::fnt
