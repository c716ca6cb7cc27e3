// Compressed MI files through a test engine folder: "GZIP/gzip.exe" is Debian's gzip and
// "cmprsw.exe" a stand-in over ncompress, each present or not; files made by gzip and
// compress; the gzip library's fallback; a planted link; nothing left behind.
#include <gtest/gtest.h>

#include "mibread.h"
#include "miread.h"
#include "os/folders.h"
#include "vector_layer.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/stubs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

class MiBinary : public vxtest::VectorReadTest {
protected:
    MiBinary() : VectorReadTest("mi_binary") {}
    void SetUp() override {
        VectorReadTest::SetUp();
        log_ = (dir_ / "ran.log").string();
        const std::string make = std::string("/usr/bin/python3 '") + VX_MI_GENERATOR + "' records '" + (dir_ / "plain.mi").string() +
                                 "' '" + (dir_ / "plain.txt").string() + "'";
        ASSERT_EQ(std::system(make.c_str()), 0);
        const std::string plain = (dir_ / "plain.mi").string();
        ASSERT_EQ(std::system(("gzip -9 -c '" + plain + "' > '" + plain + ".gz'").c_str()), 0);
        ASSERT_EQ(std::system(("compress -c '" + plain + "' > '" + plain + ".Z'").c_str()), 0);
        // The plain read, and the libraries it and the gzip library's fallback load, come
        // from the real engine folder before the test's own stands in for it.
        OBJ_Object* handle = nullptr;
        OBJ_Object* layer = Layer(plain, &handle);
        ASSERT_NE(layer, nullptr);
        void* slot = nullptr;
        ASSERT_EQ(iMI_ReadFile(layer, &slot, handle), 0);
        if (slot) infos_.push_back(slot);
        auto* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA));
        for (const EEL_OBJECT* e = EEL_GetEdtDesc(data)->root->u.group.first; e; e = e->next) plainElements_++;
        GZX_Unzip("", "", 0);
        temp_ = dir_ / "tmp";
        fs::create_directories(temp_);
        mi_SetTempFolderForTests(temp_.string());
        engine_ = dir_ / "engine";
        fs::create_directories(engine_);
        os::folders::SetEngine(engine_.string());
    }
    void TearDown() override {
        os::folders::SetEngine("");
        mi_SetTempFolderForTests("");
        VectorReadTest::TearDown();
    }
    void Gzip(const std::string& target = "/usr/bin/gzip") {
        fs::create_directories(engine_ / "GZIP");
        fs::create_symlink(target, engine_ / "GZIP" / "gzip.exe");
    }
    // The stand-in: the arguments as the reader gives them, the copy's size logged, the
    // output made by ncompress.
    void Compress() {
        const fs::path p = engine_ / "cmprsw.exe";
        std::ofstream(p) << "#!/bin/sh\n"
                            "[ \"$1 $2 $3 $4\" = \"compress -pv -db 12\" ] || exit 3\n"
                            "echo \"compress $(stat -c %s \"$5\")\" >> '" << log_ << "'\n"
                            "exec /usr/bin/compress -d -c \"$5\" > \"$6\"\n";
        fs::permissions(p, fs::perms::owner_all);
    }
    // What the temporary folder holds of the reader's names.
    // What the test's temporary folder holds.
    std::set<std::string> Leftovers() const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(temp_)) out.insert(e.path().filename().string());
        return out;
    }
    int32_t ReadBinary(const std::string& path, size_t* elements) {
        OBJ_Object* handle = nullptr;
        OBJ_Object* layer = Layer(path, &handle);
        if (!layer || !handle) return -999;
        void* slot = nullptr;
        const int32_t r = iMI_ReadBinaryFile(layer, &slot, handle);
        if (slot) infos_.push_back(slot);
        *elements = 0;
        auto* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA));
        EEL_EDTDESC* d = data ? EEL_GetEdtDesc(data) : nullptr;
        for (const EEL_OBJECT* e = d && d->root ? d->root->u.group.first : nullptr; e; e = e->next) ++*elements;
        return r;
    }
    std::string Log() {
        std::ifstream in(log_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path engine_, temp_;
    std::string log_;
    size_t plainElements_ = 0;
};

TEST_F(MiBinary, EachMethodReadsWhatItsProgramMade) {
    const size_t plainElements = plainElements_;
    ASSERT_GT(plainElements, 5u);
    const std::set<std::string> before = Leftovers();
    const std::string gz = (dir_ / "plain.mi.gz").string(), z = (dir_ / "plain.mi.Z").string();
    size_t n = 0;
    // Neither program: 927 and nothing read or copied.
    EXPECT_EQ(ReadBinary(gz, &n), -1);
    EXPECT_EQ(mi_BinaryMessageForTests(), 927u);
    EXPECT_EQ(Leftovers(), before);
    // gzip alone reads a gzip file.
    Gzip();
    EXPECT_EQ(ReadBinary(gz, &n), 0);
    EXPECT_EQ(n, plainElements);
    EXPECT_EQ(mi_BinaryMessageForTests(), 0u);
    EXPECT_EQ(Leftovers(), before);
    // With both the compress program is used, on a copy as long as the source.
    Compress();
    EXPECT_EQ(ReadBinary(z, &n), 0);
    EXPECT_EQ(n, plainElements);
    EXPECT_EQ(Log(), "compress " + std::to_string(fs::file_size(z)) + "\n");
    EXPECT_EQ(Leftovers(), before);
    // A file the program cannot expand fails with 926, and leaves nothing either.
    EXPECT_EQ(ReadBinary((dir_ / "plain.mi").string(), &n), -1);
    EXPECT_EQ(mi_BinaryMessageForTests(), 926u);
    EXPECT_EQ(Leftovers(), before);
}

TEST_F(MiBinary, WithoutAnExpandingProgramTheGzipLibraryReadsTheCopy) {
    // A gzip.exe that runs and makes nothing: the library expands "source.mi.z".
    Gzip("/bin/true");
    size_t n = 0;
    const std::set<std::string> before = Leftovers();
    EXPECT_EQ(ReadBinary((dir_ / "plain.mi.gz").string(), &n), 0);
    EXPECT_GT(n, 5u);
    EXPECT_EQ(Leftovers(), before);
    // A program that fails counts as a failure, even when the library could have read it.
    fs::remove(engine_ / "GZIP" / "gzip.exe");
    Gzip("/bin/false");
    EXPECT_EQ(ReadBinary((dir_ / "plain.mi.gz").string(), &n), -1);
    EXPECT_EQ(mi_BinaryMessageForTests(), 926u);
    EXPECT_EQ(Leftovers(), before);
}

TEST_F(MiBinary, APlantedLinkInTheTemporaryFolderIsNeitherFollowedNorRemoved) {
    const std::string victim = (dir_ / "victim.txt").string();
    std::ofstream(victim) << "keep me\n";
    const fs::path link = temp_ / "source.mi";
    fs::create_symlink(victim, link);
    Gzip();
    Compress();
    size_t n = 0;
    EXPECT_EQ(ReadBinary((dir_ / "plain.mi.Z").string(), &n), 0);
    fs::remove(engine_ / "cmprsw.exe");
    EXPECT_EQ(ReadBinary((dir_ / "plain.mi.gz").string(), &n), 0);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(Leftovers(), std::set<std::string>{"source.mi"});
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me\n");
}

}  // namespace
