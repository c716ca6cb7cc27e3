// The dispatch channel's message codec. Every count and length is checked against what is
// left of the packet before anything is allocated for it.
#include "os/ole_wire.h"

#include <bit>
#include <cstring>

namespace os::ole::wire {
namespace {

using namespace com;

struct Writer {
    std::vector<uint8_t>* b;
    // Grown once for the field, then written in place: a call encodes a few hundred fields.
    uint8_t* Room(size_t n) {
        const size_t at = b->size();
        b->resize(at + n);
        return b->data() + at;
    }
    void U(uint64_t v, int n) { Put(Room(size_t(n)), v, n); }
    // Little-endian, whatever the host's order.
    static void Put(uint8_t* p, uint64_t v, int n) {
        if constexpr (std::endian::native == std::endian::little) {
            memcpy(p, &v, size_t(n));
        } else {
            for (int i = 0; i < n; ++i) p[i] = uint8_t(v >> (8 * i));
        }
    }
    void Text(const char16_t* s, size_t n) {
        U(n, 4);
        uint8_t* p = Room(2 * n);
        for (size_t i = 0; i < n; ++i) p[2 * i] = uint8_t(s[i]), p[2 * i + 1] = uint8_t(s[i] >> 8);
    }
    void Text(const std::u16string& s) { Text(s.data(), s.size()); }
    void Id(const Guid& g) {
        U(g.data1, 4), U(g.data2, 2), U(g.data3, 2);
        for (uint8_t b : g.data4) U(b, 1);
    }
    void Bytes(const uint8_t* p, size_t n) {
        U(n, 4);
        b->insert(b->end(), p, p + n);
    }
};

struct Reader {
    const uint8_t* p;
    size_t left;
    bool ok = true;
    uint64_t U(int n) {
        if (!ok || left < size_t(n)) {
            ok = false;
            return 0;
        }
        uint64_t v = 0;
        if constexpr (std::endian::native == std::endian::little) {
            memcpy(&v, p, size_t(n));
        } else {
            for (int i = 0; i < n; ++i) v |= uint64_t(p[i]) << (8 * i);
        }
        p += n, left -= size_t(n);
        return v;
    }
    // A count whose items take at least `each` bytes apiece.
    uint32_t Count(size_t each, uint32_t limit) {
        const uint32_t n = uint32_t(U(4));
        if (!ok || n > limit || (each && n > left / each)) ok = false;
        return ok ? n : 0;
    }
    Guid Id() {
        Guid g;
        g.data1 = uint32_t(U(4)), g.data2 = uint16_t(U(2)), g.data3 = uint16_t(U(2));
        for (uint8_t& b : g.data4) b = uint8_t(U(1));
        return g;
    }
    std::u16string Text() {
        const uint32_t n = Count(2, 0xFFFFFFFFu);
        std::u16string s;
        if (!ok) return s;
        s.resize(n);
        for (uint32_t i = 0; i < n; ++i) s[i] = char16_t(U(2));
        return s;
    }
};

// The value a variant stands for, read through a reference.
bool ValueOf(const Variant& v, Variant* out) {
    if (!(v.vt & VT_BYREF)) return VariantCopy(out, &v) == S_OK;
    if (!v.byref) return false;
    const VARTYPE base = VARTYPE(v.vt & ~VT_BYREF);
    Variant r;
    switch (base) {
    case VT_I2: r = Variant::I2(*v.piVal); break;
    case VT_I4: r = Variant::I4(*v.plVal); break;
    case VT_R4: r = Variant::R4(*v.pfltVal); break;
    case VT_R8: r = Variant::R8(*v.pdblVal); break;
    case VT_BOOL: r.vt = VT_BOOL, r.boolVal = *v.pboolVal; break;
    case VT_ERROR: r.vt = VT_ERROR, r.scode = *static_cast<HRESULT*>(v.byref); break;
    case VT_UI1: r = Variant::UI1(*v.pbVal); break;
    case VT_BSTR: {
        BSTR s = *v.pbstrVal;
        r = Variant::OwnBstr(s ? SysAllocStringLen(s, SysStringLen(s)) : nullptr);
        break;
    }
    case VT_VARIANT:
        if (v.pvarVal->vt & VT_BYREF) return false;
        return VariantCopy(out, v.pvarVal) == S_OK;
    case VT_ARRAY | VT_UI1: {
        SafeArray* copy = nullptr;
        if (*v.pparray && SafeArrayCopy(*v.pparray, &copy) != S_OK) return false;
        r = Variant::OwnArray(copy, VT_UI1);
        break;
    }
    default: return false;
    }
    *out = std::move(r);
    return true;
}

bool EncodeValue(Writer& w, const Variant& v) {
    switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL: w.U(v.vt, 2); return true;
    case VT_I2: w.U(VT_I2, 2), w.U(uint16_t(v.iVal), 2); return true;
    case VT_BOOL: w.U(VT_BOOL, 2), w.U(uint16_t(v.boolVal), 2); return true;
    case VT_I4: w.U(VT_I4, 2), w.U(uint32_t(v.lVal), 4); return true;
    case VT_ERROR: w.U(VT_ERROR, 2), w.U(uint32_t(v.scode), 4); return true;
    case VT_R4: {
        uint32_t bits;
        memcpy(&bits, &v.fltVal, 4);
        w.U(VT_R4, 2), w.U(bits, 4);
        return true;
    }
    case VT_R8: {
        uint64_t bits;
        memcpy(&bits, &v.dblVal, 8);
        w.U(VT_R8, 2), w.U(bits, 8);
        return true;
    }
    case VT_UI1: w.U(VT_UI1, 2), w.U(v.bVal, 1); return true;
    case VT_BSTR: {
        w.U(VT_BSTR, 2);
        // A null string is distinct from an empty one.
        w.U(v.bstrVal ? 1 : 0, 1);
        w.Text(v.bstrVal, v.bstrVal ? SysStringLen(v.bstrVal) : 0);
        return true;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN: w.U(VT_EMPTY, 2); return true;
    case VT_ARRAY | VT_UI1: {
        std::span<uint8_t> bytes;
        if (v.parray && !v.parray->As(&bytes)) return false;
        w.U(VT_ARRAY | VT_UI1, 2);
        w.Bytes(bytes.data(), bytes.size());
        return true;
    }
    default: return false;
    }
}

bool DecodeValue(Reader& r, Variant* out) {
    const VARTYPE vt = VARTYPE(r.U(2));
    if (!r.ok) return false;
    Variant v;
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL: v.vt = vt; break;
    case VT_I2: v = Variant::I2(int16_t(r.U(2))); break;
    case VT_BOOL: v.vt = VT_BOOL, v.boolVal = VARIANT_BOOL(r.U(2)); break;
    case VT_I4: v = Variant::I4(int32_t(r.U(4))); break;
    case VT_ERROR: v.vt = VT_ERROR, v.scode = HRESULT(r.U(4)); break;
    case VT_R4: {
        const uint32_t bits = uint32_t(r.U(4));
        float f;
        memcpy(&f, &bits, 4);
        v = Variant::R4(f);
        break;
    }
    case VT_R8: {
        const uint64_t bits = r.U(8);
        double d;
        memcpy(&d, &bits, 8);
        v = Variant::R8(d);
        break;
    }
    case VT_UI1: v = Variant::UI1(uint8_t(r.U(1))); break;
    case VT_BSTR: {
        const uint64_t present = r.U(1);
        const std::u16string s = r.Text();
        if (!r.ok || present > 1 || (!present && !s.empty())) return false;
        v = Variant::OwnBstr(present ? SysAllocStringLen(s.data(), uint32_t(s.size())) : nullptr);
        break;
    }
    case VT_ARRAY | VT_UI1: {
        const uint32_t n = r.Count(1, 0xFFFFFFFFu);
        if (!r.ok) return false;
        SafeArray* a = SafeArrayCreateVector(VT_UI1, 0, n);
        if (!a) return false;
        if (n) memcpy(a->data, r.p, n);
        r.p += n, r.left -= n;
        v = Variant::OwnArray(a, VT_UI1);
        break;
    }
    default: return false;
    }
    if (!r.ok) return false;
    *out = std::move(v);
    return true;
}

} // namespace

bool EncodeVariant(const Variant& v, std::vector<uint8_t>* out) {
    Writer w{out};
    // A value, or a variant by reference holding one, is read where it is: only a reference
    // to a scalar needs a value made (a block would otherwise be copied once more to be sent).
    if (!(v.vt & VT_BYREF)) return EncodeValue(w, v);
    if (v.vt == (VT_VARIANT | VT_BYREF) && v.pvarVal && !(v.pvarVal->vt & VT_BYREF)) return EncodeValue(w, *v.pvarVal);
    Variant value;
    return ValueOf(v, &value) && EncodeValue(w, value);
}

std::vector<uint8_t> Encode(const Message& m) {
    std::vector<uint8_t> b;
    b.reserve(256);
    Writer w{&b};
    w.U(kMagic, 4);
    w.U(m.kind, 2);
    w.U(m.serial, 4);
    switch (m.kind) {
    case kNames: case kCreate: case kRelease:
        w.Bytes(reinterpret_cast<const uint8_t*>(m.object.data()), m.object.size());
        w.Id(m.iid);
        w.U(m.names.size(), 4);
        for (const auto& n : m.names) w.Text(n);
        if (m.kind != kCreate) break;
        w.U(m.wants.size(), 4);
        for (const auto& id : m.wants) w.Id(id);
        break;
    case kInvoke:
        w.Bytes(reinterpret_cast<const uint8_t*>(m.object.data()), m.object.size());
        w.Id(m.iid);
        w.U(uint32_t(m.dispid), 4);
        w.U(m.flags, 2);
        w.U(m.args.size(), 4);
        for (size_t i = 0; i < m.args.size(); ++i) {
            // The declared type, by reference or not, then the value itself.
            w.U(i < m.argTypes.size() ? m.argTypes[i] : m.args[i].vt, 2);
            if (!EncodeVariant(m.args[i], &b)) return {};
        }
        w.U(m.named.size(), 4);
        for (DISPID d : m.named) w.U(uint32_t(d), 4);
        break;
    case kReply:
        w.U(uint32_t(m.hr), 4);
        w.U(m.ids.size(), 4);
        for (DISPID d : m.ids) w.U(uint32_t(d), 4);
        if (!EncodeVariant(m.result, &b)) return {};
        w.U(m.outs.size(), 4);
        for (const auto& o : m.outs)
            if (!EncodeVariant(o, &b)) return {};
        w.U(m.excepCode, 2);
        w.U(uint32_t(m.excepScode), 4);
        w.Text(m.excepSource);
        w.Text(m.excepDescription);
        w.Text(m.excepHelpFile);
        w.U(m.excepHelpContext, 4);
        w.U(m.argErr, 4);
        break;
    default: return {};
    }
    return b;
}

bool Decode(const uint8_t* data, size_t size, Message* out) {
    if (!data || !out) return false;
    Reader r{data, size};
    if (r.U(4) != kMagic) return false;
    Message m;
    m.kind = uint16_t(r.U(2));
    m.serial = uint32_t(r.U(4));
    auto object = [&] {
        const uint32_t n = r.Count(1, 1024);
        if (!r.ok) return;
        m.object.assign(reinterpret_cast<const char*>(r.p), n);
        r.p += n, r.left -= n;
        m.iid = r.Id();
    };
    switch (m.kind) {
    case kNames: case kCreate: case kRelease: {
        object();
        const uint32_t n = r.Count(4, kMaxItems);
        for (uint32_t i = 0; r.ok && i < n; ++i) m.names.push_back(r.Text());
        if (m.kind != kCreate) break;
        const uint32_t k = r.Count(16, kMaxItems);
        for (uint32_t i = 0; r.ok && i < k; ++i) m.wants.push_back(r.Id());
        break;
    }
    case kInvoke: {
        object();
        m.dispid = DISPID(r.U(4));
        m.flags = uint16_t(r.U(2));
        const uint32_t n = r.Count(4, kMaxItems);
        for (uint32_t i = 0; r.ok && i < n; ++i) {
            const VARTYPE declared = VARTYPE(r.U(2));
            Variant v;
            if (!DecodeValue(r, &v)) return false;
            // The value must be of the declared type (a by-reference variant holds any).
            const VARTYPE base = VARTYPE(declared & ~VT_BYREF);
            // An interface never travels: its place holds an empty value.
            const bool iface = base == VT_DISPATCH || base == VT_UNKNOWN;
            if (iface ? v.vt != VT_EMPTY : base != VT_VARIANT && base != v.vt) return false;
            m.argTypes.push_back(declared);
            m.args.push_back(std::move(v));
        }
        const uint32_t k = r.Count(4, n);
        for (uint32_t i = 0; r.ok && i < k; ++i) m.named.push_back(DISPID(r.U(4)));
        break;
    }
    case kReply: {
        m.hr = HRESULT(r.U(4));
        const uint32_t n = r.Count(4, kMaxItems);
        for (uint32_t i = 0; r.ok && i < n; ++i) m.ids.push_back(DISPID(r.U(4)));
        if (!r.ok || !DecodeValue(r, &m.result)) return false;
        const uint32_t k = r.Count(2, kMaxItems);
        for (uint32_t i = 0; r.ok && i < k; ++i) {
            Variant v;
            if (!DecodeValue(r, &v)) return false;
            m.outs.push_back(std::move(v));
        }
        m.excepCode = uint16_t(r.U(2));
        m.excepScode = HRESULT(r.U(4));
        m.excepSource = r.Text();
        m.excepDescription = r.Text();
        m.excepHelpFile = r.Text();
        m.excepHelpContext = uint32_t(r.U(4));
        m.argErr = uint32_t(r.U(4));
        break;
    }
    default: return false;
    }
    if (!r.ok || r.left != 0) return false;
    *out = std::move(m);
    return true;
}

} // namespace os::ole::wire
