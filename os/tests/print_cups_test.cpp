// CUPS printers against a real IPP printer: ippeveprinter on a free loopback port, keeping
// what it is sent in a private spool folder. Its DNS-SD announcement needs an Avahi daemon,
// which runs on a private bus and on the loopback interface only.
#include "print_support.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace pr = os::print;
namespace g = os::gdi;
namespace fs = std::filesystem;
using os::bitmap::HDC;

namespace {

sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A port below the machine's ephemeral range: between our check and the printer's bind no
// outgoing connection can be given it, as one asked of the kernel could be.
int FreePort() {
    std::random_device seed;
    std::mt19937 pick(seed());
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int port = 20000 + int(pick() % 12000);
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in a = Loopback(port);
        const bool free = bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
        close(s);
        if (free) return port;
    }
    return 0;
}

bool Listening(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in a = Loopback(port);
    const bool ok = connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

template <class F>
bool WaitFor(F done, int ms = 8000) {
    for (int t = 0; t < ms; t += 50) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

std::vector<fs::path> FilesUnder(const std::string& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator(); ++it)
        if (it->is_regular_file()) out.push_back(it->path());
    return out;
}

struct IppPrinter : ::testing::Test {
    vxtest::TempDir tmp;
    std::vector<os::Handle> started;   // stopped in reverse order
    std::string uri, ippSpool;
    int port = 0;

    // Each daemon dies with the test process (a test that crashes before its tear-down would
    // leave them holding the runner's output pipes, and the runner waiting for ever).
    os::Handle Run(const std::string& program, const std::vector<std::string>& args, const std::string& log) {
        os::process::StartInfo si;
        si.program = "/usr/bin/setpriv";
        si.args = {"--pdeathsig", "KILL", "--", program};
        si.args.insert(si.args.end(), args.begin(), args.end());
        si.stdoutFile = tmp / log;
        os::Handle h = os::process::Start(si);
        if (h) started.push_back(h);
        return h;
    }

    void SetUp() override {
        for (const char* p : {"/usr/sbin/ippeveprinter", "/usr/sbin/avahi-daemon", "/usr/bin/dbus-daemon", "/usr/bin/dbus-send",
                              "/usr/bin/unshare", "/usr/bin/setpriv"})
            if (access(p, X_OK) != 0) GTEST_SKIP() << p << " is not installed";
        // the daemon needs a private mount: a machine that gives none cannot run it beside others
        if (std::system("/usr/bin/unshare -m --propagation private -- /bin/true >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "no private mounts here";
        const std::string bus = tmp / "bus";
        ASSERT_TRUE(Run("/usr/bin/dbus-daemon", {"--session", "--nofork", "--address=unix:path=" + bus}, "dbus.log"));
        ASSERT_TRUE(WaitFor([&] { return fs::exists(bus); }));
        vxtest::WriteAll(tmp / "avahi.conf", "[server]\nallow-interfaces=lo\nuse-ipv6=no\n"
                                             "[wide-area]\nenable-wide-area=no\n"
                                             "[publish]\npublish-hinfo=no\npublish-workstation=no\n");
        const char* old = getenv("DBUS_SYSTEM_BUS_ADDRESS");
        const std::string kept = old ? old : "";
        setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + bus).c_str(), 1);
        // the daemon's pid file is machine-wide: a private mount of its folder lets another
        // test's daemon run beside this one (the folder is made where no service made it)
        ASSERT_TRUE(Run("/usr/bin/unshare",
                        {"-m", "--propagation", "private", "--", "/bin/sh", "-c",
                         "mkdir -p /run/avahi-daemon && mount -t tmpfs none /run/avahi-daemon && exec /usr/sbin/avahi-daemon -f \"$1\" -s "
                         "--no-drop-root --no-chroot --no-rlimits",
                         "sh", tmp / "avahi.conf"},
                        "avahi.log"));
        // a printer started before the daemon owns its bus name aborts inside its DNS-SD client
        // once it is already listening, so it is started only after that
        const std::string owned = "/usr/bin/dbus-send --bus='unix:path=" + bus +
                                  "' --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                                  "org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Avahi 2>/dev/null | grep -q 'boolean true'";
        ASSERT_TRUE(WaitFor([&] { return std::system(owned.c_str()) == 0; }, 20000)) << "the DNS-SD daemon never came up";
        ippSpool = tmp / "ipp";
        fs::create_directories(ippSpool);
        // the printer gives up while the daemon is not yet on the bus: started again then
        bool up = false;
        for (int attempt = 0; attempt < 5 && !up; ++attempt) {
            port = FreePort();
            os::Handle h = Run("/usr/sbin/ippeveprinter", {"-p", std::to_string(port), "-k", "-d", ippSpool, "-n",
                                                           "localhost", "-f", "application/pdf", "Test IPP"},
                               "ipp.log");
            ASSERT_TRUE(h);
            up = WaitFor([&] { return Listening(port) || os::process::Wait(h, 0); }, 5000) && Listening(port);
            if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        if (old) setenv("DBUS_SYSTEM_BUS_ADDRESS", kept.c_str(), 1);
        else unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        ASSERT_TRUE(up) << vxtest::ReadAll(tmp / "ipp.log");
        uri = "ipp://localhost:" + std::to_string(port) + "/ipp/print";
        os::printer::Printer p = printtest::Device("Office", false, os::printer::Output::Cups);
        p.pageSizes.clear();
        p.bins.clear();
        p.destination = uri;
        os::printer::Set({p});
        pr::SetSpoolFolder(tmp / "spool");
        os::journal::Clear();
    }
    void TearDown() override {
        pr::SetSpoolFolder("");
        os::printer::Reset();
        for (auto it = started.rbegin(); it != started.rend(); ++it) {
            os::process::Kill(*it);
            os::process::Wait(*it, 5000);
            os::process::Close(*it);
        }
    }

    std::vector<fs::path> Kept() {
        std::vector<fs::path> out;
        for (const fs::path& f : FilesUnder(ippSpool))
            if (f.extension() == ".pdf") out.push_back(f);
        return out;
    }
};

std::vector<std::string> Names(const uint8_t* at, int32_t n, size_t width) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < n; ++i) {
        const char* c = reinterpret_cast<const char*>(at + i * width);
        out.emplace_back(c, strnlen(c, width));
    }
    return out;
}

} // namespace

TEST_F(IppPrinter, PapersBinsResolutionAndColourComeFromTheDestination) {
    const int32_t papers = pr::DeviceCapabilitiesA("Office", "", pr::DC_PAPERS, nullptr, 0, nullptr, 0);
    ASSERT_EQ(papers, 5);   // letter, legal, A4, #10 and DL envelopes
    std::vector<uint8_t> ids(size_t(papers) * 2), names(size_t(papers) * pr::kPaperNameChars), sizes(size_t(papers) * 8);
    ASSERT_EQ(pr::DeviceCapabilitiesA("Office", "", pr::DC_PAPERS, ids.data(), ids.size(), nullptr, 0), papers);
    ASSERT_EQ(pr::DeviceCapabilitiesA("Office", "", pr::DC_PAPERNAMES, names.data(), names.size(), nullptr, 0), papers);
    ASSERT_EQ(pr::DeviceCapabilitiesA("Office", "", pr::DC_PAPERSIZE, sizes.data(), sizes.size(), nullptr, 0), papers);
    const auto paperNames = Names(names.data(), papers, pr::kPaperNameChars);
    int a4 = -1;
    for (int i = 0; i < papers; ++i)
        if (ids[size_t(i) * 2] == pr::DMPAPER_A4) a4 = i;
    ASSERT_GE(a4, 0);
    EXPECT_EQ(paperNames[size_t(a4)], "A4");
    EXPECT_EQ(sizes[size_t(a4) * 8] | sizes[size_t(a4) * 8 + 1] << 8, 2100);
    EXPECT_EQ(ids[0] | ids[1] << 8, pr::DMPAPER_LETTER);
    EXPECT_EQ(paperNames[0], "Letter");

    const int32_t bins = pr::DeviceCapabilitiesA("Office", "", pr::DC_BINS, nullptr, 0, nullptr, 0);
    ASSERT_EQ(bins, 4);   // auto, main, manual, by-pass-tray
    std::vector<uint8_t> binNames(size_t(bins) * pr::kBinNameChars);
    ASSERT_EQ(pr::DeviceCapabilitiesA("Office", "", pr::DC_BINNAMES, binNames.data(), binNames.size(), nullptr, 0), bins);
    EXPECT_EQ(Names(binNames.data(), bins, pr::kBinNameChars)[3], "by-pass-tray");

    int32_t res[2] = {};
    ASSERT_EQ(pr::DeviceCapabilitiesA("Office", "", pr::DC_ENUMRESOLUTIONS, res, sizeof res, nullptr, 0), 1);
    EXPECT_EQ(res[0], 600);
    EXPECT_EQ(pr::DeviceCapabilitiesA("Office", "", pr::DC_COLORDEVICE, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(pr::DeviceCapabilitiesA("Office", "", pr::DC_COPIES, nullptr, 0, nullptr, 0), 999);
}

TEST_F(IppPrinter, TwoPagesArriveAsOneLandscapeA4JobAndAnAbortSendsNothing) {
    HDC dc = pr::CreateDCA("", "Office", "", nullptr, 0);
    ASSERT_NE(dc, 0u);
    std::vector<uint8_t> mode = printtest::Mode(dc);
    pr::DevMode d;
    ASSERT_TRUE(pr::ReadDevMode(mode.data(), mode.size(), &d));
    d.fields = pr::DM_PAPERSIZE | pr::DM_ORIENTATION | pr::DM_COPIES;
    d.paperSize = pr::DMPAPER_A4;
    d.orientation = pr::DMORIENT_LANDSCAPE;
    d.copies = 2;
    pr::WriteDevMode(d, mode.data(), mode.size());
    ASSERT_EQ(pr::ResetDCA(dc, mode.data(), mode.size()), dc);
    EXPECT_EQ(g::GetDeviceCaps(dc, g::LOGPIXELSX), 600);

    // aborted after its first page: nothing reaches the printer, no spool file stays
    pr::DocInfo di;
    di.docName = "Aborted";
    ASSERT_GT(pr::StartDocA(dc, di), 0);
    ASSERT_GT(pr::StartPage(dc), 0);
    printtest::Draw(dc, 1);
    ASSERT_GT(pr::EndPage(dc), 0);
    EXPECT_GT(pr::AbortDoc(dc), 0);
    EXPECT_TRUE(FilesUnder(ippSpool).empty());
    EXPECT_TRUE(FilesUnder(tmp / "spool").empty());

    di.docName = "Two pages";
    ASSERT_GT(pr::StartDocA(dc, di), 0);
    for (int page = 1; page <= 2; ++page) {
        ASSERT_GT(pr::StartPage(dc), 0);
        printtest::Draw(dc, page);
        ASSERT_GT(pr::EndPage(dc), 0);
    }
    ASSERT_GT(pr::EndDoc(dc), 0);
    EXPECT_TRUE(g::DeleteDC(dc));
    EXPECT_TRUE(FilesUnder(tmp / "spool").empty());
    ASSERT_TRUE(WaitFor([&] { return Kept().size() == 1; })) << vxtest::ReadAll(tmp / "ipp.log");
    const std::string info = fonttest::RunProgram("/usr/bin/pdfinfo", {Kept()[0].string()});
    EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
    EXPECT_NE(info.find("841.89 x 595.2"), std::string::npos) << info;

    const auto cups = os::journal::Of("print");
    std::string sent;
    for (const auto& e : cups)
        if (e.text.rfind("cups ", 0) == 0) sent = e.text;
    EXPECT_NE(sent.find(" sent"), std::string::npos) << sent;
    const std::string id = sent.substr(sent.find(" id=") + 4, sent.find(' ', sent.find(" id=") + 1) - sent.find(" id=") - 4);
    // the job's own attributes as the printer keeps them
    vxtest::WriteAll(tmp / "job.test", "{\n OPERATION Get-Job-Attributes\n GROUP operation-attributes-tag\n"
                                       " ATTR charset attributes-charset utf-8\n"
                                       " ATTR naturalLanguage attributes-natural-language en\n"
                                       " ATTR uri printer-uri $uri\n ATTR integer job-id " + id + "\n"
                                       " ATTR keyword requested-attributes all\n STATUS successful-ok\n}\n");
    const std::string job = fonttest::RunProgram("/usr/bin/ipptool", {"-tv", uri, tmp / "job.test"});
    EXPECT_NE(job.find("media (keyword) = iso_a4_210x297mm"), std::string::npos) << job;
    EXPECT_NE(job.find("orientation-requested (enum) = landscape"), std::string::npos) << job;
    EXPECT_NE(job.find("copies (integer) = 2"), std::string::npos) << job;
    EXPECT_NE(job.find("print-color-mode (keyword) = monochrome"), std::string::npos) << job;
}

TEST_F(IppPrinter, AnUnansweredDestinationKeepsTheConfiguredPrinter) {
    os::printer::Printer p = printtest::Device("Gone", false, os::printer::Output::Cups);
    p.destination = "ipp://localhost:" + std::to_string(FreePort()) + "/ipp/print";
    os::printer::Set({p});
    EXPECT_EQ(pr::DeviceCapabilitiesA("Gone", "", pr::DC_PAPERS, nullptr, 0, nullptr, 0), 2);
    HDC dc = pr::CreateDCA("", "Gone", "", nullptr, 0);
    ASSERT_NE(dc, 0u);
    pr::DocInfo di;
    di.docName = "Nowhere";
    ASSERT_GT(pr::StartDocA(dc, di), 0);
    ASSERT_GT(pr::StartPage(dc), 0);
    ASSERT_GT(pr::EndPage(dc), 0);
    EXPECT_EQ(pr::EndDoc(dc), pr::SP_ERROR);   // not sent is a failure, not a success
    EXPECT_TRUE(FilesUnder(tmp / "spool").empty());
    EXPECT_NE(printtest::LastJob().find("aborted=1"), std::string::npos);
    g::DeleteDC(dc);
}

TEST(IppAnswer, AGetPrinterAttributesResponseDescribesThePrinter) {
    const std::string bytes = vxtest::ReadAll(std::string(VX_TEST_SOURCE_DIR) + "/../fuzz/corpus/print_ipp_attributes/response");
    ASSERT_FALSE(bytes.empty());
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    os::printer::Printer p = printtest::Device("Answer", false, os::printer::Output::Cups);
    ASSERT_TRUE(pr::DescribePrinterFromIpp(data, bytes.size(), &p));
    ASSERT_EQ(p.pageSizes.size(), 5u);
    const struct {
        const char* name;
        int16_t id;
        int32_t w, h;
    } papers[] = {{"Letter", 1, 2159, 2794}, {"A4", 9, 2100, 2970}, {"A3", 8, 2970, 4200}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(p.pageSizes[i].name, papers[i].name);
        EXPECT_EQ(p.pageSizes[i].id, papers[i].id);
        EXPECT_EQ(p.pageSizes[i].width, papers[i].w);
        EXPECT_EQ(p.pageSizes[i].height, papers[i].h);
    }
    EXPECT_EQ(p.pageSizes[3].width, 100) << "a custom size of 10 mm";
    EXPECT_GT(p.pageSizes[3].id, 256);
    EXPECT_NE(p.pageSizes[4].id, p.pageSizes[3].id);
    EXPECT_EQ(p.paperSize, 9) << "media-default";
    ASSERT_EQ(p.bins.size(), 4u);
    EXPECT_EQ(p.bins[0].id, 7);
    EXPECT_EQ(p.bins[2].id, 4);
    EXPECT_EQ(p.bins[3].name, "tray-7");
    EXPECT_EQ(p.dpiX, 600) << "the default resolution before the supported one";
    EXPECT_TRUE(p.colourDevice);
    EXPECT_EQ(p.maxCopies, 99);
    // a cut message describes nothing
    os::printer::Printer q = printtest::Device("Cut", false, os::printer::Output::Cups);
    EXPECT_FALSE(pr::DescribePrinterFromIpp(data, bytes.size() / 2, &q));
    EXPECT_EQ(q.pageSizes.size(), 2u);
    EXPECT_EQ(q.maxCopies, 999);
}
