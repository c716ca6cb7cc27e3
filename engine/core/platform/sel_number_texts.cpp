// Number texts. Every formatter works in its own local buffers: the progress box's message
// pump can call back into them while one is running.
#include "vx/sel_num.h"

#include "sel_session.h"

#include "objects/coords/mpl_neighbours.h"
#include "os/text.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/msg.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "vx/alloc_guard.h"
#include "vx/services.h"

namespace vx::selnum {
namespace {

void SessionConventions(Conventions* out) {
    auto* s = static_cast<CFG_SessionSettings*>(CFG_GetDefaults(CFG_SESSION, 0));
    if (!s || !out) return;
    static_assert(sizeof out->decimal == sizeof s->sDecimal && sizeof out->thousand == sizeof s->sThousand);
    memcpy(out->decimal, s->sDecimal, sizeof out->decimal);
    memcpy(out->thousand, s->sThousand, sizeof out->thousand);
    out->leadingZero = s->iLZero;
}

void MessageText(uint16_t id, char* text, int32_t size) { MSG_LoadStringEx(0, id, text, size); }

const SessionServices kDefaults = {SessionConventions, vx::mpl::MeasureAccuracy, vx::mpl::FormatGenericMeasure, MessageText};

struct SelnumState {
    SessionServices hooks = kDefaults;
} g_selnum;

Conventions CurrentConventions() {
    Conventions c;
    g_selnum.hooks.conventions(&c);
    c.decimal[sizeof c.decimal - 1] = 0;
    c.thousand[sizeof c.thousand - 1] = 0;
    return c;
}

// Decimal digits of |value| rounded half up to `wanted` significant digits (none when
// wanted <= 0 and the value does not round up into a digit), with p the number of integer
// digits (p <= 0: the first digit lies -p places after the point).
struct Digits {
    std::string d;
    int p = 0;
    bool negative = false;
    bool special = false;   // infinity or not a number: d holds its text
};

constexpr int kMaxDigits = 1200;   // beyond every digit a double has

Digits ToDigits(double value, int count) {
    Digits r;
    r.negative = std::signbit(value) && value != 0.0;
    if (!std::isfinite(value)) {
        r.special = true;
        r.d = std::isnan(value) ? "nan" : "inf";
        return r;
    }
    double a = std::fabs(value);
    char buf[kMaxDigits + 32];
    snprintf(buf, sizeof buf, "%.19e", a);
    const char* e = strchr(buf, 'e');
    int exp10 = e ? atoi(e + 1) : 0;
    r.p = a == 0.0 ? 1 : exp10 + 1;
    long wanted = static_cast<long>(r.p) + count;
    if (wanted > kMaxDigits) wanted = kMaxDigits;
    if (wanted < 0) {
        r.d.clear();   // the first dropped digit is a zero
        return r;
    }
    // Twenty digits past the ones kept, so the half-up decision sees the true tail.
    int precision = static_cast<int>(wanted) + 19;
    if (precision > kMaxDigits) precision = kMaxDigits;
    snprintf(buf, sizeof buf, "%.*e", precision, a);
    std::string all;
    for (const char* s = buf; *s && *s != 'e'; ++s)
        if (*s >= '0' && *s <= '9') all.push_back(*s);
    e = strchr(buf, 'e');
    int p2 = a == 0.0 ? 1 : (e ? atoi(e + 1) : 0) + 1;
    if (p2 != r.p) {   // the longer conversion rounded into a new leading digit
        r.p = p2;
        wanted = std::min<long>(static_cast<long>(r.p) + count, kMaxDigits);
        if (wanted < 0) return r;
    }
    bool up = static_cast<size_t>(wanted) < all.size() && all[wanted] >= '5';
    r.d = all.substr(0, static_cast<size_t>(wanted));
    if (up) {
        int i = static_cast<int>(r.d.size()) - 1;
        for (; i >= 0; --i) {
            if (r.d[i] == '9') {
                r.d[i] = '0';
            } else {
                ++r.d[i];
                break;
            }
        }
        if (i < 0) {   // carry out of the leading digit
            r.d.insert(r.d.begin(), '1');
            ++r.p;
            if (static_cast<long>(r.d.size()) > static_cast<long>(r.p) + count) r.d.pop_back();
        }
    }
    return r;
}

struct Style {
    std::string decimal;
    std::string thousand;
    bool leadingZero;
};

char* Format(char* buffer, int32_t size, double value, int32_t decimals, const Style& st) {
    if (!buffer || size <= 0 || decimals == INT32_MIN) return nullptr;
    long count = std::labs(static_cast<long>(decimals));
    // Digits past the buffer are cut anyway.
    if (count > static_cast<long>(size) + 2) count = static_cast<long>(size) + 2;
    if (count > kMaxDigits) count = kMaxDigits;
    if (std::isfinite(value) && count > 0) {
        double scaled = value * std::pow(10.0, static_cast<double>(count));
        if (std::isfinite(scaled) && std::fabs(scaled - std::trunc(scaled)) > 0.5) {
            double half = 0.5 * std::pow(10.0, -static_cast<double>(count));
            value = value > 0 ? value + half : value - half;
        }
    }
    Digits dg = ToDigits(value, static_cast<int>(count));
    std::string t;
    if (dg.negative) t.push_back('-');
    if (dg.special) {
        t += dg.d;
    } else if (dg.p > 0) {
        for (int i = 0; i < dg.p; ++i) {
            if (i > 0 && !st.thousand.empty() && (dg.p - i) % 3 == 0) t += st.thousand;
            t.push_back(i < static_cast<int>(dg.d.size()) ? dg.d[i] : '0');
        }
        if (count > 0) {
            t += st.decimal;
            for (long i = 0; i < count; ++i) {
                size_t k = static_cast<size_t>(dg.p) + static_cast<size_t>(i);
                t.push_back(k < dg.d.size() ? dg.d[k] : '0');
            }
        }
    } else if (count == 0) {
        t.push_back('0');   // below 0.5 with no decimals: a plain 0
    } else {
        if (st.leadingZero) t.push_back('0');
        t += st.decimal;
        long zeros = std::min<long>(count, -static_cast<long>(dg.p));
        t.append(static_cast<size_t>(zeros), '0');
        for (long i = 0; i < count - zeros; ++i)
            t.push_back(static_cast<size_t>(i) < dg.d.size() ? dg.d[i] : '0');
    }
    if (t.size() > static_cast<size_t>(size) - 1) t.resize(static_cast<size_t>(size) - 1);
    if (decimals > 0 && !st.decimal.empty()) {
        size_t sep = t.find(st.decimal);
        if (sep != std::string::npos) {
            size_t end = t.size();
            while (end > sep + st.decimal.size() && t[end - 1] == '0') --end;
            t.resize(end);
            if (t.size() == sep + st.decimal.size()) t.resize(sep);
            if (t.empty()) t = size > 1 ? "0" : "";
        }
    }
    memcpy(buffer, t.data(), t.size());
    buffer[t.size()] = 0;
    return buffer;
}

int Radix(int32_t radix) { return radix >= 2 && radix <= 36 ? radix : 10; }

// Digits of the magnitude in the radix, lowest first.
std::string RawDigits(uint64_t v, int radix) {
    std::string s;
    do {
        int d = static_cast<int>(v % static_cast<uint64_t>(radix));
        s.push_back(static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10));
        v /= static_cast<uint64_t>(radix);
    } while (v);
    return std::string(s.rbegin(), s.rend());
}

char* Grouped(int64_t value, bool is64, char* out, int32_t radix) {
    if (!out) return out;
    int r = Radix(radix);
    bool minus = r == 10 && value < 0;
    uint64_t mag;
    if (minus) mag = 0 - static_cast<uint64_t>(value);
    else if (is64) mag = static_cast<uint64_t>(value);
    else mag = static_cast<uint32_t>(static_cast<int32_t>(value));
    std::string digits = RawDigits(mag, r);
    std::string sep = CurrentConventions().thousand;
    std::string t = minus ? "-" : "";
    size_t first = digits.size() % 3 ? digits.size() % 3 : 3;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i >= first && (i - first) % 3 == 0) t += sep;
        t.push_back(digits[i]);
    }
    memcpy(out, t.c_str(), t.size() + 1);
    return out;
}

// The text with the user's separators turned into the plain form.
std::string PlainCopy(const char* text) {
    std::string copy;
    if (!text) return copy;
    Conventions c = CurrentConventions();
    char th = c.thousand[0], dec = c.decimal[0];
    for (const char* s = text; *s; ++s) {
        if (os::text::IsDBCSLeadByteEx(os::text::CP_ACP, static_cast<uint8_t>(*s)) && s[1]) {
            copy.push_back(*s++);
            copy.push_back(*s);
            continue;
        }
        if (th && *s == th) continue;
        copy.push_back(dec && *s == dec ? '.' : *s);
    }
    return copy;
}

int32_t ClampToInt32(long long v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Decimal digits in 32-bit arithmetic, wrapping as the engine's files expect, without a
// signed overflow.
int32_t PlainLong(const char* text) {
    if (!text) return 0;
    while (IsBlank(*text)) ++text;
    bool minus = false;
    if (*text == '+' || *text == '-') minus = *text++ == '-';
    uint32_t v = 0;
    while (*text >= '0' && *text <= '9') v = v * 10u + static_cast<uint32_t>(*text++ - '0');
    if (minus) v = 0u - v;
    return static_cast<int32_t>(v);
}

} // namespace

void SetSessionServices(const SessionServices& given, SessionServices* previous) {
    vx::MergeServices(g_selnum.hooks, given, kDefaults, previous);
}

} // namespace vx::selnum

using namespace vx::selnum;

char* SEL_OS_ftoa_intl(char* buffer, int32_t size, double value, int32_t decimals) {
    Conventions c = CurrentConventions();
    return Format(buffer, size, value, decimals, Style{c.decimal, c.thousand, c.leadingZero != 0});
}

char* SEL_OS_ftoa(char* buffer, int32_t size, double value, int32_t decimals) {
    return Format(buffer, size, value, decimals, Style{".", "", true});
}

char* SEL_OS_ftoa_floating(char* buffer, int32_t size, double value, int32_t significant) {
    int32_t zeros = 0;
    double a = std::fabs(value);
    if (a > 0.0 && a < 1.0) {
        int mults = 0;
        while (a < 1.0 && mults < 400) {
            a *= 10.0;
            ++mults;
        }
        zeros = mults - 1;
    }
    int64_t n = std::llabs(static_cast<long long>(significant));
    int64_t want = n + zeros;
    if (static_cast<int64_t>(size) <= want + 4) want = std::max<int64_t>(static_cast<int64_t>(size) - 4, 0);
    if (want > INT32_MAX) want = INT32_MAX;
    return SEL_OS_ftoa_intl(buffer, size, value, static_cast<int32_t>(significant < 0 ? -want : want));
}

char* SEL_OS_ltoa_intl(int32_t value, char* out, int32_t radix) { return Grouped(value, false, out, radix); }
char* SEL_OS_itoa_intl(int32_t value, char* out, int32_t radix) { return Grouped(value, false, out, radix); }
char* SEL_OS_i64toa_intl(int64_t value, char* out, int32_t radix) { return Grouped(value, true, out, radix); }

int32_t SEL_OS_atoi_intl(const char* text) try {
    std::string copy = PlainCopy(text);
    return ClampToInt32(strtoll(copy.c_str(), nullptr, 10));
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)
int32_t SEL_OS_atol_intl(const char* text) { return SEL_OS_atoi_intl(text); }

int32_t SEL_OS_atof_intl(const char* text, double* out) try {
    std::string copy = PlainCopy(text);
    if (copy.empty()) {
        if (out) *out = 0.0;
        return 0;
    }
    double v = strtod(copy.c_str(), nullptr);
    if (out) *out = v;
    int digits = static_cast<int>(std::min<size_t>(copy.size(), 400));
    char back[512];
    snprintf(back, sizeof back, "%.*g", digits, v);
    return strncmp(back, copy.c_str(), copy.size()) == 0 && strlen(back) >= copy.size() ? 1 : 0;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

int32_t SEL_OS_GENERICtoSTR(const SEL_GenericValue* value, char* out, int32_t size) {
    if (!value || !out) return 0;
    char num[160];
    auto put = [&](const char* s) {
        if (size <= 0) return;
        size_t n = std::min(strlen(s), static_cast<size_t>(size) - 1);
        memcpy(out, s, n);
        out[n] = 0;
    };
    auto decimals = [] { return g_selnum.hooks.measureDecimals(); };
    switch (value->type) {
    case SEL_GENERIC_INT8: put(SEL_OS_itoa_intl(value->value.i8, num, 10)); return 0;
    case SEL_GENERIC_UINT8: put(SEL_OS_itoa_intl(value->value.u8, num, 10)); return 0;
    case SEL_GENERIC_INT16: put(SEL_OS_itoa_intl(value->value.i16, num, 10)); return 0;
    case SEL_GENERIC_UINT16: put(SEL_OS_itoa_intl(value->value.u16, num, 10)); return 0;
    case SEL_GENERIC_INT32:
    case SEL_GENERIC_LONG: put(SEL_OS_ltoa_intl(value->value.i32, num, 10)); return 0;
    case SEL_GENERIC_FLOAT:
        return SEL_OS_ftoa_intl(out, size, value->value.f, decimals()) ? 0 : -1;
    case SEL_GENERIC_DOUBLE:
        return SEL_OS_ftoa_intl(out, size, value->value.d, decimals()) ? 0 : -1;
    case SEL_GENERIC_UINT32:
        snprintf(num, sizeof num, "%lu", static_cast<unsigned long>(value->value.u32));
        put(num);
        return 0;
    case SEL_GENERIC_MEASURE:
    case SEL_GENERIC_MEASURE_PAIR:
    case SEL_GENERIC_COORDINATES: {
        char text[512] = {0};
        int32_t r = g_selnum.hooks.formatMeasure(value->type, value->value.raw, text);
        text[sizeof text - 1] = 0;
        put(text);
        return r;
    }
    case SEL_GENERIC_MESSAGE:
        if (size <= 0) return 0;
        out[0] = 0;
        g_selnum.hooks.messageText(value->value.msgId, out, size);
        out[size - 1] = 0;
        return 0;
    default: return 0;
    }
}

char* SEL_OS_ultoa(uint32_t value, char* out, int32_t radix) try {
    if (!out) return out;
    std::string s = RawDigits(value, Radix(radix));
    memcpy(out, s.c_str(), s.size() + 1);
    return out;
} VX_ON_ALLOC_FAILURE(nullptr)
char* SEL_OS_ltoa(int32_t value, char* out, int32_t radix) try {
    if (!out) return out;
    int r = Radix(radix);
    if (r == 10 && value < 0) {
        std::string s = "-" + RawDigits(0u - static_cast<uint32_t>(value), 10);
        memcpy(out, s.c_str(), s.size() + 1);
        return out;
    }
    return SEL_OS_ultoa(static_cast<uint32_t>(value), out, r);
} VX_ON_ALLOC_FAILURE(nullptr)
char* SEL_OS_itoa(int32_t value, char* out, int32_t radix) { return SEL_OS_ltoa(value, out, radix); }

int32_t SEL_OS_atol(const char* text) { return PlainLong(text); }
int32_t SEL_OS_atoi(const char* text) { return PlainLong(text); }

// The digits are gathered as written and converted once, so the value is the double
// nearest the text (adding digit by digit loses the last bits of long mantissas).
void SEL_OS_atof(const char* text, double* out) {
    if (!out) return;
    *out = 0.0;
    if (!text) return;
    while (IsBlank(*text)) ++text;
    bool minus = false;
    if (*text == '+' || *text == '-') minus = *text++ == '-';
    char plain[400];
    size_t n = 0;
    double v = 0.0;
    auto keep = [&](char c) {
        if (n + 1 < sizeof plain) plain[n++] = c;
    };
    while (*text >= '0' && *text <= '9') {
        keep(*text);
        v = v * 10.0 + (*text++ - '0');
    }
    if (*text == '.') {
        ++text;
        keep('.');
        double f = 0.1;
        while (*text >= '0' && *text <= '9') {
            keep(*text);
            v += (*text++ - '0') * f;
            f *= 0.1;
        }
    }
    int32_t e = 0;
    const bool scaled = *text == 'D' || *text == 'E' || *text == 'd' || *text == 'e';
    if (scaled) e = SEL_OS_atol(text + 1);
    const bool digits = n > 0 && !(n == 1 && plain[0] == '.');
    if (digits && n + 1 < sizeof plain - 16) {
        plain[n++] = 'e';
        n = size_t(std::to_chars(plain + n, plain + sizeof plain, e).ptr - plain);
        double exact = 0.0;
        const auto r = std::from_chars(plain, plain + n, exact, std::chars_format::general);
        if (r.ec == std::errc() && r.ptr == plain + n) {
            *out = minus ? -exact : exact;
            return;
        }
    }
    // Past the digits kept, or beyond the range of a double: the value summed as read.
    if (scaled) v *= std::pow(10.0, static_cast<double>(e));
    *out = minus ? -v : v;
}

void* SEL_OS_memmem(const void* block, int32_t length, const void* pattern, int32_t patternLength) {
    if (!block || !pattern || length <= 0 || patternLength <= 0) return nullptr;
    const unsigned char* b = static_cast<const unsigned char*>(block);
    const unsigned char* p = static_cast<const unsigned char*>(pattern);
    for (int32_t i = 0; i < length; ++i) {
        if (b[i] != p[0]) continue;
        if (patternLength > length - i) return nullptr;
        if (memcmp(b + i, p, static_cast<size_t>(patternLength)) == 0) return const_cast<unsigned char*>(b + i);
    }
    return nullptr;
}
