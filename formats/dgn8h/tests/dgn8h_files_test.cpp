// Whole files: the generator's tree as gsf packs it, as python3-olefile lists it and as our own
// writer packs it, read the same; files that are no structured storage; the exports; a part
// that inflates to a gigabyte walked in bounded memory.
#include "dgn8h_test_util.h"

#include <fstream>

using namespace dgn8test;
using namespace dgn8h;

namespace {

Design Sample() {
    Design d;
    d.index = Index({Model{0, 0, 0, "Plan"}, Model{0, 0, 3, "Detail"}});
    auto level = [](uint32_t id, const std::string& name) {
        return El{95, Le32(id) + Zeros(60), StringLink(name), {}, 1};
    };
    // The header makes model 3, "Detail", the active one. The parts are packed with differing
    // options, a level of 9 here and a flush further down, so the comparison covers more than one
    // form of packed data.
    d.nm = Parts({Part({DesignHeader(3), El{96, Le32(2), "", {}, 1}, level(1, "Walls"), level(2, "Doors")}),
                   Part({Text2D("title", 5, 5), El{98, At(At(Zeros(272), 232, Le16(1)), 236, Le32(3))}}, "\"level\": 9")});
    d.models = {{0, {Parts({Part({Line2D(0, 0, 1, 1)})}), ""}},
                {3, {Parts({Part({Line2D(-5, 2, 7, 9), Cell2D(1, 0, 0, 2, 2, Unset()), Line2D(1, 1, 2, 2)}),
                             Part({Text2D("label", 3, 4)}, "\"flush\": \"sync\"")}),
                     Parts({Part({El{100, Zeros(336), StringLink("ref.dgn")}})})}}};
    return d;
}

// What three enumerations deliver, as text.
std::string Summary(const std::string& file) {
    // One Session serves all the selectors, so the text also records what a reader does not send
    // again: the model table shows up in the first line only.
    Session s(file);
    std::ostringstream out;
    for (const char* selector : {"ModelTable", "FileLevelData", "Page: 0", "Page: 1"}) {
        out << selector << " -> " << s.Enumerate(selector) << ":";
        for (const Rec& r : s.rec.recs) {
            out << " " << r.kind;
            if (r.kind == HREADER_KIND_ELEMENT) out << "/" << r.type();
            if (r.kind == HREADER_KIND_MODEL_RANGE)
                out << "[" << r.low[0] << "," << r.low[1] << "," << r.high[0] << "," << r.high[1] << "]";
            if (r.kind == HREADER_KIND_LEVEL_TABLE && r.pointer)
                out << "(" << static_cast<DGN8H_Table*>(r.pointer)->count << ")";
        }
        // Message() empties the collected names, so each line shows just those that its own
        // enumeration found.
        out << " \"" << s.Message() << "\"\n";
        s.rec.Clear();
    }
    return out.str();
}

int64_t StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    // The value is in kB. stoll skips the blanks after the key and stops at the unit; -1 means
    // that no line starts with the key.
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stoll(line.substr(strlen(key)));
    return -1;
}

} // namespace

TEST(Dgn8Files, GsfsOlefilesAndOurOwnPackingsReadTheSame) {
    if (!HavePeers()) GTEST_SKIP() << "gsf or python3-olefile missing";
    Folder dir;
    const std::string file = Make(dir, "sample.dgn", Sample());
    ASSERT_FALSE(file.empty());
    // python3-olefile lists the tree the generator wrote as folders.
    std::string tree;
    const std::string folder = file + ".d";
    std::vector<std::string> rows;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            rows.push_back(std::filesystem::relative(e.path(), folder).string() + " " + std::to_string(e.file_size()));
    // Directory iteration has no fixed order, so the rows are sorted before they are compared with
    // the listing.
    std::sort(rows.begin(), rows.end());
    for (const std::string& r : rows) tree += r + "\n";
    int rc = -1;
    const std::string listed = Shell("/usr/bin/python3 '" + Fixture() + "' list '" + file + "'", &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(listed, tree);
    // Two empty listings would also be equal; a path known to be in the tree rules that out.
    EXPECT_NE(tree.find("Dgn-Md/#000003/Dgn^G/$2"), std::string::npos) << tree;

    const std::string ours = dir / "ours.dgn";
    ASSERT_TRUE(PackOurselves(folder, ours));
    const std::string a = Summary(file), b = Summary(ours);
    EXPECT_EQ(a, b);
    EXPECT_NE(a.find("ModelTable -> 0: 5 \"\""), std::string::npos) << a;
    EXPECT_NE(a.find("FileLevelData -> 0: 3/17 6(2) 10 \"\""), std::string::npos) << a;
    // The first line spans -5,2 to 7,9. The cell's stored corners, 0,0 to 2,2, pull the low y down
    // to 0, and the label at 3,4 lies inside. The result is -5,0 to 7,9.
    EXPECT_NE(a.find("Page: 1 -> 0: 12 8[-5,0,7,9] 3/3 3/2 3/3 3/17 3/100 \"\"ref.dgn\"\""),
              std::string::npos)
        << "the active model's page; the cell covers the line after it\n" << a;
}

TEST(Dgn8Files, FilesThatAreNoStructuredStorageGiveMinus5217) {
    Folder dir;
    // The third path is never written, so a missing file must give the same error as an empty one
    // or plain text.
    std::vector<std::string> files = {dir / "empty.dgn", dir / "text.dgn", dir / "missing.dgn"};
    WriteAll(files[0], "");
    WriteAll(files[1], "not a design at all");
    int rc = -1;
    Shell("cd '" + dir.path() + "' && /usr/bin/python3 -c \"import zipfile; zipfile.ZipFile('a.zip','w').writestr('x','y')\"",
          &rc);
    // The zip is tested only if the command could make it, whereas a V7 design that cannot be made
    // fails the test.
    if (rc == 0) files.push_back(dir / "a.zip");
    // A V7 design file, as GDAL's DGN driver writes them.
    WriteAll(dir / "line.geojson",
             "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"properties\":{},"
             "\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[0,0],[10,5]]}}]}");
    Shell("cd '" + dir.path() + "' && ogr2ogr -f DGN v7.dgn line.geojson 2>&1", &rc);
    if (rc == 0 && std::filesystem::exists(dir / "v7.dgn")) files.push_back(dir / "v7.dgn");
    else ADD_FAILURE() << "ogr2ogr wrote no V7 design";
    for (const std::string& f : files) {
        Session s(f);
        // The error comes from the enumeration, not from opening, and it must be the same for
        // every selector here, with no record sent before it.
        for (const char* selector : {"ModelTable", "FileLevelData", "Page: 0", "Model: Default", "DefaultAll"})
            EXPECT_EQ(s.Enumerate(selector), HREADER_ERR_NOT_STORAGE) << f << " " << selector;
        EXPECT_TRUE(s.rec.recs.empty()) << f;
    }
}

TEST(Dgn8Files, TheLibraryExportsTheFourEntriesAlone) {
    int rc = -1;
    // Column 2 is nm's symbol class. The filter keeps code, data and weak symbols and drops
    // absolute ones, such as version names, which are no entries.
    const std::string out = Shell("nm -D --defined-only '" VX_DGN8H_FILE "' | awk '$2 ~ /[TtWwDdBbRrVv]/ {print $3}' | sort", &rc);
    ASSERT_EQ(rc, 0) << out;
    std::vector<std::string> entries;
    std::istringstream in(out);
    for (std::string s; in >> s;)
        if (s.rfind("DGN8H_", 0) == 0) entries.push_back(s);
        else ADD_FAILURE() << "also exported: " << s;
    EXPECT_EQ(entries, (std::vector<std::string>{"DGN8H_CloseReader", "DGN8H_EnumerateData", "DGN8H_OpenReader",
                                                 "DGN8H_QueryProperty"}));
}

TEST(Dgn8Files, APartThatInflatesToAGigabyteIsWalkedInBoundedMemory) {
    if (!HavePeers()) GTEST_SKIP() << "gsf or python3-olefile missing";
    Folder dir;
    El claim{7, Zeros(8)};
    // The element claims a gigabyte of zeros, which pack into a small file. Reading it whole would
    // show up at once in the peak measured below.
    claim.extra = "\"zeroLinks\": " + std::to_string(1u << 30);
    Design d;
    d.index = Index({Model{0, 0, 0, "Default"}});
    d.models = {{0, {Parts({Part({Line2D(0, 0, 1, 1), claim, Line2D(2, 2, 3, 3)}, "\"level\": 1")}), ""}}};
    const std::string file = Make(dir, "giga.dgn", d);
    ASSERT_FALSE(file.empty());
    Session s(file);
    // The model table is built before the measurement, so its memory counts towards the resting
    // size and not towards the peak.
    ASSERT_EQ(s.Enumerate("ModelTable"), 0);
    // Writing 5 resets the kernel's peak for this process to its current size. The temporary
    // stream is closed at the end of the statement, so the reset has happened before the next line
    // reads.
    std::ofstream("/proc/self/clear_refs") << "5";   // the peak starts again from here
    const int64_t rest = StatusKb("VmRSS:");
    EXPECT_EQ(s.Enumerate("Page: 0"), 0);
    const int64_t peak = StatusKb("VmHWM:");
    // A failed read gives -1, which must not pass for a measurement.
    ASSERT_GT(rest, 0);
    // The limit is 8 MiB, against the 1024 MiB that the part inflates to.
    EXPECT_LT(peak - rest, 8 * 1024) << "kB above rest";
    std::vector<int> types;
    for (const Rec* e : s.rec.Of(HREADER_KIND_ELEMENT)) types.push_back(e->type());
    EXPECT_EQ(types, (std::vector<int>{3, 3})) << "the claim is passed over, the line after it read";
    const Rec* r = s.rec.First(HREADER_KIND_MODEL_RANGE);
    ASSERT_TRUE(r);
    // The high x of 3 belongs to the line behind the claim, so the range pass got past it too and
    // not just the delivery of elements.
    EXPECT_EQ(r->high[0], 3);
}
