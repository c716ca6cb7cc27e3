// Every slide's RTF of a LibreOffice deck beside catppt's text of the same deck (not a test).
//
//   ppt_bench [slides [rounds]]   (default 200 slides, 5 rounds)
//   ppt_bench --one deck.ppt out.rtf   (one deck's RTF as a process of its own)
//
// Has the reader's ppt_fixture.py write a flat ODP of that many slides and LibreOffice Impress
// convert it, then times the reader and the adapter building every slide's RTF (without
// layout), written to a file, as one process (this program started again with --one), against
// catppt writing the deck's text to a file as one process: like for like, each side pays for
// its process and its libraries' loading. The same work inside this process is shown beside
// it. Each side's time is its fastest round, the sides taking turns. Prints the times, ours /
// catppt and the resident peak above the start of the in-process runs.
#include "ppta.h"

#include "temp_dir.h"
#include "vx/flr.h"
#include "vx/msg.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

int64_t StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stoll(line.substr(strlen(key)));
    return -1;
}

uint64_t gBytes = 0;

// The slides' RTF on its way to the file: each slide's own buffer is kept until they come
// to one large write, then all are written by one call and taken again for later slides.
// Copying the 2 MB through a stdio buffer cost more than the calls it saved; writes under
// 64 KB cost the file system more a byte; buffers freed and allocated again cost the heap
// its trimming and new pages.
class Output {
public:
    explicit Output(const std::string& path) : fd_(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {}
    ~Output() {
        Close();
        for (int k = 0; k < spares_; ++k) ppta::Free(spare_[k]);
    }
    bool IsOpen() const { return fd_ >= 0; }
    // A page's RTF buffer: one written before (the adapter reads none of its old bytes), or
    // a new one.
    char* Buffer() { return spares_ > 0 ? spare_[--spares_] : ppta::NewRtf(); }
    // Takes the buffer, whose first `size` bytes are written before it is given out again.
    void Add(char* buffer, size_t size) {
        if (!buffer) return;
        buffers_[count_] = buffer;
        parts_[count_++] = {buffer, size};
        bytes_ += size;
        if (count_ == kParts || bytes_ >= kWrite) Flush();
    }
    // False when a write failed.
    bool Close() {
        Flush();
        if (fd_ >= 0 && close(fd_) != 0) failed_ = true;
        fd_ = -1;
        return !failed_;
    }

private:
    static constexpr int kParts = 64;
    static constexpr size_t kWrite = 64 * 1024;
    void Flush() {
        size_t left = bytes_;
        for (int first = 0; left > 0 && fd_ >= 0 && !failed_;) {
            const ssize_t n = writev(fd_, parts_ + first, count_ - first);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                failed_ = true;
                break;
            }
            left -= size_t(n);
            // A short write: the parts written whole are passed, the one cut is started later.
            size_t done = size_t(n);
            while (first < count_ && done >= parts_[first].iov_len) done -= parts_[first++].iov_len;
            if (first < count_) {
                parts_[first].iov_base = static_cast<char*>(parts_[first].iov_base) + done;
                parts_[first].iov_len -= done;
            }
        }
        for (int k = 0; k < count_; ++k) spare_[spares_++] = buffers_[k];
        count_ = 0;
        bytes_ = 0;
    }
    int fd_;
    bool failed_ = false;
    char* buffers_[kParts];
    iovec parts_[kParts];
    char* spare_[kParts];
    int spares_ = 0;
    int count_ = 0;
    size_t bytes_ = 0;
};

// Every slide's RTF through the adapter, written to `out`; -1 when the deck does not open
// or the file cannot be written.
int32_t BuildAll(const std::string& file, const std::string& out) {
    OBJ_Object* storage = nullptr;
    if (FLR_OpenOleStorageFile(file.c_str(), FLR_READ, &storage) != 0) return -1;
    Output f(out);
    HReaderOpenBlock open{};
    open.file = storage;
    int32_t slides = -1;
    if (f.IsOpen() && ppta::PptAdapter_Open(&open) == 0) {
        HReaderPropertyBlock p{};
        p.handle = open.handle;
        p.file = storage;
        p.propertyId = HREADER_PROPERTY_PAGE_COUNT;
        ppta::PptAdapter_Property(&p);
        slides = int32_t(p.length);
        for (int32_t k = 0; k < slides; ++k) {
            ppta::PageBuild b{};
            b.adapter = open.handle;
            b.storage = storage;
            b.slideIndex = k;
            b.rtf = f.Buffer();
            if (ppta::PptAdapter_Page(&b) != 0) slides = -1;
            const size_t n = b.rtf ? size_t(std::max(b.rtfLength, 0)) : 0;
            f.Add(b.rtf, n);
            gBytes += n;
        }
    }
    ppta::PptAdapter_Close(&open.handle);
    if (!f.Close()) slides = -1;
    FLR_Close(storage);
    return slides;
}

// `program` with `args` as one process, its standard output sent to `out` when given; false
// when it fails.
bool Run(const char* program, std::vector<std::string> args, const std::string& out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!out.empty()) posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

template <typename F>
void Fastest(double* best, F&& f) {
    const auto t0 = Clock::now();
    f();
    *best = std::min(*best, std::chrono::duration<double>(Clock::now() - t0).count());
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && strcmp(argv[1], "--one") == 0) {
        MSG_Login(nullptr, MSG_MODE_QUIET);
        return BuildAll(argv[2], argv[3]) > 0 ? 0 : 1;
    }
    const int slides = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    MSG_Login(nullptr, MSG_MODE_QUIET);
    const std::string dir = vxtest::MakeProcessTempDir("pptbench");
    const std::string fodp = dir + "/deck.fodp", ppt = dir + "/deck.ppt";
    const std::string make = "/usr/bin/python3 '" VX_PPT_FIXTURE "' deck " + std::to_string(slides) + " '" + fodp +
                             "' && /usr/bin/python3 '" VX_PPT_FIXTURE "' convert '" + dir + "' '" + fodp + "'";
    if (system(make.c_str()) != 0 || !std::filesystem::exists(ppt)) {
        fprintf(stderr, "ppt_bench: the deck could not be made\n");
        return 1;
    }
    // The start: the process as it stands before the deck is read (making the deck spawned
    // other programs, which do not count here).
    const int64_t rest = StatusKb("VmRSS:");
    double ours = 1e9, inProcess = 1e9, theirs = 1e9;
    int32_t got = 0;
    bool ran = true;
    for (int round = 0; round < rounds && ran; ++round) {
        // Each side writes a new file: truncating last round's makes the file system flush
        // it at close, which would time the disk rather than either program.
        for (const char* f : {"/ours.rtf", "/process.rtf", "/catppt.txt"}) std::filesystem::remove(dir + f);
        Fastest(&ours, [&] { ran = Run("/proc/self/exe", {"ppt_bench", "--one", ppt, dir + "/process.rtf"}, ""); });
        Fastest(&theirs, [&] { ran = ran && Run("catppt", {"catppt", ppt}, dir + "/catppt.txt"); });
        gBytes = 0;
        Fastest(&inProcess, [&] { got = BuildAll(ppt, dir + "/ours.rtf"); });
    }
    if (!ran) {
        fprintf(stderr, "ppt_bench: a process failed\n");
        return 1;
    }
    if (got != slides) {
        fprintf(stderr, "ppt_bench: %d slides read of %d\n", got, slides);
        return 1;
    }
    printf("deck: %d slides by LibreOffice Impress, %llu bytes of RTF\n", slides, (unsigned long long)gBytes);
    printf("ours (every slide's RTF, one process):  %.4f s\n", ours);
    printf("ours inside this process:               %.4f s\n", inProcess);
    printf("catppt (the deck's text, one process):  %.4f s\n", theirs);
    printf("ours / catppt: %.2f (inside this process: %.2f)\n", ours / theirs, inProcess / theirs);
    printf("resident peak above the start: %lld kB\n", (long long)(StatusKb("VmHWM:") - rest));
    return 0;
}
