// Every slide's RTF of a LibreOffice deck beside catppt's text of the same deck (not a test).
//
//   ppt_bench [slides [rounds]]   (default 200 slides, 5 rounds)
//
// Has the reader's ppt_fixture.py write a flat ODP of that many slides and LibreOffice Impress
// convert it, then times in this process the reader and the adapter building every slide's
// RTF (without layout), written to a file, against catppt writing the deck's text to a file as
// one process. Each side's time is its fastest round, the two taking turns. Prints both times,
// ours / catppt and the resident peak above the start.
#include "ppta.h"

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

// Every slide's RTF through the adapter, appended to `out`; -1 when the deck does not open.
int32_t BuildAll(const std::string& file, const std::string& out) {
    OBJ_Object* storage = nullptr;
    if (FLR_OpenOleStorageFile(file.c_str(), FLR_READ, &storage) != 0) return -1;
    FILE* f = fopen(out.c_str(), "wb");
    HReaderOpenBlock open{};
    open.file = storage;
    int32_t slides = -1;
    if (f && ppta::PptAdapter_Open(&open) == 0) {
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
            b.rtf = static_cast<char*>(ppta::Alloc(1, ppta::kRtfStart, "bench"));
            if (ppta::PptAdapter_Page(&b) != 0) slides = -1;
            fwrite(b.rtf, 1, size_t(b.rtfLength), f);
            gBytes += uint64_t(b.rtfLength);
            ppta::Free(b.rtf);
        }
    }
    ppta::PptAdapter_Close(&open.handle);
    if (f) fclose(f);
    FLR_Close(storage);
    return slides;
}

// catppt over the file as one process, its output written to `out`; false when it fails.
bool Catppt(const std::string& file, const std::string& out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char arg0[] = "catppt";
    std::string f = file;
    char* argv[] = {arg0, f.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "catppt", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char** argv) {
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
    double ours = 1e9, theirs = 1e9;
    int32_t got = 0;
    for (int round = 0; round < rounds; ++round) {
        gBytes = 0;
        // Each side writes a new file: truncating last round's makes the file system flush
        // it at close, which would time the disk rather than either program.
        std::filesystem::remove(dir + "/ours.rtf");
        std::filesystem::remove(dir + "/catppt.txt");
        auto t0 = Clock::now();
        got = BuildAll(ppt, dir + "/ours.rtf");
        ours = std::min(ours, std::chrono::duration<double>(Clock::now() - t0).count());
        t0 = Clock::now();
        if (!Catppt(ppt, dir + "/catppt.txt")) {
            fprintf(stderr, "ppt_bench: catppt failed\n");
            return 1;
        }
        theirs = std::min(theirs, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    if (got != slides) {
        fprintf(stderr, "ppt_bench: %d slides read of %d\n", got, slides);
        return 1;
    }
    printf("deck: %d slides by LibreOffice Impress, %llu bytes of RTF\n", slides, (unsigned long long)gBytes);
    printf("ours (every slide's RTF):  %.4f s\n", ours);
    printf("catppt (the deck's text):  %.4f s\n", theirs);
    printf("ours / catppt: %.2f\n", ours / theirs);
    printf("resident peak above the start: %lld kB\n", (long long)(StatusKb("VmHWM:") - rest));
    return 0;
}
