// Advise registration and the callbacks it names. A block names its callback by the token
// this library sent at registration, never by an address: an arriving block comes from memory
// another process writes, and only a function held for a matching token and code is called.
#include <unistd.h>

#include <cstdio>

#include "client.h"
#include "os/ipc.h"
#include "vx/apiwire.h"

namespace vn {
namespace {

// A slot is free while `proc` is null. The token sent out is the slot's index plus one, so 0 can
// stand for "no token".
struct Registered {
    VN_ADVISEPROC proc = nullptr;
    uint16_t code = 0;
};
constexpr uint32_t kTokens = 4096;
Registered g_tokens[kTokens];

// The block's bytes, read only within its size.
struct View {
    const uint8_t* p;
    size_t size;
    // Tests `at` first so that `size - at` cannot wrap, and avoids `at + n`, which could overflow.
    // With size 100 and at 96, n = 4 fits and n = 5 does not.
    bool Has(size_t at, size_t n) const { return at <= size && n <= size - at; }
    // Reads outside the block give 0, so a caller that must tell a missing field from a zero one
    // asks Has first.
    int16_t S16(size_t at) const { return Has(at, 2) ? int16_t(p[at] | p[at + 1] << 8) : 0; }
    int32_t S32(size_t at) const {
        return Has(at, 4) ? int32_t(uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 | uint32_t(p[at + 3]) << 24) : 0;
    }
    double F64(size_t at) const { return Has(at, 8) ? ReadBlockDouble(p + at) : 0.0; }
    // A text that ends inside the block, else NULL.
    const char* Text(size_t at) const {
        if (at >= size || !memchr(p + at, 0, size - at)) return nullptr;
        return reinterpret_cast<const char*>(p + at);
    }
    // Takes only a pointer that Text returned: strlen relies on the NUL Text found inside the
    // block. The result is at most `size`.
    size_t After(const char* text) const { return size_t(reinterpret_cast<const uint8_t*>(text) - p) + strlen(text) + 1; }
};

using I = int32_t;
using S = int16_t;
using T = const char*;
using D = const void*;

// Hotspot codes 4, 6, 18 and 20: the id text, then `length` data bytes inside the block.
bool HotspotData(const View& v, T* id, D* data, S* length) {
    *id = v.Text(VN_WIRE_OFF_HOTSPOT_ID);
    *length = v.S16(VN_WIRE_OFF_HOTSPOT_LENGTH);
    if (!*id || *length < 0) return false;
    // The data has no fixed offset, since it starts right after the id's NUL: a two-character id
    // puts it three bytes past the id's start.
    const size_t at = v.After(*id);
    if (!v.Has(at, size_t(*length))) return false;
    *data = v.p + at;
    return true;
}

// The code alone picks the signature `f` is cast to, so a callback must be written with exactly
// the parameters of its code. Its own return value is ignored: 1 means it ran, 0 that the block
// was refused before any call. Texts and data are passed as pointers into the block, so they last
// no longer than the caller's buffer.
int32_t Notify(const View& v, uint16_t code, VN_ADVISEPROC f) {
    const I ctx = v.S32(VN_WIRE_OFF_OBJECT);
    // The typed null pointer is never called; it only carries the signature into the cast.
    const auto call = [&](auto* typed) { return reinterpret_cast<decltype(typed)>(f); };
    switch (code) {
    case 1: case 8: case 13: case 14: case 34: case 35: case 36:
        call((I(*)(I)) nullptr)(ctx);
        return 1;
    case 2: case 12: case 30:
        call((I(*)()) nullptr)();
        return 1;
    case 3: case 21: {
        const T file = v.Text(84);
        if (!file) return 0;
        call((I(*)(I, T, S, S)) nullptr)(ctx, file, v.S16(80), v.S16(82));
        return 1;
    }
    case 4: case 6: case 20: case 18: {
        T id;
        D data;
        S length;
        if (!HotspotData(v, &id, &data, &length)) return 0;
        // Code 18 takes one more 16-bit value, from offset 86, between the id and the length.
        if (code == 18) call((I(*)(I, I, T, S, S, D)) nullptr)(ctx, v.S32(80), id, v.S16(86), length, data);
        else call((I(*)(I, I, T, S, D)) nullptr)(ctx, v.S32(80), id, length, data);
        return 1;
    }
    case 5: {
        const T name = v.Text(84);
        if (!name) return 0;
        call((I(*)(S, T)) nullptr)(v.S16(80), name);
        return 1;
    }
    case 7: case 19: case 23:
        call((I(*)(I, S)) nullptr)(ctx, v.S16(80));
        return 1;
    case 9: case 10: case 26:
        call((I(*)(I, S, I)) nullptr)(ctx, v.S16(VN_WIRE_OFF_PAGE_NUMBER), v.S32(VN_WIRE_OFF_PAGE_ID));
        return 1;
    case 11:
        // The arguments do not follow the block's order: the 16-bit pair at 88 and 90 goes before
        // the 32-bit pair at 80 and 84.
        call((I(*)(I, S, S, I, I)) nullptr)(ctx, v.S16(88), v.S16(90), v.S32(80), v.S32(84));
        return 1;
    case 15: case 25: {
        const T text = v.Text(80);
        if (!text) return 0;
        if (code == 15) call((I(*)(I, T)) nullptr)(ctx, text);
        else call((I(*)(T)) nullptr)(text);
        return 1;
    }
    case 16:
        // The field at 124 is the last one read, so this one test covers the doubles from 80 to
        // 119 too; a block under 126 bytes is refused rather than delivered with zeros.
        if (!v.Has(124, 2)) return 0;
        call((I(*)(I, double, double, double, S, double, double)) nullptr)(ctx, v.F64(88), v.F64(96), v.F64(80), v.S16(124),
                                                                           v.F64(112), v.F64(104));
        return 1;
    case 17: {
        const S length = v.S16(80);
        // A negative length is refused before it is cast to size_t, and the bytes must lie wholly
        // inside the block.
        if (length < 0 || !v.Has(84, size_t(length))) return 0;
        call((I(*)(S, D)) nullptr)(length, v.p + 84);
        return 1;
    }
    case 24: {
        const T file = v.Text(VN_WIRE_OFF_LOAD_PATH), label = v.Text(VN_WIRE_OFF_LOAD_LABEL);
        if (!file || !label) return 0;
        call((I(*)(T, T, S)) nullptr)(file, label, v.S16(80));
        return 1;
    }
    case 27:
        call((I(*)(I, I)) nullptr)(ctx, v.S32(80));
        return 1;
    case 29: case 31: case 32: case 33: case 37:
        call((I(*)(I, I, I)) nullptr)(ctx, v.S32(80), v.S32(84));
        return 1;
    default:
        return 0;
    }
}

// Codes 100 and 101 return a number through a pointer, and it becomes decimal text here; 102 and
// 103 let the callback write the text itself. `answer` must therefore hold kAnswerSize bytes. The
// callback's return value is passed on as the answer code.
int32_t Query(const View& v, uint16_t code, VN_ADVISEPROC f, char* answer) {
    const I ctx = v.S32(VN_WIRE_OFF_OBJECT);
    if (code == 100 || code == 101) {
        S value = 0;
        const I r = code == 100 ? reinterpret_cast<I (*)(I, S*)>(f)(ctx, &value) : reinterpret_cast<I (*)(S*)>(f)(&value);
        // On a 0 answer the buffer is left as the caller had it.
        if (r != 0) snprintf(answer, kAnswerSize, "%d", value);
        return r;
    }
    const T text = v.Text(84);
    if (!text) return 0;
    if (code == 102) return reinterpret_cast<I (*)(S, I, T, char*)>(f)(v.S16(80), ctx, text, answer);
    // Only code 103 reaches this point. Its second text follows the first one's NUL: "Dept" at 84
    // puts the name at 89.
    const T name = v.Text(v.After(text));
    if (!name) return 0;
    return reinterpret_cast<I (*)(S, I, T, T, char*)>(f)(v.S16(80), ctx, text, name, answer);
}

} // namespace

// Callers pass a non-null callback, because a null one with code 0 would match a free slot.
uint32_t FindToken(uint16_t code, VN_ADVISEPROC callback) {
    for (uint32_t i = 0; i < kTokens; ++i)
        if (g_tokens[i].proc == callback && g_tokens[i].code == code) return i + 1;
    return 0;
}

// The pair of code and callback is the whole key, so registering it again, even for another
// object, gives the same token and uses no further slot.
uint32_t TokenFor(uint16_t code, VN_ADVISEPROC callback) {
    if (const uint32_t known = FindToken(code, callback)) return known;
    for (uint32_t i = 0; i < kTokens; ++i)
        if (!g_tokens[i].proc) {
            g_tokens[i] = {callback, code};
            return i + 1;
        }
    return 0;
}

// Token 0 and numbers out of range are ignored, so callers may pass a failed lookup straight in.
// The freed slot's number can be given out again.
void DropToken(uint32_t token) {
    if (token >= 1 && token <= kTokens) g_tokens[token - 1] = {};
}

// The token may come from an arriving block, so its range is checked before it is used as an
// index. A free slot yields NULL as well.
VN_ADVISEPROC CallbackOf(uint32_t token, uint16_t code) {
    if (token < 1 || token > kTokens) return nullptr;
    const Registered& r = g_tokens[token - 1];
    return r.code == code ? r.proc : nullptr;
}

int32_t DispatchAdviseBlock(const uint8_t* block, size_t size, char* answer) {
    if (!block || size < VN_WIRE_OFF_FIELDS || size > VN_WIRE_SECTION_SIZE) return 0;
    const View v{block, size};
    // Taken as unsigned, so a stored 0xFFFF is 65535, not -1, and cannot pass the `code < 100`
    // test below.
    const uint16_t code = uint16_t(v.S16(VN_WIRE_OFF_CODE));
    const VN_ADVISEPROC f = CallbackOf(uint32_t(v.S32(VN_WIRE_OFF_CLIENT_REF)), code);
    if (!f) return 0;
    if (code >= 100 && code <= 103) return Query(v, code, f, answer);
    return code < 100 ? Notify(v, code, f) : 0;
}

namespace {

// Registering and unregistering send the same 100-byte layout and differ only in the command name.
// A zero `hWnd` is replaced by the current client's id.
int32_t SendAdvise(const char* command, int16_t adviseID, int32_t objectID, VN_HWND hWnd, uint32_t message, int16_t mode,
                   uint32_t token) {
    Block b(100);
    if (!b.p) return kNoMemory;
    b.Put32(60, hWnd ? hWnd : CurrentClientId());
    b.Put32(64, token);
    b.Put32(68, message);
    b.Put32(76, uint32_t(objectID));
    b.Put16(80, uint16_t(adviseID));
    b.Put16(82, uint16_t(mode));
    b.Put32(92, uint32_t(getpid()));
    b.Put16(96, uint16_t(TransportMechanism()));
    return CallServer(command, b);
}

} // namespace
} // namespace vn

extern "C" {

VN_API int32_t VN_RegisterSpecialAdvise(int16_t adviseID, int32_t objectID, VN_HWND hWnd, uint32_t message, int16_t mode,
                                        VN_ADVISEPROC callback) {
    using namespace vn;
    // Mode 0 needs a callback; mode 1 may go without one but takes only advise ids 1 to 37, so 38
    // is refused; other modes are refused.
    if (mode == 0 ? !callback : mode == 1 ? adviseID < 1 || adviseID > 37 : true) return kBadArgument;
    // Must be worked out before TokenFor, which would make the pair known.
    const bool fresh = callback && !FindToken(uint16_t(adviseID), callback);
    const uint32_t token = callback ? TokenFor(uint16_t(adviseID), callback) : 0;
    if (callback && !token) return kNoMemory;
    const int32_t r = SendAdvise("RegisterAdvise", adviseID, objectID, hWnd, message, mode, token);
    // Takes back only a token made by this call; one that existed before still belongs to an
    // earlier registration.
    if (r != 0 && fresh) DropToken(token);
    return r;
}

VN_API int32_t VN_UnregisterSpecialAdvise(int16_t adviseID, int32_t objectID, VN_HWND hWnd, uint32_t message, int16_t mode,
                                          VN_ADVISEPROC callback) {
    using namespace vn;
    if (!callback) return kBadArgument;
    // An unknown callback gives token 0, and the command is still sent with it.
    const uint32_t token = FindToken(uint16_t(adviseID), callback);
    const int32_t r = SendAdvise("UnregisterAdvise", adviseID, objectID, hWnd, message, mode, token);
    // After a nonzero answer the token stays, so a registration the server still holds keeps
    // reaching its callback.
    if (r == 0) DropToken(token);
    return r;
}

VN_API int32_t VN_RegisterAdvise(int32_t adviseID, int32_t objectID, VN_ADVISEPROC callback) {
    if (!callback) return vn::kBadArgument;
    return VN_RegisterSpecialAdvise(int16_t(adviseID), objectID, 0, os::ipc::RegisterWindowMessage(VN_WIRE_MSG_ADVISE), 0,
                                    callback);
}

VN_API int32_t VN_UnregisterAdvise(int32_t adviseID, int32_t objectID, VN_ADVISEPROC callback) {
    if (!callback) return vn::kBadArgument;
    // Passes the same zero window, message and mode 0 as VN_RegisterAdvise, so both commands
    // describe the registration alike.
    return VN_UnregisterSpecialAdvise(int16_t(adviseID), objectID, 0, os::ipc::RegisterWindowMessage(VN_WIRE_MSG_ADVISE), 0,
                                      callback);
}

// One entry under two names each.
VN_API int32_t VN_RegisterNotify(int32_t adviseID, int32_t objectID, VN_ADVISEPROC callback) {
    return VN_RegisterAdvise(adviseID, objectID, callback);
}
// The alias names its target by linker symbol, so VN_RegisterNotify must stay defined in this file
// with C linkage.
VN_API int32_t VN_RegisterQuery(int32_t, int32_t, VN_ADVISEPROC) __attribute__((alias("VN_RegisterNotify")));
VN_API int32_t VN_UnregisterNotify(int32_t adviseID, int32_t objectID, VN_ADVISEPROC callback) {
    return VN_UnregisterAdvise(adviseID, objectID, callback);
}
VN_API int32_t VN_UnregisterQuery(int32_t, int32_t, VN_ADVISEPROC) __attribute__((alias("VN_UnregisterNotify")));

} // extern "C"
