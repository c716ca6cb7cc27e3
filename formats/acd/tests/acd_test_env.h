// What the driver's tests share: one settings file, log and temporary folder per process,
// and a page holding an edit layer for each test.
#pragma once

#include "driver/acd_driver.h"
#include "driver/acd_entries.h"
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/rmm.h"
#include "vx/sel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <system_error>

#include <unistd.h>

namespace acdtest {

// Removes the shared folder when the process that made it ends (a forked child leaves it).
struct SharedDirRemover {
    std::string path;
    pid_t owner = 0;
    ~SharedDirRemover() {
        std::error_code ignored;
        if (!path.empty() && getpid() == owner) std::filesystem::remove_all(path, ignored);
    }
};

inline const std::string& SharedDir() {
    static SharedDirRemover remover;
    static const std::string shared = [] {
        const char* base = getenv("VX_TEST_TMP");
        std::string root = base && *base ? base : ::testing::TempDir();
        std::filesystem::create_directories(root);
        std::string t = root + "/acd-XXXXXX";
        if (!mkdtemp(t.data())) return std::string();
        std::filesystem::create_directories(t + "/tmp");
        setenv("TMPDIR", (t + "/tmp").c_str(), 1);
        remover.path = t;
        remover.owner = getpid();
        return t;
    }();
    return shared;
}

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Asked once a program for each module: most peer cases ask first, and an import of ezdxf
// costs a third of a second.
inline bool HavePython(const char* module) {
    static std::map<std::string, bool> known;
    const auto at = known.find(module);
    if (at != known.end()) return at->second;
    const bool have = system(("/usr/bin/python3 -c 'import " + std::string(module) + "' >/dev/null 2>&1").c_str()) == 0;
    known.emplace(module, have);
    return have;
}

inline bool HaveEzdxf() { return HavePython("ezdxf"); }

// What a peer command prints on its standard output.
inline std::string Shell(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// An entry's result for the file at path read into layer; -9998 when it cannot be opened.
inline int32_t ReadWith(int32_t (*entry)(OBJ_Object*, FLR_FileSpec*, OBJ_Object*), OBJ_Object* layer,
                        const std::string& path) {
    FLR_FileSpec spec{};
    const size_t slash = path.rfind('/');
    snprintf(spec.folder, sizeof spec.folder, "%s", path.substr(0, slash).c_str());
    snprintf(spec.name, sizeof spec.name, "%s", path.substr(slash + 1).c_str());
    OBJ_Object* file = nullptr;
    if (FLR_OpenFile(&spec, FLR_READ | FLR_RANDOM, &file) != 0 || !file) return -9998;
    const int32_t r = entry(layer, &spec, file);
    FLR_Close(file);
    return r;
}

inline int32_t ReadDxfFile(OBJ_Object* layer, const std::string& path) { return ReadWith(iACD_ReadDXFFile, layer, path); }

// An element's outline: its class, the points that place it (line: start, end; arc,
// ellipse: centre; polygon: its points), a group's flags and its depth below the root.
struct Outline {
    int cls;
    std::vector<MPL_Point> points;
    uint32_t groupFlags = 0;
    int depth = 0;
    bool operator==(const Outline& o) const {
        if (cls != o.cls || depth != o.depth || groupFlags != o.groupFlags || points.size() != o.points.size())
            return false;
        for (size_t i = 0; i < points.size(); ++i)
            if (points[i].x != o.points[i].x || points[i].y != o.points[i].y) return false;
        return true;
    }
};

inline void CollectOutlines(EEL_OBJECT* first, std::vector<Outline>& out, int depth) {
    for (EEL_OBJECT* e = first; e; e = e->next) {
        Outline x{int(EGF_GetObjectClass(e)), {}, 0, depth};
        switch (x.cls) {
        case EEL_CLASS_LINE: x.points = {e->u.line.start, e->u.line.end}; break;
        case EEL_CLASS_ARC: x.points = {e->u.arc.centre}; break;
        case EEL_CLASS_ELLIPSE: x.points = {e->u.ellipse.centre}; break;
        case EEL_CLASS_POLYGON:
            for (uint32_t i = 0; i < e->u.polygon.pointCount; ++i) x.points.push_back(e->u.polygon.points[i]);
            break;
        case EEL_CLASS_GROUP: x.groupFlags = e->u.group.groupFlags; break;
        default: break;
        }
        out.push_back(x);
        if (x.cls == EEL_CLASS_GROUP) CollectOutlines(e->u.group.first, out, depth + 1);
    }
}

inline int32_t BlocksInUse() {
    int32_t n = 0;
    RMM_GetRMMStatistics(&n, nullptr, nullptr, nullptr, nullptr);
    return n;
}

class Engine : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string& shared = SharedDir();
        ASSERT_FALSE(shared.empty());
        SEL_SetINIFilename((shared + "/settings.ini").c_str());
        MSG_InitStringSubsystem();
        log_ = shared + "/engine.log";
        ASSERT_EQ(MSG_Login(log_.c_str(), MSG_MODE_LOG | MSG_MODE_FILELINE), 0);
        logStart_ = ReadAll(log_).size();
        file_ = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
        ASSERT_NE(file_, nullptr);
        saved_ = *file_;
    }
    void TearDown() override {
        if (page_) OBJ_DestroyObjectTrace(page_, __FILE__, __LINE__);
        page_ = nullptr;
        if (file_) *file_ = saved_;
        MSG_Logout();
        MSG_Login(nullptr, MSG_MODE_QUIET);
    }
    // A page with one vector layer carrying edit data and a dash table.
    OBJ_Object* NewLayer() {
        if (page_) OBJ_DestroyObjectTrace(page_, __FILE__, __LINE__);
        page_ = DOC_CreatePage("drawing", nullptr, DOC_LOADED, 0);
        OBJ_Object* layer = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 8, 0);
        if (!page_ || !layer) return nullptr;
        if (OBJ_InsertObjectTrace(page_, nullptr, layer, __FILE__, __LINE__) != 0) return nullptr;
        if (!ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)) EEL_CreateEdtDesc(layer, 0, __FILE__, __LINE__);
        EEL_EDTDESC* d = Edit(layer);
        if (d && !d->dashTable) d->dashTable = EGF_CreateDashRecord();
        return layer;
    }
    static EEL_EDTDESC* Edit(OBJ_Object* layer) {
        auto* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA));
        return data ? EEL_GetEdtDesc(data) : nullptr;
    }
    std::string Log() {
        std::string text = ReadAll(log_);
        return text.size() > logStart_ ? text.substr(logStart_) : std::string();
    }
    // The driver converting straight into the layer: a cleared state whose model view draws
    // into the layer's root; EndDirect frees the view.
    AcdViewContext* BeginDirect(OBJ_Object* layer) {
        AcdDriverState& s = acd::State();
        acd_ResetDriverState(&s);
        s.targetLayer = layer;
        s.modelContext = acd_NewViewContext(nullptr, nullptr);
        if (s.modelContext) s.modelContext->targetList = Edit(layer)->root;
        return s.modelContext;
    }
    static void EndDirect() {
        AcdDriverState& s = acd::State();
        if (!s.modelContext) return;
        s.modelContext->targetList = nullptr;
        acd_FreeViewContext(s.modelContext);
        s.modelContext = nullptr;
    }
    OBJ_Object* page_ = nullptr;
    CFG_FileSettings* file_ = nullptr;
    CFG_FileSettings saved_{};
    std::string log_;
    size_t logStart_ = 0;
};

} // namespace acdtest
