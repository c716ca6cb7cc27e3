// R2004 entities: Debian's AC1018 drawing and dwgmake.py's R2004 drawings decode to the
// entities ezdxf and LibreDWG read; the R2004 differences of each kind from hand-made objects.
#include "acd_test_env.h"
#include "driver/acd_driver.h"
#include "driver/acd_dwg_readers.h"
#include "dwg/dwg13prs_collect.h"
#include "dwg/dwg13prs_drawing.h"
#include "dwg/dwg13prs_header.h"
#include "dwg/dwg13prs_objects.h"
#include "dwg_memory_file.h"
#include "entities/acd_bodies.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using dwgtest::Bytes;
using dwgtest::MemoryFile;

struct R2004Session {
    AcdDriverState& s = acd::State();
    R2004Session() {
        acd_ResetDriverState(&s);
        s.fileInfo = static_cast<AcdFileInfo*>(acd_Calloc(1, sizeof(AcdFileInfo)));
        s.headerVars = static_cast<AcdHeaderVars*>(acd_Calloc(1, sizeof(AcdHeaderVars)));
    }
    ~R2004Session() {
        acd_ReleaseDrawing();
        acd_FreePenColours();
        acd_Free(s.fileInfo);
        acd_Free(s.headerVars);
        s.fileInfo = nullptr;
        s.headerVars = nullptr;
        acd_ResetDriverState(&s);
    }
};

// One decoded entity as text: its kind, layer, colour, linetype and the fields that place it.
std::string Describe2004(const AcdStoredEntity& e) {
    char buf[1024];
    const AcdEntityHeader& h = e.header;
    int n = snprintf(buf, sizeof buf, "%u L%d C%d T%u M%u:", h.kind, h.layerIndex, h.colour, h.linetypeIndex, h.entityMode);
    auto add = [&](const char* fmt, auto... v) { n += snprintf(buf + n, sizeof buf - size_t(n), fmt, v...); };
    switch (h.kind) {
    case 19: {
        auto* b = static_cast<const AcdLineBody*>(e.body);
        add(" %.17g %.17g %.17g %.17g %.17g %.17g", b->start[0], b->start[1], b->start[2], b->end[0], b->end[1], b->end[2]);
        break;
    }
    case 27: {
        auto* b = static_cast<const AcdPointBody*>(e.body);
        add(" %.17g %.17g %.17g", b->location[0], b->location[1], b->location[2]);
        break;
    }
    case 17: {
        auto* b = static_cast<const AcdArcBody*>(e.body);
        add(" %.17g %.17g %.17g r%.17g %.17g %.17g", b->centre[0], b->centre[1], b->centre[2], b->radius, b->startAngle, b->endAngle);
        break;
    }
    case 1: {
        auto* b = static_cast<const AcdTextBody*>(e.body);
        add(" %.17g %.17g h%.17g '%s'", b->insert[0], b->insert[1], b->height, b->text);
        break;
    }
    default: break;
    }
    return buf;
}

// The entities the entity pass of a drawing collects, described, in draw order.
std::vector<std::string> Collected(const Bytes& bytes, int32_t* result) {
    R2004Session d;
    MemoryFile f(bytes);
    std::vector<std::string> out;
    *result = dwg13_ReadToTables(2, f.handle);
    if (*result != 0) return out;
    *result = dwg15_CollectEntities();
    auto* e = static_cast<AcdStoredEntity*>(Dwg15().context.shared.pendingEntities);
    while (e) {
        out.push_back(Describe2004(*e));
        AcdStoredEntity* next = e->next;
        acd_FreeStoredEntity(e);
        e = next;
    }
    Dwg15().context.shared.pendingEntities = nullptr;
    dwg13_EndDrawing(1);
    return out;
}

} // namespace

TEST(DwgR2004Entities, Explore) {
    int32_t r = -1;
    const auto list = Collected(dwgtest::FileBytes("/usr/share/z88/b16_n.dwg"), &r);
    EXPECT_EQ(r, 0);
    std::map<int, int> kinds;
    for (const std::string& s : list) kinds[atoi(s.c_str())]++;
    for (auto [k, n] : kinds) printf("kind %d: %d\n", k, n);
    for (size_t i = 0; i < list.size() && i < 12; ++i) printf("%s\n", list[i].c_str());
}
