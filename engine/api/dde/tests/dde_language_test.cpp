// The command language through API_ProcessCommand with recording handlers, the table's two
// reports, and the poke groups.
#include "apitest.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "os/window.h"
#include "vx/later.h"
#include "vx/api.h"
#include "vx/api_dde.h"
#include "vx/api_notify.h"
#include "vx/eel.h"
#include "vx/isl.h"
#include "vx/isl_hotspot.h"
#include "vx/flr.h"
#include "vx/irpt.h"
#include "vx/rmm.h"

namespace {

std::vector<std::string> g_calls;

int32_t Record(const char* name, int32_t count, char** args, char* reply, int32_t status) {
    std::string line = name;
    for (int32_t i = 0; i < count; ++i) line += std::string("|") + args[i];
    g_calls.push_back(line);
    if (reply) snprintf(reply, 64000, "%s:%d", name, int(count));
    return status;
}

#define HANDLER(fn, row, status) \
    int32_t fn(int32_t n, char** a, char* r) { return Record(row, n, a, r, status); }
HANDLER(Refresh, "Refresh", 0)
HANDLER(SetZoom, "SetZoom", -4)
HANDLER(SetWindowTitle, "SetWindowTitle", 0)
HANDLER(GetPageTitle, "GetPageTitle", 0)
HANDLER(OpenDocwin, "OpenDocwin", 0)
HANDLER(InternetFileUpload, "InternetFileUpload", 0)
#undef HANDLER

class DdeLanguage : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        g_calls.clear();
        for (auto& b : kBound) DSVR_SetHandlerForTests(b.name, b.handler);
    }
    void TearDown() override {
        for (auto& b : kBound) DSVR_SetHandlerForTests(b.name, nullptr);
        ApiTest::TearDown();
    }
    int32_t Run(int32_t kind, const std::string& text, std::string* reply = nullptr) {
        std::vector<char> copy(text.begin(), text.end());
        copy.push_back(0);
        char* out = nullptr;
        const int32_t r = API_ProcessCommand(kind, copy.data(), kind == 2 ? &out : nullptr);
        if (out) {
            if (reply) *reply = out;
            RMM_Free(out);
        }
        return r;
    }
    struct Bound {
        const char* name;
        DSVR_Handler handler;
    };
    static constexpr Bound kBound[] = {{"Refresh", Refresh},       {"SetZoom", SetZoom},
                                       {"SetWindowTitle", SetWindowTitle}, {"GetPageTitle", GetPageTitle},
                                       {"OpenDocwin", OpenDocwin},  {"InternetFileUpload", InternetFileUpload}};
};

TEST_F(DdeLanguage, TextsAreCutIntoCommandsAndArguments) {
    struct Case {
        int32_t kind;
        const char* text;
        int32_t status;
        std::vector<std::string> calls;
    } cases[] = {
        {1, "[refresh]", 0, {"Refresh"}},
        {1, "[SetWindowTitle(0, Plan A)][Refresh]", 0, {"SetWindowTitle|0|Plan A", "Refresh"}},
        {1, "Set Window-Title(0, Plan A)", 0, {"SetWindowTitle|0|Plan A"}},
        {1, "[Refresh][SetZoom(0, 3)][Refresh]", -4, {"Refresh", "SetZoom|0|3"}},
        {2, "[GetPageTitle(5,)]", 0, {"GetPageTitle|5|"}},
        {2, "[GetPageTitle(1)][GetPageTitle(2)]", 0, {"GetPageTitle|1"}},
        {1, "[OpenDocwin(a , b)]", 0, {"OpenDocwin|a |b"}},
        {1, "[OpenDocwin(\"x, (y)\", \"say \\\"hi\\\"\")]", 0, {"OpenDocwin|x, (y)|say \"hi\""}},
        {1, "[OpenDocwin(\"x\"y)]", -7, {}},
        {1, "[OpenDocwin(\"open]", -7, {}},
        {1, "[OpenDocwin(1, 2", 0, {"OpenDocwin|1|2"}},
        {1, "[OpenDocwin(1, 2 [Refresh]", 0, {"OpenDocwin|1|2 [Refresh]"}},
        {1, "[OpenDocwin()]", 0, {"OpenDocwin"}},
        {1, "  [[ ", -7, {}},
        {1, "[NoSuchCommand]", -6, {}},
        {1, "[RasterDocwin]", -18, {}},
        {2, "[Refresh]", -80, {}},
        {1, "[GetPageTitle(1)]", -80, {}},
        {1, "[AddButton]", -5, {}},  // a row of four arguments given none
    };
    for (const Case& c : cases) {
        g_calls.clear();
        EXPECT_EQ(Run(c.kind, c.text), c.status) << c.text;
        EXPECT_EQ(g_calls, c.calls) << c.text;
    }
}

TEST_F(DdeLanguage, ARequestRepliesAndFindCommandLooksUpWithoutCase) {
    std::string reply;
    EXPECT_EQ(Run(2, "getpagetitle(7, x)", &reply), 0);
    EXPECT_EQ(reply, "GetPageTitle:2");
    DSVR_Handler h = nullptr;
    uint32_t flags = 0;
    EXPECT_EQ(DSVR_FindCommand("GETPAGETITLE", &h, &flags), 0);
    EXPECT_EQ(h, GetPageTitle);
    EXPECT_EQ(flags, 2u | 4u);
    EXPECT_EQ(DSVR_FindCommand("", &h, &flags), -1);
    EXPECT_EQ(DSVR_FindCommand("Nope", &h, &flags), -1);
    // A shared handler serves both rows.
    ASSERT_EQ(DSVR_SetHandlerForTests("SetWatermarkString", Refresh), 0);
    EXPECT_EQ(DSVR_FindCommand("SetStampString", &h, nullptr), 0);
    EXPECT_EQ(h, Refresh);
    DSVR_SetHandlerForTests("SetWatermarkString", nullptr);
}

// The API In Use notifications a text raises: kind 1 or 2 with the text (passwords
// masked), 5 with a reply, 4 with the error line.
TEST_F(DdeLanguage, TheTextAndItsResultReachApiInUseClients) {
    static std::vector<std::string> heard;
    heard.clear();
    os::window::RegisterClass("VxDdeInUse", [](os::window::HWND, uint32_t m, uintptr_t, intptr_t l) -> intptr_t {
        if (m == os::window::WM_SETTEXT) heard.push_back(reinterpret_cast<const char*>(l));
        return 0;
    });
    const auto w = os::window::CreateWindow("VxDdeInUse", "", 0, 0, os::window::Rect{0, 0, 10, 10});
    API_ResetAdviseRegistry();
    ASSERT_EQ(API_RegisterSpecialAdvise(5, 0, w, 2, 4, 0), 0);
    std::string reply;
    EXPECT_EQ(Run(2, "[GetPageTitle(3)]", &reply), 0);
    EXPECT_EQ(Run(1, "[InternetFileUpload(host, me, s3cret, 21, a.txt)][Nope]", nullptr), -6);
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_NE(heard[0].find("[GetPageTitle(3)]"), std::string::npos) << heard[0];
    EXPECT_NE(heard[1].find("GetPageTitle:1"), std::string::npos) << heard[1];
    EXPECT_EQ(heard[2].find("s3cret"), std::string::npos) << heard[2];
    EXPECT_NE(heard[2].find("host, me, ********, 21"), std::string::npos) << heard[2];
    EXPECT_NE(heard[3].find("   (ERROR:-6) "), std::string::npos) << heard[3];
    API_ResetAdviseRegistry();
    os::window::DestroyWindow(w);
}

TEST_F(DdeLanguage, AReplyStaysWithinItsBuffer) {
    DSVR_SetHandlerForTests("GetPageTitle", [](int32_t, char**, char* r) -> int32_t {
        memset(r, 'x', 64000);  // a handler that forgets the NUL
        return 0;
    });
    std::string reply;
    EXPECT_EQ(Run(2, "GetPageTitle", &reply), 0);
    EXPECT_EQ(reply.size(), 63999u);
}

std::string Report(const std::string& dir, int32_t (*write)(OBJ_Object*, int32_t), int32_t* result) {
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", dir.c_str());
    snprintf(spec.name, sizeof spec.name, "dde.txt");
    OBJ_Object* storage = IRPT_CreateStorage(&spec, 1641);
    if (!storage) return "";
    *result = write(storage, 1);
    IRPT_DestroyStorage(storage);
    std::ifstream in(dir + "/dde.txt", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // Past the header with its version and date.
    const size_t from = text.find("\r\n\r\n");
    return from == std::string::npos ? text : text.substr(from + 4);
}

std::string Golden(const char* name) {
    std::ifstream g(std::string(VX_TEST_SOURCE_DIR) + "/golden/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(g)), {});
}

TEST_F(DdeLanguage, TheReportsMatchTheirGoldenFiles) {
    int32_t r = 1;
    const std::string report = Report(dir_, API_WriteDDECommandReport, &r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(report, Golden("dde_command_report.txt"));
    EXPECT_NE(report.find("Total: 492, "), std::string::npos);
    std::istringstream lines(report);
    int rows = 0;
    for (std::string l; std::getline(lines, l);)
        if (l.find("XTYP_") != std::string::npos) ++rows;
    EXPECT_EQ(rows, 492);
    const std::string check = Report(dir_, API_CheckDDETableIntegrity, &r);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(check, Golden("dde_table_check.txt"));
    EXPECT_EQ(API_WriteDDECommandReport(nullptr, 1), -1);
    EXPECT_EQ(API_CheckDDETableIntegrity(nullptr, 1), -1);
    // The core's diagnostic reports 1641 and 1642 reach them through its record.
    API_InstallEngineRecord();
    EXPECT_EQ(vx::later::Get().api.writeDDECommandReport, API_WriteDDECommandReport);
    EXPECT_EQ(vx::later::Get().api.checkDDETableIntegrity, API_CheckDDETableIntegrity);
}

TEST_F(DdeLanguage, PokeGroupsAndPokeItems) {
    char text[] = "(HWND:12) ( lyr :3)(HID:a b)(bare)(DATA)rest (x:y)";
    std::vector<std::pair<std::string, std::string>> groups;
    char *key, *value, *next;
    for (char* at = text; DSVR_ParsePokeGroup(at, &key, &value, &next); at = next)
        groups.emplace_back(key, value ? value : "<none>");
    const std::vector<std::pair<std::string, std::string>> want = {
        {"HWND", "12"}, {"lyr", "3"}, {"HID", "a b"}, {"bare", "<none>"}, {"DATA", "<none>"}, {"x", "y"}};
    EXPECT_EQ(groups, want);
    char open[] = "(KEY:value";
    EXPECT_EQ(DSVR_ParsePokeGroup(open, &key, &value, &next), 0);
    char late[] = "(KEY)x:y";
    ASSERT_EQ(DSVR_ParsePokeGroup(late, &key, &value, &next), 1);
    EXPECT_EQ(value, nullptr) << "a colon after the parenthesis does not count";

    char anyText[] = "whatever";
    EXPECT_EQ(DSVR_DispatchPoke("DocWinDescOffsetAndMore", anyText), 1);
    char noData[] = "(HWND:0) (LYR:1) (HID:h1)";
    EXPECT_EQ(DSVR_DispatchPoke("SetHotspotData", noData), 0);
    char other[] = "x";
    ASSERT_EQ(MSG_Login(log_.c_str(), MSG_MODE_LOG | MSG_MODE_RAWLOG), 0);
    EXPECT_EQ(DSVR_DispatchPoke("NoSuchPoke", other), 0);
    MSG_Logout();
    EXPECT_NE(Log().find("Unknown command - NoSuchPoke"), std::string::npos) << Log();
}

} // namespace

extern "C" void EEL_InstallCoreHooksForTests(void);

namespace {

// A hotspot's data changes through a poke that names its layer by id.
TEST_F(DdeLanguage, ASetHotspotDataPokeChangesTheData) {
    EEL_InstallCoreHooksForTests();
    OBJ_Object* page = DOC_CreateNewPage();
    ASSERT_NE(page, nullptr);
    OBJ_Object* layer = DOC_CreateNewLayer(2, 0);
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(OBJ_InsertObjectTrace(page, page, layer, VX_HERE), 0);
    EEL_OBJECT* root = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)))->root;
    ASSERT_NE(root, nullptr);
    EEL_OBJECT* line = EEL_AllocObject(EEL_TYPE_LINE);
    line->u.line.start = {0, 10};
    line->u.line.end = {100, 50};
    EEL_OBJECT* group = ISL_ConvertObjectToHotspot(line, "h1", "old");
    ASSERT_NE(group, nullptr);
    EEL_AppendObject(root, group);
    const std::string lyr = std::to_string(OBJ_GetObjectIDTrace(layer, VX_HERE));
    std::string text = "( hwnd :0) (LYR:" + lyr + ") (HID:h1) (DATA)new data";
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back(0);
    EXPECT_EQ(DSVR_DispatchPoke("SetHotspotData", copy.data()), 1);
    const char* data = nullptr;
    ASSERT_EQ(ISL_GetHotspotData(layer, "h1", &data), 0);
    EXPECT_STREQ(data, "new data");
    std::string none = "(HWND:0) (LYR:" + lyr + ") (HID:h1)";
    std::vector<char> c2(none.begin(), none.end());
    c2.push_back(0);
    EXPECT_EQ(DSVR_DispatchPoke("SetHotspotData", c2.data()), 0) << "no DATA group";
    ASSERT_EQ(ISL_GetHotspotData(layer, "h1", &data), 0);
    EXPECT_STREQ(data, "new data");
    OBJ_DestroyObjectTrace(page, VX_HERE);
}

} // namespace

namespace {

TEST_F(DdeLanguage, ARealArgumentPastTheIntegerRangeIsABadArgument) {
    DSVR_SetHandlerForTests("SetZoom", nullptr);
    for (const char* text : {"[SetZoom(,-,68888888888888887)]", "[SetZoom(0,9,-3e9)]", "[SetZoom(0,9,1e308)]",
                             "[SetZoom(0,9,2147483648)]"})
        EXPECT_EQ(Run(1, text), -4) << text;
    // In range it reaches the command, which finds no window.
    EXPECT_NE(Run(1, "[SetZoom(0,9,2147483647)]"), -4);
    EXPECT_NE(Run(1, "[SetZoom(0,9,2.5)]"), -4);
}

TEST_F(DdeLanguage, ArgumentMarksAndColourNumbers) {
    struct Case {
        const char* text;
        int32_t status, value;
    } checked[] = {{"12", 0, 12}, {" -7  ", 0, -7}, {"", 0, 0}, {"1 2", -4, 0}, {"x", -4, 0}, {"3.5", -4, 0}};
    for (const Case& c : checked) {
        int32_t v = 0;
        EXPECT_EQ(DSVR_ArgInt(c.text, &v), c.status) << c.text;
        if (c.status == 0) EXPECT_EQ(v, c.value) << c.text;
        v = 0;
        EXPECT_EQ(DSVR_ArgLong(c.text, &v), c.status) << c.text;
    }
    double r = 0;
    EXPECT_EQ(DSVR_ArgReal(" 2.5 ", &r), 0);
    EXPECT_DOUBLE_EQ(r, 2.5);
    EXPECT_EQ(DSVR_ArgReal("1.2.3", &r), -4);
    EXPECT_EQ(DSVR_ArgLoose("abc"), 0) << "a loose argument with a letter first names the active window";
    EXPECT_EQ(DSVR_ArgLoose("42x"), 42);
    EXPECT_DOUBLE_EQ(DSVR_ArgLooseReal("1.5mm"), 1.5);
    uint32_t colour = 0;
    EXPECT_EQ(DSVR_ColourOfNumber(1, &colour), 0);
    EXPECT_EQ(colour, 0x0000FFu);
    EXPECT_EQ(DSVR_ColourOfNumber(16, &colour), -4);
    EXPECT_EQ(DSVR_ColourOfNumber(0, &colour), -4);
    EXPECT_EQ(DSVR_NumberOfColour(0x0000FF), 1);
    EXPECT_EQ(DSVR_NumberOfColour(0x123456), 0);
    EXPECT_EQ(DSVR_LayerFromArgs("0", nullptr, "0"), nullptr) << "layer 0 names none";
    EXPECT_EQ(DSVR_LayerFromArgs("0", nullptr, nullptr), nullptr);
    EXPECT_EQ(DSVR_DocwinWindowFromArg("0"), 0u) << "no active window";
}

} // namespace
