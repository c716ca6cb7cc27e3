// The miscellaneous family: bind, null, the clocks, serialnumber, eexec, and wild,
// limitaccess, errortrap, debug, signalerror and setimagefill. The rest of the family is
// defined by the start-up procedures.
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "FFs.h"
#include "filters.h"
#include "ops.h"

PsStream* (*PS_OpenEexecFilterHook)(PsStream* source) = PS_OpenEexecFilter;

namespace {
enum : uint32_t { M_INT = 0x1, M_BOOL = 0x4, M_STR = 0x8, M_NAME = 0x10, M_ARRAY = 0x80, M_FILE = 0x100 };
enum : int32_t { kBegin = 13, kEnd = 57, kEexec = 502, kBindDepth = 32 };

bool fail(int code) {
    PS_SetError(code);
    return true;
}

// Every prologue binds its procedures, and every job's start binds the built-in ones: the
// walk keeps its sets without a heap block per array or per name.
struct Binder {
    // The literal names of the arrays being walked, outermost first; past kLinear of them a
    // count per text answers instead of a scan.
    static constexpr size_t kLinear = 48;
    std::vector<std::string_view> literals;
    std::unordered_map<std::string_view, int32_t> counts;
    bool counting = false;
    // The arrays walked already, by address (open addressing; empty slots are null).
    std::vector<const void*> slots;
    size_t used = 0;
    bool walkedNull = false;

    bool firstVisit(const void* p) {
        if (!p) return !std::exchange(walkedNull, true);
        if ((used + 1) * 2 > slots.size()) {
            std::vector<const void*> old(slots.empty() ? 64 : slots.size() * 2, nullptr);
            old.swap(slots);
            used = 0;
            for (const void* q : old)
                if (q) place(q);
        }
        return place(p);
    }
    bool place(const void* p) {
        const size_t mask = slots.size() - 1;
        size_t i = (reinterpret_cast<uintptr_t>(p) >> 4) * 0x9E3779B97F4A7C15ull >> 20 & mask;
        for (; slots[i]; i = (i + 1) & mask)
            if (slots[i] == p) return false;
        slots[i] = p;
        ++used;
        return true;
    }
    bool hidden(const PsObject& name) const {
        const std::string_view text(name.v.text, size_t(name.length));
        if (counting) {
            const auto it = counts.find(text);
            return it != counts.end() && it->second > 0;
        }
        for (const std::string_view& l : literals)
            if (l == text) return true;
        return false;
    }
    int walk(const PsObject& a, int depth) {
        if (depth > kBindDepth) return 0;
        // An array reachable twice (or from itself) is walked once: a self-holding array
        // would otherwise take 2^32 steps within the depth limit.
        if (!firstVisit(PS_Ptr(&a))) return 0;
        const PsObject* cells = PS_ArrayOf(&a);
        // Literal cells are never written by the walk, so their texts stay where they are.
        const size_t mark = literals.size();
        for (int32_t i = 0; i < a.length; ++i)
            if (cells[i].type == PS_TNAME && !(cells[i].attr & PS_AEXEC)) {
                literals.emplace_back(cells[i].v.text, size_t(cells[i].length));
                if (counting) ++counts[literals.back()];
            }
        if (!counting && literals.size() > kLinear) {
            counting = true;
            for (const std::string_view& l : literals) ++counts[l];
        }
        for (int32_t i = 0; i < a.length; ++i) {
            const PsObject e = cells[i];
            if (e.type == PS_TARRAY) {
                if (e.length > 0 && walk(e, depth + 1) != 0) return 1;
            } else if (e.type == PS_TNAME && (e.attr & PS_AEXEC) && !hidden(e)) {
                PsObject v;
                if (PS_Load(&e, &v) == 0 && v.type == PS_TOPER && PS_ArrayPut(&a, i, &v) != 0) return 1;
            }
        }
        if (counting)
            for (size_t k = mark; k < literals.size(); ++k) --counts[literals[k]];
        literals.resize(mark);
        return 0;
    }
};

int opBind(int) {
    PsObject* a;
    if (PS_GetTypedOperand(M_ARRAY, &a, 0)) return 1;
    const PsObject arr = *a;
    if (arr.length == 0) return 0;
    Binder b;
    return b.walk(arr, 1);
}
int opNull(int) {
    PsObject o;
    PS_MakeNull(&o);
    return PS_Push(&o);
}
int opRealTime(int) { return PS_PushInteger(g_ps->realTimeClock ? g_ps->realTimeClock() : 0); }
int opUserTime(int) { return PS_PushInteger(g_ps->userTimeClock ? g_ps->userTimeClock() : 0); }
int opSerialNumber(int) { return PS_PushInteger(g_ps->serialNumber); }

int opEexec(int resumed) {
    PsExecStack* es = PS_CurrentExecStack();
    if (resumed) return PS_CallOperator(es, kEnd);  // the decrypted text is exhausted
    PsObject* o;
    if (PS_GetTypedOperand(M_FILE | M_STR, &o, 0)) return 1;
    PsStream* source = nullptr;
    PsStream* owned = nullptr;
    if (o->type == PS_TFILE) {
        source = PS_StreamOf(o);
    } else {
        owned = PS_OpenStringStream(PS_Ptr(o), o->length);
        source = owned;
    }
    PsStream* plain = source && PS_OpenEexecFilterHook ? PS_OpenEexecFilterHook(source) : nullptr;
    if (owned) PS_ReleaseStream(owned);
    if (!plain) return fail(PSE_INVALIDACCESS);
    PsObject cont, file;
    PS_MakeOperator(&cont, kEexec);
    cont.attr |= PS_ARUN;
    PS_MakeFile(&file, plain);
    file.attr = PS_AEXEC;
    if (PS_ExecPush(&cont) || PS_ExecPush(&file)) return 1;
    if (PS_Pop(1) || PS_Push(PS_SystemDict())) return 1;
    return PS_CallOperator(es, kBegin);
}

// The key stays below the answer: the resource procedures match it against several templates.
int opWild(int) {
    PsObject *key, *tmpl;
    if (PS_GetTypedOperands2(M_STR | M_NAME, M_STR, &key, &tmpl, 1)) return 1;
    const char* text = key->type == PS_TNAME ? key->v.text : static_cast<const char*>(PS_Ptr(key));
    const int r = PS_WildMatch(text, key->length, static_cast<const char*>(PS_Ptr(tmpl)), tmpl->length);
    PS_MakeBoolean(tmpl, r != 0);
    return 0;
}
int opLimitAccess(int) {
    PsObject* b;
    if (PS_GetTypedOperand(M_BOOL, &b, 0)) return 1;
    g_ps->globalStoreCheck = b->v.i != 0;
    return PS_Pop(1);
}
int opErrorTrap(int) {
    PsObject* n;
    if (PS_GetTypedOperand(M_INT, &n, 0)) return 1;
    g_ps->errorTrap = n->v.i;
    return PS_Pop(1);
}
int opDebug(int) { return 0; }
int opSignalError(int) {
    g_ps->signalError = 1;
    return 0;
}
int opSetImageFill(int) {
    g_ps->imageFillSet = 1;
    return 0;
}

const PsHandlerEntry kMiscOps[] = {
    {14, opBind}, {113, opNull}, {328, opRealTime}, {363, opUserTime}, {447, opSerialNumber},
    {500, opWild}, {501, opLimitAccess}, {502, opEexec}, {504, opErrorTrap}, {505, opDebug},
    {506, opSignalError}, {518, opSetImageFill}};
}  // namespace

int PS_RegisterMiscOps() {
    return PS_RegisterFamily(PSF_MISC, kMiscOps, int32_t(sizeof kMiscOps / sizeof kMiscOps[0]));
}
