// Byte scripts of conversion-slot calls through the medium 3D interface into the stand-in: each
// step a slot, then counts, doubles (NaN and infinities among them) and handles drawn from what
// the script made, freed or made up. Arrays are sized from the script itself, so allocations stay
// bounded by the input's size; every input ends with the stand-in shut down and none of its
// blocks left.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "../../en3d/fuzz/fuzz_script.h"
#include "cadpp.h"
#include "e3dobj.h"
#include "entry.h"
#include "medium.h"
#include "vx/eel.h"
#include "vx/en3d.h"
#include "vx/rmm.h"

namespace {

// Runs one script per input: it starts the library with counting memory services, opens a medium
// on a new scene, and lets script bytes choose up to 48 calls. Handles that come back go into a
// pool from which later steps draw their arguments, so one call's result feeds another. What the
// calls return is not judged, since refusals are expected; a failed start or a block left at the
// end traps. The medium is closed before its scene is destroyed, and the library shuts down last.
std::vector<int32_t> Ints(Script& s, size_t count, int32_t max) {
    std::vector<int32_t> v(count);
    for (int32_t& i : v) i = s.Count(max);
    return v;
}

// The stand-in's own blocks: its memory services count what they hand out and take back.
int64_t g_blocks = 0;
// Counts only successful allocations, so a failed one does not upset the balance.
void* CountedCalloc(size_t n, size_t size, const char* file, int line) {
    void* p = RMM_CallocName(n, size, file, line);
    if (p) ++g_blocks;
    return p;
}
// A null pointer was never counted, so it must not be subtracted either.
int32_t CountedFree(void* p) {
    if (p) --g_blocks;
    return RMM_Free(p);
}


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Script s{data, size};
    // The order matters: Start takes its allocator from slot 1 and its free from slot 3, which are
    // the two counted ones.
    void* memory[4] = {reinterpret_cast<void*>(&RMM_AllocName), reinterpret_cast<void*>(&CountedCalloc),
                       reinterpret_cast<void*>(&RMM_ReAllocName), reinterpret_cast<void*>(&CountedFree)};
    // Start keeps an existing table, so each input begins with an empty one only because every
    // exit below calls Shutdown.
    if (cadpp::Startup(nullptr, memory, nullptr, nullptr) != 0) __builtin_trap();
    EEL_EDTDESC edit{};
    E3D_Object* scene = e3d::Create(E3D_SCENE);
    edit.root3D = scene;
    E3D_Medium* t = nullptr;
    e3d::OpenMedium(nullptr, &t, nullptr);
    if (!t || !scene) {
        e3d::CloseMedium(t);
        e3d::Destroy(scene);
        cadpp::Shutdown();
        return 0;
    }
    // edit lives on this stack frame, so the medium must be closed before the function returns.
    e3d::Ctx(t)->edit = &edit;
    t->setGroup(t, t->makeObject(t, nullptr));
    std::vector<void*> pool;   // made, freed (stale) and invented handles
    // An empty pool gives null without using up a script byte.
    auto pick = [&]() -> void* { return pool.empty() ? nullptr : pool[s.Byte() % pool.size()]; };
    auto keep = [&](void* h) {
        if (h) pool.push_back(h);
    };
    for (int step = 0; step < 48 && s.n; ++step) {
        // Drawn for every step, before the slot is chosen, so the slots that need no frame use up
        // the same input as the others.
        const std::vector<double> frame = s.Reals(9);
        switch (s.Byte() % 26) {
        case 0: keep(t->cad86(t, s.Real(), frame.data())); break;
        case 1: keep(t->cad87(t, s.Real(), s.Real(), frame.data())); break;
        case 2: keep(t->cad88(t, s.Real(), s.Real(), frame.data())); break;
        case 3: keep(t->cad89(t, s.Real(), frame.data())); break;
        case 4: {
            const int32_t n = s.Count(12);
            const std::vector<double> p = s.Reals(size_t(3 * n));
            keep(t->cad90(t, n, p.data()));
            break;
        }
        case 5: {
            const int32_t degree = s.Count(6), n = s.Count(12), nk = s.Count(20);
            // Three doubles per pole and one per weight: n = 4 draws 12 and 4. The counts are
            // drawn independently, so they need not fit one another.
            const std::vector<double> p = s.Reals(size_t(3 * n)), w = s.Reals(size_t(n)), k = s.Reals(size_t(nk));
            const std::vector<int32_t> m = Ints(s, size_t(nk), 4);
            // The weights are drawn even when the low bit then leaves them out.
            keep(t->cad91(t, degree, n, p.data(), s.Byte() & 1 ? intptr_t(w.data()) : 0, 2, nk, intptr_t(m.data()),
                          intptr_t(k.data()), 0, 0, 0));
            break;
        }
        case 6: {
            // Each double is drawn once into a local, because the slot takes it as two halves that
            // must come from the same value.
            const double a = s.Real(), b = s.Real();
            keep(t->cad92(t, pick(), E3D_DoubleHalf(a, 0), E3D_DoubleHalf(a, 1), E3D_DoubleHalf(b, 0), E3D_DoubleHalf(b, 1), frame.data(), frame.data() + 3, 1, s.Count(2)));
            break;
        }
        case 7:
        case 10: {
            const int32_t n = s.Count(6);
            // The static_cast is needed: h(size_t(n)) would declare a function instead of a
            // vector.
            std::vector<void*> h(static_cast<size_t>(n));
            for (void*& x : h) x = pick();
            const std::vector<int32_t> senses = Ints(s, size_t(n), 1), codes(static_cast<size_t>(n), 2);
            keep(s.Byte() & 1 ? t->cad93(t, n, h.data(), intptr_t(senses.data()), codes.data(), 0, 1)
                              : t->cad97(t, pick(), n, h.data(), intptr_t(senses.data()), codes.data()));
            break;
        }
        case 8: keep(t->cad94(t, pick(), pick())); break;
        // Library handles are 32-bit values carried in pointers, so cutting one to int32_t loses
        // nothing.
        case 9: keep(t->cad95(t, pick(), pick(), int32_t(uintptr_t(pick())), s.Count(2))); break;
        case 11: {
            const double d = s.Real();
            keep(t->cad99(t, pick(), E3D_DoubleHalf(d, 0), E3D_DoubleHalf(d, 1), 0, frame.data()));
            break;
        }
        case 12: keep(t->cad100(t, frame.data())); break;
        case 13: keep(t->cad105(t, pick(), frame.data(), 0)); break;
        case 14: keep(t->cad106(t, pick(), frame.data())); break;
        case 15: {
            const int32_t du = s.Count(3), dv = s.Count(3), nu = s.Count(5), nv = s.Count(5);
            std::vector<std::vector<double>> rows(static_cast<size_t>(nu)), wrows(static_cast<size_t>(nu));
            std::vector<const double*> rp(static_cast<size_t>(nu)), wp(static_cast<size_t>(nu));
            // Both outer vectors already have their full size, and each row is filled before its
            // address is taken; filling it afterwards could leave rp or wp pointing at a released
            // buffer.
            for (int32_t i = 0; i < nu; ++i) {
                rows[size_t(i)] = s.Reals(size_t(3 * nv)), wrows[size_t(i)] = s.Reals(size_t(nv));
                rp[size_t(i)] = rows[size_t(i)].data(), wp[size_t(i)] = wrows[size_t(i)].data();
            }
            const int32_t k1 = s.Count(12), k2 = s.Count(12);
            const std::vector<double> ku = s.Reals(size_t(k1)), kv = s.Reals(size_t(k2));
            const std::vector<int32_t> mu = Ints(s, size_t(k1), 4), mv = Ints(s, size_t(k2), 4);
            // The two counts come first, then the integer arrays and the knots, each as a pair
            // with u before v.
            const intptr_t g[9] = {k1, k2, intptr_t(mu.data()), intptr_t(mv.data()), intptr_t(ku.data()),
                                   intptr_t(kv.data()), 0, 0, 0};
            keep(t->cad107(t, du, dv, nu, nv, rp.data(), s.Byte() & 1 ? intptr_t(wp.data()) : 0, 2, 2, g, 0));
            break;
        }
        case 16: {
            const double b[4] = {s.Real(), s.Real(), s.Real(), s.Real()};
            const uint8_t m = s.Byte();
            // Each bit of m passes one bound or null: m = 5 gives b and b + 2, with null for the
            // other two.
            keep(t->cad108(t, pick(), m & 1 ? b : nullptr, m & 2 ? b + 1 : nullptr, m & 4 ? b + 2 : nullptr,
                           m & 8 ? b + 3 : nullptr));
            break;
        }
        case 17: {
            const int32_t n = s.Count(3);
            std::vector<void*> h(static_cast<size_t>(n));
            for (void*& x : h) x = pick();
            keep(t->cad109(t, pick(), n, h.data(), int32_t(uintptr_t(pick()))));
            break;
        }
        case 18: {
            const double d = s.Real();
            keep(t->cad110(t, pick(), E3D_DoubleHalf(d, 0), E3D_DoubleHalf(d, 1), 0));
            break;
        }
        case 19: {
            const int32_t n = s.Count(4);
            // n segments have n + 1 breaks and 12 coefficients each, four for every coordinate: n
            // = 2 draws 3 and 24. The count itself travels in the pointer argument.
            const std::vector<double> b = s.Reals(size_t(n + 1)), k = s.Reals(size_t(12 * n));
            keep(t->cad111(t, reinterpret_cast<void*>(intptr_t(n)), const_cast<double*>(b.data()),
                           const_cast<double*>(k.data())));
            break;
        }
        case 20: {
            const int32_t m = s.Count(2), n = s.Count(2);
            const std::vector<double> u = s.Reals(size_t(m + 1)), v = s.Reals(size_t(n + 1));
            // A bicubic patch has 16 coefficients for each of three coordinates, hence 48. The
            // grid has one extra row and column, as IGES entity 114 lays it out: m = n = 2 draws
            // 48 * 9 = 432.
            const std::vector<double> k = s.Reals(size_t(48 * (m + 1) * (n + 1)));
            keep(t->cad112(t, reinterpret_cast<void*>(intptr_t(m)), reinterpret_cast<void*>(intptr_t(n)),
                           const_cast<double*>(u.data()), const_cast<double*>(v.data()), const_cast<double*>(k.data())));
            break;
        }
        case 21:
            keep(t->cad113(t, pick(), pick(), reinterpret_cast<void*>(intptr_t(s.Count(2))),
                           reinterpret_cast<void*>(intptr_t(s.Count(2)))));
            break;
        case 22: {
            void* h = pick();   // the value stays in the pool: a stale handle later
            t->cadFree(t, &h);
            break;
        }
        case 23: t->cadConvert(t, pick()); break;
        // Pushed directly, not through keep, so that a null can enter the pool too. Byte 3 with
        // shift 0 gives index 3 and generation 0, which no entry has.
        case 24: pool.push_back(reinterpret_cast<void*>(uintptr_t(s.Byte()) << (s.Byte() % 32))); break;
        default: cadpp::ConvertMinimalObjToVexilor(pick(), t); break;   // converted, kept
        }
    }
    // The pool may hold stale, repeated and invented values, so this also checks that freeing them
    // is refused without harm. It needs t, so it comes before the medium is closed.
    for (void* h : pool) t->cadFree(t, &h);
    e3d::CloseMedium(t);
    e3d::Destroy(scene);
    cadpp::Shutdown();
    // Read after Shutdown because the handle table's own block goes back only in cadpp_FreeAll.
    if (cadpp::cadpp_LiveHandles() != 0 || g_blocks != 0) __builtin_trap();
    return 0;
}
