// Every page kind in a document window of any size, beside its peer: a G4 page through
// tiff2pdf, a cairo PDF, a groff page and an EPS of it, pandoc's RTF, LibreOffice's WMF and
// EMF and an ezdxf drawing, each written as the host's window at four sizes and the PDF as
// the application's main window at two; the window's ink lies where psi-render, LibreOffice
// (through pdftoppm) or ezdxf's drawing add-on put it (view_pages.py makes and compares).
#include "host_test_support.h"

namespace hosttest {
namespace {

struct Made {
    std::string kind, file, peer;
};

bool HavePeers(std::string* missing) {
    for (const char* tool : {"/usr/bin/python3", "/usr/bin/convert", "/usr/bin/tiff2pdf", "/usr/bin/groff",
                             "/usr/bin/ps2epsi", "/usr/bin/pandoc", "/usr/bin/soffice", "/usr/bin/pdftoppm"})
        if (!Have(tool)) {
            *missing = tool;
            return false;
        }
    if (Exec({"/usr/bin/python3", "-c", "import cairo, ezdxf, matplotlib, numpy, PIL"}) != 0) {
        *missing = "python3-cairo, python3-ezdxf, python3-matplotlib, python3-numpy or python3-pil";
        return false;
    }
    return true;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

// An engine folder of the build's libraries and the formatted-text tests' RTF reader as the
// office-document library, which this system does not carry yet.
std::string EngineWithRtfReader(const Folder& f) {
    const std::string engine = f.Path("engine");
    std::filesystem::create_directories(engine);
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(VX_ENGINE_DIR, ec))
        if (e.path().filename() != "VX2_txt.so")
            std::filesystem::create_symlink(e.path(), engine + "/" + e.path().filename().string(), ec);
    std::filesystem::create_symlink(VX_RTF_READER, engine + "/VX2_txt.so", ec);
    return engine;
}

// One kind per test, so that the kinds run side by side.
class HostPages : public ::testing::TestWithParam<const char*> {};

TEST_P(HostPages, ThePageShowsWhereItsPeerDrawsItAtEverySize) {
    std::string missing;
    if (!HavePeers(&missing)) GTEST_SKIP() << missing << " missing";
    const std::string kind = GetParam();
    Folder f;
    const std::string script = std::string(VX_SOURCE_ROOT) + "/tools/vxhost/tests/view_pages.py";
    auto env = f.Env();
    env["VX_ENGINE_DIR"] = EngineWithRtfReader(f);
    env["HOME"] = f.dir;
    ASSERT_EQ(Exec({"/usr/bin/python3", script, "make", f.Path("made"), kind}, env, f.Path("made.txt"), f.Path("made.err")), 0)
        << ReadAll(f.Path("made.err"));
    const std::vector<std::string> rows = Lines(ReadAll(f.Path("made.txt")));
    ASSERT_EQ(rows.size(), 1u) << ReadAll(f.Path("made.txt"));
    Made m;
    std::istringstream(rows[0]) >> m.kind >> m.file >> m.peer;
    ASSERT_EQ(m.kind, kind);

    struct Shot {
        std::string what, png;
    };
    std::vector<Shot> shots;
    for (const char* size : {"200x200", "400x400", "1000x1000", "1920x1080"}) {
        const std::string png = f.Path(std::string("host-") + size + ".png");
        const std::string err = png + ".err";
        EXPECT_EQ(Exec({HostProgram(), "--png", png, "--size", size, "--", m.file}, env, "/dev/null", err), 0)
            << "at " << size << ": " << ReadAll(err);
        shots.push_back({std::string("the host at ") + size, png});
    }
    if (kind == "cairo" || kind == "g4")
        for (const char* size : {"600x500", "1280x1024"}) {
            const std::string png = f.Path(std::string("app-") + size + ".png");
            auto appEnv = env;
            appEnv["XDG_CONFIG_HOME"] = f.Path("app-config");
            EXPECT_EQ(Exec({RT_PROGRAM, "--png", png, "--size", size, "--", m.file}, appEnv), 0) << "at " << size;
            shots.push_back({std::string("the application at ") + size, png});
        }
    std::vector<std::string> argv = {"/usr/bin/python3", script, "compare"};
    for (const Shot& s : shots) argv.insert(argv.end(), {s.png, m.peer});
    ASSERT_EQ(Exec(argv, env, f.Path("compared.txt")), 0);
    const std::vector<std::string> results = Lines(ReadAll(f.Path("compared.txt")));
    ASSERT_EQ(results.size(), shots.size());
    for (size_t i = 0; i < shots.size(); ++i) {
        double overlap = 0;
        int colours = 0;
        std::istringstream(results[i]) >> overlap >> colours;
        EXPECT_GE(colours, 2) << shots[i].what << " shows one colour";
        EXPECT_GE(overlap, 0.8) << shots[i].what << ": " << results[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, HostPages, ::testing::Values("g4", "cairo", "groff", "eps", "rtf", "wmf", "emf", "dxf"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

// A PDF that needs a password nobody gave: refused, with the reader's reason.
TEST(HostPassword, APdfThatNeedsAPasswordSaysSo) {
    if (!HaveConvert() || !Have("/usr/bin/tiff2pdf") || !Have("/usr/bin/qpdf")) GTEST_SKIP() << "ImageMagick, tiff2pdf or qpdf missing";
    Folder f;
    const std::string tif = G4Drawing(f, "page", 1);
    ASSERT_EQ(Exec({"tiff2pdf", "-o", f.Path("open.pdf"), tif}), 0);
    ASSERT_EQ(Exec({"qpdf", "--allow-weak-crypto", "--encrypt", "x", "x", "128", "--", f.Path("open.pdf"), f.Path("locked.pdf")}), 0);
    EXPECT_EQ(Exec({HostProgram(), "--png", f.Path("locked.png"), "--", f.Path("locked.pdf")}, f.Env(), "/dev/null",
                   f.Path("locked.err")),
              1);
    EXPECT_EQ(ReadAll(f.Path("locked.err")), "vxhost: The password is not correct: the PDF file cannot be opened.\n");
    EXPECT_EQ(Exec({HostProgram(), "--png", f.Path("open.png"), "--", f.Path("open.pdf")}, f.Env()), 0);
}

} // namespace
} // namespace hosttest
