// Whole design files made by the generator: pages and their names under the two settings, the
// resource's operations, the shared import mapping, outside files, every point beside numpy's
// placement, allocation failures through a page load, and the hub opening the files.
#include "dgn8a_test_util.h"

#include "vx/stubs.h"
#include "os/folders.h"
#include "os/journal.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

using namespace dgn8a;
using namespace dgn8atest;

namespace {

class Dgn8Designs : public ::testing::Test {
protected:
    void SetUp() override {
        if (!dgn8test::HavePeers()) GTEST_SKIP() << "gsf and python3-olefile are needed";
    }
    std::string Three() {
        static std::string path;
        if (path.empty() || !std::filesystem::exists(path)) path = MakeDesign(dir_, "three.dgn", "models '" + (dir_ / "three.dgn.json") + "' three");
        return path;
    }
    // `d` written as `name` by the generator; empty when it fails.
    std::string Make(const dgn8test::Design& d, const std::string& name) {
        const std::string json = dir_ / (name + ".json"), file = dir_ / name;
        dgn8test::WriteAll(json, d.Json());
        int rc = -1;
        Shell("/usr/bin/python3 '" + Generator() + "' make '" + json + "' '" + file + "'", &rc);
        return rc == 0 ? file : std::string();
    }
    void FailEachAllocation(int32_t (*fail)(int32_t), std::string file = {});
    dgn8test::Folder dir_;
    dgn8test::FileSettings settings_;
};

TEST_F(Dgn8Designs, PagesAndNamesFollowTheSettings) {
    const std::string file = Three();
    ASSERT_FALSE(file.empty());
    struct Case {
        int16_t multipage;
        int32_t multiView;
        int32_t pages;
        std::vector<std::string> names;  // page by page
    };
    const Case cases[] = {
        {1, 0, 3, {" Design", " Plan", " Sheet *"}},
        {1, 1, 10, {" DesignView 1", " DesignView 2", " DesignView 8", " Plan", " Sheet *"}},
        {0, 0, 1, {" Sheet"}},
        {0, 1, 1, {" Sheet"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.multipage) + "/" + std::to_string(c.multiView));
        settings_.Set(c.multipage, c.multiView);
        Resource res(file);
        ASSERT_TRUE(res.context);
        std::vector<int16_t> walked;
        for (int i = 0; i < 20; ++i) {
            int16_t index = -1;
            if (res.Op(2, reinterpret_cast<intptr_t>(&index)) != 0) break;
            walked.push_back(index);
        }
        ASSERT_EQ(int32_t(walked.size()), c.pages);
        for (int i = 0; i < c.pages; ++i) EXPECT_EQ(walked[i], i);
        EXPECT_EQ(res.Op(5), c.pages >= 2 ? 0 : -1);
        std::vector<std::string> names;
        for (int i = 0; i < c.pages; ++i) {
            const std::string n = res.Name(i);
            if (c.pages == 10 && i >= 2 && i <= 6) continue;  // the middle views
            names.push_back(n);
        }
        EXPECT_EQ(names, c.names);
        int32_t r = -1;
        // Past the last page: nothing; a one-page file names every page after its active model.
        EXPECT_EQ(res.Name(c.pages, "", &r), c.multipage ? "" : " Sheet");
        EXPECT_EQ(r, 0);
        EXPECT_EQ(res.Name(0, "file.dgn:"), "file.dgn:" + c.names[0]);  // appended to what was there
    }
}

TEST_F(Dgn8Designs, TheResourceCachesGrowsAndRefuses) {
    settings_.Set(1, 1);
    Resource res(Three());
    ASSERT_TRUE(res.context);
    PageLayer a, b;
    EXPECT_EQ(PageSlots(res.context), 0);
    os::journal::Clear();
    OBJ_Object* five = res.Load(5, a.layer());
    ASSERT_TRUE(five);
    // The load showed its progress under the file's name, to the end.
    std::vector<std::string> progress;
    for (const os::journal::Entry& e : os::journal::Of("progress")) progress.push_back(e.text);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), "301 show three.dgn");
    EXPECT_NE(std::find(progress.begin(), progress.end(), "301 25%"), progress.end());
    EXPECT_NE(std::find(progress.begin(), progress.end(), "301 100%"), progress.end());
    EXPECT_EQ(PageSlots(res.context), 6);
    EXPECT_EQ(res.Load(5, a.layer()), five);  // the cached data
    EXPECT_EQ(int32_t(ISL_GetProperty(a.layer(), DOC_PROP_SAVE_FORMAT)), int32_t(kFormatV8));
    EXPECT_EQ(EEL_GetEdtDesc(five)->formatId, kFormatV8);
    EXPECT_EQ(res.Op(8), -1);
    EXPECT_EQ(res.Op(6), -1);
    EXPECT_EQ(res.Op(4, 4), -1);  // not loaded
    EXPECT_EQ(res.Op(4, 9), -1);  // past the array
    OBJ_Object* plan = res.Load(8, b.layer());  // still usable
    ASSERT_TRUE(plan);
    EXPECT_EQ(Members(EEL_GetEdtDesc(plan)->root).size(), 3u);
    EXPECT_EQ(res.Op(4, 5), 0);
    EXPECT_EQ(res.Op(4, 5), -1);
    // While the busy mark stands every operation is refused, destruction too.
    DynaBusy(res.context, 1);
    int16_t index = -1;
    for (int32_t op : {1, 2, 3, 4, 5, 7}) EXPECT_EQ(res.Op(op, op == 2 ? reinterpret_cast<intptr_t>(&index) : 0), -1) << op;
    EXPECT_EQ(index, -1);
    DynaBusy(res.context, 0);
    EXPECT_EQ(res.Op(2, reinterpret_cast<intptr_t>(&index)), 0);
    EXPECT_EQ(index, 0);
    int32_t r = 0;
    EXPECT_EQ(res.Load(10, b.layer(), &r), nullptr);  // past the last page
    EXPECT_EQ(r, -1);
}

TEST_F(Dgn8Designs, EveryPageSharesTheFirstPagesMapping) {
    settings_.Set(1, 0);
    Resource res(Three());
    PageLayer first;
    // A second layer on the same page: they share its mapping.
    OBJ_Object* second = DOC_CreateLayer("w", nullptr, DOC_LOADED, 0, 8, 0);
    ASSERT_EQ(OBJ_InsertObjectTrace(first.page(), nullptr, second, VX_HERE), 0);
    EXPECT_EQ(ISL_GetProperty(first.page(), DOC_PROP_IMPORT_SETTINGS), 0);
    OBJ_Object* data = res.Load(1, first.layer());
    ASSERT_TRUE(data);
    auto* rec = reinterpret_cast<EFL_ImportInfo*>(ISL_GetProperty(first.page(), DOC_PROP_IMPORT_SETTINGS));
    ASSERT_TRUE(rec);
    const EFL_ImportInfo kept = *rec;
    EXPECT_EQ(kept.format, int32_t(kFormatV8));
    EXPECT_GT(kept.xScale, 0);
    // The fit leaves the elements as wide as the mapping says: a V8 page is not halved as V7 ones are.
    EEL_MER mer{};
    ASSERT_EQ(EEL_GetObjectMer(EEL_GetEdtDesc(data)->root, &mer, first.map()), 0);
    const double mapped = (kept.xMax - kept.xMin) * kept.xScale * 4096;
    EXPECT_NEAR((double(mer.x2) - mer.x1) / mapped, 1.0, 0.05);
    ASSERT_TRUE(res.Load(2, second));
    rec = reinterpret_cast<EFL_ImportInfo*>(ISL_GetProperty(first.page(), DOC_PROP_IMPORT_SETTINGS));
    EXPECT_EQ(rec->xScale, kept.xScale);
    EXPECT_EQ(rec->yScale, kept.yScale);
    EXPECT_EQ(rec->xOffset, kept.xOffset);
    EXPECT_EQ(rec->yOffset, kept.yOffset);
}

TEST_F(Dgn8Designs, OutsideFilesBecomeTheDependencyAttribute) {
    const std::string file = MakeDesign(dir_, "refs.dgn", "models '" + (dir_ / "refs.dgn.json") + "' refs");
    ASSERT_FALSE(file.empty());
    settings_.Set(1, 0);
    Resource res(file);
    PageLayer with, without;
    ASSERT_TRUE(res.Load(0, with.layer()));
    int32_t size = 0;
    auto* text = static_cast<const char*>(ISL_GetUserAttribute(with.layer(), "*** External File Dependencies ***", &size));
    ASSERT_TRUE(text);
    EXPECT_NE(std::string(text, size_t(size)).find("other.dgn"), std::string::npos);
    ASSERT_TRUE(res.Load(1, without.layer()));
    EXPECT_EQ(ISL_GetUserAttribute(without.layer(), "*** External File Dependencies ***", &size), nullptr);
}

TEST_F(Dgn8Designs, PropertyEdgeCases) {
    dgn8a::DGN8AReader bare;
    HReaderPropertyBlock p{};
    p.handle = &bare;
    p.propertyId = 1;
    p.valueType = 3;
    EXPECT_EQ(DGN8A_QueryProperty(&p), HREADER_ERR_EXCEPTION);  // before any model table
    EXPECT_EQ(DGN8A_QueryProperty(nullptr), HREADER_ERR_BLOCK);
    p.propertyId = 3;
    EXPECT_EQ(DGN8A_QueryProperty(&p), kNoStorageReader);

    Resource res(Three());
    ASSERT_TRUE(res.context);
    PageLayer l;
    ASSERT_TRUE(res.Load(0, l.layer()));
    intptr_t block[3] = {0, reinterpret_cast<intptr_t>(nullptr), 0};
    EXPECT_EQ(res.Op(7, reinterpret_cast<intptr_t>(block)), -1);  // no buffer
    EXPECT_EQ(DGN8A_LoadPage(nullptr), HREADER_ERR_BLOCK);
    void* none = nullptr;
    EXPECT_EQ(DGN8A_CloseReader(&none), HREADER_ERR_BLOCK);
    // An opened reader answers a value type other than 3 with -5218.
    OpenReader open(Three());
    ASSERT_EQ(open.result, 0);
    HReaderPropertyBlock q = open.Block(3, 3);
    EXPECT_EQ(DGN8A_QueryProperty(&q), 0);
    EXPECT_EQ(q.valueType, uint32_t(HREADER_VALUE_NUMBER));
    q = open.Block(1, 4);
    EXPECT_EQ(DGN8A_QueryProperty(&q), kNoStorageReader);
    q = open.Block(77, 3);  // forwarded: the storage reader knows no such property
    EXPECT_EQ(DGN8A_QueryProperty(&q), HREADER_ERR_PROPERTY);
    EXPECT_EQ(DGN8A_CloseReader(&open.reader), 0);
    EXPECT_EQ(open.reader, nullptr);
}

// A file whose page count cannot be learned opens no resource: no structured storage (-5217
// from the storage reader) or a model table that does not inflate (-5204).
TEST_F(Dgn8Designs, NoPageCountNoResource) {
    const std::string text = dir_ / "plain.dgn";
    dgn8test::WriteAll(text, "not a design\n");
    EXPECT_EQ(Resource(text).context, nullptr);
    const std::string json = dir_ / "broken.json", broken = dir_ / "broken.dgn";
    dgn8test::WriteAll(json, "{\"raw\": {\"Dgn^Ix/Dgn~Mix\": \"00112233\", \"Dgn~H\": \"00\"}}");
    int rc = -1;
    Shell("/usr/bin/python3 '" + Generator() + "' make '" + json + "' '" + broken + "'", &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(Resource(broken).context, nullptr);
    OpenReader open(broken);
    ASSERT_EQ(open.result, 0);
    HReaderPropertyBlock q = open.Block(3, 3);
    EXPECT_EQ(DGN8A_QueryProperty(&q), kNoModelTable);
}

// One line per element, in the scene script's form.
std::vector<std::string> Described(OBJ_Object* data) {
    std::vector<std::string> out;
    for (EEL_OBJECT* e : Members(EEL_GetEdtDesc(data)->root)) {
        std::ostringstream s;
        switch (e->type) {
        case EEL_TYPE_LINE:
            s << "L " << e->u.line.start.x << " " << e->u.line.start.y << " " << e->u.line.end.x << " " << e->u.line.end.y;
            break;
        case EEL_TYPE_POLYLINE:
            s << "P";
            for (uint32_t i = 0; i < e->u.polyline.pointCount; ++i)
                s << " " << e->u.polyline.points[i].x << " " << e->u.polyline.points[i].y;
            break;
        case EEL_TYPE_ELLIPSE:
            s << "E " << e->u.ellipse.centre.x << " " << e->u.ellipse.centre.y << " " << e->u.ellipse.corner.x << " "
              << e->u.ellipse.corner.y;
            break;
        case EEL_TYPE_TEXT: s << "T " << e->u.text.anchor.x << " " << e->u.text.anchor.y; break;
        default: s << "? " << e->type;
        }
        out.push_back(s.str());
    }
    return out;
}

// Two lines alike when their kinds and counts agree and every number lies within one unit.
bool Near(const std::string& a, const std::string& b) {
    std::istringstream x(a), y(b);
    std::string ka, kb;
    x >> ka;
    y >> kb;
    if (ka != kb) return false;
    double va, vb;
    while (x >> va) {
        if (!(y >> vb) || std::fabs(va - vb) > 1) return false;
    }
    return !(y >> vb);
}

TEST_F(Dgn8Designs, EveryPointIsNumpysPlacement) {
    const std::string expect = dir_ / "scene.txt";
    const std::string file =
        MakeDesign(dir_, "scene.dgn", "scene '" + (dir_ / "scene.dgn.json") + "' '" + expect + "' 0.05 0.04 100 -50");
    ASSERT_FALSE(file.empty());
    settings_.Set(1, 0);
    std::map<int, std::vector<std::string>> want;
    {
        std::ifstream in(expect);
        std::string line;
        int model = -1;
        while (std::getline(in, line)) {
            if (line.rfind("model ", 0) == 0) model = std::stoi(line.substr(6));
            else want[model].push_back(line);
        }
    }
    ASSERT_EQ(want.size(), 2u);
    Resource res(file);
    ASSERT_TRUE(res.context);
    for (int page = 0; page < 2; ++page) {
        SCOPED_TRACE(page);
        PageLayer l;
        // The page's mapping is given, so that no fit moves what the mapping placed.
        auto* info = static_cast<EFL_ImportInfo*>(RMM_Calloc(1, sizeof(EFL_ImportInfo)));
        info->xScale = 0.05;
        info->yScale = 0.04;
        info->xOffset = 100;
        info->yOffset = -50;
        ASSERT_EQ(ISL_SetProperty(l.page(), DOC_PROP_IMPORT_SETTINGS, VXLPARAM(info)), 0);
        RMM_Free(info);
        OBJ_Object* data = res.Load(page, l.layer());
        ASSERT_TRUE(data);
        const std::vector<std::string> got = Described(data);
        ASSERT_EQ(got.size(), want[page].size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(Near(got[i], want[page][i])) << got[i] << "\n" << want[page][i];
    }
}

// The turned view's box is wider than the elements: the fit scales them to the page, by the
// whole factor (a V7 record's fit is halved, a V8 one's not).
TEST_F(Dgn8Designs, TheFitOfATurnedViewIsWhole) {
    const std::string file = MakeDesign(dir_, "fit.dgn", "scene '" + (dir_ / "fit.dgn.json") + "' '" + (dir_ / "fit.txt") + "' 1 1 0 0");
    ASSERT_FALSE(file.empty());
    settings_.Set(1, 0);
    Resource res(file);
    PageLayer l;
    OBJ_Object* data = res.Load(1, l.layer());
    ASSERT_TRUE(data);
    const auto* rec = reinterpret_cast<const EFL_ImportInfo*>(ISL_GetProperty(l.page(), DOC_PROP_IMPORT_SETTINGS));
    ASSERT_TRUE(rec);
    EEL_MER mer{};
    ASSERT_EQ(EEL_GetObjectMer(EEL_GetEdtDesc(data)->root, &mer, l.map()), 0);
    EXPECT_NEAR((double(mer.x2) - mer.x1) / ((rec->xMax - rec->xMin) * rec->xScale * 4096), 1.0, 0.05);
    EXPECT_NEAR((double(mer.y2) - mer.y1) / ((rec->yMax - rec->yMin) * rec->yScale * 4096), 1.0, 0.05);
}

// Elements spanning the whole coordinate range: the page's size stops at the largest one.
TEST_F(Dgn8Designs, APageAsWideAsTheCoordinatesIsPlaced) {
    dgn8test::Design d;
    d.index = dgn8test::Index({dgn8test::Model{0, 0, 0, "Wide"}});
    d.models = {{0, {dgn8test::Parts({dgn8test::Part({dgn8test::Line2D(-1e9, -1e9, 1e9, 1e9, dgn8test::Unset())})}), ""}}};
    const std::string file = Make(d, "wide.dgn");
    ASSERT_FALSE(file.empty());
    settings_.Set(1, 0);
    Resource res(file);
    PageLayer l;
    ASSERT_TRUE(MapAtScaleOne(l));
    OBJ_Object* data = res.Load(0, l.layer());
    ASSERT_TRUE(data);
    auto made = Members(EEL_GetEdtDesc(data)->root);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->u.line.start.x, INT32_MIN);
    EXPECT_EQ(made[0]->u.line.end.x, INT32_MAX);
}

// The elements of a group and, inside its groups, theirs.
size_t Deep(EEL_OBJECT* group) {
    size_t n = 0;
    for (EEL_OBJECT* e : Members(group)) n += 1 + (e->type == EEL_TYPE_GROUP ? Deep(e) : 0);
    return n;
}

// Fails each allocation a page load of `file` (the scene's design by default) asks of `fail`'s
// allocator in turn: the load answers -1 or fewer elements, and closing leaves no block of the
// memory manager behind.
void Dgn8Designs::FailEachAllocation(int32_t (*fail)(int32_t), std::string file) {
    if (file.empty()) file = MakeDesign(dir_, "fail.dgn", "scene '" + (dir_ / "fail.dgn.json") + "' '" + (dir_ / "fail.txt") + "' 1 1 0 0");
    ASSERT_FALSE(file.empty());
    settings_.Set(1, 0);
    size_t full = 0;
    int32_t made = 0;
    // The first load also binds the hub and the storage library for good: counted from after it.
    {
        Resource res(file);
        PageLayer l;
        fail(0);
        OBJ_Object* data = res.Load(0, l.layer());
        made = fail(0);
        ASSERT_TRUE(data);
        full = Deep(EEL_GetEdtDesc(data)->root);
    }
    ASSERT_GT(made, 10);
    ASSERT_GT(full, 1u);
    const int32_t before = dgn8test::Blocks();
    for (int32_t n = 1; n <= made; ++n) {
        SCOPED_TRACE(n);
        {
            Resource res(file);
            ASSERT_TRUE(res.context);
            PageLayer l;
            fail(n);
            int32_t r = 0;
            OBJ_Object* data = res.Load(0, l.layer(), &r);
            fail(0);
            if (data) EXPECT_LE(Deep(EEL_GetEdtDesc(data)->root), full);
            else EXPECT_EQ(r, -1);
        }
        EXPECT_EQ(dgn8test::Blocks(), before);
    }
}

TEST_F(Dgn8Designs, EveryAllocationOfAPageLoadMayFail) { FailEachAllocation(FailAllocation); }

// The same through the memory manager: the storage reader's, the element library's and the
// core's blocks of the load too.
TEST_F(Dgn8Designs, EveryMemoryManagerAllocationOfAPageLoadMayFail) { FailEachAllocation(RMM_FailAllocation); }

// A design holding a dimension of every tool with its style table: each composer's
// allocations, the point arrays' hand-overs and the style write-back fail in turn.
TEST_F(Dgn8Designs, EveryMemoryManagerAllocationOfALoadWithDimensionsMayFail) {
    auto* file = static_cast<CFG_FileSettings*>(const_cast<void*>(static_cast<const void*>(CFG_GetDefaults(CFG_FILE, 0))));
    ASSERT_TRUE(file);
    const int32_t saved = file->enableDgnDimensions;
    file->enableDgnDimensions = 1;
    int rc = -1;
    const std::string json = dir_ / "dims.dgn.json", design = dir_ / "dims.dgn";
    Shell("/usr/bin/python3 '" + Scene() + "' dims '" + json + "'", &rc);
    EXPECT_EQ(rc, 0);
    Shell("/usr/bin/python3 '" + Generator() + "' make '" + json + "' '" + design + "'", &rc);
    EXPECT_EQ(rc, 0);
    if (rc == 0) FailEachAllocation(RMM_FailAllocation, design);
    file->enableDgnDimensions = saved;
}

// Designs with reference attachments: the nested readers, their storages, the temporary root
// groups and the merge fail in turn. main.dgn attaches another design, a hidden one and
// itself; fit.dgn another beyond its extents (the refit of both mappings); models.dgn another
// model of itself; deep.dgn a design that attaches a third.
TEST_F(Dgn8Designs, EveryMemoryManagerAllocationOfALoadWithReferencesMayFail) {
    for (const char* name : {"other.dgn", "main.dgn", "fit.dgn", "models.dgn", "mid.dgn", "deep.dgn"})
        ASSERT_FALSE(MakeDesign(dir_, name, "refs '" + std::string(dir_ / "") + "'").empty()) << name;
    for (const char* name : {"main.dgn", "fit.dgn", "models.dgn", "deep.dgn"}) {
        SCOPED_TRACE(name);
        FailEachAllocation(RMM_FailAllocation, dir_ / name);
    }
}

int32_t Ink(const std::string& png) {
    const std::string out = Shell("/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB'); "
                                  "print(sum(1 for p in im.getdata() if p[0] < 128 or p[1] < 128 or p[2] < 128))\" '" + png + "'");
    return out.empty() ? -1 : std::stoi(out);
}

// The document model opens the design through the hub and the plug-in of the engine folder:
// a page per page of the resource, named by it.
TEST_F(Dgn8Designs, DocumentsHaveTheResourcesPages) {
    const std::string file = Three();
    ASSERT_FALSE(file.empty());
    struct Case {
        int16_t multipage;
        int32_t multiView;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {1, 0, {"three  (dgn) Design", "three  (dgn) Plan", "three  (dgn) Sheet *"}},
        {1, 1, {"three  (dgn) DesignView 1", "three  (dgn) DesignView 2", "three  (dgn) DesignView 3", "three  (dgn) DesignView 4",
                "three  (dgn) DesignView 5", "three  (dgn) DesignView 6", "three  (dgn) DesignView 7", "three  (dgn) DesignView 8",
                "three  (dgn) Plan", "three  (dgn) Sheet *"}},
        {0, 0, {"three  (dgn)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.multipage) + "/" + std::to_string(c.multiView));
        settings_.Set(c.multipage, c.multiView);
        // In a child: this process's stubs stay unbound for the test of the plug-in's absence.
        const std::string out = dir_ / "names.txt";
        const pid_t pid = fork();
        if (pid == 0) {
            FLR_FileSpec spec{};
            snprintf(spec.name, sizeof spec.name, "three.dgn");
            snprintf(spec.folder, sizeof spec.folder, "%s", dir_.path().c_str());
            OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
            OBJ_Object* doc = DOC_CreateDocumentObj(nullptr, nullptr, storage, 0);
            if (!doc || OBJ_GetTypeTrace(doc, VX_HERE) != int32_t(OBJ_TYPE_DOCUMENT)) _exit(11);
            {
                std::ofstream names(out);
                for (OBJ_Object* p = OBJ_GetFirstChildTrace(doc, VX_HERE); p; p = OBJ_GetNextSiblingTrace(p, VX_HERE))
                    if (const char* n = reinterpret_cast<const char*>(ISL_GetProperty(p, DOC_PROP_NAME))) names << n << "\n";
            }
            _exit(0);
        }
        ASSERT_GE(pid, 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        std::vector<std::string> names;
        std::ifstream in(out);
        for (std::string n; std::getline(in, n);) names.push_back(n);
        EXPECT_EQ(names, c.names);
    }
}

TEST_F(Dgn8Designs, TheHubOpensTheDesignsThroughThePlugin) {
    const std::string file = Three();
    ASSERT_FALSE(file.empty());
    for (auto [multipage, multiView] : {std::pair{1, 0}, {1, 1}, {0, 0}}) {
        SCOPED_TRACE(std::to_string(multipage) + "/" + std::to_string(multiView));
        const std::string home = dir_ / ("home" + std::to_string(multipage) + std::to_string(multiView));
        std::filesystem::create_directories(home + "/.config");
        // The settings file the engine reads: the File section's two keys.
        const std::string ini = Shell("HOME='" + home + "' XDG_CONFIG_HOME='" + home + "/.config' " VX_ENGINE_DIR
                                      "/vxhost --png '" + home + "/p.png' --size 400x300 -- '" + file + "' 2>&1");
        EXPECT_GT(Ink(home + "/p.png"), 200) << ini;
    }
    // In process through the core's stub: with the plug-in a resource, without it none.
    auto child = [&](bool withPlugin) {
        const pid_t pid = fork();
        if (pid != 0) return pid;
        if (!withPlugin) {
            const std::string empty = dir_ / "empty-engine";
            if (mkdir(empty.c_str(), 0700) != 0 && errno != EEXIST) _exit(10);
            os::folders::SetEngine(empty.c_str());
        }
        FLR_FileSpec spec{};
        snprintf(spec.name, sizeof spec.name, "three.dgn");
        snprintf(spec.folder, sizeof spec.folder, "%s", dir_.path().c_str());
        OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
        void* resource = DGN8_CreateDynaLoadResource(storage, kFormatV8);
        if (withPlugin != (resource != nullptr)) _exit(11);
        _exit(0);
    };
    for (bool with : {true, false}) {
        const pid_t pid = child(with);
        ASSERT_GE(pid, 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status)) << with;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "with the plug-in: " << with;
    }
}

// A file-level text sent ahead of a 2D page's elements in a design beside a 3D model: the
// reader decodes the file-level data in any model's dimensions, and the adapter releases it in
// the same, where taking it as the 2D page's read and freed a pointer made of the file's bytes.
TEST_F(Dgn8Designs, FileLevelTextBeforeA2DPageIsReleasedAsDecoded) {
    dgn8test::Design d;
    d.index = dgn8test::Index({dgn8test::Model{0, 0, 0, "Flat"}, dgn8test::Model{0, 1, 1, "Solid"}});
    const std::string text(40, 'A');
    d.nm = dgn8test::Parts({dgn8test::Part({dgn8test::Text2D(text, 1, 2, dgn8test::Unset())})});
    d.models = {{0, {dgn8test::Parts({dgn8test::Part({dgn8test::Line2D(0, 0, 5, 5, dgn8test::Unset())})}), ""}},
                {1, {dgn8test::Parts({dgn8test::Part({dgn8test::Line3D(0, 0, 0, 5, 5, 5, dgn8test::Unset())})}), ""}}};
    const std::string file = Make(d, "mixed.dgn");
    ASSERT_FALSE(file.empty());
    settings_.Set(1, 0);
    Resource res(file);
    for (int32_t page : {0, 1}) {
        SCOPED_TRACE(page);
        PageLayer l;
        OBJ_Object* data = res.Load(page, l.layer());
        ASSERT_TRUE(data);
        EXPECT_FALSE(Members(EEL_GetEdtDesc(data)->root).empty());
    }
}

}  // namespace
