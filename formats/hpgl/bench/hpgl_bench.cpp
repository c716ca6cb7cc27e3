// The scan pass (pages, format flags, no elements) over a plot of 200,000 vectors beside
// hp2xx's parse and plain re-emit of the same file; prints ours / hp2xx. Not a test.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "../tests/hpgl_memory.h"

namespace fs = std::filesystem;

namespace {

double Seconds(const std::chrono::steady_clock::time_point& t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

int ScanPages(const std::string& bytes) {
    HpglPageState start{};
    start.OverflowRatio = 1.0;
    int pages = 0;
    for (size_t page = 0; page <= bytes.size(); page++) {
        const HpglParseOutcome o = HpglParseBytes(bytes, false, &start);
        if (page > 0 && !o.state.PageHasContent) break;
        pages++;
        if (o.result != 0 || o.state.EndOfPage || o.filePos <= start.FilePos) break;
        start = o.state;
    }
    return pages;
}

}  // namespace

int main() {
    char tmpl[] = "/tmp/hpgl-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string dir = tmpl;
    {
        std::ofstream walk(dir + "/walk.txt");
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> step(-1.0, 1.0);
        double x = 0, y = 0;
        for (int i = 0; i <= 200000; i++) {
            walk << x << ' ' << y << '\n';
            x += step(rng);
            y += step(rng);
        }
    }
    const std::string plot = dir + "/plot.hpgl";
    if (std::system(("graph -T hpgl " + dir + "/walk.txt > " + plot).c_str()) != 0) {
        std::fprintf(stderr, "graph (plotutils) is needed\n");
        return 1;
    }
    std::ifstream in(plot, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string bytes = ss.str();

    auto t0 = std::chrono::steady_clock::now();
    const int pages = ScanPages(bytes);
    const double ours = Seconds(t0);

    t0 = std::chrono::steady_clock::now();
    const int rc = std::system(("cd " + dir + " && hp2xx -q -m hpgl -f out.hpgl plot.hpgl >/dev/null 2>&1").c_str());
    const double peer = Seconds(t0);
    fs::remove_all(dir);
    if (rc != 0) {
        std::fprintf(stderr, "hp2xx failed\n");
        return 1;
    }
    std::printf("plot: %zu bytes, %d page(s)\nscan pass: %.4f s\nhp2xx: %.4f s\nours / hp2xx: %.3f\n", bytes.size(),
                pages, ours, peer, ours / peer);
    return 0;
}
