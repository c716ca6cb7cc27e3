// The office readers beside Debian's tools over a 500-page document that pandoc and
// LibreOffice make here, as RTF and as Word 97: officecat --tokens (the whole file read,
// nothing laid out) beside unrtf --text and antiword, and officecat (every page laid out, its
// text written) beside LibreOffice's text export. All whole processes, pinned to the same cores and taking turns, three pairs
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
    Run("cd " + dir + " && timeout 600 soffice " + profile + " --headless --norestore --convert-to 'doc:MS Word 97' --outdir " +
        dir + " big.odt >/dev/null 2>&1");
    const std::string rtf = dir + "/big.rtf", doc = dir + "/big.doc";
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
    // Word 97: the whole file read beside antiword, laid out beside LibreOffice.
    vxtest::PairedRuns wordTokens, wordText;
    const bool word = fs::exists(doc);
    std::string docPages;
    if (word) {
        Run(officecat + " " + doc + " >/dev/null 2>" + pages);
        std::ifstream in(pages);
        std::getline(in, docPages);
        for (int i = 0; i < kRounds && wordTokens.ok; ++i)
            wordTokens.Take(vxtest::RunChild(vxtest::Pinned(cores, {officecat, "--tokens", doc})),
                            vxtest::RunChild(vxtest::Pinned(cores, {"antiword", doc})));
        for (int i = 0; i < kRounds && wordText.ok; ++i)
            wordText.Take(vxtest::RunChild(vxtest::Pinned(cores, {officecat, doc})),
                          vxtest::RunChild(vxtest::Pinned(cores, {"soffice", profile, "--headless", "--norestore",
                                                                  "--convert-to", "txt:Text", "--outdir", dir + "/lo", doc})));
    }
    const auto size = fs::file_size(rtf);
    fs::remove_all(dir);
    std::printf("big.rtf: %llu bytes, officecat %s\n", (unsigned long long)size, pageLine.c_str());
    std::printf("officecat --tokens vs unrtf --text: %s (target 1.0)\n", tokens.Line("unrtf").c_str());
    std::printf("officecat vs soffice --convert-to txt:Text: %s (target 0.5)\n", text.Line("soffice").c_str());
    if (word) {
        std::printf("big.doc: officecat %s\n", docPages.c_str());
        std::printf("officecat --tokens vs antiword (Word 97): %s (target 1.0)\n", wordTokens.Line("antiword").c_str());
        std::printf("officecat vs soffice --convert-to txt:Text (Word 97): %s (target 0.5)\n", wordText.Line("soffice").c_str());
    } else {
        std::printf("big.doc: LibreOffice wrote no Word 97 file\n");
    }
    return tokens.ok && text.ok && word && wordTokens.ok && wordText.ok ? 0 : 1;
}
