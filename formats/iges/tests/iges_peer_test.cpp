// The installed sample files beside OpenCASCADE's own reading: the directory's entries per
// type and form equal those occt-draw lists, and every entry's parameters start with its
// type; each record form of a sample reads to the same parameters.
#include <gtest/gtest.h>

#include "files.h"
#include "getlib.h"
#include "utillib.h"
#include "vx/flr.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kSamples[] = {"/usr/share/opencascade/data/iges/bearing.iges",
                                "/usr/share/opencascade/data/iges/hammer.iges",
                                "/usr/share/doc/calculix-cgx-examples/examples/cad/halter.igs"};

using TypeCounts = std::map<std::pair<int, int>, int>;

std::string TestDir(const std::string& name) {
    const char* base = std::getenv("VX_TEST_TMP");
    std::string root = base && *base ? base : ::testing::TempDir();
    std::string t = root + "/" + name + "-XXXXXX";
    fs::create_directories(root);
    return mkdtemp(t.data()) ? t : std::string();
}

// What one read finds: the entries per type and form, and the parameters' leading fields.
struct SampleReading {
    int32_t last = 0;
    TypeCounts types;
    std::string fields;
    int refused = 0;
};

SampleReading ReadSample(const std::string& bytes) {
    SampleReading r;
    OBJ_Object* h = nullptr;
    FLR_OpenMemory(bytes.data(), FLR_READ | FLR_RANDOM, int32_t(bytes.size()), &h);
    r.last = utl_ReadSections(h);
    if (r.last > 0 && gtl_BuildDirectory(r.last) == 0) {
        for (int32_t seq = 1; seq <= r.last; seq += 2) {
            IgesEntity e{};
            gtl_FetchEntry(seq, &e);
            r.types[{e.Type, e.Form}]++;
            if (utl_BeginParameters(e) != 0 || std::atoi(utl_Token()) != e.Type) {
                r.refused++;
                continue;
            }
            for (int i = 0; i < 3 && utl_NextToken() != IGES_KIND_END; i++) r.fields += utl_Token() + std::string(",");
            r.fields += '|';
        }
    }
    gtl_FreeDirectory(r.last);
    utl_EndRead();
    FLR_Close(h);
    return r;
}

std::string Slurp(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// occt-draw's listtypes of a file. Its data exchange commands load their libraries by the
// development names, which a folder of links stands in for when those are not installed.
TypeCounts OcctTypes(const std::string& file, const std::string& dir) {
    const std::string lib = dir + "/lib";
    fs::create_directories(lib);
    for (const auto& f : fs::directory_iterator("/usr/lib/x86_64-linux-gnu")) {
        const std::string n = f.path().filename().string();
        if (n.rfind("libTK", 0) == 0 && n.size() > 5 && n.substr(n.size() - 5) == ".so.7") {
            std::error_code ignored;
            fs::create_symlink(f.path(), lib + "/" + n.substr(0, n.size() - 2), ignored);
        }
    }
    std::ofstream(dir + "/s.tcl") << "pload DATAEXCHANGE\nxnorm iges\nxload " << file << "\nlisttypes\n";
    const std::string out = vxtest::Shell("cd '" + dir + "' && LD_LIBRARY_PATH='" + lib +
                                          "' timeout 300 occt-draw -b -f s.tcl 2>&1");
    TypeCounts t;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        int count = 0, type = 0, form = 0;
        char name[64];
        if (std::sscanf(line.c_str(), " %d %d %d %63s", &count, &type, &form, name) == 4) t[{type, form}] = count;
    }
    return t;
}

TEST(IgesPeer, DirectoryMatchesOcctDraw) {
    if (std::system("command -v occt-draw >/dev/null 2>&1") != 0) GTEST_SKIP() << "no occt-draw";
    int seen = 0;
    for (const char* path : kSamples) {
        if (!fs::exists(path)) continue;
        SCOPED_TRACE(path);
        seen++;
        const SampleReading ours = ReadSample(Slurp(path));
        ASSERT_GT(ours.last, 0);
        EXPECT_EQ(ours.refused, 0);
        const std::string dir = TestDir("iges-peer");
        const TypeCounts theirs = OcctTypes(path, dir);
        EXPECT_FALSE(theirs.empty());
        EXPECT_EQ(ours.types, theirs);
        fs::remove_all(dir);
    }
    if (!seen) GTEST_SKIP() << "no samples installed";
}

TEST(IgesPeer, SamplesInEveryRecordForm) {
    for (const char* path : kSamples) {
        if (!fs::exists(path)) continue;
        SCOPED_TRACE(path);
        std::istringstream in(Slurp(path));
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) {
            if (!l.empty() && l.back() == '\r') l.pop_back();
            lines.push_back(l);
        }
        auto join = [&](const std::string& end, bool blank) {
            std::string s;
            for (size_t i = 0; i < lines.size(); i++) s += (blank && i + 1 == lines.size() ? end : "") + lines[i] + end;
            return s;
        };
        const SampleReading lf = ReadSample(join("\n", false));
        ASSERT_GT(lf.last, 0);
        EXPECT_EQ(lf.refused, 0);
        for (const std::string& bytes : {join("\r\n", false), join("", false), join("\n", true)}) {
            const SampleReading r = ReadSample(bytes);
            EXPECT_EQ(r.last, lf.last);
            EXPECT_EQ(r.types, lf.types);
            EXPECT_EQ(r.fields, lf.fields);
        }
        const std::string whole = join("\n", false);
        OBJ_Object* h = nullptr;
        FLR_OpenMemory(whole.data(), FLR_READ | FLR_RANDOM, int32_t(whole.size() * 7 / 10), &h);
        const int32_t cut = utl_ReadSections(h);
        EXPECT_TRUE(cut == IGES_NOT_IGES || cut == IGES_NO_RECORD) << cut;
        utl_EndRead();
        FLR_Close(h);
    }
}

}  // namespace
