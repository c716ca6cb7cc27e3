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
#include <sys/mman.h>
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
#include <memory>
#include <new>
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

// The deck's RTF on its way to the file: gathered in one block and written with one call a
// block, the file's room taken before. The kernel fills a large write's page cache in large
// pieces, and space allocated at once costs less than reserved page by page as small writes
// extend the file. The block is one transparent huge page where the system gives them for the
// asking: one fault, where its 4 KB pages would cost one each and more than the large write
// saves. Elsewhere the block is kept small.
class Output {
public:
    explicit Output(const char* path) : fd_(open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {
        if (fd_ < 0) return;
        size_t capacity = kSmall;
        void* block = MAP_FAILED;
        if (HugePagesOnRequest()) {
            block = mmap(nullptr, 2 * kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (block != MAP_FAILED) {
                mapped_ = block;
                mappedSize_ = 2 * kHuge;
                char* aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(block) + kHuge - 1) & ~(kHuge - 1));
                if (madvise(aligned, kHuge, MADV_HUGEPAGE) == 0) {
                    data_ = aligned;
                    capacity = kHuge;
                }
            }
        }
        if (!data_) {
            small_.reset(new (std::nothrow) char[kSmall]);
            data_ = small_.get();
        }
        capacity_ = data_ ? capacity : 0;
        failed_ = !data_;
    }
    ~Output() {
        if (fd_ >= 0) close(fd_);
        if (mapped_) munmap(mapped_, mappedSize_);
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    bool opened() const { return fd_ >= 0; }
    // A full block is written: the writes start and end at multiples of its size.
    void Append(const char* bytes, size_t n) {
        while (n && !failed_) {
            const size_t k = std::min(n, capacity_ - length_);
            memcpy(data_ + length_, bytes, k);
            length_ += k;
            bytes += k;
            n -= k;
            if (length_ == capacity_) Flush();
        }
    }
    // False when anything could not be written.
    bool Finish() {
        Flush();
        const int fd = fd_;
        fd_ = -1;
        return close(fd) == 0 && !failed_;
    }

private:
    static constexpr size_t kHuge = size_t(2) << 20, kSmall = size_t(64) << 10, kAllocateFrom = size_t(256) << 10;
    static bool HugePagesOnRequest() {
        const int fd = open("/sys/kernel/mm/transparent_hugepage/enabled", O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        char text[128];
        const ssize_t n = read(fd, text, sizeof text - 1);
        close(fd);
        if (n <= 0) return false;
        text[n] = 0;
        return strstr(text, "[always]") || strstr(text, "[madvise]");
    }
    void Flush() {
        if (length_ == 0) return;
        Write(data_, length_);
        length_ = 0;
    }
    void Write(const char* bytes, size_t n) {
        if (failed_) return;
        // Where the file system cannot, the writes allocate as they go; so do small writes,
        // for which a call of its own costs more than it saves.
        if (n >= kAllocateFrom) (void)fallocate(fd_, 0, off_t(offset_), off_t(n));
        for (size_t done = 0; done < n;) {
            const ssize_t w = write(fd_, bytes + done, n - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                failed_ = true;
                return;
            }
            done += size_t(w);
        }
        offset_ += n;
    }
    int fd_;
    char* data_ = nullptr;
    std::unique_ptr<char[]> small_;
    void* mapped_ = nullptr;
    size_t mappedSize_ = 0, length_ = 0, capacity_ = 0;
    uint64_t offset_ = 0;
    bool failed_ = false;
};

// Every slide's RTF through the adapter, written to `out`; -1 when the deck does not open or
// the file cannot be written.
int32_t BuildAll(const std::string& file, const std::string& out) {
    OBJ_Object* storage = nullptr;
    if (FLR_OpenOleStorageFile(file.c_str(), FLR_READ, &storage) != 0) return -1;
    Output f(out.c_str());
    HReaderOpenBlock open{};
    open.file = storage;
    int32_t slides = -1;
    if (f.opened() && ppta::PptAdapter_Open(&open) == 0) {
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
            b.rtf = ppta::NewRtf();
            if (ppta::PptAdapter_Page(&b) != 0) slides = -1;
            if (b.rtf) f.Append(b.rtf, size_t(b.rtfLength));
            gBytes += uint64_t(b.rtfLength);
            ppta::Free(b.rtf);
        }
    }
    ppta::PptAdapter_Close(&open.handle);
    if (f.opened() && !f.Finish()) slides = -1;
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
        // The sides take turns at going first: the program run first in a round comes out ahead.
        auto runOurs = [&] {
            Fastest(&ours, [&] { ran = ran && Run("/proc/self/exe", {"ppt_bench", "--one", ppt, dir + "/process.rtf"}, ""); });
        };
        auto runTheirs = [&] { Fastest(&theirs, [&] { ran = ran && Run("catppt", {"catppt", ppt}, dir + "/catppt.txt"); }); };
        if (round % 2 == 0) {
            runOurs();
            runTheirs();
        } else {
            runTheirs();
            runOurs();
        }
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
