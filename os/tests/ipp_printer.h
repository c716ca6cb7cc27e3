// A real IPP printer for the printing tests: ippeveprinter on a free loopback port, keeping
// what it is sent in a private spool folder. Its DNS-SD announcement needs an Avahi daemon,
// which runs on a private bus and on the loopback interface only. On request a private CUPS
// scheduler, listening on a socket in the test's folder only, holds a queue to that printer.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "os/process.h"
#include "test_support.h"

namespace ipptest {

namespace fs = std::filesystem;

inline sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A port below the machine's ephemeral range: between our check and the printer's bind no
// outgoing connection can be given it, as one asked of the kernel could be.
inline int FreePort() {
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

inline bool Listening(int port) {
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

inline std::vector<fs::path> FilesUnder(const std::string& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator(); ++it)
        if (it->is_regular_file()) out.push_back(it->path());
    return out;
}

class Harness {
public:
    std::string uri, spool;   // the printer's URI and the folder of the jobs it was sent
    std::string server;       // the scheduler's socket once StartServer ran
    std::string ServerLog() const { return vxtest::ReadAll(serverRoot_ + "/log/error_log"); }
    int port = 0;

    explicit Harness(std::string dir) : dir_(std::move(dir)) {}
    ~Harness() { Stop(); }
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    // Why this machine cannot run the printer; empty when it can.
    static std::string Missing() {
        for (const char* p : {"/usr/sbin/ippeveprinter", "/usr/sbin/avahi-daemon", "/usr/bin/dbus-daemon",
                              "/usr/bin/dbus-send", "/usr/bin/unshare", "/usr/bin/setpriv"})
            if (access(p, X_OK) != 0) return std::string(p) + " is not installed";
        // the daemon needs a private mount: a machine that gives none cannot run it beside others
        if (std::system("/usr/bin/unshare -m --propagation private -- /bin/true >/dev/null 2>&1") != 0)
            return "no private mounts here";
        return {};
    }
    static std::string MissingServer() {
        for (const char* p : {"/usr/sbin/cupsd", "/usr/sbin/lpadmin"})
            if (access(p, X_OK) != 0) return std::string(p) + " is not installed";
        return {};
    }

    // The printer, named `name`, taking PDF; false with the reason in error().
    bool Start(const std::string& name = "Test IPP") {
        const std::string bus = dir_ + "/bus";
        if (!Run("/usr/bin/dbus-daemon", {"--session", "--nofork", "--address=unix:path=" + bus}, "dbus.log") ||
            !WaitFor([&] { return fs::exists(bus); }))
            return Fail("the bus never came up");
        vxtest::WriteAll(dir_ + "/avahi.conf", "[server]\nallow-interfaces=lo\nuse-ipv6=no\n"
                                               "[wide-area]\nenable-wide-area=no\n"
                                               "[publish]\npublish-hinfo=no\npublish-workstation=no\n");
        const char* old = getenv("DBUS_SYSTEM_BUS_ADDRESS");
        const std::string kept = old ? old : "";
        setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + bus).c_str(), 1);
        const bool up = StartDaemonAndPrinter(bus, name);
        if (old) setenv("DBUS_SYSTEM_BUS_ADDRESS", kept.c_str(), 1);
        else unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        if (!up) return false;
        uri = "ipp://localhost:" + std::to_string(port) + "/ipp/print";
        return true;
    }

    // A private scheduler with the queue `queue` to the printer, the server's default; the
    // process's CUPS client is pointed at it (CUPS_SERVER) until Stop.
    bool StartServer(const std::string& queue) {
        // the scheduler's filters run as its own unprivileged user, which reaches no private
        // test folder: its tree is a folder of its own beside them, open to that user
        const char* base = getenv("VX_TEST_TMP");
        std::string root = std::string(base && *base ? base : "/tmp") + "/cups-XXXXXX";
        if (!mkdtemp(root.data())) return Fail("no folder for the scheduler");
        serverRoot_ = root;
        for (const char* d : {"/spool", "/cache", "/state", "/log", "/tmp"}) fs::create_directories(root + d);
        std::error_code ec;
        fs::permissions(root, fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add, ec);
        fs::permissions(root + "/tmp", fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace, ec);
        server = root + "/cups.sock";
        vxtest::WriteAll(root + "/cupsd.conf", "LogLevel warn\nListen " + server +
                                                   "\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                                                   "<Policy default>\n<Limit All>\nOrder allow,deny\nAllow all\n</Limit>\n</Policy>\n"
                                                   "<Location />\nOrder allow,deny\nAllow all\n</Location>\n");
        vxtest::WriteAll(root + "/cups-files.conf", "ServerRoot " + root + "\nRequestRoot " + root + "/spool\nCacheDir " +
                                                        root + "/cache\nStateDir " + root + "/state\nTempDir " + root +
                                                        "/tmp\nErrorLog " + root + "/log/error_log\nAccessLog " + root +
                                                        "/log/access_log\nPageLog " + root +
                                                        "/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n");
        if (!Run("/usr/sbin/cupsd", {"-f", "-c", root + "/cupsd.conf", "-s", root + "/cups-files.conf"}, "cupsd.log") ||
            !WaitFor([&] { return fs::exists(server); }))
            return Fail("the scheduler never came up: " + vxtest::ReadAll(root + "/log/error_log"));
        const char* old = getenv("CUPS_SERVER");
        keptServer_ = old ? std::make_unique<std::string>(old) : nullptr;
        setenv("CUPS_SERVER", server.c_str(), 1);
        serverSet_ = true;
        // the queue's driver is made from what the printer itself answers
        os::process::StartInfo add;
        add.program = "/usr/sbin/lpadmin";
        add.args = {"-p", queue, "-E", "-v", uri, "-m", "everywhere", "-D", "Queue of the test printer", "-L", "Loopback"};
        add.stdoutFile = dir_ + "/lpadmin.log";
        if (os::process::Run(add, 60000) != 0) return Fail("lpadmin: " + vxtest::ReadAll(add.stdoutFile));
        add.args = {"-d", queue};
        if (os::process::Run(add, 20000) != 0) return Fail("lpadmin -d: " + vxtest::ReadAll(add.stdoutFile));
        return true;
    }

    void Stop() {
        if (serverSet_) {
            if (keptServer_) setenv("CUPS_SERVER", keptServer_->c_str(), 1);
            else unsetenv("CUPS_SERVER");
            serverSet_ = false;
        }
        for (auto it = started_.rbegin(); it != started_.rend(); ++it) {
            os::process::Kill(*it);
            os::process::Wait(*it, 5000);
            os::process::Close(*it);
        }
        started_.clear();
        std::error_code ec;
        if (!serverRoot_.empty()) fs::remove_all(serverRoot_, ec);
        serverRoot_.clear();
    }

    // The PDF files the printer kept.
    std::vector<fs::path> Kept() const {
        std::vector<fs::path> out;
        for (const fs::path& f : FilesUnder(spool))
            if (f.extension() == ".pdf") out.push_back(f);
        return out;
    }

    const std::string& error() const { return error_; }
    std::string Log(const std::string& name) const { return vxtest::ReadAll(dir_ + "/" + name); }

private:
    std::string dir_, error_, serverRoot_;
    std::vector<os::Handle> started_;   // stopped in reverse order
    std::unique_ptr<std::string> keptServer_;
    bool serverSet_ = false;

    bool Fail(const std::string& why) {
        error_ = why;
        return false;
    }

    // Each daemon dies with the test process (a test that crashes before its tear-down would
    // leave them holding the runner's output pipes, and the runner waiting for ever).
    os::Handle Run(const std::string& program, const std::vector<std::string>& args, const std::string& log) {
        os::process::StartInfo si;
        si.program = "/usr/bin/setpriv";
        si.args = {"--pdeathsig", "KILL", "--", program};
        si.args.insert(si.args.end(), args.begin(), args.end());
        si.stdoutFile = dir_ + "/" + log;
        os::Handle h = os::process::Start(si);
        if (h) started_.push_back(h);
        return h;
    }

    bool StartDaemonAndPrinter(const std::string& bus, const std::string& name) {
        // the daemon's pid file is machine-wide: a private mount of its folder lets another
        // test's daemon run beside this one (the folder is made where no service made it)
        if (!Run("/usr/bin/unshare",
                 {"-m", "--propagation", "private", "--", "/bin/sh", "-c",
                  "mkdir -p /run/avahi-daemon && mount -t tmpfs none /run/avahi-daemon && exec /usr/sbin/avahi-daemon -f \"$1\" -s "
                  "--no-drop-root --no-chroot --no-rlimits",
                  "sh", dir_ + "/avahi.conf"},
                 "avahi.log"))
            return Fail("no DNS-SD daemon");
        // a printer started before the daemon owns its bus name aborts inside its DNS-SD client
        // once it is already listening, so it is started only after that
        const std::string owned = "/usr/bin/dbus-send --bus='unix:path=" + bus +
                                  "' --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                                  "org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Avahi 2>/dev/null | grep -q 'boolean true'";
        if (!WaitFor([&] { return std::system(owned.c_str()) == 0; }, 20000)) return Fail("the DNS-SD daemon never came up: " + Log("avahi.log"));
        spool = dir_ + "/ipp";
        fs::create_directories(spool);
        // the printer gives up while the daemon is not yet on the bus: started again then
        for (int attempt = 0; attempt < 5; ++attempt) {
            port = FreePort();
            os::Handle h = Run("/usr/sbin/ippeveprinter", {"-p", std::to_string(port), "-k", "-d", spool, "-n", "localhost", "-f",
                                                           "application/pdf", name},
                               "ipp.log");
            if (!h) return Fail("no printer program");
            if (WaitFor([&] { return Listening(port) || os::process::Wait(h, 0); }, 5000) && Listening(port)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        return Fail("the printer never listened: " + Log("ipp.log"));
    }
};

} // namespace ipptest
