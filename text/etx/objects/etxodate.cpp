// Date fields and the three date format languages.
#include "etxodate.h"
#include "etxotext.h"
#include "rtfctlwd.h"

#include "os/clock.h"
#include "os/profile.h"
#include "vx/msg.h"
#include "vx/rmm.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace etx {

namespace {

// Each name is kept in a 16-character slot.
struct Names {
    // Cleared by EtxDateForgetNames; the slots keep their old text until LoadNames writes over
    // them.
    bool loaded = false;
    char monthLong[12][16], monthShort[12][16], dayLong[7][16], dayShort[7][16], half[2][16];
};
Names gNames;

// Loads the table on the first call and hands out the same table afterwards, so the formatters can
// call it for each date without reading messages again.
const Names& LoadNames() {
    if (gNames.loaded) return gNames;
    // The message numbers follow no order, so they are listed by index: months from January to
    // match tm_mon, weekdays from Sunday to match tm_wday.
    static const int32_t kMonthLong[12] = {999, 995, 1005, 989, 1006, 1003, 1001, 991, 1019, 1013, 1011, 993};
    static const int32_t kMonthShort[12] = {998, 994, 1004, 988, 1009, 1002, 1000, 990, 1018, 1012, 1010, 992};
    static const int32_t kDayLong[7] = {1021, 1008, 1025, 1027, 1023, 997, 1017};
    static const int32_t kDayShort[7] = {1020, 1007, 1024, 1026, 1022, 996, 1016};
    for (int i = 0; i < 12; ++i) {
        MSG_LoadStringEx(0, MSGID(kMonthLong[i]), gNames.monthLong[i], 16);
        MSG_LoadStringEx(0, MSGID(kMonthShort[i]), gNames.monthShort[i], 16);
    }
    for (int i = 0; i < 7; ++i) {
        MSG_LoadStringEx(0, MSGID(kDayLong[i]), gNames.dayLong[i], 16);
        MSG_LoadStringEx(0, MSGID(kDayShort[i]), gNames.dayShort[i], 16);
    }
    // Slot 0 serves the hours before noon and slot 1 the hours from 12 on; Half depends on this
    // order.
    MSG_LoadStringEx(0, 986, gNames.half[0], 16);
    MSG_LoadStringEx(0, 1014, gNames.half[1], 16);
    gNames.loaded = true;
    return gNames;
}

// A writer that never passes its buffer: what does not fit is cut, the text stays terminated.
struct Out {
    char* p;
    int32_t size;
    // Characters written so far, without the terminator; it stays below size whenever size is
    // positive.
    int32_t n = 0;
    void Put(const char* s, size_t len) {
        // One byte is held back for the terminator: with size 4, "Monday" leaves "Mon" and n = 3.
        for (size_t i = 0; i < len && n + 1 < size; ++i) p[n++] = s[i];
        if (size > 0) p[n] = 0;
    }
    void Put(const char* s) { Put(s, std::strlen(s)); }
    void Char(char c) { Put(&c, 1); }
    // "%d", "%02d" or "%04d"; padded turns the leading zeros of the two latter into spaces.
    void Number(int32_t v, int32_t width, bool spaces = false) {
        // Room for the longest 32-bit number, a sign and ten digits, with its terminator.
        char b[16];
        std::snprintf(b, sizeof b, width == 4 ? "%04d" : width == 2 ? "%02d" : "%d", v);
        // Day 5 at width 2 is printed as "05" and becomes " 5", so columns keep their width. The
        // loop ends at the first character that is not '0', at the latest the terminator.
        if (spaces && width > 1)
            for (char* c = b; *c == '0'; ++c) *c = ' ';
        Put(b);
    }
};

const char* Half(const Names& n, const std::tm& t) { return n.half[t.tm_hour >= 12 ? 1 : 0]; }
// Hours 0 and 12 both give 12, and 13 gives 1.
int32_t Hour12(const std::tm& t) { return t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12; }

// The list length comes from the argument's type, so one bounds check serves the 12 months and the
// 7 weekdays; an index outside the list gives an empty string.
template <size_t N>
const char* Name(const char (&list)[N][16], int32_t index) {
    return index >= 0 && size_t(index) < N ? list[index] : "";
}

// Each digit is a code, with an optional '%' (leading zeros) or '$' (leading spaces, short names)
// before it; other characters are copied. For 5 March 2024, "%2/%1/4" gives "03/05/2024".
void DigitCodes(const std::tm& t, const char* f, int32_t len, Out& o) {
    const Names& n = LoadNames();
    for (int32_t i = 0; i < len; ++i) {
        char c = f[i];
        char mod = 0;
        // The mark counts only with a digit after it. A '%' at the end or before another character
        // falls to the default case and is printed.
        if ((c == '%' || c == '$') && i + 1 < len && f[i + 1] >= '0' && f[i + 1] <= '9') {
            mod = c;
            c = f[++i];
        }
        const int32_t width = mod ? 2 : 1;
        const bool spaces = mod == '$';
        switch (c) {
        case '0': o.Put(Half(n, t)); break;
        case '1': o.Number(t.tm_mday, width, spaces); break;
        case '2': o.Number(t.tm_mon + 1, width, spaces); break;
        // Only '$' selects the short name; "%3" prints the long one, just like "3".
        case '3': o.Put(mod == '$' ? Name(n.monthShort, t.tm_mon) : Name(n.monthLong, t.tm_mon)); break;
        case '4': o.Number(t.tm_year + 1900, mod ? 4 : 1, spaces); break;
        case '5': o.Number((t.tm_year + 1900) % 100, width, spaces); break;
        case '6': o.Put(mod == '$' ? Name(n.dayShort, t.tm_wday) : Name(n.dayLong, t.tm_wday)); break;
        case '7': o.Number(t.tm_hour, width, spaces); break;
        case '8': o.Number(Hour12(t), width, spaces); break;
        case '9': o.Number(t.tm_min, width, spaces); break;
        default: o.Char(c); break;
        }
    }
}

// The length test comes first, so a word that would run past the format is rejected before its
// bytes are compared. Case counts: "MM" is the month, "mm" the minutes.
bool At(const char* f, int32_t i, int32_t len, const char* word) {
    const int32_t n = int32_t(std::strlen(word));
    return i + n <= len && std::memcmp(f + i, word, size_t(n)) == 0;
}

// At each position the longer words must be tried before their own beginnings, or "MMMM" would be
// taken as "MM" twice. For 5 March 2024 with English names, "MMMM d, yyyy" gives "March 5, 2024".
void Picture(const std::tm& t, const char* f, int32_t len, Out& o) {
    const Names& n = LoadNames();
    // Set once a 24-hour field has been printed, so it affects a "tt" that comes later in the
    // picture, not one before it.
    bool twentyFour = false;
    for (int32_t i = 0; i < len;) {
        if (At(f, i, len, "dddd")) o.Put(Name(n.dayLong, t.tm_wday)), i += 4;
        else if (At(f, i, len, "dd")) o.Number(t.tm_mday, 2), i += 2;
        else if (f[i] == 'd') o.Number(t.tm_mday, 1), i += 1;
        else if (At(f, i, len, "MMMM")) o.Put(Name(n.monthLong, t.tm_mon)), i += 4;
        else if (At(f, i, len, "MMM")) o.Put(Name(n.monthShort, t.tm_mon)), i += 3;
        else if (At(f, i, len, "MM")) o.Number(t.tm_mon + 1, 2), i += 2;
        else if (f[i] == 'M') o.Number(t.tm_mon + 1, 1), i += 1;
        else if (At(f, i, len, "yyyy")) o.Number(t.tm_year + 1900, 4), i += 4;
        else if (At(f, i, len, "yy")) o.Number((t.tm_year + 1900) % 100, 2), i += 2;
        else if (At(f, i, len, "hh")) o.Number(Hour12(t), 2), i += 2;
        else if (f[i] == 'h') o.Number(Hour12(t), 1), i += 1;
        else if (At(f, i, len, "HH")) o.Number(t.tm_hour, 2), twentyFour = true, i += 2;
        else if (f[i] == 'H') o.Number(t.tm_hour, 1), twentyFour = true, i += 1;
        else if (At(f, i, len, "mm")) o.Number(t.tm_min, 2), i += 2;
        else if (At(f, i, len, "ss")) o.Number(t.tm_sec, 2), i += 2;
        else if (At(f, i, len, "AM/PM") || At(f, i, len, "am/pm") || At(f, i, len, "A/P") || At(f, i, len, "a/p")) {
            // Read before i moves on: the case of the first letter decides whether the name is put
            // in capitals.
            const bool upper = f[i] == 'A';
            i += At(f, i, len, "AM/PM") || At(f, i, len, "am/pm") ? 5 : 3;
            std::string h = Half(n, t);
            if (upper)
                for (char& c : h) c = char(std::toupper(uint8_t(c)));
            // The shorter spelling prints the whole day-half name too; the two lengths differ only
            // in how far i advances.
            o.Put(h.data(), h.size());
        } else if (At(f, i, len, "tt")) {
            i += 2;
            // The word is consumed but prints nothing: at 14:05 "HH:mm tt" gives "14:05" and the
            // space before the word.
            if (twentyFour) continue;
            std::string fallback = Half(n, t);
            if (fallback.empty()) fallback = t.tm_hour >= 12 ? "PM" : "AM";
            // The international setting comes first, then the language file's name, and "AM" or
            // "PM" when that name is empty.
            const std::string h = os::profile::GetSystemString("intl", t.tm_hour >= 12 ? "s2359" : "s1159", fallback);
            o.Put(h.data(), h.size());
        } else {
            o.Char(f[i++]);
        }
    }
}

// Reads two bytes at a time, a code and its mark 0xFA: the pair 19, 0xFA prints "24" in 2024. A
// pair with a zero second byte ends the output after printing its first byte, if that is not zero.
void CodePairs(const std::tm& t, const uint8_t* f, int32_t len, Out& o) {
    const Names& n = LoadNames();
    // The copy is terminated: an odd final byte pairs with the terminator.
    for (int32_t i = 0; i < len; i += 2) {
        const uint8_t a = f[i], b = i + 1 < len ? f[i + 1] : 0;
        if (b == 0) {
            if (a) o.Char(char(a));
            return;
        }
        // Pairs with another nonzero mark print nothing and the scan goes on.
        if (b != 0xFA) continue;
        switch (a) {
        case 4: o.Number(t.tm_mday, 1); break;
        case 5: o.Number(t.tm_mday, 2); break;
        case 9: o.Put(Name(n.monthShort, t.tm_mon)); break;
        case 12: o.Number(t.tm_mon + 1, 1); break;
        case 18: o.Number((t.tm_year + 1900) % 100, 1); break;
        case 19: o.Number((t.tm_year + 1900) % 100, 2); break;
        case 23: o.Number(Hour12(t), 1); break;
        case 27: o.Number(t.tm_hour, 1); break;
        case 33: o.Number(t.tm_min, 2); break;
        case 36: o.Number(t.tm_sec, 2); break;
        case 38: o.Put(Half(n, t)); break;
        default: break;
        }
    }
}

// ---- the kind ----

void LinkResult(EtxObject* field, EtxObject* result) {
    // Parent and both neighbours lead back to the field, so a walk that leaves the list in any
    // direction arrives there. These are plain pointers without a reference.
    if (result) result->parent = result->next = result->prev = field;
}

// Makes the result list once; later calls return 0 at once. After a failure result is still null,
// so the next request tries again.
int32_t Build(EtxObject* o) {
    EtxDateField* d = DateFieldOf(o);
    if (d->result) return 0;
    char text[kCurrentDateBuffer];
    const int32_t n = EtxDateFormat(d->time, d->style, d->format, d->formatLength, text, int32_t(sizeof text));
    // An empty text counts as a failure too, so a field with an empty format has no children.
    if (n <= 0) return -1;
    EtxObject* list = etxgroup_Create();
    if (!list) return -1;
    EtxObject* run = EtxTextRunCreate(text, n, d->font, 0);
    if (!run || etxobj_AppendChild(list, run) != 0) {
        etxobj_Release(run);
        etxobj_Release(list);
        return -1;
    }
    // Stored after the run is in place, so callers don't see a half-built list.
    d->result = list;
    LinkResult(o, list);
    return 0;
}

int32_t DateRelease(EtxObject* o) {
    EtxDateField* d = DateFieldOf(o);
    // The links point at the field that is going away, so they are cleared before the list is
    // released; another holder of the list would otherwise follow them.
    if (d->result) d->result->parent = d->result->next = d->result->prev = nullptr;
    etxobj_Release(d->result);
    etxobj_Release(d->font);
    RMM_Free(d->format);
    d->result = d->font = nullptr;
    d->format = nullptr;
    return 0;
}

EtxObject* DateCopy(const EtxObject* o) {
    const auto* from = static_cast<const EtxDateField*>(Body(o));
    // Passing the stored time keeps the copy at the same moment, as a null time would mean now.
    // The result is left out, and the copy builds its own on demand.
    return EtxDateFieldCreate(&from->time, from->style, from->format, from->formatLength, from->font);
}

// Serves as first and last child alike, since the list is the field's single child. Null when
// Build fails.
EtxObject* DateFirst(EtxObject* o) {
    Build(o);
    return DateFieldOf(o)->result;
}

int32_t DateAppend(EtxObject* o, EtxObject* child) {
    // The list must exist first, so that the child lands after the date text and inside the
    // result.
    if (Build(o) != 0) return -1;
    return etxobj_AppendChild(DateFieldOf(o)->result, child);
}
int32_t DatePrepend(EtxObject* o, EtxObject* child) {
    if (Build(o) != 0) return -1;
    return etxobj_PrependChild(DateFieldOf(o)->result, child);
}
void DateReset(EtxObject* o) {
    // Does not build: without a result there is no layout to reset.
    if (EtxObject* r = DateFieldOf(o)->result) etxobj_ResetLayout(r);
}

int32_t Tok(const char* n) { return rtfparse_TokenLookupInfoByName(n, int32_t(std::strlen(n)))->tokenId; }

}  // namespace

void FillDateFieldRoutines(KindRoutines* t) {
    KindRoutines& k = t[kDateField];
    k.release = DateRelease;
    k.copy = DateCopy;
    k.firstChild = DateFirst;
    k.lastChild = DateFirst;
    k.appendChild = DateAppend;
    k.prependChild = DatePrepend;
    k.resetLayout = DateReset;
}

EtxObject* EtxDateFieldCreate(const int64_t* time, uint16_t style, const char* format, int32_t length,
                              EtxObject* font) {
    if (!format) format = "";
    // Code pairs with zero bytes need an explicit length, because strlen stops at the first zero.
    if (length <= 0) length = int32_t(std::strlen(format));
    EtxObject* o = etxobj_Create(kDateField, int32_t(sizeof(EtxDateField)));
    if (!o) return nullptr;
    EtxDateField* d = DateFieldOf(o);
    d->format = static_cast<char*>(RMM_AllocName(size_t(length) + 1, 1, "etxodate.c", __LINE__));
    if (!d->format) {
        etxobj_Release(o);
        return nullptr;
    }
    std::memcpy(d->format, format, size_t(length));
    d->format[length] = 0;
    d->formatLength = length;
    // A null time is resolved here and not at layout, so the field keeps showing the moment of its
    // creation.
    d->time = time ? *time : os::clock::Now();
    d->style = style;
    d->font = etxobj_Clone(font);
    return o;
}

int32_t EtxDateFormat(int64_t time, uint16_t style, const char* format, int32_t length, char* out, int32_t size) {
    if (!out || size < 1) return 0;
    // Done before the other checks, so that each later early return leaves an empty string. With
    // size 8, "dd/MM/yyyy" on 5 March 2024 gives "05/03/2" and the count 7.
    out[0] = 0;
    if (!format) return 0;
    if (length <= 0) length = int32_t(std::strlen(format));
    const time_t t = time_t(time);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return 0;
    Out o{out, size};
    switch (style) {
    case kDateDigitCodes: DigitCodes(tm, format, length, o); break;
    case kDatePicture: Picture(tm, format, length, o); break;
    case kDateCodePairs: CodePairs(tm, reinterpret_cast<const uint8_t*>(format), length, o); break;
    default: break;
    }
    return o.n;
}

int32_t EtxCurrentDate(char* buffer, const char* picture) {
    // No size is passed in: the caller's buffer must hold kCurrentDateBuffer bytes.
    return EtxDateFormat(os::clock::Now(), kDatePicture, picture, 0, buffer, kCurrentDateBuffer);
}

void EtxDateForgetNames() { gNames.loaded = false; }

bool EtxIsDateWord(int32_t id) {
    static const int32_t words[4] = {Tok("chdate"), Tok("chdpa"), Tok("chdpl"), Tok("chtime")};
    for (int32_t w : words)
        if (id == w) return true;
    return false;
}

// With the fallback values the result is "h:mm:ss tt"; iTime 1 and iTLZero 1 make it "HH:mm:ss".
std::string EtxTimePicture() {
    const bool twelve = os::profile::GetSystemString("intl", "iTime", "0") == "0";
    std::string hour = twelve ? "h" : "H";
    if (os::profile::GetSystemString("intl", "iTLZero", "0") != "0") hour += hour;
    std::string sep = os::profile::GetSystemString("intl", "sTime", ":");
    if (sep.empty()) sep = ":";
    return hour + sep + "mm" + sep + "ss" + (twelve ? " tt" : "");
}

EtxObject* EtxDateFieldForWord(int32_t id, EtxReaderState* st) {
    // Two words have pictures of their own; \chdate and \chdpa both take the short date.
    static const int32_t dpl = Tok("chdpl"), time = Tok("chtime");
    if (!EtxIsDateWord(id) || !st) return nullptr;
    std::string format = id == dpl    ? os::profile::GetSystemString("intl", "sLongDate", "dddd, MMMM dd, yyyy")
                         : id == time ? EtxTimePicture()
                                      : os::profile::GetShortDateFormat();
    // The format buffer holds 100 bytes.
    if (format.size() > 99) format.resize(99);
    return EtxDateFieldCreate(&st->creationTime, kDatePicture, format.c_str(), int32_t(format.size()),
                              EtxGetSlot(st, 6));
}

}  // namespace etx
