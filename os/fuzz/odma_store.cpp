// The document store's outside text: its index file (read, written back and read again to
// the same documents, every field within its bounds) and document ids, from arbitrary bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os/odma.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace dm = os::odma;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<dm::Document> docs, again;
    std::vector<std::string> unread, unreadAgain;
    dm::ParseIndex(text, &docs, &unread);
    for (const dm::Document& d : docs) {
        if (d.number == 0 || d.name.size() > 79 || d.title.size() > 79 || d.format.size() > 79) abort();
        if (d.extension.empty() || d.extension.size() > 4 || d.extension.find_first_of("./\\") != std::string::npos)
            abort();
        if (!dm::ParseDocId(dm::DocIdOf(d.number).c_str(), dm::kIdBytes, nullptr)) abort();
    }
    // Lines kept unread hold no line end, so a rewrite keeps the same lines.
    if (!dm::ParseIndex(dm::FormatIndex(docs, unread), &again, &unreadAgain)) abort();
    if (again.size() != docs.size()) abort();
    for (size_t i = 0; i < docs.size(); i++)
        if (again[i].number != docs[i].number || again[i].name != docs[i].name) abort();
    // The bytes as a document id in a buffer of their own length (no terminator promised).
    std::vector<char> id(data, data + size);
    uint32_t n = 0;
    if (dm::ParseDocId(id.data(), id.size(), &n) && (n == 0 || n > 999999999)) abort();
    return 0;
}
