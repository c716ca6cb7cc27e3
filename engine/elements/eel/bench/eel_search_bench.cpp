// Text search through 10^5 text elements holding 10 MB, for a pattern that is not there,
// with and without case folding, beside std::search with the Boyer-Moore-Horspool searcher
// over the same strings, first from a list of the strings, then over the same element walk
// (each text element's string searched from the walk's callback), so that the second figure
// weighs the search alone (not a test): build-*/engine/eel_search_bench. Each side's fastest
// of seven runs, the three taking turns; "ours", "list" or "walk" runs one side alone.
#include "vx/eel.h"
#include "vx/eel_search.h"
#include "vx/rmm.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

const char* const kWords[] = {"the",    "layer",  "drawing", "north",  "valve",   "pump",   "pipe",  "level",
                              "Room",   "Floor",  "door",    "window", "SECTION", "detail", "scale", "revision",
                              "sheet",  "grid",   "beam",    "column", "wall",    "stair",  "north", "elevation",
                              "notes:", "(typ.)", "dim.",    "centre", "axis",    "datum",  "cable", "tray"};

// Each function's fastest of `runs`, the functions taking turns within each round, so that a
// burst of load on the machine falls on every side alike.
std::vector<double> Fastest(const std::vector<std::function<void()>>& fs, int runs) {
    std::vector<double> best(fs.size(), 1e9);
    for (int i = 0; i < runs; ++i)
        for (size_t k = 0; k < fs.size(); ++k) {
            auto t0 = std::chrono::steady_clock::now();
            fs[k]();
            best[k] = std::min(best[k], std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
    return best;
}

unsigned char Fold(unsigned char c) {
    if (c >= 'a' && c <= 'z') return c - 0x20;
    if ((c >= 0xE0 && c <= 0xF6) || (c >= 0xF8 && c <= 0xFE)) return c - 0x20;
    return c == 0xFF ? 0xDF : c;
}

} // namespace

int main(int argc, char** argv) {
    // "ours", "list" or "walk": that side of the exact search alone, 50 times (to profile).
    const std::string only = argc > 1 ? argv[1] : "";
    std::mt19937 rng(7);
    EEL_OBJECT* root = EEL_AllocObject(EEL_TYPE_GROUP);
    std::vector<const char*> texts;
    size_t bytes = 0;
    for (int i = 0; i < 100000; ++i) {
        std::string s;
        while (s.size() < 96) {
            s += kWords[rng() % (sizeof kWords / sizeof *kWords)];
            s += (rng() % 9 == 0) ? "\r\n" : " ";
        }
        EEL_OBJECT* t = EEL_AllocObject(EEL_TYPE_TEXT);
        t->u.text.parms.charset = 1;
        t->u.text.text = static_cast<char*>(RMM_AllocName(s.size() + 1, 1, __FILE__, __LINE__));
        memcpy(t->u.text.text, s.c_str(), s.size() + 1);
        EEL_AppendObject(root, t);
        texts.push_back(t->u.text.text);
        bytes += s.size();
    }
    const std::string pattern = "revision cloud";
    printf("%zu elements, %.1f MB, pattern \"%s\"\n", texts.size(), bytes / 1e6, pattern.c_str());
    for (int fold = 0; fold <= 1; ++fold) {
        int ours = 0, theirs = 0;
        auto cb = [](VXLPARAM u, EEL_MATCH*) { ++*reinterpret_cast<int*>(u); };
        auto search = [&] { EEL_SearchText(nullptr, root, pattern.c_str(), uint32_t(fold), cb, VXLPARAM(&ours)); };
        double a, b, walked;
        int inWalk = 0;
        if (!fold) {
            std::boyer_moore_horspool_searcher searcher(pattern.begin(), pattern.end());
            auto list = [&] {
                for (const char* t : texts) {
                    const char* end = t + strlen(t);
                    if (std::search(t, end, searcher) != end) ++theirs;
                }
            };
            struct Walk {
                decltype(searcher)* bmh;
                int found;
            } w{&searcher, 0};
            auto step = [](void*, EEL_OBJECT* e, VXLPARAM u, EEL_ENUMCTX*) -> int32_t {
                auto& w = *reinterpret_cast<Walk*>(u);
                if (e && e->type == EEL_CLASS_TEXT && e->u.text.text) {
                    const char* t = e->u.text.text;
                    const char* end = t + strlen(t);
                    if (std::search(t, end, *w.bmh) != end) ++w.found;
                }
                return 0;
            };
            auto walk = [&] { EEL_EnumerateObject(nullptr, root, 0x793C, step, VXLPARAM(&w)); };
            if (!only.empty()) {
                const auto t = Fastest({only == "ours" ? std::function<void()>(search) : only == "list" ? std::function<void()>(list) : std::function<void()>(walk)}, 50);
                printf("%s alone: fastest %.2f ms\n", only.c_str(), t[0] * 1e3);
                EEL_DestroyObject(root);
                return 0;
            }
            const auto t = Fastest({search, list, walk}, 7);
            a = t[0], b = t[1], walked = t[2];
            inWalk = w.found;
        } else {
            auto hash = [](char c) { return std::hash<unsigned char>()(Fold(static_cast<unsigned char>(c))); };
            auto eq = [](char x, char y) { return Fold(static_cast<unsigned char>(x)) == Fold(static_cast<unsigned char>(y)); };
            std::boyer_moore_horspool_searcher<std::string::const_iterator, decltype(hash), decltype(eq)> searcher(
                pattern.cbegin(), pattern.cend(), hash, eq);
            auto list = [&] {
                for (const char* t : texts) {
                    std::string_view v(t);
                    if (std::search(v.begin(), v.end(), searcher) != v.end()) ++theirs;
                }
            };
            struct Walk {
                decltype(searcher)* bmh;
                int found;
            } w{&searcher, 0};
            auto step = [](void*, EEL_OBJECT* e, VXLPARAM u, EEL_ENUMCTX*) -> int32_t {
                auto& w = *reinterpret_cast<Walk*>(u);
                if (e && e->type == EEL_CLASS_TEXT && e->u.text.text) {
                    std::string_view v(e->u.text.text);
                    if (std::search(v.begin(), v.end(), *w.bmh) != v.end()) ++w.found;
                }
                return 0;
            };
            const auto t = Fastest({search, list, [&] { EEL_EnumerateObject(nullptr, root, 0x793C, step, VXLPARAM(&w)); }}, 7);
            a = t[0], b = t[1], walked = t[2];
            inWalk = w.found;
        }
        printf("%-14s EEL_SearchText %.2f ms, std::search BMH %.2f ms, ratio %.2f; in the same walk %.2f ms, ratio %.2f (found %d / %d / %d)\n",
               fold ? "ignoring case" : "exact case", a * 1e3, b * 1e3, a / b, walked * 1e3, a / walked, ours, theirs,
               inWalk);
    }
    EEL_DestroyObject(root);
    return 0;
}
