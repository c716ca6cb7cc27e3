// Hatch pattern files ("image.pat") of any content, read into a table kept by a small
// stand-in of the edit element library's hatch table.
#include <strings.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "objects/settings/cfg_neighbours.h"
#include "vx/flr.h"
#include "vx/msg.h"

namespace {

// Holds patterns in the order they were first added, each a name with its list of line records.
// Find ignores case and scans from the front. The pointer it returns points into the vector, so a
// later push_back to patterns can leave it dangling.
struct Table {
    std::vector<std::pair<std::string, std::vector<CFG_HatchLine>>> patterns;
    std::pair<std::string, std::vector<CFG_HatchLine>>* Find(const char* name) {
        for (auto& p : patterns)
            if (strcasecmp(p.first.c_str(), name) == 0) return &p;
        return nullptr;
    }
};

// The hooks are installed once per process and serve all later inputs.
void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    MSG_InitStringSubsystem();
    vx::later::Elements n{};
    n.addHatch = [](void** t, const CFG_HatchLine* l) {
        // The table is made by the first line added, so a file that yields none leaves the
        // caller's pointer null.
        if (!*t) *t = new Table;
        auto* table = static_cast<Table*>(*t);
        if (l->count > 40) __builtin_trap();
        // A name seen before, in whatever case, gains another line; a new one starts an entry with
        // this line.
        if (auto* p = table->Find(l->name)) p->second.push_back(*l);
        else table->patterns.push_back({std::string(l->name, strnlen(l->name, sizeof l->name)), {*l}});
    };
    n.getHatch = [](void* t, const char* name, int32_t) -> void* { return static_cast<Table*>(t)->Find(name); };
    n.removeHatchFamilies = [](void* t, const char* name, int32_t) -> int32_t {
        auto* p = static_cast<Table*>(t)->Find(name);
        // Returns -1 for an unknown name or a lone line; otherwise only the first line stays, so
        // five become one.
        if (!p || p->second.size() < 2) return -1;
        p->second.resize(1);
        return 0;
    };
    n.destroyHatchTable = [](void* t) { delete static_cast<Table*>(t); };
    vx::later::Set(n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    if (size > (1u << 20)) return 0;
    OBJ_Object* h = nullptr;
    if (FLR_OpenMemory(data, FLR_READ, static_cast<int32_t>(size), &h) != 0 || !h) return 0;
    void* table = nullptr;
    vx::cfg::ReadHatchLines(h, &table);
    FLR_Close(h);
    // Goes back through the hook that deletes it as the Table addHatch made.
    if (table) vx::later::Get().elements.destroyHatchTable(table);
    return 0;
}
