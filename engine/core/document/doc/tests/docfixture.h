// Shared fixture of the document model tests: a fresh object registry with the document
// hooks, default seams, and settings read from an empty private folder.
#pragma once

#include "../doc_internal.h"
#include "platform/imh_internal.h"
#include "vx/later.h"
#include "objects/ui/uicfg_internal.h"
#include "os/folders.h"
#include "testsupport/temp_folders.h"
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/els.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/rmm.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// Each test starts with nothing kept from the one before: settings, library names and table,
// delayed work, switches and object registry are reset in SetUp and dropped again in TearDown.
// Derived fixtures call SetUp first and TearDown last. The static helpers shorten the traced calls
// and own nothing.
class DocTest : public ::testing::Test {
protected:
    void SetUp() override {
        // When an ASSERT fails in SetUp, the test body is skipped but TearDown still runs.
        ASSERT_TRUE(folders_.Make("doc-"));
        dir_ = folders_.dir();
        // Settings still open from an earlier test would be used again; closing them makes
        // CFG_GetDefaults below read from the new folder.
        CFG_CloseLib();
        // The settings file's name and the library table are kept once found: they would
        // still name the last test's folders and the libraries (or their absence) there.
        vx::imh::ResetFileNames();
        vx::imh::ClearTable();
        OBJ_ResetRegistry();
        vx::later::Reset();
        vx::ui::ResetSwitches();
        DOC_InstallObjectHooks();
        file_ = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
        ASSERT_NE(file_, nullptr);
        docs_ = dir_ + "/docs";
        // Changes the setting in memory; the folder is named here but not created.
        snprintf(file_->documentDir, sizeof file_->documentDir, "%s", docs_.c_str());
    }
    void TearDown() override {
        vx::later::Reset();
        vx::ui::ResetSwitches();
        CFG_CloseLib();
        vx::imh::ResetFileNames();
        vx::imh::ClearTable();
        OBJ_FreeRegistry();
        // The folders go last, once the settings and the library table that refer to them have
        // been dropped.
        folders_.Release();
    }

    static int32_t blocksInUse() {
        int32_t n = 0;
        RMM_GetRMMStatistics(&n, nullptr, nullptr, nullptr, nullptr);
        return n;
    }
    static VXLPARAM get(OBJ_Object* o, int32_t id) { return ISL_GetProperty(o, id); }
    static VXSTATUS set(OBJ_Object* o, int32_t id, VXLPARAM v) { return ISL_SetProperty(o, id, v); }
    // The cast is unchecked: T must match what the property really holds. A property of 0 comes
    // back as a null pointer.
    template <class T> static T* getp(OBJ_Object* o, int32_t id) {
        return reinterpret_cast<T*>(ISL_GetProperty(o, id));
    }
    static int refs(OBJ_Object* o) { return OBJ_GetReferenceTrace(o, VX_HERE); }
    static OBJ_Object* parent(OBJ_Object* o) { return OBJ_GetParentTrace(o, VX_HERE); }
    static VXSTATUS insert(OBJ_Object* p, OBJ_Object* pos, OBJ_Object* o) {
        return OBJ_InsertObjectTrace(p, pos, o, VX_HERE);
    }
    static VXSTATUS destroy(OBJ_Object* o) { return OBJ_DestroyObjectTrace(o, VX_HERE); }
    // Lists the children from first to last, including those marked deleted. On a page that was
    // unloaded, asking for the first child brings its layer back, so this can't be used to see
    // what is in memory.
    static std::vector<OBJ_Object*> children(OBJ_Object* o) {
        std::vector<OBJ_Object*> v;
        for (OBJ_Object* c = OBJ_GetFirstChildTrace(o, VX_HERE); c;
             c = OBJ_GetNextSiblingTrace(c, VX_HERE))
            v.push_back(c);
        return v;
    }
    OBJ_Object* fileStorage(const std::string& folder, const std::string& name) const {
        FLR_FileSpec spec{};
        // snprintf cuts a longer name to the field and still terminates it. The caller owns the
        // returned storage and has to destroy it.
        snprintf(spec.folder, sizeof spec.folder, "%s", folder.c_str());
        snprintf(spec.name, sizeof spec.name, "%s", name.c_str());
        return FLR_CreateFileStorage(&spec, 0, 0);
    }
    // A page with `layers` layers of the given kind.
    static OBJ_Object* pageWithLayers(int layers, int32_t kind = 2) {
        OBJ_Object* page = DOC_CreateNewPage();
        for (int i = 0; i < layers; i++) {
            OBJ_Object* l = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, kind, 0);
            // The page as position appends, so children() returns the layers in the order made.
            // The page owns them, and the caller destroys just the page.
            EXPECT_EQ(insert(page, page, l), 0);
        }
        return page;
    }

    vxtest::TempFolders folders_;
    std::string dir_, docs_;
    CFG_FileSettings* file_ = nullptr;
};
