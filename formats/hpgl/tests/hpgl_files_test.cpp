// Real plots: hp2xx's test files and what Debian's plotting tools write scan and load page by
// page, and what each logs as unidentified (945) and unsupported (948) stays as reviewed.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "files.h"
#include "hpgl_memory.h"
#include "hpgl_test_dir.h"

namespace fs = std::filesystem;

namespace {

using vxtest::Shell;

struct Tally {
    int pages = 0, unidentified = 0, unsupported = 0;
    uint32_t flags = 0;
};

Tally ReadPages(const std::string& bytes) {
    Tally t;
    for (const bool loading : {false, true}) {
        HpglPageState start{};
        start.OverflowRatio = 1.0;
        int pages = 0;
        for (size_t page = 0; page <= bytes.size(); page++) {
            const HpglParseOutcome o = HpglParseBytes(bytes, loading, &start);
            if (page > 0 && !o.state.PageHasContent) break;
            pages++;
            if (page == 0) t.flags = o.state.FormatFlags;
            if (loading) {
                for (const auto& [id, text] : HpglLogLines()) {
                    t.unidentified += id == 945;
                    t.unsupported += id == 948;
                }
            }
            if (o.result != 0 || o.state.EndOfPage || o.filePos <= start.FilePos) break;
            start = o.state;
        }
        t.pages = pages;
    }
    return t;
}

std::string Dir() { return HpglTestDir("hpgl-files"); }

// The plots the tools make here, by name.
std::map<std::string, std::string> ToolPlots(const std::string& dir) {
    std::map<std::string, std::string> plots;
    auto take = [&](const std::string& name, const std::string& cmd) {
        const std::string path = dir + "/" + name;
        if (std::system(("cd " + dir + " && HOME=" + dir + " " + cmd + " >/dev/null 2>&1").c_str()) == 0 &&
            fs::exists(path) && fs::file_size(path) > 0)
            plots[name] = vxtest::ReadAll(path);
    };
    take("graph.hpgl", "sh -c 'i=0; while [ $i -lt 200 ]; do echo $i $(( (i * 37) % 23 )); i=$((i+1)); done | graph -T hpgl > graph.hpgl'");
    take("gnuplot.hpgl", "gnuplot -e 'set term hpgl; set output \"gnuplot.hpgl\"; plot sin(x) title \"sin\"'");
    take("gnuplot_pcl5.hpgl", "gnuplot -e 'set term pcl5; set output \"gnuplot_pcl5.hpgl\"; plot cos(x)'");
    take("graph_pcl.hpgl", "sh -c 'i=0; while [ $i -lt 200 ]; do echo $i $(( (i * 37) % 23 )); i=$((i+1)); done | graph -T pcl > graph_pcl.hpgl'");
    take("pstoedit.hpgl", "sh -c 'printf \"%%!PS\\n/Helvetica findfont 20 scalefont setfont 100 100 moveto (Plot) show 50 50 moveto 300 300 lineto stroke showpage\\n\" > in.ps && pstoedit -f hpgl:-hpgl2 in.ps pstoedit.hpgl'");
    return plots;
}

// Reviewed: comments written without quotes (ci.hp, cp.hp, thick.hp, spectrum.plt) have their
// words read as instructions, as the comment instruction reads them; dt.plt's
// ESC % -1 B is followed by text read as instructions; graph's 948s are its unsupported HP-GL/2
// settings (AC-style instructions carrying parameters), la.hp's its LA, symbols.hp its SM.
const std::map<std::string, std::array<int, 3>> kReviewed = {
    {"286x192.5_lh.hpg.gz", {1, 0, 0}},
    {"286x192.5_lq.hpg.gz", {1, 0, 0}},
    {"286x192.5_qh.hpg.gz", {1, 0, 0}},
    {"286x192.5_qh2.hpg.gz", {1, 0, 0}},
    {"286x192.5_qq.hpg.gz", {1, 0, 0}},
    {"acad.hp.gz", {1, 0, 0}},
    {"arcs.hp", {1, 0, 0}},
    {"ascii.hp", {1, 0, 0}},
    {"at.hpg", {1, 0, 2}},
    {"bz.hp", {1, 0, 0}},
    {"char7.hp", {1, 0, 0}},
    {"charsets.hp", {1, 0, 0}},
    {"charsize.hp", {1, 0, 0}},
    {"ci.hp", {1, 24, 0}},
    {"colors.hp", {1, 0, 0}},
    {"cp.hp", {1, 21, 1}},
    {"di.hp", {1, 0, 0}},
    {"dt.plt", {1, 15, 0}},
    {"dv.hpg", {1, 0, 0}},
    {"ew.hpg", {1, 0, 0}},
    {"fill.plt", {1, 0, 0}},
    {"fwedges.plt", {1, 0, 0}},
    {"gnuplot.hpgl", {1, 0, 0}},
    {"gnuplot_pcl5.hpgl", {1, 0, 0}},
    {"graph_pcl.hpgl", {1, 0, 2}},
    {"graph.hpgl", {1, 0, 24}},
    {"inter.hp.gz", {1, 0, 0}},
    {"iw.hp", {1, 0, 0}},
    {"la.hp", {1, 0, 4}},
    {"lo.hp", {1, 0, 0}},
    {"lt.hp", {1, 0, 0}},
    {"miter.hp", {1, 0, 3}},
    {"mycolors.hp", {1, 0, 0}},
    {"pages.hp", {3, 0, 0}},
    {"pstoedit.hpgl", {1, 0, 0}},
    {"pw.hpg", {1, 0, 0}},
    {"spectrum.plt.gz", {1, 2, 0}},
    {"symbols.hp", {1, 0, 7}},
    {"thick.hp", {1, 21, 0}},
    {"ul.hp", {1, 0, 0}},
    {"win_1.hp.gz", {1, 0, 0}},
};

TEST(HpglFiles, RealPlotsScanAndLoad) {
    const std::string dir = Dir();
    ASSERT_FALSE(dir.empty());
    std::map<std::string, std::string> plots = ToolPlots(dir);
    const std::string tests = "/usr/share/doc/hp2xx/hp-tests";
    if (fs::exists(tests)) {
        for (const auto& e : fs::directory_iterator(tests)) {
            const std::string name = e.path().filename();
            if (name == "readme" || name.find(".eps") != std::string::npos) continue;
            const bool gz = e.path().extension() == ".gz";
            plots[name] = Shell((gz ? "gzip -dc '" : "cat '") + e.path().string() + "'");
        }
    }
    if (plots.empty()) GTEST_SKIP() << "no plotting tools nor hp2xx test files here";
    for (const auto& [name, bytes] : plots) {
        const Tally t = ReadPages(bytes);
        EXPECT_GE(t.pages, 1) << name;
        const auto row = kReviewed.find(name);
        if (row == kReviewed.end()) {
            ADD_FAILURE() << name << ": pages " << t.pages << " 945 " << t.unidentified << " 948 " << t.unsupported;
            continue;
        }
        EXPECT_EQ(t.pages, row->second[0]) << name;
        EXPECT_EQ(t.unidentified, row->second[1]) << name;
        EXPECT_EQ(t.unsupported, row->second[2]) << name;
    }
    // graph writes HP-GL/2: its format id is 0x18160000 (no HP-GL-only instruction, or HP-GL/2).
    if (plots.count("graph.hpgl")) {
        const Tally g = ReadPages(plots["graph.hpgl"]);
        EXPECT_TRUE(!(g.flags & 1) || (g.flags & 2));
        EXPECT_EQ(g.unidentified, 0);
    }
    fs::remove_all(dir);
}

// hp2xx's page test: as many pages as hp2xx renders non-empty pages one by one.
TEST(HpglFiles, PagesLikeHp2xx) {
    const std::string file = "/usr/share/doc/hp2xx/hp-tests/pages.hp";
    if (!fs::exists(file) || std::system("command -v hp2xx >/dev/null 2>&1") != 0) GTEST_SKIP() << "no hp2xx";
    const std::string dir = Dir();
    ASSERT_FALSE(dir.empty());
    int drawn = 0;
    // hp2xx names the file of page k after the first one "out.<k-1>.pbm": each run gets its
    // own folder and any bitmap in it with a set bit counts.
    for (int k = 1; k <= 10; k++) {
        const std::string sub = dir + "/p" + std::to_string(k);
        fs::create_directories(sub);
        if (std::system(("hp2xx -q -m pbm -P " + std::to_string(k) + ":" + std::to_string(k) + " -f " + sub +
                         "/out.pbm " + file + " >/dev/null 2>&1").c_str()) != 0)
            break;
        bool any = false;
        for (const auto& e : fs::directory_iterator(sub)) {
            // A P4 bitmap: magic, width, height, then the rows.
            std::ifstream in(e.path(), std::ios::binary);
            std::string magic;
            int w = 0, h = 0;
            in >> magic >> w >> h;
            in.get();
            std::string rows((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            any |= magic == "P4" && rows.find_first_not_of('\0') != std::string::npos;
        }
        drawn += any;
    }
    EXPECT_EQ(ReadPages(vxtest::ReadAll(file)).pages, drawn);
    EXPECT_EQ(drawn, 3);
    fs::remove_all(dir);
}

}  // namespace
