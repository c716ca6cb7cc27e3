// Recognition speed and accuracy beside libmagic, over the corpus that make_corpus.py
// writes: files per second of both, our time over libmagic's, the 20 slowest files, and per family the
// share of files each names correctly. Run: recog_bench CORPUS_DIR (not a test).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <magic.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using FileEntry = int32_t (*)(const char*, int32_t*, int32_t*, int32_t*, int32_t) noexcept;

// Filled once by main before the benchmarks start; the benchmark functions receive only their
// State, so they take the corpus and both recognisers from here.
struct Bench {
    std::vector<std::string> files;
    FileEntry recogFile = nullptr;
    magic_t magic = nullptr;
} g_bench;

// The part of the file name before the first '-', so "pcx-01.pcx" gives "pcx". Without a dash the
// whole name comes back, extension included, and a family missing from the tables below is counted
// as wrong for both sides.
std::string Family(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    return name.substr(0, name.find('-'));
}

// Engine format ids that name each family correctly.
bool OursRight(const std::string& family, uint32_t id) {
    static const std::map<std::string, std::set<uint32_t>> ids = {
        {"pcx", {0xC08}}, {"bmp", {0x2109, 0x2100, 0x390B}}, {"gif", {0x3C21}}, {"png", {0x342E, 0x342F}},
        {"jpeg", {0x2423, 0x2448}}, {"pdf", {0x32060000}}, {"ps", {0x32070000}}, {"zip", {0x38300000}},
        {"wbmp", {0x440B}}, {"gzip", {0x10101}}, {"negative", {0x10101}}, {"doc", {0x320D0000, 0x320E0000}},
        {"xls", {0x32150000, 0x32160000}}, {"ppt", {0x32130000, 0x32140000}}, {"sxw", {0x72840000}},
        {"dxf", {0x8090000, 0x8080000}}, {"dgn", {0x281A0000, 0x281B0000}}, {"hpgl", {0x18150000, 0x18160000}},
        {"emf", {0x8100000}}, {"cgm", {0x8110000, 0x8120000, 0x8130000, 0x8140000}}, {"iges", {0x24080000}},
        // Read through the modelling kernel, which is never among the system's files.
        {"step", {0x40000000}}, {"stl", {0x24050000}}, {"svg", {0x18170000}}, {"vrml", {0x24060000, 0x24070000}},
        // Programs are recognised and refused: the engine opens none.
        {"exe", {0x10101}}, {"elf", {0x10101}}};
    // TIFF is tested by bits 8 to 15 of the id, not by a list: 0x0312 and 0x1401 both pass, and
    // the bits above 15 are not looked at.
    if (family == "tiff") return (id & 0xFF00) == 0x0300 || (id & 0xFF00) == 0x1400;
    auto it = ids.find(family);
    return it != ids.end() && it->second.count(id);
}

// Right when libmagic's description contains the family's word, compared with case. A null text,
// which libmagic returns on an error, counts as wrong.
bool MagicRight(const std::string& family, const char* text) {
    static const std::map<std::string, const char*> words = {
        {"tiff", "TIFF"}, {"pcx", "PCX"}, {"bmp", "bitmap"}, {"gif", "GIF"}, {"png", "PNG"}, {"jpeg", "JPEG"},
        {"pdf", "PDF"}, {"ps", "PostScript"}, {"zip", "Zip"}, {"gzip", "gzip"}, {"wbmp", "Wireless"},
        {"negative", "data"}, {"doc", "Word"}, {"xls", "Excel"}, {"ppt", "PowerPoint"}, {"sxw", "Writer"},
        {"dxf", "Drawing Exchange"}, {"dgn", "Microstation"}, {"hpgl", "HP-GL"}, {"emf", "Enhanced Metafile"},
        {"cgm", "Computer Graphics Metafile"}, {"iges", "IGES"}, {"step", "STEP"}, {"stl", "STL"}, {"svg", "SVG"},
        {"vrml", "VRML"}, {"exe", "PE|COFF"}, {"elf", "ELF"}};
    auto it = words.find(family);
    if (!text || it == words.end()) return false;
    // Alternatives are separated by '|'.
    std::string all = it->second;
    // For "PE|COFF" the first turn tests "PE" and moves to 3; the second finds no bar, and substr
    // cuts the oversized length at the end of the string, giving "COFF". The test comes before the
    // exit, so the last alternative is tried too.
    for (size_t at = 0;;) {
        size_t bar = all.find('|', at);
        if (strstr(text, all.substr(at, bar - at).c_str())) return true;
        if (bar == std::string::npos) return false;
        at = bar + 1;
    }
}

// One iteration covers the whole corpus, so the items processed are iterations times files and the
// reported items per second are files per second.
void Ours(benchmark::State& state) {
    for (auto _ : state)
        for (const auto& f : g_bench.files) {
            int32_t id = 0, w = 0, p = 0;
            // DoNotOptimize keeps the compiler from dropping a call whose result is not used.
            benchmark::DoNotOptimize(g_bench.recogFile(f.c_str(), &id, &w, &p, 3));
        }
    state.SetItemsProcessed(int64_t(state.iterations() * g_bench.files.size()));
}

void Magic(benchmark::State& state) {
    for (auto _ : state)
        for (const auto& f : g_bench.files) benchmark::DoNotOptimize(magic_file(g_bench.magic, f.c_str()));
    state.SetItemsProcessed(int64_t(state.iterations() * g_bench.files.size()));
}

// The steady clock is not moved by changes of the system time, so a duration cannot turn negative.
double Seconds(const std::function<void()>& fn) {
    auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: recog_bench CORPUS_DIR [benchmark options]\n");
        return 2;
    }
    for (const auto& e : std::filesystem::directory_iterator(argv[1]))
        if (e.is_regular_file()) g_bench.files.push_back(e.path().string());
    // Directory iteration has no defined order; sorting makes each run visit the files in the same
    // one.
    std::sort(g_bench.files.begin(), g_bench.files.end());
    // RTLD_NOW resolves the plug-in's symbols here, so a missing function shows as a failed load
    // instead of in the middle of a measurement.
    void* plugin = dlopen(VX_ENGINE_DIR "/VX_recog.so", RTLD_NOW);
    g_bench.recogFile = plugin ? reinterpret_cast<FileEntry>(dlsym(plugin, "iRECOG_File")) : nullptr;
    g_bench.magic = magic_open(MAGIC_NONE);
    // The order matters: magic_load runs only once the handle is known not to be null. Its null
    // path means libmagic's default database.
    if (!g_bench.recogFile || !g_bench.magic || magic_load(g_bench.magic, nullptr) != 0 || g_bench.files.empty()) {
        fprintf(stderr, "recog_bench: plug-in, libmagic or corpus missing\n");
        return 1;
    }
    // Takes the corpus folder out of the arguments, which is possible because it has been read
    // above. "recog_bench corpus --benchmark_filter=libmagic" becomes "recog_bench
    // --benchmark_filter=libmagic" with n = 2, the form the benchmark library expects.
    argv[1] = argv[0];
    int n = argc - 1;
    benchmark::Initialize(&n, argv + 1);
    benchmark::RegisterBenchmark("recognition", Ours);
    benchmark::RegisterBenchmark("libmagic", Magic);
    benchmark::RunSpecifiedBenchmarks();

    struct Timed {
        double seconds;
        std::string file;
    };
    std::vector<Timed> times;
    std::map<std::string, std::pair<int, int>> ours, magic;
    std::map<std::string, int> counts;
    // What libmagic says most often per family ("ASCII text", "data" where it has no name).
    std::map<std::string, std::map<std::string, int>> said;
    // The report comes from a pass of its own, one call per file and side, because the benchmarks
    // above give only totals over the corpus.
    double oursTotal = 0, magicTotal = 0;
    for (const auto& f : g_bench.files) {
        std::string fam = Family(f);
        int32_t id = 0, w = 0, p = 0;
        double s = Seconds([&] { g_bench.recogFile(f.c_str(), &id, &w, &p, 3); });
        // The text belongs to the libmagic handle and lasts only until its next call, so it is
        // judged and copied within this turn.
        const char* text = nullptr;
        magicTotal += Seconds([&] { text = magic_file(g_bench.magic, f.c_str()); });
        oursTotal += s;
        times.push_back({s, f});
        ++counts[fam];
        ours[fam].first += OursRight(fam, uint32_t(id));
        magic[fam].first += MagicRight(fam, text);
        // Cut to 28 characters, so descriptions that differ only in later details, such as sizes,
        // are counted as one.
        if (text) ++said[fam][std::string(text).substr(0, 28)];
    }
    // The last figure divides times, not speeds: 0.50 means that recognition needs half of
    // libmagic's time.
    printf("\nfiles: %zu  recognition %.0f files/s  libmagic %.0f files/s  ours / libmagic %.2f\n", g_bench.files.size(),
           double(g_bench.files.size()) / oursTotal, double(g_bench.files.size()) / magicTotal, oursTotal / magicTotal);
    std::sort(times.begin(), times.end(), [](const Timed& a, const Timed& b) { return a.seconds > b.seconds; });
    printf("slowest:\n");
    for (size_t i = 0; i < times.size() && i < 20; ++i) printf("  %8.1f us  %s\n", times[i].seconds * 1e6, times[i].file.c_str());
    printf("accuracy by family (recognition / libmagic, libmagic's usual word):\n");
    // A family is in counts only once a file of it was seen, so the divisions below never have a
    // zero count.
    for (const auto& [fam, count] : counts) {
        std::string usual;
        int most = 0;
        // When libmagic gave no text for a family, this lookup makes an empty entry and the word
        // stays blank. On a tie the alphabetically first word wins, as only a larger count
        // replaces it.
        for (const auto& [word, n] : said[fam])
            if (n > most) most = n, usual = word;
        printf("  %-10s %3d files  %5.1f%%  %5.1f%%  %s\n", fam.c_str(), count, 100.0 * ours[fam].first / count,
               100.0 * magic[fam].first / count, usual.c_str());
    }
    magic_close(g_bench.magic);
    return 0;
}
