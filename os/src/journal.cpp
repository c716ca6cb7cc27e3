/*
 * Keeps the process's journal in memory: Record appends a kind and a text, Entries and Of read
 * them back oldest first, and Clear empties the one vector they share.
 */
#include "os/journal.h"

#include "os/never_destroyed.h"
#include <cstdio>

namespace os::journal {
namespace {
struct JournalState {
    std::vector<Entry> entries;
};
// Constant initialisation has the store ready before any dynamic initialiser runs, so one in
// another file can already record.
constinit os::NeverDestroyed<JournalState> g_journalStore{};
constinit JournalState& g_journal = g_journalStore.value;
} // namespace

void Record(const std::string& kind, const std::string& text) {
    // Bounded so that a long-running host does not grow without end.
    if (g_journal.entries.size() >= 100000)
        g_journal.entries.erase(g_journal.entries.begin(), g_journal.entries.begin() + 50000);
    g_journal.entries.push_back({kind, text});
}

// This is the live vector: a later Record or Clear can invalidate iterators into it, while Of
// returns copies.
const std::vector<Entry>& Entries() { return g_journal.entries; }

std::vector<Entry> Of(const std::string& kind) {
    std::vector<Entry> out;
    for (const auto& e : g_journal.entries)
        if (e.kind == kind) out.push_back(e);
    return out;
}

void Clear() { g_journal.entries.clear(); }

std::string Quote(const std::string& s) {
    std::string out = "\"";
    // Read as unsigned, bytes from 0x80 up fail the control test below and pass through unchanged,
    // so UTF-8 text stays whole.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < ' ' || c == 0x7F) {
            char buf[8];
            snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

} // namespace os::journal
