// Plotter files judged by their commands: hand-written plots for the decision and the stop
// rules, the escape and job-language parsers with hostile counts, a large plot read through
// a counting source, and the plots that hp2xx ships and pstoedit, plotutils and gnuplot
// write, checked against an oracle in python3 that counts the dialect-only mnemonics.
#include <map>
#include <set>

#include "../modules/hpgl.h"
#include "family.h"

using namespace recogtest;

namespace {

class HpglTest : public FamilyTest {
protected:
    static uint32_t Scan(const std::string& bytes) {
        recog::MemorySource s(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()));
        return recog::HpglFormat(s);
    }
    // The oracle's number for each file, by path.
    static std::map<std::string, uint32_t> Oracle(const std::vector<std::string>& files) {
        std::string cmd = "/usr/bin/python3 " VX_TEST_SOURCE_DIR "/hpgl_oracle.py";
        for (const auto& f : files) cmd += " '" + f + "'";
        std::istringstream out(Shell(cmd));
        std::map<std::string, uint32_t> numbers;
        std::string path;
        uint32_t n;
        while (out >> path >> n) numbers[path] = n;
        return numbers;
    }
};

// Counts the bytes read, so that a test sees how much of a plot the scan touched.
class CountingSource : public recog::StreamSource {
public:
    explicit CountingSource(const std::string& bytes)
        : inner_(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size())) {}
    int64_t Seek(int32_t offset, int32_t origin) override { return inner_.Seek(offset, origin); }
    int32_t Read(void* buffer, int32_t count) override {
        int32_t n = inner_.Read(buffer, count);
        if (n > 0) bytesRead += n;
        return n;
    }
    int64_t Length() override { return inner_.Length(); }
    int32_t Kind() const override { return recog::kMemoryKind; }
    int64_t bytesRead = 0;

private:
    recog::MemorySource inner_;
};

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST_F(HpglTest, DecisionAndParsers) {
    const std::string pjl = "\x1B%-12345X@PJL JOB\r\n@PJL SET RESOLUTION=600\r\n@PJL ENTER LANGUAGE = PCLXL\r\n";
    const std::string xl = ") HP-PCL XL;2;0;Comment\r\n\xD1\x58\x02\x58\x02\xF8\x89\x41";
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t expected;
    } cases[] = {
        {"HP-GL-only commands", "IN;SP1;PU0,0;PD100,100;CA5;CS0;PU;", 242},
        {"no dialect-only command", "IN;SP1;PU0,0;PD100,100;PU;", 243},
        {"an HP-GL/2 command as well", "IN;SP1;CA5;PW0.35;PD100,100;PU;", 243},
        {"two commands", "IN;SP1;", 0},
        {"three commands", "IN;SP1;PU;", 243},
        {"one in four unparsed", "IN;SP1;PU;K;PD;PU;PD;K;", 0},
        {"one in five unparsed", "IN;SP1;PU;PD;K;PU;PD;PU;PD;K;", 243},
        {"lower case, blanks inside mnemonics", "in;s p1;p\nu0,0;pd 10,10;ca5;", 242},
        {"symbol X", "IN;SP1;SMX;PU;PD;", 243},
        {"label and terminator", "IN;DT*;LBHELLO, WORLD*PU;LB AGAIN*PD;DT;LBX\x03PU;", 243},
        {"quoted string", "IN;SP1;CO\"a; comment\";PU;PD;", 243},
        {"unquoted comment", "CO drawn by hand, with care;IN;SP1;PU;", 243},
        {"the last command ended by the data", "IN;SP1;PU;PD10,10\n", 243},
        {"encoded polyline", "IN;SP1;PE<=_x?:;PU;PD;", 243},
        {"picture parameters", "BP1,\"plot\",2,1;IN;SP1;PU;", 243},
        {"escapes", "\x1B" "E\x1B%0BIN;\x1B.(;\x1B.I81;;17:SP1;PU;\x1B%0A\x1B*r1A\x1B*rC\x1B%0B", 243},
        {"raster block", "\x1B%0BIN;SP1;\x1B%1A\x1B*b8W" + std::string("XYZQXYZQ") + "\x1B%0BPU;PD;", 243},
        {"font header", "IN;SP1;\x1B)s16W" + std::string(16, 'Q') + "PU;PD;", 243},
        {"font header without data", "IN;SP1;\x1B(8U\x1B(0NPU;PD;PU;PD;", 243},
        {"negative font number", "IN;SP1;\x1B(s-3W" + std::string(4, 'Q') + "PU;PD;", 0},
        {"PCL XL job", pjl + xl + std::string(64, '\xEE'), 266},
        {"PCL XL without its header", pjl + "garbage\xD1" + std::string(64, 'Q'), 0},
        {"two PJL lines before PCL XL", "@PJL JOB\r\n@PJL ENTER LANGUAGE = PCLXL\r\n" + xl, 0},
        {"Ctrl-Z ends the plot", "IN;SP1;PU;PD;\x1AXXXXXXXXXXXXXXXXX", 243},
        {"text", "Some words of text, as a letter would have them.\n", 0},
        {"empty", "", 0},
        // Counts of 19 digits end the sequence; a count past the data ends the scan.
        {"raster count of 19 digits", "IN;SP1;PU;\x1B*b9999999999999999999W" + std::string(100, 'Q'), 0},
        {"raster count of 18 digits", "IN;SP1;PU;\x1B*b999999999999999999W" + std::string(100, 'Q'), 243},
        {"font count past the data", "IN;SP1;PU;\x1B)s99999999999W" + std::string(100, 'Q'), 243},
        {"font run of 19 digits", "IN;SP1;PU;\x1B)s1234567890123456789W" + std::string(100, 'Q'), 243},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Scan(c.bytes), c.expected) << c.what;
        Prefixes(c.bytes);
    }
}

TEST_F(HpglTest, StopRules) {
    // 40 unparsable commands stop the scan: parsed commands behind them are never seen.
    std::string bad = Repeat("QQ;", 40) + Repeat("PU;PD;", 200);
    EXPECT_EQ(Scan(bad), 0u);
    // More than 25 parsed commands with few failures: a late HP-GL/2 command is not seen.
    std::string early = Repeat("PU;PD;CA1;", 10) + "PW1;";
    EXPECT_EQ(Scan(early), 242u);
    // With more than three failures the scan goes on to the end of the first window.
    std::string lateBad = Repeat("PU;PD;CA1;QQ;", 4) + Repeat("PU;PD;", 20) + "PW1;";
    EXPECT_EQ(Scan(lateBad), 243u);
}

TEST_F(HpglTest, LargePlotReadsTwoWindows) {
    // A plot of a few commands, a 50 MB raster block and more commands behind it.
    std::string head = "\x1B" "E\x1B%0BIN;SP1;PU0,0;\x1B%1A\x1B*r1A\x1B*b52428800W";
    std::string plot = head + std::string(52428800, '\x55') + "\x1B*rC\x1B%0B" + Repeat("PU10,10;PD20,20;", 40);
    plot += std::string(1 << 20, 'Z');
    CountingSource source(plot);
    recog::HpglScanner scanner(source);
    EXPECT_EQ(scanner.Run(), 243u);
    EXPECT_LE(source.bytesRead, 2 * recog::HpglScanner::kWindow);
    EXPECT_GT(scanner.goodCount, 25);
    EXPECT_EQ(scanner.refillCount, 2);
    // A block that runs past the end of the data ends the scan on the commands before it.
    std::string cut = plot.substr(0, 4096 * 3);
    CountingSource shortSource(cut);
    recog::HpglScanner shortScan(shortSource);
    EXPECT_EQ(shortScan.Run(), 243u);
    EXPECT_EQ(shortScan.goodCount, 8);
    EXPECT_LE(shortSource.bytesRead, recog::HpglScanner::kWindow);
}

TEST_F(HpglTest, PeerPlotsAgreeWithTheOracle) {
    std::vector<std::string> files;
    std::string shipped = "/usr/share/doc/hp2xx/hp-tests";
    if (std::filesystem::is_directory(shipped)) {
        Make("cp " + shipped + "/* %D/ && cd %D && gunzip -f *.gz");
        for (const auto& e : std::filesystem::directory_iterator(dir_)) {
            std::string ext = e.path().extension().string();
            if (ext == ".hp" || ext == ".hpg" || ext == ".plt") files.push_back(e.path().string());
        }
    }
    const char* ps = "/usr/share/doc/pstoedit/examples/colrtest.ps";
    if (HaveTool("pstoedit") && std::filesystem::exists(ps)) {
        Make(std::string("pstoedit -q -f hpgl ") + ps + " %D/ps1.hpgl");
        Make(std::string("pstoedit -q -f 'hpgl:-hpgl2' ") + ps + " %D/ps2.hpgl");
        files.push_back(Path("ps1.hpgl"));
        files.push_back(Path("ps2.hpgl"));
    }
    if (HaveTool("graph")) {
        Make("echo 0 0 1 1 2 4 3 9 | graph -T hpgl > %D/graph.hpgl");
        files.push_back(Path("graph.hpgl"));
    }
    if (HaveTool("gnuplot")) {
        Make("printf 'set terminal hpgl\\nset output \"%D/gnuplot.hpgl\"\\nplot sin(x)\\n' | gnuplot");
        files.push_back(Path("gnuplot.hpgl"));
    }
    if (files.empty()) GTEST_SKIP() << "no hp2xx plots, pstoedit, graph or gnuplot";
    auto oracle = Oracle(files);
    // A last command ended by the end of the data (bz) and an unquoted comment (ci) are
    // plots; labels run into commands on purpose (cp) are not.
    const std::set<std::string> rejected = {"cp.hp"};
    for (const auto& f : files) {
        std::string name = std::filesystem::path(f).filename().string();
        uint32_t n = Number(f);
        if (rejected.count(name)) {
            EXPECT_TRUE(n != 242 && n != 243) << name;
        } else {
            ASSERT_TRUE(oracle.count(f)) << f;
            EXPECT_EQ(n, oracle[f]) << name;
        }
        Prefixes(ReadFile(f).substr(0, 6000));
    }
}

} // namespace
