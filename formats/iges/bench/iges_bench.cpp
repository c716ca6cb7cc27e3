// The record layer beside OpenCASCADE's IGES parse, both in this program: the sections, the
// directory cache and every entity's parameter record read and released, against
// IGESControl_Reader::ReadFile (the file parsed into its entity model, not translated).
// Each side runs in a child of its own, the two taking turns, so each peak is that side's
// own; the time is the operation's, measured in the child. Not a test.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <IGESControl_Reader.hxx>
#include <Message.hxx>
#include <Message_Gravity.hxx>
#include <Message_Messenger.hxx>

#include "getlib.h"
#include "utillib.h"
#include "vx/flr.h"

namespace fs = std::filesystem;

namespace {

// Entities read and released, or -1.
long ReadOurs(const std::string& path) {
    FLR_FileSpec spec{};
    const fs::path p(path);
    std::snprintf(spec.folder, sizeof spec.folder, "%s", p.parent_path().c_str());
    std::snprintf(spec.name, sizeof spec.name, "%s", p.filename().c_str());
    OBJ_Object* h = nullptr;
    if (FLR_OpenFile(&spec, FLR_READ | FLR_RANDOM, &h) != 0 || !h) return -1;
    FLR_Buffer(h);
    long entities = -1;
    const int32_t last = utl_ReadSections(h);
    if (last > 0 && gtl_BuildDirectory(last) == 0) {
        entities = 0;
        for (int32_t seq = 1; seq <= last; seq += 2, entities++) {
            IgesEntity e{};
            gtl_ReadEntity(seq, &e);
            gtl_ReleaseEntity(&e);
        }
    }
    gtl_FreeDirectory(last);
    utl_EndRead();
    FLR_Close(h);
    return entities;
}

long ReadOcct(const std::string& path) {
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_Printer));
    IGESControl_Reader reader;
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) return -1;
    return long(reader.NbRootsForTransfer());
}

struct Side {
    double seconds = -1;
    long peakKb = 0;
};

// One side in a child: its time comes back through a pipe, its peak from wait4.
Side RunSide(bool ours, const std::string& path) {
    int fd[2];
    Side s;
    if (pipe(fd) != 0) return s;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        const auto t0 = std::chrono::steady_clock::now();
        const long n = ours ? ReadOurs(path) : ReadOcct(path);
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (n < 0) _exit(1);
        if (write(fd[1], &t, sizeof t) != ssize_t(sizeof t)) _exit(2);
        _exit(0);
    }
    close(fd[1]);
    double t = -1;
    const bool got = pid > 0 && read(fd[0], &t, sizeof t) == ssize_t(sizeof t);
    close(fd[0]);
    int status = 0;
    struct rusage ru {};
    if (pid < 0 || wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !got)
        return s;
    s.seconds = t;
    s.peakKb = ru.ru_maxrss;
    return s;
}

// The peak a child reaches doing nothing: both sides' peaks are shown beyond it, so the
// libraries this program loads count for neither.
long IdleKb() {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    int status = 0;
    struct rusage ru {};
    return wait4(pid, &status, 0, &ru) == pid ? ru.ru_maxrss : 0;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool Bench(const std::string& path, int runs, long idleKb) {
    std::vector<double> ours, theirs, ratios;
    long oursKb = 0, theirsKb = 0;
    for (int i = 0; i < runs; i++) {
        const Side a = RunSide(true, path), b = RunSide(false, path);
        if (a.seconds < 0 || b.seconds <= 0) {
            std::printf("%s: a side failed\n", path.c_str());
            return false;
        }
        ours.push_back(a.seconds), theirs.push_back(b.seconds), ratios.push_back(a.seconds / b.seconds);
        oursKb = std::max(oursKb, a.peakKb - idleKb);
        theirsKb = std::max(theirsKb, b.peakKb - idleKb);
    }
    struct stat st {};
    ::stat(path.c_str(), &st);
    std::printf("%s (%lld bytes): ours %.4f s (%ld KB), OpenCASCADE %.4f s (%ld KB), time ours / OpenCASCADE %.2f "
                "(%.2f-%.2f), peak memory %.2f\n",
                fs::path(path).filename().c_str(), (long long)st.st_size, Median(ours), oursKb, Median(theirs),
                theirsKb, Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()), theirsKb ? double(oursKb) / double(theirsKb) : 0.0);
    return true;
}

// The large file: occt-draw writes three copies of every installed BREP sample as one
// compound in BRep mode (about 50 MB).
std::string WriteLarge(const std::string& dir) {
    const std::string folder = "/usr/share/opencascade/data/occ";
    if (!fs::exists(folder) || std::system("command -v occt-draw >/dev/null 2>&1") != 0) return {};
    std::string script = "pload MODELING DATAEXCHANGE\n", names;
    int i = 0;
    std::vector<std::string> shapes;
    for (const auto& f : fs::directory_iterator(folder))
        if (f.path().extension() == ".brep") shapes.push_back(f.path().string());
    std::sort(shapes.begin(), shapes.end());
    for (const std::string& f : shapes) {
        const std::string s = "s" + std::to_string(i++);
        script += "restore " + f + " " + s + "\ntcopy " + s + " " + s + "a\ntcopy " + s + " " + s + "b\n";
        names += " " + s + " " + s + "a " + s + "b";
    }
    const std::string out = dir + "/large.igs";
    script += "compound" + names + " all\nparam write.iges.brep.mode 1\nbrepiges all " + out + "\n";
    std::ofstream(dir + "/large.tcl") << script;
    const std::string cmd = "cd '" + dir + "' && timeout 600 occt-draw -b -f large.tcl >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0 || !fs::exists(out)) return {};
    return out;
}

}  // namespace

int main() {
    char tmpl[] = "/tmp/iges-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string dir = tmpl;
    std::vector<std::string> files;
    for (const char* f : {"/usr/share/opencascade/data/iges/bearing.iges", "/usr/share/opencascade/data/iges/hammer.iges",
                          "/usr/share/doc/calculix-cgx-examples/examples/cad/halter.igs"})
        if (fs::exists(f)) files.push_back(f);
    const std::string large = WriteLarge(dir);
    if (!large.empty()) files.push_back(large);
    else std::printf("occt-draw could not write the large file\n");
    const long idle = IdleKb();
    std::printf("targets: time 1.0, peak memory 0.5 (peaks beyond an idle child's %ld KB)\n", idle);
    bool ok = !files.empty();
    for (const std::string& f : files) ok = Bench(f, f == large ? 5 : 9, idle) && ok;
    fs::remove_all(dir);
    return ok ? 0 : 1;
}
