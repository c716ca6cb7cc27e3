// Reading a long RTF document into the object tree beside unrtf's text conversion of the
// same file, in one run: LibreOffice writes the RTF from a generated 2,000-page document.
// Prints both times, ours / unrtf, and the peak resident memory of each.
//
//   etx_read_bench [pages] [file.rtf]   (a given file is read instead of a generated one)
#include "etxsrc.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include "vx/fmt.h"

// Times the etx library reading an RTF held in memory, then times unrtf converting the same file
// as a child process. The input is either a file named on the command line or one made by writing
// HTML and having soffice convert it, and that preparation lies outside both times. Memory is
// sampled around the library's reading and taken from the child's own usage record for unrtf. The
// object count is made after the clock has been read and before the source is destroyed, because
// it walks the live tree.
extern char** environ;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Paragraphs of varied formatting, about 45 lines a page.
std::string Html(int pages) {
    std::string h = "<html><body>\n";
    const char* words[] = {"imaging", "drawing", "raster", "vector", "engine", "scan", "layer", "page", "sheet", "plot"};
    uint32_t r = 12345;
    for (int p = 0; p < pages; ++p) {
        h += "<h2>Section " + std::to_string(p + 1) + "</h2>\n";
        // Each section holds 14 paragraphs of 70 words, 980 words plus its heading.
        for (int k = 0; k < 14; ++k) {
            h += k % 5 == 0 ? "<p align=center>" : "<p>";
            for (int w = 0; w < 70; ++w) {
                r = r * 1103515245u + 12345u;
                const char* word = words[(r >> 16) % 10];
                // Of the 70 words, w = 3, 20, 37 and 54 turn bold and w = 5, 28 and 51 italic, so
                // every paragraph has several changes of format.
                if (w % 17 == 3) h += std::string("<b>") + word + "</b> ";
                else if (w % 23 == 5) h += std::string("<i>") + word + "</i> ";
                else h += std::string(word) + " ";
            }
            h += "</p>\n";
        }
        h += "<p style=\"page-break-before: always\"></p>\n";
    }
    return h + "</body></html>\n";
}

double Seconds(std::chrono::steady_clock::time_point a) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int pages = argc > 1 ? std::atoi(argv[1]) : 2000;
    std::string file = argc > 2 ? argv[2] : "";
    std::string dir;
    if (file.empty()) {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/etx-read-bench-XXXXXX";
        if (!mkdtemp(tmpl)) return 1;
        dir = tmpl;
        std::ofstream(dir + "/doc.html") << Html(pages);
        const std::string cmd = "cd " + dir + " && timeout 900 soffice -env:UserInstallation=file://" + dir +
                                "/profile --headless --infilter=\"HTML (StarWriter)\" --convert-to \"rtf:Rich Text Format\" "
                                "doc.html >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) {
            std::fprintf(stderr, "LibreOffice did not write the RTF\n");
            return 1;
        }
        file = dir + "/doc.rtf";
    }
    const std::string rtf = ReadAll(file);
    // A file that cannot be opened reads as an empty string, so a wrong path also ends here.
    if (rtf.empty()) return 1;

    // The peak is a high-water mark that never falls. The RTF is already in memory and counts in
    // both samples, so the difference shows just the growth beyond the earlier peak.
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const auto t0 = std::chrono::steady_clock::now();
    etx::EtxSource* s = etx::EtxSrcCreate(nullptr, FMT_RTF);
    const size_t piece = 1 << 16;
    // The text goes in as 64 KiB pieces with a shorter last one: 150000 bytes become 65536, 65536
    // and 18928.
    for (size_t at = 0; at < rtf.size(); at += piece)
        etx::EtxSrcAppendRtf(s, rtf.data() + at, int32_t(std::min(piece, rtf.size() - at)));
    etx::EtxSrcAppendRtf(s, nullptr, 0);
    const double ours = Seconds(t0);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    size_t objects = 0;
    for (etx::EtxObject* o = etx::etxobj_WalkNextRaw(s->root); o; o = etx::etxobj_WalkNextRaw(o)) ++objects;
    etx::EtxSrcDestroy(s);

    pid_t pid = 0;
    const char* args[] = {"unrtf", "--text", file.c_str(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Both output streams of the child go to /dev/null, which keeps the converted text off the
    // terminal and spares unrtf the cost of real output.
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    const auto t1 = std::chrono::steady_clock::now();
    // The clock is already running, so process start counts towards unrtf's time. The call returns
    // an error number directly, hence the test against 0.
    if (posix_spawnp(&pid, "unrtf", &fa, nullptr, const_cast<char**>(args), environ) != 0) {
        std::fprintf(stderr, "unrtf is missing\n");
        return 1;
    }
    int status = 0;
    rusage child{};
    // wait4 reports the usage of this one child. A total over children would also take in the
    // earlier soffice run, whose peak could hide unrtf's.
    wait4(pid, &status, 0, &child);
    const double peer = Seconds(t1);
    posix_spawn_file_actions_destroy(&fa);

    std::printf("file %s: %.1f MB, %zu objects\n", file.c_str(), rtf.size() / 1048576.0, objects);
    // Linux gives ru_maxrss in kilobytes, so one division by 1024 makes megabytes.
    std::printf("ours %.3f s (peak resident %ld MB, %+ld MB while reading)\n", ours, after.ru_maxrss / 1024,
                (after.ru_maxrss - before.ru_maxrss) / 1024);
    std::printf("unrtf --text %.3f s (peak resident %ld MB)\n", peer, child.ru_maxrss / 1024);
    std::printf("ours / unrtf = %.2f\n", ours / peer);
    // dir is set just when the input was generated, so a file named by the user is left in place.
    if (!dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    return 0;
}
