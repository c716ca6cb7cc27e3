// What the save tests share: an engine folder of their own with the build's mark and
// compression libraries and the test vector hub, a three-page G4 document made by
// ImageMagick with edit layers added, and helpers that run peers and watch files.
#pragma once

#include "doc_open_fixture.h"
#include "document/sdf/sdf_internal.h"
#include "vx/fmt.h"
#include "vx/sdf.h"

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <set>
#include <thread>

namespace savetest {

using docopen::CleanRows;
using docopen::StoreRows;
using rastertest::ReadBytes;
using rastertest::WriteBytes;

constexpr int32_t kNative = 0x1060000;

struct Page {
    OBJ_Object* page;
    std::vector<OBJ_Object*> layers;
    std::string rows;  // the raster layer's pixels
    int32_t width, length;
};

class SaveTest : public DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        engine_ = dir_ + "/engine";
        Link(VX_ENGINE_DIR "/VX2_mark.so", "VX2_mark.so");
        Link(VX_FMT_PLUGIN_DIR "/VX2_efl.so", "VX2_efl.so");
        Link(VX_ENGINE_DIR "/VX_recog.so", "VX_recog.so");
        if (withCompression_) Link(VX_ENGINE_DIR "/VX_gzx.so", "VX_gzx.so");
        vx::imh::ResetFileNames();
        vx::imh::ClearTable();
        vx::imh::ResetStubModules();
        HEL_OpenHeaderLib();
        ASSERT_EQ(FMT_BuildFormatList(), 0);
        MSG_ChangeMode(MSG_MODE_LOG);
        sys_ = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        sys_->saveDocPrefs = 1;
        unsetenv("VX_HUB_FAIL");
        unsetenv("VX_HUB_BLOCK");
    }
    void TearDown() override {
        for (OBJ_Object* o : held_) destroy(o);
        held_.clear();
        FMT_DestroyFormatList();
        vx::imh::ResetFileNames();
        vx::imh::ClearTable();
        DocTest::TearDown();
    }
    void Link(const std::string& from, const std::string& name) {
        std::filesystem::copy_file(from, engine_ + "/" + name, std::filesystem::copy_options::overwrite_existing);
    }
    std::string Out(const std::string& name) const { return dir_ + "/" + name; }
    OBJ_Object* Storage(const std::string& name) const { return fileStorage(dir_, name); }

    // Three G4 pages (from ImageMagick), each with its raster layer loaded; pages 1 and 2
    // also get an edit layer, and view scale 0.5.
    OBJ_Object* Document(std::vector<Page>& pages) {
        std::string tif = docopen::MultiPageTiff("src" + std::to_string(getpid()));
        std::filesystem::path p(tif);
        OBJ_Object* s = fileStorage(p.parent_path().string(), p.filename().string());
        OBJ_Object* doc = DOC_CreateDocumentObj(nullptr, "Book", s, 0);
        destroy(s);
        EXPECT_NE(doc, nullptr);
        if (!doc) return nullptr;
        held_.push_back(doc);
        double half = 0.5;
        int i = 0;
        for (OBJ_Object* page : children(doc)) {
            Page pg{page, {}, {}, 0, 0};
            OBJ_Object* raster = OBJ_GetFirstChildTrace(page, VX_HERE);
            EXPECT_EQ(ELS_Func(raster, ELS_LOAD_FULL_RASTER, 0, 0), 0);
            Header* h = HEL_Data(getp<OBJ_Object>(raster, 122));
            pg.width = h->width;
            pg.length = h->length;
            pg.rows = CleanRows(StoreRows(getp<OBJ_Object>(raster, 121), h->width, h->length), h->width);
            pg.layers.push_back(raster);
            if (i < 2) {
                std::string name = "notes " + std::to_string(i + 1);
                OBJ_Object* edit = DOC_CreateLayer(name.c_str(), nullptr, DOC_LOADED, 0, 2, 0);
                EXPECT_EQ(insert(page, raster, edit), 0);
                pg.layers.push_back(edit);
                ISL_SetViewProperty(nullptr, page, DOC_VIEW_SCALE, VXLPARAM(&half));
            }
            pages.push_back(pg);
            ++i;
        }
        DOC_Set(doc, DOC_SET_MODIFIED, 0, 0);
        return doc;
    }
    // Gives the object a target storage (the property takes the reference) and format.
    void Target(OBJ_Object* o, const std::string& name, int32_t format) {
        set(o, 136, VXLPARAM(Storage(name)));
        set(o, 133, format);
    }
    // Names of the ".TMP" files in the test folder.
    std::vector<std::string> Temporaries() const {
        std::vector<std::string> out;
        for (auto& e : std::filesystem::directory_iterator(dir_)) {
            std::string n = e.path().filename().string();
            if (n.size() > 4 && n.substr(n.size() - 4) == ".TMP") out.push_back(n);
        }
        return out;
    }
    // Runs the save in a child process and kills it with SIGKILL once `ready` says so.
    template <class Save, class Ready> void KillDuring(Save save, Ready ready) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            save();
            _exit(0);
        }
        bool seen = false;
        for (int i = 0; i < 2000 && !seen; ++i) {
            seen = ready();
            if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(seen) << "the save never reached the point to kill it at";
        EXPECT_TRUE(WIFSIGNALED(status)) << "the save ended before it was killed";
    }
    // Runs the save in a child process whose files may grow to `bytes` only: the write that
    // passes the limit kills it (SIGXFSZ) in the middle of the file, however fast the save is.
    template <class Save> void KillAtFileSize(Save save, rlim_t bytes) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            signal(SIGXFSZ, SIG_DFL);
            rlimit limit{bytes, bytes};
            setrlimit(RLIMIT_FSIZE, &limit);
            save();
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the save ended before it was killed";
        EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
        EXPECT_FALSE(Temporaries().empty()) << "the save was killed before it wrote";
    }
    // A peer's output; its exit status in `status`.
    std::string Peer(const std::vector<std::string>& argv, int* status = nullptr) {
        std::string out = Out("peer" + std::to_string(++peers_) + ".txt");
        int r = rastertest::Run(argv, out);
        if (status) *status = r;
        return ReadBytes(out);
    }
    OBJ_Object* Reload(const std::string& name, VXSTATUS* status) {
        OBJ_Object* s = Storage(name);
        OBJ_Object* root = vx::doc::openNative(nullptr, "Again", s, status);
        destroy(s);
        if (root) held_.push_back(root);
        return root;
    }

    bool withCompression_ = true;
    std::string engine_;
    CFG_SystemSettings* sys_ = nullptr;
    std::vector<OBJ_Object*> held_;
    int peers_ = 0;
};

} // namespace savetest
