// What the command handlers share: their rows' argument counts and marks (one table, read by
// the handlers and the tests alike), the checked reading of the argument texts and the
// bounded writing of replies.
#pragma once

#include <cstdint>
#include <string>

#include "vx/api_dde.h"

struct FMT_FormatEntry;

struct DSVR_Binding {
    const char* name;
    DSVR_Handler handler;
};

// The built-in handlers of each group, ended by a null name.
const DSVR_Binding* DocumentHandlers();
const DSVR_Binding* PageViewHandlers();
const DSVR_Binding* PrintHandlers();
const DSVR_Binding* SettingsHandlers();
const DSVR_Binding* ObjectHandlers();
const DSVR_Binding* DiagnosticHandlers();
const DSVR_Binding* MenuHandlers();

namespace vx::api::dde {

// A row's argument shape: `counts` bit k set when k arguments are accepted; `marks` one letter
// per argument: n checked number, i checked 32-bit number, r checked real, ~ loose number,
// q loose real, t text, f file name (text of bounded length).
struct ArgRow {
    const char* name;
    uint32_t counts;
    const char* marks;
};
const ArgRow* ArgRows();
int ArgRowCount();
const ArgRow* ArgRowOf(const char* name);

constexpr int kMaxArgs = 64;
// A count bit for 31 arguments and more, for rows taking a list of texts of any length.
constexpr uint32_t kManyArgs = 1u << 31;
// Longer file names are refused before any file call sees them.
constexpr int kMaxFileName = 4095;

// The arguments of one run, converted by their marks.
struct Args {
    int32_t n = 0;
    char** a = nullptr;
    int32_t v[kMaxArgs] = {};
    double r[kMaxArgs] = {};
    int32_t I(int k) const { return k < n ? v[k] : 0; }
    uint32_t U(int k) const { return uint32_t(I(k)); }
    double R(int k) const { return k < n ? r[k] : 0.0; }
    const char* T(int k) const { return k < n && a[k] ? a[k] : ""; }
    // The text, or none when it is empty.
    const char* TOrNull(int k) const { return *T(k) ? T(k) : nullptr; }
    bool Has(int k) const { return k < n; }
};

// -5 for a count the row does not accept, -4 for a checked argument that is not a number,
// -100 for an over-long file name; 0 with `out` filled.
int32_t ReadArgs(const ArgRow* row, int32_t n, char** a, Args* out);

// Reply writers: nothing without a reply buffer; a reply that would not fit is cut at
// 63,999 characters and gives 2.
int32_t Put(char* reply, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Appends to what the reply holds.
int32_t Add(char* reply, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The format list text: count, default position, then extension, label and API format of each.
std::string FormatListText(const FMT_FormatEntry* entries, int32_t count, int32_t defaultPosition);
// A real with the given decimals, as the core writes it.
const char* Real(char* buffer, int32_t size, double value, int32_t decimals);

} // namespace vx::api::dde

// The handler's start: its row's shape read once, the arguments checked against it.
#define DSVR_ARGS(rowName)                                                                   \
    static const ::vx::api::dde::ArgRow* const row_ = ::vx::api::dde::ArgRowOf(rowName);    \
    ::vx::api::dde::Args A;                                                                   \
    if (const int32_t bad_ = ::vx::api::dde::ReadArgs(row_, n, a, &A)) return bad_
