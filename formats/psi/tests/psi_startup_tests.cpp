// A job started as the driver starts one: the start-up file and the document as arguments, the
// device defaults and the start-up file found in the fonts folder, the built-in procedures.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "exec.h"
#include "gfx.h"
#include "ops.h"
#include "os/folders.h"
#include "psi_ops_util.h"

namespace fs = std::filesystem;

namespace {
PsStream* recordingStdFile(int which) { return which == 0 ? nullptr : RecordingStream::make(); }

// A device that supplies the fonts it is asked to load, knows only a few names when asked
// whether one is available, and keeps every request's name.
std::vector<std::string>& requests() {
    static std::vector<std::string> r;
    return r;
}
int testDevice(int32_t code, void* data) {
    if (code != 7) return 0;
    auto* r = static_cast<PsFontRequest*>(data);
    requests().push_back(std::to_string(r->kind) + ":" + r->name);
    if (r->kind == 0) return std::string(r->name) == "Arial" ? 0 : 1;
    // The custom folder's Type 3 font is left to the interpreter to draw.
    if (r->kind == 3 && std::string(r->name) == "Mixed") return 0;
    if (r->kind == 1) {
        const float m[6] = {0.001f, 0, 0, 0.001f, 0, 0};
        std::copy(m, m + 6, r->matrix);
        r->slot = 7;
        return 0;
    }
    return 1;
}

std::string readAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Every file under the folder with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        out[e.path().string()] = e.is_regular_file() ? readAll(e.path()) : "<dir>";
    return out;
}
}  // namespace

class PsiStartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        int32_t all, peak, r1, r2;
        RMM_GetRMMStatistics(&blocksBefore, &all, &peak, &r1, &r2);
        const char* t = std::getenv("VX_TEST_TMP");
        root = fs::path(t ? t : "/tmp") / ("psi_start_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "doc");
        fs::create_directories(root / "fonts");
        const fs::path data = fs::path(VX_TEST_SOURCE_DIR) / ".." / "data";
        fs::copy_file(data / "startup.ps", root / "fonts" / "startup.ps");
        fs::copy_file(data / "dvrdef.dat", root / "fonts" / "dvrdef.dat");
        requests().clear();
    }
    void TearDown() override {
        endJob();
        EXPECT_EQ(PS_LiveObjectCount(), 0);
        int32_t blocks, all, peak, r1, r2;
        RMM_GetRMMStatistics(&blocks, &all, &peak, &r1, &r2);
        EXPECT_EQ(blocks, blocksBefore) << "blocks not freed at the end of the job";
        fs::remove_all(root);
    }
    // Ends the job and frees its context, so that the next job starts afresh.
    void endJob() {
        if (!ctx) return;
        g_ps = ctx;
        PS_EndJob();
        PS_Free(ctx);
        ctx = nullptr;
        g_ps = nullptr;
    }
    // Starts a job over the document text, with the image-fill switch.
    void start(const std::string& document, int32_t imageFill = 0) {
        const fs::path doc = root / "doc" / "page.ps";
        if (readAll(doc) != document) std::ofstream(doc) << document;
        docPath = doc.string();
        ctx = static_cast<PsContext*>(PS_Calloc(sizeof(PsContext)));
        std::snprintf(ctx->fontsFolder, sizeof ctx->fontsFolder, "%s", (root / "fonts").c_str());
        ctx->deviceCall = testDevice;
        ctx->limits[3] = 500;
        ctx->imageFill = imageFill;
        RecordingStream::text().clear();
        PS_StdFileFactory = recordingStdFile;
        const char* argv[] = {"startup.ps", docPath.c_str()};
        const int r = PS_InitInterpreter(ctx, 2, argv);
        PS_StdFileFactory = nullptr;
        EXPECT_EQ(r, 0);
        EXPECT_EQ(ctx->error, 0) << "the built-in definitions left " << PS_ErrorName(ctx->error);
    }
    // Starts a job over the document text and runs it to its end; what it wrote.
    std::string job(const std::string& document, int32_t imageFill = 0) {
        start(document, imageFill);
        return run();
    }
    std::string run() {
        ctx->deadlineMs = PS_ClockMs() + 10000;
        for (int i = 0; i < 100000 && PS_RunExecStack() == 0; ++i) {
        }
        return RecordingStream::text();
    }
    fs::path root;
    std::string docPath;
    PsContext* ctx = nullptr;
    int32_t blocksBefore = 0;
};

TEST_F(PsiStartupTest, ArgumentsDirectoriesFontsAndInternalDict) {
    const std::string out = job(
        "@args length = @args 0 get = @args 1 get =\n"
        "FontDirectory GlobalFontDirectory eq =\n"
        "/NoSuchFont findfont /FontName get =\n"
        "/Arial findfont dup /FontName get = dup /Device get = /FontMatrix get 0 get =\n"
        "1183615869 internaldict type =\n"
        "{ 4711 internaldict } stopped = $error /errorname get = $error /command get ==\n"
        "/setimagefill where =\n"
        "languagelevel = version = revision =\n"
        "/LZWDecode /Filter findresource == /StandardEncoding /Encoding findresource 65 get ==\n"
        "{ /Nothing /ProcSet findresource } stopped = $error /errorname get =\n"
        "/Mine << /x 1 >> /ProcSet defineresource /x get = /Mine /ProcSet resourcestatus = = =\n"
        "0 (*Encod*) { length add } 64 string /Encoding resourceforall =\n"
        "0 (*) { cvi add } 9 string /FontType resourceforall =\n");
    EXPECT_EQ(out,
              "2\nstartup.ps\n" + docPath +
                  "\ntrue\nCourier\nArial\ntrue\n0.001\ndicttype\n"
                  "true\ninvalidaccess\ninternaldict\nfalse\n2\n2012\n441\n/LZWDecode\n/A\n"
                  "true\nundefinedresource\n1\ntrue\n-1\n1\n33\n4\n");
    // The device defaults came from the fonts folder.
    EXPECT_EQ(ctx->device.xResolution, 400);
    EXPECT_NE(ctx->device.flags & PS_DEV_TEXT, 0u);
    // The unknown name was asked for and refused; Courier came from the substitution table.
    EXPECT_NE(std::find(requests().begin(), requests().end(), "0:NoSuchFont"), requests().end());
    EXPECT_NE(std::find(requests().begin(), requests().end(), "1:Courier - PS"), requests().end());
}

TEST_F(PsiStartupTest, UncaughtErrorReportsTypeAndObject) {
    const std::string out = job("(before) =\n(abc) 1 add\n(after) =\n");
    EXPECT_EQ(out, "before\nError Type:     typecheck\nCurrent Object: --nostringval--\nFatal error: stop\n");
}

TEST_F(PsiStartupTest, StandardFontsKeepTheirGlyphsWithoutTheCustomFolder) {
    const std::string out = job("/Times-Roman findfont dup /CharStrings get dup /A known = length =\n"
                                "/FontType get = /BuildChar where =\n");
    EXPECT_EQ(out, "true\n228\n1\nfalse\n");
}

TEST_F(PsiStartupTest, CustomFolderTurnsStandardGlyphsIntoBoxes) {
    fs::create_directories(root / "fonts" / "ps_custom");
    std::ofstream(root / "fonts" / "ps_custom" / "Boxed") <<
        "/Boxed << /FontType 3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1 1]\n"
        "/Encoding StandardEncoding /BuildChar { pop pop } >> definefont pop\n";
    // A font file that asks for itself ends: the nested runs are bounded, and the device
    // supplies the font at the bottom.
    std::ofstream(root / "fonts" / "ps_custom" / "Again") << "/Again findfont pop\n";
    // A font file outside ps_custom must not be reached by a name with folder parts.
    std::ofstream(root / "fonts" / "Evil") << "(RAN) = /Evil << /FontType 3 >> definefont pop\n";
    const std::string out = job(
        "/setcachedevice { 6 array astore == } def /@drawrect { 4 array astore == } def\n"
        "/fill { (fill) = } def\n"  // bound into the glyph procedure: the real fill runs
        "/Times-Roman findfont dup /CharStrings get dup /A known = dup /minus get == length 0 gt =\n"
        "dup 65 exch /BuildChar get exec\n"
        "/Helvetica-Bold findfont /CharStrings get /.notdef known =\n"
        "/Boxed findfont /ExternalType3 get =\n"
        "(../Evil) cvn findfont /FontName get =\n"
        "/Again findfont /FontName get =\n");
    EXPECT_EQ(out, "false\n{}\ntrue\n[750 0 0 0 500 750]\n[0 0 500 750]\ntrue\ntrue\nCourier\nAgain\n");
}

// A font of the custom folder shows the characters with procedures of their own alone, through
// BuildChar, and the runs between them as the font shows them (here through BuildGlyph).
TEST_F(PsiStartupTest, CustomFontsShowTheirOwnGlyphsApart) {
    const char* const font =
        "/Mixed << /FontType 3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1 1] /Encoding StandardEncoding\n"
        "/CharStrings << /.notdef {} /A { 500 0 setcharwidth } /B {} /C {} >>\n"
        "/BuildGlyph { (G ) print = pop } /BuildChar { (C ) print = pop } >> definefont pop\n";
    const std::string program = "/Mixed findfont 10 scalefont setfont 0 0 moveto (BAC) show (AA) show\n";
    // Without the folder the same font, defined by the document, goes through BuildGlyph alone.
    EXPECT_EQ(job(std::string(font) + program), "G B\nG A\nG C\nG A\nG A\n");
    endJob();
    fs::create_directories(root / "fonts" / "ps_custom");
    std::ofstream(root / "fonts" / "ps_custom" / "Mixed") << font;
    EXPECT_EQ(job(program), "G B\nC 65\nG C\nC 65\nC 65\n");
}

// findfont and definefont are the native operators: the font directories, names standing for
// other fonts, the substitute, and what definefont makes of the dictionary.
TEST_F(PsiStartupTest, NativeFindfontAndDefinefont) {
    const struct {
        const char* program;
        const char* printed;
    } cases[] = {
        {"systemdict /findfont get type = systemdict /definefont get type =", "operatortype\noperatortype\n"},
        {"/Times-Roman findfont /FontName get =", "Times-Roman\n"},
        // Absent from both directories, defined in userdict as another font's name.
        {"userdict /MyFace /Times-Roman put /MyFace findfont /FontName get =", "Times-Roman\n"},
        {"userdict /Other (Times-Roman) put /Other findfont /FontName get =", "Times-Roman\n"},
        {"/NoSuchFont findfont /FontName get =", "Courier\n"},
        {"/F1 3 dict dup /FontType 3 put definefont dup /@name get = dup /FID get = dup wcheck = rcheck =",
         "F1\n1\nfalse\ntrue\n"},
        {"/F2 3 dict definefont pop FontDirectory /F2 known = GlobalFontDirectory /F2 known = /F2 findfont /@name get =",
         "true\ntrue\nF2\n"},
        // A font without access stays so.
        {"/F3 3 dict noaccess definefont rcheck =", "false\n"},
        // A key with something else than a dictionary: nothing happens.
        {"/K 5 definefont count = = =", "2\n5\nK\n"},
        // Without the Font category, both leave their operands.
        {"@category /Font undef /Times-Roman findfont = /K 1 dict definefont pop =", "Times-Roman\nK\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(job(std::string(c.program) + "\n"), c.printed) << c.program;
        endJob();
    }
}

TEST_F(PsiStartupTest, DocumentProgramLeavesTheFileSystemAlone) {
    std::ofstream(root / "doc" / "f") << "keep";
    std::ofstream(root / "doc" / "a") << "also";
    std::ofstream(root / "doc" / "prolog.ps") << "/fromProlog 42 def\n";
    std::ofstream(root / "x") << "outside";
    // Each program a job of its own: an uncaught error ends the job with its report.
    const std::pair<const char*, const char*> cases[] = {
        {"(x) (w) file", "invalidfileaccess"},      {"(f) deletefile", "invalidfileaccess"},
        {"(a) (b) renamefile", "invalidfileaccess"}, {"(new) (a) file", "invalidfileaccess"},
        {"(../x) run", "undefinedfilename"},         {"(../../x) (r) file", "undefinedfilename"},
        {"(/etc/passwd) run", "undefinedfilename"},  {"(../x) status =", ""},
    };
    for (const auto& [program, error] : cases) {
        const std::string text = std::string(program) + "\n";
        std::ofstream(root / "doc" / "page.ps") << text;
        const auto before = snapshot(root);
        const std::string out = job(text);
        if (*error) EXPECT_EQ(out.find(std::string("Error Type:     ") + error), 0u) << program << ": " << out;
        else EXPECT_EQ(out, "false\n") << program;
        EXPECT_EQ(snapshot(root), before) << program;
        endJob();
    }
    // Reads beside the document still work, and the standard output stays ours.
    EXPECT_EQ(job("(prolog.ps) run fromProlog =\n(%stdout) (w) file (out\\n) writestring\n"), "42\nout\n");
}

TEST_F(PsiStartupTest, FontsFolderDefaultsToTheEngineFolders) {
    const fs::path doc = root / "doc" / "page.ps";
    std::ofstream(doc) << "(ran) =\n";
    ctx = static_cast<PsContext*>(PS_Calloc(sizeof(PsContext)));
    const char* argv[] = {"startup.ps", doc.c_str()};
    ASSERT_EQ(PS_InitInterpreter(ctx, 2, argv), 0);
    EXPECT_EQ(std::string(ctx->fontsFolder), os::folders::Engine() + "/fonts");
}

namespace {
// Everything the current job reaches from its dictionary stack, name pool and operator table,
// as text: composites numbered at their first visit (sharing shows), dictionaries in bucket
// order, files by which standard file they are; then the VM records and the context words a
// start sets. Two starts with equal dumps hold the same state whatever their addresses.
std::string dumpState() {
    std::map<const void*, size_t> seen;
    std::ostringstream out;
    std::function<void(const PsObject&)> cell = [&](const PsObject& o) {
        out << int(o.type) << ',' << int(o.attr) << ',' << o.level << ',' << o.length << ',' << o.extra;
        const void* p = PS_Ptr(&o);
        switch (o.type) {
        case PS_TNAME: out << '/' << o.v.text << ' '; return;
        case PS_TNAMEREF: out << "//" << std::string(static_cast<const char*>(p), size_t(o.length)) << ' '; return;
        case PS_TFILE:
            for (int i = 0; i < 3; ++i)
                if (p == g_ps->stdFiles[i]) out << "%std" << i << ' ';
            if (p && p != g_ps->stdFiles[0] && p != g_ps->stdFiles[1] && p != g_ps->stdFiles[2]) out << "%other ";
            return;
        case PS_TARRAY: case PS_TDICT: case PS_TSTRING: break;
        default: out << '=' << o.v.i << ' '; return;
        }
        const auto [it, fresh] = seen.emplace(p, seen.size());
        out << '#' << it->second;
        if (!fresh || !p || reinterpret_cast<uintptr_t>(p) < 16) {
            out << ' ';
            return;
        }
        if (o.type == PS_TSTRING) {
            out << '(' << std::string(static_cast<const char*>(p), size_t(o.length)) << ") ";
        } else if (o.type == PS_TARRAY) {
            out << '[';
            for (int32_t i = 0; i < o.length; ++i) cell(PS_ArrayOf(&o)[i]);
            out << "] ";
        } else {
            const PsDict* d = PS_DictOf(&o);
            out << "<<" << d->capacityWide << ',' << d->level << ',' << d->global << ',' << d->access << ','
                << d->table->count << ',' << d->table->buckets << ' ';
            for (int32_t b = 0; b < d->table->buckets; ++b)
                for (const PsHashNode* n = d->table->heads[b]; n; n = n->next) {
                    out << '@' << b << ' ';
                    cell(static_cast<const PsObject*>(n->key)[0]);
                    cell(static_cast<const PsObject*>(n->key)[1]);
                }
            out << ">> ";
        }
    };
    for (int32_t i = PS_StackCount(&g_ps->dstack) - 1; i >= 0; --i) cell(*PS_StackAt(&g_ps->dstack, i));
    out << "\npool " << g_ps->names->count << ':';
    for (int32_t b = 0; b < g_ps->names->buckets; ++b)
        for (const PsHashNode* n = g_ps->names->heads[b]; n; n = n->next) out << ' ' << b << static_cast<const char*>(n->key);
    out << "\nops";
    for (int32_t i = 0; i < PS_OPERATOR_SLOTS; ++i)
        if (g_ps->psExec->names[i]) out << ' ' << i << g_ps->psExec->names[i] << (g_ps->psExec->handlers[i] ? '+' : '-');
    const PsContext& c = *g_ps;
    out << "\nvm " << c.vmGlobal.count << ' ' << c.vmGlobal.bytes << ' ' << c.vmLocal.count << ' ' << c.vmLocal.bytes
        << " words " << c.totalSteps << ' ' << c.beginCount << ' ' << c.globalStoreCheck << ' ' << c.allocIndex << ' '
        << c.allocMode[0] << ' ' << c.allocMode[1] << ' ' << c.error << ' ' << c.stoppedSlot << ' ' << c.quitSlot << ' '
        << c.customFont << ' ' << c.dictNesting << ' ' << PS_CurrentLevel() << ' ' << PS_LiveObjectCount() << '\n';
    return out.str();
}
}  // namespace

// A start takes what the operators and built-in definitions leave from a copy of an earlier
// start's; it must hold what running them would, and each copy must be its own.
TEST_F(PsiStartupTest, StartsCopiedFromAnEarlierOneHoldWhatRunningTheDefinitionsMakes) {
    const std::string program =
        "vmstatus 3 array astore == systemdict length = 0 systemdict { pop pop 1 add } forall =\n"
        "[ systemdict { pop } forall ] length = errordict /typecheck get ==\n"
        "{ (abc) 1 add } stopped = $error /errorname get = currentglobal =\n"
        "/Times-Roman findfont /FontName get = /LZWDecode /Filter findresource ==\n"
        "@mtx1 == @mtx1 0 5 put userdict /mine 1 put (done) =\n";
    struct Kind {
        int32_t imageFill;
        const char* imageFillKnown;
    } kinds[] = {{0, "false"}, {1, "true"}};
    for (const Kind& k : kinds) {
        PS_SetStartCopies(0);
        start(program, k.imageFill);
        EXPECT_EQ(ctx->vmArena, nullptr);
        const std::string ran = dumpState();
        const std::string ranOut = run();
        endJob();
        PS_SetStartCopies(1);
        // The process's first start keeps nothing; the next keeps its state, the later ones
        // copy it (a job's changes stay its own). The keeping job lives on meanwhile, so that
        // nothing of the copies can land where its blocks were.
        start(program, k.imageFill);
        EXPECT_EQ(ctx->vmArena, nullptr);
        EXPECT_EQ(dumpState(), ran) << "image fill " << k.imageFill;
        EXPECT_EQ(run(), ranOut);
        endJob();
        EXPECT_EQ(PS_StartCopyCount(), 0);
        start(program, k.imageFill);
        EXPECT_EQ(ctx->vmArena, nullptr);
        EXPECT_EQ(dumpState(), ran) << "image fill " << k.imageFill;
        EXPECT_EQ(run(), ranOut);
        PsContext* first = ctx;
        const PsInterpState firstState = g_psState;
        ctx = nullptr;
        for (int i = 0; i < 2; ++i) {
            start(program, k.imageFill);
            EXPECT_NE(ctx->vmArena, nullptr) << i;
            EXPECT_EQ(dumpState(), ran) << "image fill " << k.imageFill << ", copy " << i;
            EXPECT_EQ(run(), ranOut) << i;
            endJob();
        }
        ctx = g_ps = first;
        g_psState = firstState;
        g_psDevice = &first->device;
        g_psGState = nullptr;
        endJob();
        EXPECT_EQ(PS_StartCopyCount(), 1);
        EXPECT_EQ(job("/setimagefill where { pop true } { false } ifelse =\n", k.imageFill),
                  std::string(k.imageFillKnown) + "\n");
        endJob();
    }
    // A kept start for each kind of context, side by side.
    for (int32_t imageFill : {0, 0, 1}) {
        start("", imageFill);
        endJob();
    }
    start("", 0);
    EXPECT_NE(ctx->vmArena, nullptr);
    endJob();
    EXPECT_EQ(PS_StartCopyCount(), 2);
}

// A start image written by one process serves another's first start, asked for or found
// beside the start-up files: the copy holds what running the definitions makes. An image whose bytes were changed, cut short or made by
// another version is not taken, and such starts run the definitions.
TEST_F(PsiStartupTest, AStartImageServesTheFirstStartAndABadOneIsNotTaken) {
    const std::string program =
        "vmstatus 3 array astore == systemdict length = errordict /typecheck get ==\n"
        "{ (abc) 1 add } stopped = /Times-Roman findfont /FontName get = @mtx1 == (done) =\n";
    struct CopiesBack {
        ~CopiesBack() {
            PS_KeepFirstStart(0);
            PS_SetStartCopies(0);
            PS_SetStartCopies(1);
        }
    } back;
    PS_SetStartCopies(0);
    start(program);
    const std::string ran = dumpState();
    const std::string ranOut = run();
    endJob();
    PS_SetStartCopies(1);
    PS_KeepFirstStart(1);
    start(program);
    EXPECT_EQ(ctx->vmArena, nullptr);
    endJob();
    ASSERT_EQ(PS_StartCopyCount(), 1);
    const std::string image = (root / "fonts" / "startup.img").string();
    ASSERT_EQ(PS_WriteStartImage(image.c_str()), 0);
    PS_KeepFirstStart(0);
    const std::string good = readAll(image);
    ASSERT_GT(good.size(), 4096u);

    // As a fresh process: no copy kept, the image read.
    PS_SetStartCopies(0);
    PS_SetStartCopies(1);
    ASSERT_EQ(PS_UseStartImage(image.c_str()), 1);
    start(program);
    EXPECT_NE(ctx->vmArena, nullptr);
    EXPECT_EQ(dumpState(), ran);
    EXPECT_EQ(run(), ranOut);
    endJob();
    // A fresh process that asks for none (the plug-in's) takes the image beside the start-up
    // files; one that asked for another file, missing, runs the definitions.
    for (const bool asked : {false, true}) {
        PS_SetStartCopies(0);
        PS_SetStartCopies(1);
        if (asked) EXPECT_EQ(PS_UseStartImage((root / "none.img").c_str()), 0);
        start(program);
        EXPECT_EQ(ctx->vmArena != nullptr, !asked) << asked;
        EXPECT_EQ(dumpState(), ran) << asked;
        EXPECT_EQ(run(), ranOut) << asked;
        endJob();
    }

    struct Bad {
        const char* what;
        std::function<void(std::string&)> change;
        int32_t taken;  // read, then refused when a start first matches it
    } bad[] = {
        {"a byte of the image changed", [](std::string& b) { b[24 + 16 + 20000] ^= 0x40; }, 1},
        {"cut short", [](std::string& b) { b.resize(b.size() - 100); }, 0},
        {"another version", [](std::string& b) { b[8] ^= 1; }, 0},
        {"other definitions", [](std::string& b) { b[16] ^= 1; }, 0},
        {"no templates", [](std::string& b) { b.resize(24); }, 0},
        {"a template's length past the end", [](std::string& b) { b[33] ^= 0x7F; }, 0},
    };
    for (const Bad& b : bad) {
        std::string bytes = good;
        b.change(bytes);
        std::ofstream(image, std::ios::binary | std::ios::trunc) << bytes;
        PS_SetStartCopies(0);
        PS_SetStartCopies(1);
        EXPECT_EQ(PS_UseStartImage(image.c_str()), b.taken) << b.what;
        start(program);
        EXPECT_EQ(ctx->vmArena, nullptr) << b.what;
        EXPECT_EQ(dumpState(), ran) << b.what;
        EXPECT_EQ(run(), ranOut) << b.what;
        endJob();
    }
    EXPECT_EQ(PS_UseStartImage((root / "none.img").c_str()), 0);
}

TEST(PsiStartup, NoArgumentsIsFatal) {
    PsContext* c = static_cast<PsContext*>(PS_Calloc(sizeof(PsContext)));
    EXPECT_EQ(PS_InitInterpreter(c, 0, nullptr), 1);
    EXPECT_EQ(c->initialising, 0);
    PS_Free(c);
    g_ps = nullptr;
}

namespace {
struct ClipSeen {
    int calls = 0;
    int32_t records = 0, points = 0, firstKind = -1;
    double lastY = 0;
} g_clip;
int clipAnswer = 0;
int clipDevice(int32_t code, void* data) {
    if (code != 4) return 0;
    auto* r = static_cast<PsClipMessage*>(data);
    ++g_clip.calls;
    g_clip.records = r->recordCount;
    g_clip.points = r->pointCount;
    g_clip.firstKind = r->pointCount ? r->kinds[0] : -1;
    g_clip.lastY = r->pointCount ? r->points[2 * r->pointCount - 1] : 0;
    return clipAnswer;
}
}  // namespace

TEST_F(PsiTest, ClipGoesToTheDeviceByItsClipMode) {
    ctx->deviceCall = clipDevice;
    g_psDevice = &ctx->device;
    ctx->device.pageBox[2] = 10;
    ctx->device.pageBox[3] = 10;
    PsGState* g = PS_GS();
    ASSERT_NE(g, nullptr);
    PsClip* clip = PS_CurrentClip(g);
    struct {
        int32_t mode, records, kind;
        int answer;
        int calls, result, error;
    } cases[] = {
        {0, 1, 0, 0, 0, 0, 0},                  // never handed over
        {1, 1, 0, 0, 1, 0, 0},                  // one rectangular clip
        {1, 2, 0, 0, 0, 0, 0},                  // two clip records stay here
        {1, 1, 1, 0, 0, 0, 0},                  // a clip that is no rectangle stays here
        {2, 3, 1, 0, 1, 0, 0},                  // any clip mode 2 takes
        {2, 1, 0, 5, 1, 1, PSE_UNREGISTERED},   // the device refuses
    };
    for (const auto& c : cases) {
        g_clip = ClipSeen{};
        clipAnswer = c.answer;
        ctx->error = 0;
        ctx->device.clipMode = c.mode;
        PS_InitClip(g);
        g_clip = ClipSeen{};
        clip->recordCount = c.records;
        for (int32_t i = 0; i < c.records; ++i) clip->records[i].kind = c.kind;
        EXPECT_EQ(PS_SendClipToDevice(g), c.result) << c.mode;
        EXPECT_EQ(g_clip.calls, c.calls) << c.mode;
        EXPECT_EQ(ctx->error, c.error) << c.mode;
        if (c.calls) {
            EXPECT_EQ(g_clip.points, 5);
            EXPECT_EQ(g_clip.firstKind, 0);
            EXPECT_EQ(g_clip.lastY, 0.0);
            EXPECT_EQ(g_clip.records, c.records);
        }
    }
    ctx->error = 0;
    ctx->deviceCall = nullptr;
}

TEST_F(PsiOpsTest, BuiltInEncodingsAreGhostscriptsTables) {
    if (::access("/usr/bin/gs", X_OK) != 0) GTEST_SKIP() << "no Ghostscript";
    const std::pair<const char*, const char*> names[] = {
        {"StandardEncoding", "StandardEncoding"}, {"SymbolEncoding", "SymbolEncoding"},
        {"MacRomanEncoding", "MacRomanEncoding"}, {"WinAnsiEncoding", "WinAnsiEncoding"},
        {"MacExpertEncoding", "MacExpertEncoding"}, {"ZapfEncoding", "DingbatsEncoding"},
        {"ISOLatin1Encoding", "ISOLatin1Encoding"}};
    std::vector<std::string> lines;
    for (const auto& n : names) lines.push_back(std::string("(@@@\\n) print /") + n.second + " findencoding { == } forall");
    const auto theirs = psi_ops::ghostscriptRuns(lines, "-dSAFER", "2>/dev/null");
    ASSERT_EQ(theirs.size(), lines.size());
    auto split = [](const std::string& t) {
        std::vector<std::string> v;
        std::istringstream in(t);
        for (std::string l; std::getline(in, l);) v.push_back(l);
        return v;
    };
    const auto standard = split(theirs[0]);
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto ours = split(run(std::string(names[i].first) + " { == } forall"));
        clearStacks();
        auto expected = split(theirs[i]);
        ASSERT_EQ(ours.size(), 256u) << names[i].first;
        ASSERT_EQ(expected.size(), 256u) << names[i].first;
        // ISOLatin1Encoding's lower half is StandardEncoding's with minus for the hyphen.
        if (i + 1 == lines.size()) {
            for (size_t c = 32; c < 128; ++c) expected[c] = standard[c];
            expected[45] = "/minus";
        }
        for (size_t c = 0; c < 32; ++c) expected[c] = "/.notdef";
        EXPECT_EQ(ours, expected) << names[i].first;
    }
}

TEST_F(PsiStartupTest, BuiltInProceduresAgreeWithGhostscript) {
    if (::access("/usr/bin/gs", X_OK) != 0) GTEST_SKIP() << "no Ghostscript";
    const std::string font =
        "/F 10 dict dup begin /FontType 3 def /FontMatrix [0.001 0 0 0.001 0 0] def "
        "/FontBBox [0 0 1 1] def /Encoding StandardEncoding def /BuildChar {pop pop} def end definefont ";
    const std::string programs[] = {
        font + "12 scalefont /FontMatrix get { 1e5 mul round cvi } forall",
        font + "[2 1 0 3 10 20] makefont /FontMatrix get { 1e5 mul round cvi } forall",
        font + "pop /F findfont /FontType get /F /Font resourcestatus exch pop exch pop",
        "1 2 3 3 packedarray dup length exch 1 get",
        "true setpacking currentpacking false setpacking currentpacking",
        "(abc) =print 12 =print",
        "10 (x) defineuserobject 10 execuserobject",
        "/Font /Category findresource /InstanceType get",
        "/Encoding /Category findresource /InstanceType get",
        "{ /Nothing /ProcSet findresource } stopped",
        "{ /X 5 /Encoding defineresource } stopped",
        "/P << /v 7 >> /ProcSet defineresource /v get /P /ProcSet findresource /v get",
        "/P 1 dict /ProcSet defineresource pop /P /ProcSet undefineresource /P /ProcSet resourcestatus",
        "/StandardEncoding findencoding 66 get",
        "1183615869 internaldict type",
        "(*) { pop } 64 string /Category resourceforall",
    };
    std::vector<std::string> lines;
    for (const std::string& p : programs)
        lines.push_back("(@@@\\n) print flush save /@s exch def " + p + " count array astore { == } forall flush @s restore");
    const auto theirs = psi_ops::ghostscriptRuns(lines, "-dSAFER", "2>/dev/null");
    ASSERT_EQ(theirs.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(job(programs[i] + " count array astore { == } forall\n"), theirs[i]) << programs[i];
        endJob();
    }
}
