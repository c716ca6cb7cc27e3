// GUIDs, the thread check, aggregable objects and BSTRs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "os/com.h"

namespace os::com {

std::string Guid::ToString() const {
    // The text is 38 characters long, so with its NUL it takes 39 of these 40 bytes.
    char buf[40];
    snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(data1), unsigned(data2),
             unsigned(data3), data4[0], data4[1], data4[2], data4[3], data4[4], data4[5], data4[6], data4[7]);
    return buf;
}

namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

// Reads hex digits in pairs, in either case, and steps over the four dashes, so 32 digits fill the
// 16 bytes. out is written only on success and must not be null.
bool Guid::Parse(std::string_view t, Guid* out) {
    // {8-4-4-4-12}
    if (t.size() != 38 || t.front() != '{' || t.back() != '}') return false;
    static constexpr int kDash[] = {9, 14, 19, 24};
    uint8_t bytes[16];
    int n = 0;
    for (size_t i = 1; i < 37;) {
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (t[i] != '-') return false;
            ++i;
            continue;
        }
        int hi = HexDigit(t[i]), lo = HexDigit(t[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes[n++] = uint8_t(hi << 4 | lo);
        i += 2;
    }
    (void)kDash;
    if (n != 16) return false;
    Guid g;
    // Shifts put the first digits highest on any machine: "01020304" becomes 0x01020304, which
    // ToString prints back the same.
    g.data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    g.data2 = uint16_t(bytes[4] << 8 | bytes[5]);
    g.data3 = uint16_t(bytes[6] << 8 | bytes[7]);
    memcpy(g.data4, bytes + 8, 8);
    *out = g;
    return true;
}

size_t Guid::Hash() const {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](uint8_t b) { h = (h ^ b) * 1099511628211ull; };
    // Mixes the field values by shifting, low byte first, so the hash does not depend on the
    // machine's byte order.
    for (int i = 0; i < 4; ++i) mix(uint8_t(data1 >> (8 * i)));
    mix(uint8_t(data2)); mix(uint8_t(data2 >> 8)); mix(uint8_t(data3)); mix(uint8_t(data3 >> 8));
    for (uint8_t b : data4) mix(b);
    return size_t(h);
}

// The first thread to call this becomes the owner for the rest of the process, so the first call
// has to come from the os/ thread.
void AssertThread() {
    static const std::thread::id owner = std::this_thread::get_id();
    if (std::this_thread::get_id() != owner) {
        fprintf(stderr, "os::com: called from a thread other than the os/ thread\n");
        abort();
    }
}

// ---- Object ----
Object::Object(IUnknown* outer) : controlling_(outer ? outer : &inner_) { inner_.self = this; }
Object::~Object() = default;

HRESULT Object::InnerUnknown::QueryInterface(const IID& iid, void** out) {
    if (!out) return E_POINTER;
    // IUnknown is answered with this inner one, not the outer's. For other interfaces Lookup must
    // return a pointer already cast to that interface, because p goes from void* straight to
    // IUnknown*.
    void* p = iid == IID_IUnknown ? static_cast<IUnknown*>(this) : self->Lookup(iid);
    *out = p;
    if (!p) return E_NOINTERFACE;
    static_cast<IUnknown*>(p)->AddRef();
    return S_OK;
}
uint32_t Object::InnerUnknown::AddRef() { return ++self->refs_; }
uint32_t Object::InnerUnknown::Release() {
    // n is a local because self, and this member with it, is gone after the delete. With refs_
    // back at 1, an AddRef and Release pair in the destructor goes 1, 2, 1 without reaching 0.
    uint32_t n = --self->refs_;
    if (n == 0) {
        // Guard against a re-entrant release from the destructor.
        self->refs_ = 1;
        delete self;
    }
    return n;
}

// ---- BSTR ----
// Layout: a 4-byte byte count, then the characters and a NUL; the BSTR points at the characters.
BSTR SysAllocStringLen(const OLECHAR* text, uint32_t length) {
    // Keeps the byte count within 32 bits: the largest length, 2147483643, gives 4294967286 bytes.
    if (length > (UINT32_MAX - 8) / 2) return nullptr;
    // Three characters take 4 + 6 + 2 = 12 bytes, and 6 is stored as the count.
    auto* block = static_cast<uint8_t*>(malloc(4 + size_t(length) * 2 + 2));
    if (!block) return nullptr;
    uint32_t bytes = length * 2;
    memcpy(block, &bytes, 4);
    auto* s = reinterpret_cast<OLECHAR*>(block + 4);
    if (text) memcpy(s, text, size_t(length) * 2);
    else memset(s, 0, size_t(length) * 2);
    s[length] = 0;
    return s;
}
BSTR SysAllocString(const OLECHAR* text) {
    if (!text) return nullptr;
    uint32_t n = 0;
    while (text[n]) ++n;
    return SysAllocStringLen(text, n);
}
void SysFreeString(BSTR s) {
    // s must be the pointer SysAllocStringLen returned, since the block starts 4 bytes before it.
    if (s) free(reinterpret_cast<uint8_t*>(s) - 4);
}
// The stored count is used, so NULs inside the string are counted. Null and an empty string both
// give 0.
uint32_t SysStringLen(BSTR s) {
    if (!s) return 0;
    uint32_t bytes;
    memcpy(&bytes, reinterpret_cast<uint8_t*>(s) - 4, 4);
    return bytes / 2;
}

BSTR SysAllocStringUtf8(std::string_view u) {
    std::u16string out;
    out.reserve(u.size());
    for (size_t i = 0; i < u.size();) {
        uint8_t c = uint8_t(u[i]);
        uint32_t cp;
        size_t n;
        if (c < 0x80) { cp = c; n = 1; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; n = 2; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; n = 3; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; n = 4; }
        else { out.push_back(0xFFFD); ++i; continue; }
        // A sequence cut off by the end of the input gives one U+FFFD and ends the loop.
        if (i + n > u.size()) { out.push_back(0xFFFD); break; }
        bool ok = true;
        for (size_t k = 1; k < n; ++k) {
            uint8_t d = uint8_t(u[i + k]);
            if ((d & 0xC0) != 0x80) { ok = false; break; }
            cp = cp << 6 | (d & 0x3F);
        }
        // After a bad sequence only its lead byte is skipped, so decoding resumes at the very next
        // byte.
        if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) { out.push_back(0xFFFD); ++i; continue; }
        if (cp >= 0x10000) {
            // The 20 bits left are split over a surrogate pair: 0x1F600 becomes 0xF600, which
            // gives 0xD83D and 0xDE00.
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 | (cp >> 10)));
            out.push_back(char16_t(0xDC00 | (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
        i += n;
    }
    return SysAllocStringLen(out.data(), uint32_t(out.size()));
}

std::string BstrToUtf8(BSTR s) {
    std::string out;
    uint32_t n = SysStringLen(s);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t cp = s[i];
        // A high surrogate is joined only with a low one inside the string; one standing alone
        // becomes U+FFFD below.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) out += char(cp);
        else if (cp < 0x800) { out += char(0xC0 | cp >> 6); out += char(0x80 | (cp & 0x3F)); }
        else if (cp < 0x10000) { out += char(0xE0 | cp >> 12); out += char(0x80 | ((cp >> 6) & 0x3F)); out += char(0x80 | (cp & 0x3F)); }
        else { out += char(0xF0 | cp >> 18); out += char(0x80 | ((cp >> 12) & 0x3F)); out += char(0x80 | ((cp >> 6) & 0x3F)); out += char(0x80 | (cp & 0x3F)); }
    }
    return out;
}

} // namespace os::com
