// Our enumeration of a LibreOffice deck beside catppt's text of the same deck (not a test).
//
//   ppth_bench [slides [rounds]]   (default 200 slides, 5 rounds)
//   ppth_bench --one deck.ppt        (one deck enumerated as a process of its own)
//
// Has ppt_fixture.py write a flat ODP of that many slides and LibreOffice Impress convert it,
// then times the whole deck enumerated (open, the slide count, every slide delivered to a
// counting callback, close) as one process (this program started again with --one) against
// catppt extracting the deck's text as one process: like for like, each side pays for its
// process and its libraries' loading. The same work inside this process is shown beside it,
// with the compound file's open alone. Each side's time is its fastest round, the sides taking
// turns. Prints the times, ours / catppt and the resident peak above rest.
#include "ppth_internal.h"

#include "temp_dir.h"
#include "vx/flr.h"
#include "vx/msg.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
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

uint64_t gRecords = 0;
int32_t Count(HReaderRecord*) {
    ++gRecords;
    return 1;
}

// The whole deck through the reader; -1 when it does not open.
int32_t EnumerateAll(const std::string& file) {
    OBJ_Object* storage = nullptr;
    if (FLR_OpenOleStorageFile(file.c_str(), FLR_READ, &storage) != 0) return -1;
    HReaderOpenBlock open{};
    open.file = storage;
    int32_t slides = -1;
    if (PPtHandler_OpenReader(&open) == 0) {
        HReaderPropertyBlock p{};
        p.handle = open.handle;
        p.file = storage;
        p.propertyId = HREADER_PROPERTY_PAGE_COUNT;
        PPtHandler_QueryProperty(&p);
        slides = int32_t(p.length);
        for (int32_t k = 1; k <= slides; ++k) {
            HReaderEnumBlock b{};
            b.handle = open.handle;
            b.file = storage;
            snprintf(b.selector, sizeof b.selector, "Slide %d", k);
            b.callback = &Count;
            if (PPtHandler_EnumerateData(&b) != 0) slides = -1;
        }
    }
    PPtHandler_CloseReader(&open.handle);
    FLR_Close(storage);
    return slides;
}

// `program` with `args` as one process, its output thrown away; false when it fails.
bool Run(const char* program, std::vector<std::string> args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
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
    if (argc == 3 && strcmp(argv[1], "--one") == 0) {
        MSG_Login(nullptr, MSG_MODE_QUIET);
        return EnumerateAll(argv[2]) > 0 ? 0 : 1;
    }
    const int slides = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    MSG_Login(nullptr, MSG_MODE_QUIET);
    const std::string dir = vxtest::MakeProcessTempDir("ppthbench");
    const std::string fodp = dir + "/deck.fodp", ppt = dir + "/deck.ppt";
    const std::string make = "/usr/bin/python3 '" VX_PPTH_FIXTURE "' deck " + std::to_string(slides) + " '" + fodp +
                             "' && /usr/bin/python3 '" VX_PPTH_FIXTURE "' convert '" + dir + "' '" + fodp + "'";
    if (system(make.c_str()) != 0 || !std::filesystem::exists(ppt)) {
        fprintf(stderr, "ppth_bench: the deck could not be made\n");
        return 1;
    }
    const int64_t rest = StatusKb("VmHWM:");
    double ours = 1e9, inProcess = 1e9, theirs = 1e9, openOnly = 1e9;
    int32_t got = 0;
    bool ran = true;
    for (int round = 0; round < rounds && ran; ++round) {
        Fastest(&ours, [&] { ran = Run("/proc/self/exe", {"ppth_bench", "--one", ppt}); });
        Fastest(&theirs, [&] { ran = ran && Run("catppt", {"catppt", ppt}); });
        gRecords = 0;
        Fastest(&inProcess, [&] { got = EnumerateAll(ppt); });
        Fastest(&openOnly, [&] {
            OBJ_Object* storage = nullptr;
            if (FLR_OpenOleStorageFile(ppt.c_str(), FLR_READ, &storage) == 0) FLR_Close(storage);
        });
    }
    if (!ran) {
        fprintf(stderr, "ppth_bench: a process failed\n");
        return 1;
    }
    if (got != slides) {
        fprintf(stderr, "ppth_bench: %d slides read of %d\n", got, slides);
        return 1;
    }
    printf("deck: %d slides by LibreOffice Impress, %llu records delivered\n", slides, (unsigned long long)gRecords);
    printf("ours (every slide enumerated, one process):  %.4f s\n", ours);
    printf("ours inside this process:                    %.4f s (of which the compound file's open: %.4f s)\n",
           inProcess, openOnly);
    printf("catppt (the deck's text, one process):       %.4f s\n", theirs);
    printf("ours / catppt: %.2f (inside this process: %.2f)\n", ours / theirs, inProcess / theirs);
    printf("resident peak above rest: %lld kB\n", (long long)(StatusKb("VmHWM:") - rest));
    return 0;
}
