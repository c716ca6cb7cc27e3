// Skew measurement beside Leptonica's pixFindSkew and unpaper's deskew, and despeckle and
// auto-crop beside unpaper's noise filter and border detection, on the same pages made at
// bench time: text pages (pbmtext, ImageMagick -annotate, the kit's text page) and
// drawings (the kit's, PIL), turned by pnmrotate -noantialias, PIL and ImageMagick's
// convert -rotate, by angles inside every tool's search range (up to 5 degrees).
// The page operations follow: the skew angle of an in-memory G4 store and auto deskew of
// A4 300 dpi and A0 400 dpi pages turned by 1.5 degrees, beside pixFindSkew and pixRotate
// (shear) on the decoded page. Ratios are our time over the peer's (below 1: faster).
// The pages live in a fresh folder inside the one given (else $TMPDIR or /tmp), removed at
// the end.
// Usage: mark_skew_bench [parent folder] [quick | pageops]   (quick: 200 dpi pages,
// pnmrotate only; pageops: the page operations alone)
#include <leptonica/allheaders.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "autocrop.h"
#include "deskew.h"
#include "despeck.h"
#include "os/folders.h"
#include "vx/hel.h"
#include "vx/icl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/stubs.h"
#include "vx/trl.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

long ResidentKB() {
    long pages = 0, resident = 0;
    if (FILE* f = fopen("/proc/self/statm", "r")) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The peak resident size starts again from the present one.
void ResetPeak() {
    if (FILE* f = fopen("/proc/self/clear_refs", "w")) {
        fputs("5", f);
        fclose(f);
    }
}

long PeakKB() {
    long kb = 0;
    if (FILE* f = fopen("/proc/self/status", "r")) {
        char line[256];
        while (fgets(line, sizeof line, f))
            if (strncmp(line, "VmHWM:", 6) == 0) kb = atol(line + 6);
        fclose(f);
    }
    return kb;
}

std::string Run(const std::string& cmd) {
    std::string out;
    if (FILE* f = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        pclose(f);
    }
    return out;
}

struct Page {
    int32_t width = 0, lines = 0;
    std::vector<std::vector<int32_t>> tables;
};

bool ReadPbm(const std::string& path, Page* pg) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    int w = 0, h = 0;
    if (fscanf(f, "P4 %d %d", &w, &h) != 2 || w <= 0 || h <= 0) {
        fclose(f);
        return false;
    }
    fgetc(f);
    const size_t stride = size_t(w + 7) / 8;
    std::vector<uint8_t> row(stride);
    std::vector<int32_t> e(size_t(w) + 8);
    pg->width = w;
    pg->lines = h;
    pg->tables.clear();
    for (int y = 0; y < h; ++y) {
        if (fread(row.data(), 1, stride, f) != stride) break;
        int32_t n = TRL_MSB_to_TBL(row.data(), e.data(), w);
        if (n & 1) e[size_t(n++)] = w + 1;
        for (int k = 0; k < 3; ++k) e[size_t(n++)] = w + 1;
        pg->tables.emplace_back(e.begin(), e.begin() + n);
    }
    fclose(f);
    return int(pg->tables.size()) == h;
}

struct Src {
    const Page* pg;
    size_t next;
};

int32_t SrcProc(PipeLine* p, void* context, int32_t m) {
    auto* s = static_cast<Src*>(context);
    if (m != ICL_MSG_DATA) return ICL_SendMsg(p, m);
    if (s->next >= s->pg->tables.size()) return ICL_END;
    auto& t = s->pg->tables[s->next++];
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    out->owns = 0;
    out->data = reinterpret_cast<uint8_t*>(const_cast<int32_t*>(t.data()));
    out->length = uint32_t(t.size() * 4);
    return ICL_SendMsg(p, ICL_MSG_DATA);
}

int32_t Drain(PipeLine*, void*, int32_t) { return 0; }

template <class Add>
void Pump(const Page& pg, Add add) {
    Src s{&pg, 0};
    PipeLine* p = ICL_OpenPipeLine();
    if (ICL_AddTransToPipe(p, SrcProc, &s, 0, ICL_KIND_SOURCE, TRL_TBL) == 0 && add(p) == 0) ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
}

double Ours(const Page& pg) {
    double a = 0;
    Pump(pg, [&](PipeLine* p) { return despeck_Open(p, 30, 30, pg.width, 0) | deskang_OpenAngle(p, pg.lines, pg.width, &a); });
    return a;
}

struct Score {
    std::vector<double> err;
    double seconds = 0;
};

void Report(const char* cls, const char* tool, const Score& s) {
    if (s.err.empty()) return;
    double sum = 0, worst = 0;
    int in1 = 0, in2 = 0;
    for (double e : s.err) {
        sum += e;
        worst = std::max(worst, e);
        in1 += e <= 0.1;
        in2 += e <= 0.2;
    }
    const double n = double(s.err.size());
    printf("%-8s %-10s pages %3zu  mean |err| %.3f  within 0.1 %5.1f%%  within 0.2 %5.1f%%  worst %.3f  time %.3f s\n", cls, tool,
           s.err.size(), sum / n, 100 * in1 / n, 100 * in2 / n, worst, s.seconds);
}

// unpaper with every filter off except the ones left on; its wall time. Its deskew needs
// its mask scan.
double Unpaper(const std::string& in, const std::string& keep, std::string* out = nullptr) {
    const std::string o = in + ".unpaper.pbm";
    std::string flags;
    for (const char* f : {"blackfilter", "noisefilter", "blurfilter", "grayfilter", "mask-scan", "mask-center", "deskew",
                          "wipe", "border", "border-scan", "border-align"})
        if (keep.find(std::string(" ") + f + " ") == std::string::npos) flags += std::string(" --no-") + f;
    auto t = Clock::now();
    std::string text = Run("unpaper --overwrite -vv" + flags + (keep.find(" deskew ") != std::string::npos ? " --deskew-scan-range 8" : "") +
                           " " + in + " " + o + " 2>&1");
    const double s = Seconds(t);
    if (out) *out = text;
    unlink(o.c_str());
    return s;
}

// The page as an in-memory store of G4 data, as a loaded fax page is kept.
OBJ_Object* G4Store(const Page& pg) {
    Src s{&pg, 0};
    OBJ_Object* store = nullptr;
    PipeLine* p = ICL_OpenPipeLine();
    int32_t r = ICL_AddTransToPipe(p, SrcProc, &s, 0, ICL_KIND_SOURCE, TRL_TBL) |
                TRL_OpenTBLtoGR4MSB(p, pg.lines, pg.width) | TRL_OpenRSLWrite(p, pg.lines, pg.width, pg.lines, pg.width, &store);
    if (r == 0) r = ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    return r == 0 ? store : nullptr;
}

// Best of `n` runs.
template <class F>
double Best(int n, F f) {
    double best = 1e30;
    for (int i = 0; i < n; ++i) {
        auto t = Clock::now();
        f();
        best = std::min(best, Seconds(t));
    }
    return best;
}

void PageOperations(const std::string& dir, const std::string& kit, bool quick) {
    const std::string a4 = dir + "/a4_300.pbm";
    auto made = [](const std::string& f) { return access(f.c_str(), R_OK) == 0; };
    if (!made(a4)) Run("/usr/bin/python3 " + kit + " text " + a4 + " 2480 3508 2 11");
    struct Size {
        const char* name;
        std::string file;
        int runs;
    };
    std::vector<Size> sizes{{"A4 300 dpi", a4, 20}};
    if (!quick) {
        // A0 at 400 dpi (841 by 1,189 mm): the A4 page tiled over 13,244 by 18,724 pixels.
        const std::string a0 = dir + "/a0_400.pbm";
        if (!made(a0)) Run("pnmtile 13244 18724 " + a4 + " > " + a0);
        sizes.push_back({"A0 400 dpi", a0, 2});
    }
    printf("Page operations (best of the runs, pages turned by 1.5 degrees)\n");
    struct Kept {
        const char* name;
        OBJ_Object* store;
        PIX* pix;
        double angle;   // ours, for a page the peer finds flat
    };
    std::vector<Kept> kept;
    for (const Size& sz : sizes) {
        const std::string turned = sz.file + ".skew.pbm";
        if (!made(turned)) Run("pnmrotate -noantialias 1.5 " + sz.file + " > " + turned + " 2>/dev/null");
        Page pg;
        if (!ReadPbm(turned, &pg)) continue;
        OBJ_Object* store = G4Store(pg);
        PIX* pix = pixRead(turned.c_str());
        if (!store || !pix) {
            printf("%s: no page\n", sz.name);
            continue;
        }
        double angle = 0;
        const double measure = Best(sz.runs, [&] {
            int32_t cancel = 0;
            PIL_GetDeskewAngle(nullptr, store, &angle, &cancel, 0);
        });
        const double both = Best(sz.runs, [&] {
            OBJ_Object* out = nullptr;
            if (PIL_AutoDeskewRast(store, &out) == 0 && out) OBJ_DestroyObjectTrace(out, __FILE__, __LINE__);
        });
        float la = 0, conf = 0;
        const double lmeasure = Best(sz.runs, [&] { pixFindSkew(pix, &la, &conf); });
        // Leptonica turns by our angle when its own measure gives up (a page it finds flat
        // would be copied, not turned).
        const double lboth = Best(sz.runs, [&] {
            float a = 0, c = 0;
            pixFindSkew(pix, &a, &c);
            const double turn = std::fabs(a) < 0.1 ? angle : a;
            PIX* r = pixRotate(pix, -turn * 3.14159265358979 / 180, L_ROTATE_SHEAR, L_BRING_IN_WHITE, 0, 0);
            pixDestroy(&r);
        });
        printf("%s (%d x %d): angle ours %+.3f, leptonica %+.3f\n", sz.name, pg.width, pg.lines, angle, la);
        printf("  measure from G4: ours %.4f s, pixFindSkew %.4f s, ours / peer %.2f\n", measure, lmeasure,
               lmeasure > 0 ? measure / lmeasure : 0);
        printf("  measure + turn: ours %.4f s, pixFindSkew + pixRotate %.4f s, ours / peer %.2f\n", both, lboth,
               lboth > 0 ? both / lboth : 0);
        kept.push_back({sz.name, store, pix, angle});
    }
    // Mixed sizes one after the other, each side in a child of its own whose heap first gives
    // back what the runs before left free (else either side would live on what they left):
    // what stays resident after each deskew (its result freed) over what was resident before
    // the run, and the run's peak over the same.
    if (kept.size() > 1) {
        auto series = [&](auto turn) {
            std::pair<long, long> r{-1, -1};
            int fd[2];
            if (pipe(fd) != 0) return r;
            fflush(stdout);
            const pid_t child = fork();
            if (child == 0) {
                close(fd[0]);
                malloc_trim(0);
                const long before = ResidentKB();
                ResetPeak();
                long most = 0;
                for (int i = 0; i < 6; ++i) {
                    turn(kept[size_t(i) % kept.size()]);
                    most = std::max(most, ResidentKB() - before);
                }
                const long out[2] = {most, PeakKB() - before};
                _exit(write(fd[1], out, sizeof out) == sizeof out ? 0 : 1);
            }
            close(fd[1]);
            long in[2];
            if (child > 0 && read(fd[0], in, sizeof in) == sizeof in) r = {in[0], in[1]};
            close(fd[0]);
            if (child > 0) waitpid(child, nullptr, 0);
            return r;
        };
        const auto ours = series([](const Kept& k) {
            OBJ_Object* out = nullptr;
            if (PIL_AutoDeskewRast(k.store, &out) == 0 && out) OBJ_DestroyObjectTrace(out, __FILE__, __LINE__);
        });
        const auto theirs = series([](const Kept& k) {
            float a = 0, c = 0;
            pixFindSkew(k.pix, &a, &c);
            const double turn = std::fabs(a) < 0.1 ? k.angle : a;
            PIX* r = pixRotate(k.pix, -turn * 3.14159265358979 / 180, L_ROTATE_SHEAR, L_BRING_IN_WHITE, 0, 0);
            pixDestroy(&r);
        });
        printf("mixed-size deskews (%s, then %s, six in all): resident after each, at most: ours %.1f MiB, "
               "leptonica %.1f MiB, ours / peer %.2f; peak: ours %.1f MiB, leptonica %.1f MiB, ours / peer %.2f\n",
               kept[0].name, kept[1].name, ours.first / 1024.0, theirs.first / 1024.0,
               double(ours.first) / double(std::max(theirs.first, 1L)), ours.second / 1024.0, theirs.second / 1024.0,
               double(ours.second) / double(std::max(theirs.second, 1L)));
    }
    for (Kept& k : kept) {
        pixDestroy(&k.pix);
        OBJ_DestroyObjectTrace(k.store, __FILE__, __LINE__);
    }
}

// A fresh folder for the bench's pages, removed with everything in it when the bench ends.
class WorkFolder {
  public:
    explicit WorkFolder(const char* parent) {
        const char* base = parent && *parent ? parent : getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/mark_skew_bench.XXXXXX";
        if (mkdtemp(templ.data())) dir_ = templ;
    }
    ~WorkFolder() {
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    const std::string& dir() const { return dir_; }

  private:
    std::string dir_;
};

int Bench(int argc, char** argv, const std::string& dir);

} // namespace

int main(int argc, char** argv) {
    // The page operations reach the engine's raster module through its entry points.
    os::folders::SetEngine(VX_ENGINE_DIR);
    MSG_Login(nullptr, MSG_MODE_QUIET);
    HEL_OpenHeaderLib();
    WorkFolder work(argc > 1 ? argv[1] : nullptr);
    if (work.dir().empty()) {
        fprintf(stderr, "mark_skew_bench: no work folder\n");
        return 1;
    }
    return Bench(argc, argv, work.dir());
}

namespace {

int Bench(int argc, char** argv, const std::string& dir) {
    const std::string kit = std::string(VX_KIT_DIR) + "/fixtures.py";
    const bool haveUnpaper = !Run("command -v unpaper").empty();
    const bool quick = argc > 2 && std::string(argv[2]) == "quick";
    if (argc > 2 && std::string(argv[2]) == "pageops") {
        PageOperations(dir, kit, false);
        return 0;
    }
    // Pages: class, file.
    std::vector<std::pair<std::string, std::string>> pages;
    for (int dpi : {200, 300, 400}) {
        if (quick && dpi != 200) continue;
        const int w = 85 * dpi / 10, h = 11 * dpi;
        std::string f = dir + "/kittext" + std::to_string(dpi) + ".pbm";
        Run("/usr/bin/python3 " + kit + " text " + f + " " + std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(1 + dpi / 200) + " " + std::to_string(dpi));
        pages.push_back({"text", f});
        f = dir + "/drawing" + std::to_string(dpi) + ".pbm";
        Run("/usr/bin/python3 " + kit + " drawing " + f + " " + std::to_string(h) + " " + std::to_string(w) + " " + std::to_string(dpi));
        pages.push_back({"drawing", f});
    }
    {
        std::string words;
        for (int i = 0; i < 60; ++i) words += "The quick brown fox jumps over the lazy dog and keeps on running. ";
        const std::string f = dir + "/pbmtext.pbm";
        Run("echo '" + words + "' | fold -w 70 | pbmtext -builtin fixed | pamenlarge 3 | pnmpad -white -left 150 -right 150 -top 200 -bottom 200 > " + f);
        pages.push_back({"text", f});
        const std::string g = dir + "/annotate.pbm";
        std::string cmd = "convert -size 2480x3508 xc:white -fill black -pointsize 36";
        for (int y = 300; y < 3200; y += 60) cmd += " -annotate +250+" + std::to_string(y) + " 'Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod'";
        Run(cmd + " -monochrome " + g);
        pages.push_back({"text", g});
    }
    // Both peers search up to 5 degrees (unpaper is given 8): a page turned further says
    // nothing of how well they measure.
    const double angles[] = {0.1, -0.1, 0.25, -0.25, 0.5, -0.5, 1, -1, 2, -2, 3, -3, 4, -4, 5, -5};
    const char* turners[] = {"pnm", "pil", "convert"};
    std::map<std::string, Score> ours, lept, unp;
    double oursAll = 0, leptAll = 0;
    // Signs: each tool's angle is scaled by +1 or -1 to match the content's turn, found on
    // the first turned page.
    double leptSign = 0, unpSign = 0;
    for (auto& [cls, f] : pages)
        for (double deg : angles)
            for (int tool = 0; tool < (quick ? 1 : 3); ++tool) {
                char name[512];
                snprintf(name, sizeof name, "%s_%s%+.2f.pbm", f.c_str(), turners[tool], deg);
                if (tool == 1)
                    Run("/usr/bin/python3 " + kit + " rotate " + f + " " + name + " " + std::to_string(deg));
                else if (tool == 2)
                    // convert turns clockwise for a positive angle, the others counter-clockwise.
                    Run("convert " + f + " -background white -rotate " + std::to_string(-deg) + " -threshold 50% " + name +
                        " 2>/dev/null");
                else
                    Run("pnmrotate -noantialias " + std::to_string(deg) + " " + f + " > " + name + " 2>/dev/null");
                Page pg;
                if (!ReadPbm(name, &pg)) continue;
                auto t = Clock::now();
                const double a = Ours(pg);
                const double so = Seconds(t);
                ours[cls].seconds += so;
                oursAll += so;
                ours[cls].err.push_back(std::fabs(a - deg));
                PIX* pix = pixRead(name);
                if (pix) {
                    float angle = 0, conf = 0;
                    t = Clock::now();
                    pixFindSkew(pix, &angle, &conf);
                    const double sl = Seconds(t);
                    lept[cls].seconds += sl;
                    leptAll += sl;
                    if (leptSign == 0 && std::fabs(angle) > 0.5) leptSign = (angle > 0) == (deg > 0) ? 1 : -1;
                    lept[cls].err.push_back(std::fabs((leptSign ? leptSign : 1) * angle - deg));
                    pixDestroy(&pix);
                }
                if (haveUnpaper) {
                    std::string text;
                    const double su = Unpaper(name, " mask-scan deskew ", &text);
                    std::smatch m;
                    static const std::regex re("rotation average: (-?[0-9]+\\.?[0-9]*)");
                    double ua = 0;
                    if (std::regex_search(text, m, re)) ua = std::stod(m[1]) * 57.29577951308232; // radians
                    if (unpSign == 0 && std::fabs(ua) > 0.5) unpSign = (ua > 0) == (deg > 0) ? 1 : -1;
                    unp[cls].seconds += su;
                    unp[cls].err.push_back(std::fabs((unpSign ? unpSign : 1) * ua - deg));
                }
                unlink(name);
            }
    printf("Skew measurement (absolute error in degrees, time of the measure alone)\n");
    for (const char* cls : {"text", "drawing"}) {
        Report(cls, "ours", ours[cls]);
        Report(cls, "leptonica", lept[cls]);
        Report(cls, "unpaper", unp[cls]);
    }
    printf("speed: ours %.3f s, leptonica %.3f s, ours / peer %.2f\n", oursAll, leptAll, leptAll > 0 ? oursAll / leptAll : 0);

    // Despeckle and auto-crop on specked pages beside unpaper's noise filter and border scan,
    // each less unpaper's run with every filter off.
    double dsOurs = 0, acOurs = 0, dsUnp = 0, acUnp = 0;
    for (auto& [cls, f] : pages) {
        const std::string noisy = f + ".noisy.pbm", noise = f + ".noise.pbm";
        Page clean;
        if (!ReadPbm(f, &clean)) continue;
        Run("pbmnoise -ratio=1/128 -randomseed=5 " + std::to_string(clean.width) + " " + std::to_string(clean.lines) + " > " + noise);
        Run("pamarith -and " + f + " " + noise + " > " + noisy);
        Page pg;
        if (!ReadPbm(noisy, &pg)) continue;
        auto t = Clock::now();
        Pump(pg, [&](PipeLine* p) {
            return despeck_Open(p, 30, 30, pg.width, 0) | ICL_AddTransToPipe(p, Drain, nullptr, 0, ICL_KIND_SINK, TRL_TBL);
        });
        dsOurs += Seconds(t);
        int32_t rect[4];
        t = Clock::now();
        Pump(pg, [&](PipeLine* p) { return autocrop_Open(p, pg.lines, pg.width, rect); });
        acOurs += Seconds(t);
        if (haveUnpaper) {
            const double base = Unpaper(noisy, "");
            dsUnp += std::max(Unpaper(noisy, " noisefilter ") - base, 0.0);
            acUnp += std::max(Unpaper(noisy, " border-scan border ") - base, 0.0);
        }
        unlink(noise.c_str());
        unlink(noisy.c_str());
    }
    printf("despeckle 30/30: ours %.3f s, unpaper noise filter %.3f s, ours / peer %.2f\n", dsOurs, dsUnp,
           dsUnp > 0 ? dsOurs / dsUnp : 0);
    printf("auto-crop: ours %.3f s, unpaper border detection %.3f s, ours / peer %.2f\n", acOurs, acUnp,
           acUnp > 0 ? acOurs / acUnp : 0);
    PageOperations(dir, kit, quick);
    return 0;
}

} // namespace
