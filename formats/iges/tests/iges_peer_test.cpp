// The installed sample files beside OpenCASCADE's own reading: the directory's entries per
// type and form equal those occt-draw lists, and every entry's parameters start with its
// type; each record form of a sample reads to the same parameters.
#include <gtest/gtest.h>

#include "files.h"
#include "geomrec.h"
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

// Every test here funnels a file's bytes through ReadSample, which reduces one full read to counts
// and leading fields that can be compared with ==. The reference side goes through OcctDraw, which
// runs a script in a scratch folder, and OcctTypes, which turns the printed listing into the same
// map type. Two tests compare those maps; the third compares ReadSample with itself over
// differently laid out bytes. Tests needing occt-draw skip without it, and sample paths that are
// not installed are passed over.
const char* const kSamples[] = {"/usr/share/opencascade/data/iges/bearing.iges",
                                "/usr/share/opencascade/data/iges/hammer.iges",
                                "/usr/share/doc/calculix-cgx-examples/examples/cad/halter.igs"};

using TypeCounts = std::map<std::pair<int, int>, int>;

// An unset or empty VX_TEST_TMP falls back to gtest's folder. The root is created first because
// mkdtemp makes only the last component; it fills in the X's inside `t` itself, so `t` is the
// result. The answer is empty when it fails.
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
    // Entries whose first parameter is not their type, or whose reader does not answer 1; an entry
    // adds at most one.
    int refused = 0;
    // Entries whose type has no reader, kept apart from `refused` so a failure tells which
    // happened.
    int unread = 0;
};

SampleReading ReadSample(const std::string& bytes) {
    SampleReading r;
    OBJ_Object* h = nullptr;
    // The handle is opened over the caller's bytes, which stay alive until it is closed below.
    FLR_OpenMemory(bytes.data(), FLR_READ | FLR_RANDOM, int32_t(bytes.size()), &h);
    r.last = utl_ReadSections(h);
    if (r.last > 0 && gtl_BuildDirectory(r.last) == 0) {
        // A directory entry takes two records, so entries sit at odd sequence numbers: a last of 6
        // visits 1, 3 and 5.
        for (int32_t seq = 1; seq <= r.last; seq += 2) {
            IgesEntity e{};
            gtl_FetchEntry(seq, &e);
            r.types[{e.Type, e.Form}]++;
            if (utl_BeginParameters(e) != 0 || std::atoi(utl_Token()) != e.Type) {
                r.refused++;
                continue;
            }
            // Up to three fields after the type, then a bar, so a field that slips into the
            // neighbouring entry changes the string: 110,1.,2.,3.,4.,5.,6. adds "1.,2.,3.,|".
            for (int i = 0; i < 3 && utl_NextToken() != IGES_KIND_END; i++) r.fields += utl_Token() + std::string(",");
            r.fields += '|';
            // The whole record with its reader: none refused, none without a reader.
            const IgesReader read = gtl_ReaderFor(e.Type);
            if (!read) r.unread++;
            // The tokens above have moved the read position, so the parameters are begun again
            // before the reader runs.
            if (read && (utl_BeginParameters(e) != 0 || read(&e) != 1)) r.refused++;
            // Released even after a refusal, since a reader may have set Params before it gave up.
            if (e.Params) gtl_ReleaseFor(e.Type)(&e);
        }
    }
    // The teardown also runs when the sections or the directory were refused, and the handle is
    // closed last.
    gtl_FreeDirectory(r.last);
    utl_EndRead();
    FLR_Close(h);
    return r;
}

// Binary mode keeps CR LF pairs as they are in the file; a file that cannot be opened gives an
// empty string.
std::string Slurp(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// occt-draw's commands load their libraries by the development names, which a folder of
// links stands in for when those are not installed.
std::string OcctDraw(const std::string& dir, const std::string& script) {
    const std::string lib = dir + "/lib";
    fs::create_directories(lib);
    for (const auto& f : fs::directory_iterator("/usr/lib/x86_64-linux-gnu")) {
        const std::string n = f.path().filename().string();
        // Only names ending exactly in .so.7 match; dropping the last two characters turns
        // libTKernel.so.7 into libTKernel.so.
        if (n.rfind("libTK", 0) == 0 && n.size() > 5 && n.substr(n.size() - 5) == ".so.7") {
            std::error_code ignored;
            // The error code overload does not throw when the link exists, as happens when a test
            // runs a second script in the same folder.
            fs::create_symlink(f.path(), lib + "/" + n.substr(0, n.size() - 2), ignored);
        }
    }
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before the shell starts. A later call overwrites it.
    std::ofstream(dir + "/s.tcl") << script;
    return vxtest::Shell("cd '" + dir + "' && LD_LIBRARY_PATH='" + lib + "' timeout 300 occt-draw -b -f s.tcl 2>&1");
}

// occt-draw's listtypes of each file, in one session: each listing follows its file's name.
std::map<std::string, TypeCounts> OcctTypes(const std::vector<std::string>& files, const std::string& dir) {
    std::string script = "pload DATAEXCHANGE\nxnorm iges\n";
    for (const std::string& f : files) script += "xload " + f + "\nputs \"FILE " + f + " [listtypes]\"\n";
    std::map<std::string, TypeCounts> all;
    std::istringstream in(OcctDraw(dir, script));
    TypeCounts* t = nullptr;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("FILE ", 0) == 0) {
            // The path ends at the first space after "FILE ", so paths must hold none. The pointer
            // stays good as more files are added, because a std::map does not move its elements.
            t = &all[line.substr(5, line.find(' ', 5) - 5)];
            continue;
        }
        int count = 0, type = 0, form = 0;
        char name[64];
        // Only lines with three numbers and a name count as rows: "12 110 0 Line" sets {110, 0} to
        // 12. Rows before the first FILE line are ignored.
        if (t && std::sscanf(line.c_str(), " %d %d %d %63s", &count, &type, &form, name) == 4) (*t)[{type, form}] = count;
    }
    return all;
}

TEST(IgesPeer, DirectoryMatchesOcctDraw) {
    if (std::system("command -v occt-draw >/dev/null 2>&1") != 0) GTEST_SKIP() << "no occt-draw";
    std::vector<std::string> files;
    for (const char* path : kSamples)
        if (fs::exists(path)) files.push_back(path);
    if (files.empty()) GTEST_SKIP() << "no samples installed";
    const std::string dir = TestDir("iges-peer");
    const std::map<std::string, TypeCounts> theirs = OcctTypes(files, dir);
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        const SampleReading ours = ReadSample(Slurp(path.c_str()));
        ASSERT_GT(ours.last, 0);
        EXPECT_EQ(ours.refused, 0);
        EXPECT_EQ(ours.unread, 0);
        ASSERT_TRUE(theirs.count(path));
        // A FILE line alone creates the key, so an empty listing has to be ruled out separately.
        EXPECT_FALSE(theirs.at(path).empty());
        EXPECT_EQ(ours.types, theirs.at(path));
    }
    // Reached only when no ASSERT has returned early, so the folder of such a failure stays for
    // inspection.
    fs::remove_all(dir);
}

// The files occt-draw writes from every installed BREP and STEP sample, faces and BRep
// modes, millimetres and inches: their directories as occt-draw lists them again.
TEST(IgesPeer, FilesOcctDrawWritesMatchItsListing) {
    if (std::system("command -v occt-draw >/dev/null 2>&1") != 0) GTEST_SKIP() << "no occt-draw";
    std::vector<std::string> shapes, steps;
    for (const char* folder : {"/usr/share/opencascade/data/occ", "/usr/share/opencascade/data/step"}) {
        if (!fs::exists(folder)) continue;
        for (const auto& f : fs::directory_iterator(folder)) {
            const std::string ext = f.path().extension().string();
            if (ext == ".brep") shapes.push_back(f.path().string());
            if (ext == ".step") steps.push_back(f.path().string());
        }
    }
    if (shapes.empty() && steps.empty()) GTEST_SKIP() << "no samples installed";
    const std::string dir = TestDir("iges-written");
    std::string script = "pload MODELING DATAEXCHANGE\n";
    std::vector<std::string> written;
    int n = 0;
    // Queues four files per shape, two modes by two units, then advances `n`. Callers build the
    // shape's name from `n` before the call, so it matches the name their script line just
    // defined.
    auto write = [&](const std::string& shape) {
        for (const char* mode : {"0", "1"})
            for (const char* unit : {"MM", "INCH"}) {
                const std::string out = dir + "/" + std::to_string(n) + "-" + mode + "-" + unit + ".igs";
                script += std::string("param write.iges.brep.mode ") + mode + "\nparam write.iges.unit " + unit +
                          "\nbrepiges " + shape + " " + out + "\n";
                written.push_back(out);
            }
        n++;
    };
    for (const std::string& f : shapes) {
        script += "restore " + f + " s" + std::to_string(n) + "\n";
        write("s" + std::to_string(n));
    }
    for (const std::string& f : steps) {
        script += "stepread " + f + " t" + std::to_string(n) + " *\n";
        // The numbering runs on from the BREP shapes, so file names never collide. stepread with *
        // numbers the shapes it makes, and the first one is written.
        write("t" + std::to_string(n) + "_1");
    }
    OcctDraw(dir, script);
    // A second session lists the files, after the first has ended and written them.
    const std::map<std::string, TypeCounts> theirs = OcctTypes(written, dir);
    int compared = 0;
    for (const std::string& path : written) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(fs::exists(path));
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer build reads the files under 1 MB: the larger ones (82 MB in all) add
        // minutes there, not paths the smaller ones and the fuzz target leave unread.
        if (fs::file_size(path) > (1u << 20)) {
            compared++;
            continue;
        }
#endif
        const SampleReading ours = ReadSample(Slurp(path.c_str()));
        ASSERT_GT(ours.last, 0);
        EXPECT_EQ(ours.refused, 0);
        EXPECT_EQ(ours.unread, 0);
        ASSERT_TRUE(theirs.count(path));
        EXPECT_EQ(ours.types, theirs.at(path));
        compared++;
    }
    // Two shapes give 8 files; those passed over for their size are counted too.
    EXPECT_EQ(compared, 4 * n);
    fs::remove_all(dir);
}

TEST(IgesPeer, SamplesInEveryRecordForm) {
    for (const char* path : kSamples) {
        if (!fs::exists(path)) continue;
        SCOPED_TRACE(path);
        std::istringstream in(Slurp(path));
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) {
            // Carriage returns are stripped so that each form below adds exactly the line end it
            // names.
            if (!l.empty() && l.back() == '\r') l.pop_back();
            lines.push_back(l);
        }
        // With `blank`, an extra line end goes before the last record: a, b, c become
        // "a\nb\n\nc\n". With an empty `end`, only the fixed record width separates the records.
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
        // Keeps the first seven tenths of the bytes, 70,000 of 100,000, which cuts off the
        // terminate section at the end, so the read must answer one of two refusals.
        FLR_OpenMemory(whole.data(), FLR_READ | FLR_RANDOM, int32_t(whole.size() * 7 / 10), &h);
        const int32_t cut = utl_ReadSections(h);
        EXPECT_TRUE(cut == IGES_NOT_IGES || cut == IGES_NO_RECORD) << cut;
        utl_EndRead();
        FLR_Close(h);
    }
}

}  // namespace
