// The DXF drawing drawn into a 1600 x 1200 PNG beside ezdxf's drawing add-on (matplotlib) on
// the same file: the benchmark drawing of the import (lines, circles, arcs, polylines and a
// text for every four of them), 5,000 entities by default. Both sides are whole processes
// reading the file and writing the picture, ours vxhost --png, pinned to the same cores
// (VX_BENCH_CORES) and taking turns, three pairs (VX_BENCH_ROUNDS): the median and range of
// the paired ratios and each side's peak. Usage: dxf_draw_bench [entities].
#include "dxf_bench_drawing.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../../../engine/core/testsupport/child_run.h"

namespace {

const char kDraw[] = R"(
import sys, ezdxf, matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
from ezdxf.addons.drawing import RenderContext, Frontend
from ezdxf.addons.drawing.matplotlib import MatplotlibBackend
doc = ezdxf.readfile(sys.argv[1])
fig = plt.figure(figsize=(16, 12), dpi=100)
ax = fig.add_axes([0, 0, 1, 1])
Frontend(RenderContext(doc), MatplotlibBackend(ax)).draw_layout(doc.modelspace(), finalize=True)
fig.savefig(sys.argv[2], dpi=100)
)";

} // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::max(5, atoi(argv[1])) : 5000;
    if (system("/usr/bin/python3 -c 'import ezdxf, matplotlib' 2>/dev/null") != 0) {
        printf("needs python3's ezdxf and matplotlib\n");
        return 0;
    }
    char tmpl[] = "/tmp/dxf-draw-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string dir = tmpl;
    std::ofstream(dir + "/make.py") << dxfbench::kMakeDrawing;
    std::ofstream(dir + "/draw.py") << kDraw;
    const std::string dxf = dir + "/drawing.dxf";
    if (system(("/usr/bin/python3 " + dir + "/make.py " + std::to_string(n) + " " + dxf).c_str()) != 0) {
        fprintf(stderr, "dxf_draw_bench: ezdxf could not write the drawing\n");
        return 1;
    }
    // Our settings go into the bench's own folder.
    setenv("HOME", dir.c_str(), 1);
    const char* r = getenv("VX_BENCH_ROUNDS");
    const int rounds = r && atoi(r) > 0 ? atoi(r) : 3;
    const char* cores = vxtest::BenchCores("13,14");
    const std::string host = std::string(VX_ENGINE_DIR) + "/vxhost";
    vxtest::PairedRuns peer;
    for (int i = 0; i < rounds && peer.ok; ++i) {
        const vxtest::ChildRun a =
            vxtest::RunChild(vxtest::Pinned(cores, {host, "--png", dir + "/ours.png", "--size", "1600x1200", "--", dxf}));
        const vxtest::ChildRun b =
            vxtest::RunChild(vxtest::Pinned(cores, {"/usr/bin/python3", dir + "/draw.py", dxf, dir + "/ezdxf.png"}));
        peer.Take(a, b);
    }
    printf("drawing.dxf (%d entities, %d texts) into a 1600 x 1200 PNG: %s\n", n, n / 5, peer.Line("ezdxf").c_str());
    std::filesystem::remove_all(dir);
    return 0;
}
