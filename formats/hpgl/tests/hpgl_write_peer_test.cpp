// Written plots beside hp2xx: hp2xx's picture of our plot against its picture of the plot we
// read, and hp2xx's DXF of our plot against the layer we wrote.
#include "hpgl_write_fixture.h"

#include "../bench/hpgl_draw.h"

#include <cmath>
#include <map>
#include <sstream>

namespace {

std::string RunShell(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    return out;
}

bool HaveHp2xx() {
    return system("command -v hp2xx >/dev/null 2>&1") == 0 &&
           system("/usr/bin/python3 -c 'import numpy, scipy' >/dev/null 2>&1") == 0;
}

int32_t Rewrite(const std::string& plot, const std::string& out) { return HpglWriteFirstPage(plot, out, iHPGL_WriteFile); }

bool Hp2xxPbm(const std::string& plot, const std::string& pbm) {
    return system(("hp2xx -q -t -m pbm -d 150 -f '" + pbm + "' '" + plot + "' >/dev/null 2>&1").c_str()) == 0;
}

// Our picture turned back by the rotation our plot asks for (RO90 or RO180 in its header).
std::pair<double, double> Match(const std::string& a, const std::string& b, int rotation) {
    std::istringstream got(RunShell("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/pbm_match.py '" + a + "' '" + b + "' rot" +
                                    std::to_string(rotation)));
    double ours = 0, theirs = 0;
    got >> ours >> theirs;
    return {ours, theirs};
}

// Plots whose pages our reader already makes unlike hp2xx's (its own comparison lists them), or
// whose differences come from how the engine keeps what the plot said.
const std::map<std::string, const char*> kRewriteShort = {
    {"arcs.hp", "the reader's CI in user units under SC with axes scaled apart"},
    {"lt.hp", "the engine starts an element's dash pattern afresh where hp2xx carries it on along the path"},
    {"pw.hpg", "the reader's dash patterns of the relative line types"},
    {"miter.hp", "hp2xx's joins of wide pens"},
    {"fill.plt", "the reader's labels"},
    {"ew.hpg", "the reader's isotropic scale"},
    {"iw.hp", "the reader keeps the square beyond the plot size that hp2xx clips away"},
    {"thick.hp", "hp2xx's 4 mm pens and their dashes"},
    {"ul.hp", "the engine starts an element's dash pattern afresh, as lt.hp"},
    {"fwedges.plt", "the square hp2xx fills from RA's second pair"},
};

TEST_F(HpglWriteTest, Hp2xxDrawsOurPlotsOfItsTestPlotsAsTheOriginals) {
    if (!HaveHp2xx()) GTEST_SKIP() << "no hp2xx or numpy";
    HpglUseHp2xxPlotArea();
    const std::string tests = "/usr/share/doc/hp2xx/hp-tests/";
    // The plots the reader reads as hp2xx does, and two with dash patterns; HPGLW_ALL_PLOTS=1
    // takes every one the list below names too.
    std::vector<std::string> plots = {"bz.hp", "ci.hp", "lt.hp", "mycolors.hp", "acad.hp.gz", "colors.hp", "ul.hp"};
    if (getenv("HPGLW_ALL_PLOTS"))
        for (const char* more : {"arcs.hp", "pw.hpg", "miter.hp", "fill.plt", "fwedges.plt", "ew.hpg", "iw.hp", "thick.hp"})
            plots.push_back(more);
    for (const std::string& f : plots) {
        std::string name = f;
        if (!std::filesystem::exists(tests + name)) continue;
        const bool gz = name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0;
        if (gz) name.resize(name.size() - 3);
        const std::string plot = Path(name);
        ASSERT_EQ(system(((gz ? "gzip -dc '" : "cat '") + tests + f + "' > '" + plot + "'").c_str()), 0);
        const int32_t r = Rewrite(plot, plot + ".ours.hpgl");
        EXPECT_TRUE(r == 0 || r == 0x8000) << name << " " << r;
        ASSERT_TRUE(Hp2xxPbm(plot, plot + ".ref.pbm")) << name;
        ASSERT_TRUE(Hp2xxPbm(plot + ".ours.hpgl", plot + ".ours.pbm")) << name;
        std::ifstream in(plot + ".ours.hpgl", std::ios::binary);
        std::string head(200, '\0');
        in.read(head.data(), long(head.size()));
        const int rotation = head.find("RO180") != std::string::npos ? 180 : 90;
        const auto m = Match(plot + ".ours.pbm", plot + ".ref.pbm", rotation);
        std::printf("%-14s ink within 2 pixels: ours %.4f, the original's %.4f\n", name.c_str(), m.first, m.second);
        if (kRewriteShort.count(name)) continue;
        EXPECT_GE(m.first, 0.98) << name;
        EXPECT_GE(m.second, 0.98) << name;
    }
}

}  // namespace
