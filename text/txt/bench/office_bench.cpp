// The office readers beside Debian's tools over a 500-page RTF that pandoc and LibreOffice
// make here: officecat --tokens (the whole file tokenised, nothing laid out) beside
// unrtf --text, and officecat (every page laid out, its text written) beside LibreOffice's
// text export. All whole processes, pinned to the same cores and taking turns, three pairs
// each; prints the median ratios and each side's peak memory. Not a test.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "../../../engine/core/testsupport/child_run.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 3;

// Chapters of plain paragraphs, the same words every run: about 500 letter pages.
void WriteMarkdown(const std::string& path) {
    static const char* const words[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "while",
                                        "seven", "wizards", "quietly", "judge", "boxing", "matches", "near", "old",
                                        "harbour", "walls", "and", "bright", "lanterns", "glow", "across", "narrow",
                                        "streets"};
    std::mt19937 rng(7);
    std::uniform_int_distribution<size_t> pick(0, sizeof words / sizeof *words - 1);
    std::ofstream md(path);
    for (int i = 0; i < 3950; ++i) {
        if (i % 40 == 0) md << "# Chapter " << i / 40 + 1 << "\n\n";
        std::string p;
        for (int w = 0; w < 70; ++w) p += std::string(w ? " " : "") + words[pick(rng)];
        p[0] = char(std::toupper(static_cast<unsigned char>(p[0])));
        md << p << ".\n\n";
    }
}

int Run(const std::string& command) { return std::system(command.c_str()); }

}  // namespace

int main() {
    char tmpl[] = "/tmp/office-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string dir = tmpl;
    // Its own folder: under taskset, /proc/self/exe would name taskset.
    char exe[4096];
    const ssize_t got = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (got <= 0) return 1;
    const std::string officecat = (fs::path(std::string(exe, size_t(got))).parent_path() / "officecat").string();
    const std::string profile = "-env:UserInstallation=file://" + dir + "/profile";
    WriteMarkdown(dir + "/big.md");
    // The private profile is made by a first start, so no timed run pays for it.
    if (Run("cd " + dir + " && pandoc -s big.md -o big.odt && timeout 600 soffice " + profile +
            " --headless --norestore --convert-to rtf --outdir " + dir + " big.odt >/dev/null 2>&1") != 0 ||
        !fs::exists(dir + "/big.rtf")) {
        std::fprintf(stderr, "pandoc and soffice are needed\n");
        fs::remove_all(dir);
        return 1;
    }
    const std::string rtf = dir + "/big.rtf";
    const std::string pages = dir + "/pages.txt";
    Run(officecat + " " + rtf + " >/dev/null 2>" + pages);
    std::ifstream pagesIn(pages);
    std::string pageLine;
    std::getline(pagesIn, pageLine);

    const char* cores = vxtest::BenchCores("13,14");
    vxtest::PairedRuns tokens, text;
    for (int i = 0; i < kRounds && tokens.ok; ++i)
        tokens.Take(vxtest::RunChild(vxtest::Pinned(cores, {officecat, "--tokens", rtf})),
                    vxtest::RunChild(vxtest::Pinned(cores, {"unrtf", "--text", rtf})));
    for (int i = 0; i < kRounds && text.ok; ++i)
        text.Take(vxtest::RunChild(vxtest::Pinned(cores, {officecat, rtf})),
                  vxtest::RunChild(vxtest::Pinned(cores, {"soffice", profile, "--headless", "--norestore",
                                                          "--convert-to", "txt:Text", "--outdir", dir + "/lo", rtf})));
    const auto size = fs::file_size(rtf);
    fs::remove_all(dir);
    std::printf("big.rtf: %llu bytes, officecat %s\n", (unsigned long long)size, pageLine.c_str());
    std::printf("officecat --tokens vs unrtf --text: %s (target 1.0)\n", tokens.Line("unrtf").c_str());
    std::printf("officecat vs soffice --convert-to txt:Text: %s (target 0.5)\n", text.Line("soffice").c_str());
    return tokens.ok && text.ok ? 0 : 1;
}
