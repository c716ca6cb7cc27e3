// Plot data held in memory for the scanner's tests and fuzz targets.
#pragma once

#include "hpgl_parse.h"
#include "vx/eel.h"
#include "vx/mpl.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

// Plotter units as the reader stores them.
inline constexpr int32_t U = 4096;

struct HpglMemoryFile {
    std::string data;
    size_t pos = 0;
};

inline const HpglInputOps& HpglMemoryOps() {
    static const HpglInputOps ops{
        [](void* f, void* buffer, int32_t count) -> int32_t {
            auto* m = static_cast<HpglMemoryFile*>(f);
            const size_t n = std::min(size_t(count), m->data.size() - std::min(m->pos, m->data.size()));
            std::memcpy(buffer, m->data.data() + m->pos, n);
            m->pos += n;
            return int32_t(n);
        },
        [](void* f, int64_t position) -> int32_t {
            auto* m = static_cast<HpglMemoryFile*>(f);
            if (position < 0) return -1;
            m->pos = size_t(position);
            return 0;
        },
        [](void* f) -> int64_t { return int64_t(static_cast<HpglMemoryFile*>(f)->pos); },
        [](void* f) -> int64_t { return int64_t(static_cast<HpglMemoryFile*>(f)->data.size()); }};
    return ops;
}

// What one parse left.
struct HpglParseOutcome {
    int32_t result = 0;
    int32_t instructions = 0;
    int32_t unknown = 0;
    int64_t filePos = 0;
    HpglPageState state{};
};

inline std::vector<std::pair<long, std::string>>& HpglLogLines() {
    static std::vector<std::pair<long, std::string>> lines;
    return lines;
}

inline void HpglInstallMemoryLog() {
    HpglLogLines().clear();
    HpglState().Log = {
        [](uint32_t id, const char* text) { HpglLogLines().emplace_back(long(id), text ? text : ""); },
        [](int32_t id, intptr_t argument) { HpglLogLines().emplace_back(long(id), std::to_string(argument)); }};
}

// One parse of data from position start (a fresh state at 0), scanning or loading.
// keep, when given, receives the root group (the caller destroys it); map, when given, is the
// element map labels are measured under.
inline HpglParseOutcome HpglParseBytes(const std::string& data, bool loading = false, HpglPageState* from = nullptr,
                                       EEL_OBJECT** keep = nullptr, void* map = nullptr) {
    HpglModule& m = HpglState();
    HpglMemoryFile f{data, 0};
    m.Input = &HpglMemoryOps();
    HpglInstallMemoryLog();
    if (from) m.S = *from;
    else m.S = HpglPageState{};
    m.R = HpglReadRecord{};
    if (m.S.OverflowRatio <= 0) m.S.OverflowRatio = 1.0;
    m.S.LoadingPage = loading;
    m.S.ReadActive = 1;
    // The groups the windows make go into a root group of the parse's own.
    EEL_OBJECT* root = EEL_AllocObject(EEL_TYPE_GROUP);
    HpglParseOutcome o;
    o.result = HpglParse(root, &f, int64_t(data.size()), map);
    if (keep) *keep = root;
    else if (root) EEL_DestroyObject(root);
    o.instructions = m.InstructionCount;
    o.unknown = m.S.UnknownCount;
    o.filePos = m.S.FilePos;
    o.state = m.S;
    o.state.InFile = nullptr;
    m.Input = nullptr;
    return o;
}

// The map of plotter units (1,016 a inch) the plug-in draws labels under; one per process.
inline MPL_Map* HpglPlotterMap() {
    static MPL_Map* map = [] {
        MPL_Map* m = MPL_AllocMap();
        if (m) MPL_SetElemMap(1016, 1016, 0, 0, m);
        return m;
    }();
    return map;
}

// A loading parse whose root group lives as long as the value.
struct HpglParsed {
    EEL_OBJECT* root = nullptr;
    HpglParseOutcome o;
    explicit HpglParsed(const std::string& data, void* map = nullptr) { o = HpglParseBytes(data, true, nullptr, &root, map); }
    ~HpglParsed() {
        if (root) EEL_DestroyObject(root);
    }
    std::vector<EEL_OBJECT*> Elements() const {
        std::vector<EEL_OBJECT*> out;
        for (EEL_OBJECT* e = root ? root->u.group.first : nullptr; e; e = e->next) out.push_back(e);
        return out;
    }
    std::string Kinds() const {
        std::string k;
        for (EEL_OBJECT* e : Elements()) {
            const int32_t c = EGF_GetObjectClass(e);
            k += c == EEL_CLASS_LINE ? 'L' : c == EEL_CLASS_POLYLINE ? 'P' : c == EEL_CLASS_POLYGON ? 'G' : c == EEL_CLASS_ARC ? 'A' : c == EEL_CLASS_ELLIPSE ? 'E' : c == EEL_CLASS_TEXT ? 'T' : '?';
        }
        return k;
    }
};
