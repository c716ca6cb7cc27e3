// Dialog templates in our own little-endian layout, written and read back with every
// count and length checked.
#include "os/dialog.h"

#include <cstddef>
#include <cstring>

namespace os::dialog {
namespace {

constexpr size_t kMaxItems = 1024;

void Put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}
void PutString(std::vector<uint8_t>& v, const std::string& s) {
    size_t n = s.size() > 0xFFFF ? 0xFFFF : s.size();
    Put16(v, uint32_t(n));
    v.insert(v.end(), s.begin(), s.begin() + std::ptrdiff_t(n));
}

struct Reader {
    const uint8_t* p;
    size_t left;
    bool ok = true;
    uint32_t U16() {
        if (left < 2) return ok = false, 0;
        uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8;
        p += 2, left -= 2;
        return v;
    }
    uint32_t U32() {
        uint32_t lo = U16();
        return lo | U16() << 16;
    }
    int16_t I16() { return int16_t(uint16_t(U16())); }
    std::string Str() {
        size_t n = U16();
        if (!ok || n > left) return ok = false, std::string();
        std::string s(reinterpret_cast<const char*>(p), n);
        p += n, left -= n;
        return s;
    }
};

} // namespace

std::vector<uint8_t> BuildTemplate(const Template& t) {
    std::vector<uint8_t> v{'V', 'X', 'D', 'T'};
    size_t n = t.items.size() > kMaxItems ? kMaxItems : t.items.size();
    Put16(v, 1);
    Put16(v, uint32_t(n));
    Put32(v, t.style);
    Put32(v, t.exStyle);
    for (int16_t x : {t.x, t.y, t.cx, t.cy}) Put16(v, uint16_t(x));
    Put16(v, t.pointSize);
    Put16(v, t.weight);
    PutString(v, t.face);
    PutString(v, t.className);
    PutString(v, t.caption);
    for (size_t i = 0; i < n; ++i) {
        const Item& it = t.items[i];
        Put32(v, it.style);
        Put32(v, it.exStyle);
        for (int16_t x : {it.x, it.y, it.cx, it.cy}) Put16(v, uint16_t(x));
        Put32(v, it.id);
        PutString(v, it.className);
        PutString(v, it.text);
    }
    return v;
}

bool ParseTemplate(const uint8_t* data, size_t size, Template* out) {
    if (!data || size < 8 || std::memcmp(data, "VXDT", 4) != 0) return false;
    Reader r{data + 4, size - 4};
    if (r.U16() != 1) return false;
    size_t n = r.U16();
    if (n > kMaxItems) return false;
    Template t;
    t.style = r.U32();
    t.exStyle = r.U32();
    t.x = r.I16();
    t.y = r.I16();
    t.cx = r.I16();
    t.cy = r.I16();
    t.pointSize = uint16_t(r.U16());
    t.weight = uint16_t(r.U16());
    t.face = r.Str();
    t.className = r.Str();
    t.caption = r.Str();
    // Each control needs at least 24 bytes: a count beyond what is left is refused at once.
    if (!r.ok || n > r.left / 24) return false;
    t.items.resize(n);
    for (Item& it : t.items) {
        it.style = r.U32();
        it.exStyle = r.U32();
        it.x = r.I16();
        it.y = r.I16();
        it.cx = r.I16();
        it.cy = r.I16();
        it.id = r.U32();
        it.className = r.Str();
        it.text = r.Str();
        if (!r.ok) return false;
    }
    if (!r.ok || r.left != 0) return false;
    if (out) *out = std::move(t);
    return true;
}

} // namespace os::dialog
