// The committed catalogue, id map and module registry.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "../server/recog.h"
#include "../server/recog_format.h"

using namespace recog;

namespace {

TEST(RecogTables, CatalogueAndMapAreComplete) {
    size_t entries = 0, rows = 0;
    const CatalogueEntry* cat = Catalogue(&entries);
    const IdMapRow* map = IdMap(&rows);
    ASSERT_EQ(entries, 404u);
    ASSERT_EQ(rows, 405u);
    EXPECT_EQ(cat[0].moduleFormat, 0u);
    EXPECT_EQ(cat[0].recognitionNumber, 0u);
    EXPECT_STREQ(cat[0].name, "FORMAT_UNKNOWN");
    EXPECT_STREQ(cat[0].version, "1.00");
    EXPECT_EQ(map[0].engineId, 0x10101u);
    EXPECT_EQ(map[0].recognitionNumber, 0u);
    std::set<uint32_t> modules, numbers, mapped;
    for (size_t i = 0; i < entries; ++i) {
        EXPECT_TRUE(modules.insert(cat[i].moduleFormat).second) << cat[i].moduleFormat;
        EXPECT_TRUE(numbers.insert(cat[i].recognitionNumber).second) << cat[i].recognitionNumber;
        if (i) EXPECT_LT(cat[i - 1].moduleFormat, cat[i].moduleFormat);
    }
    for (size_t i = 0; i < rows; ++i) EXPECT_TRUE(mapped.insert(map[i].recognitionNumber).second);
    // Every catalogued number has its row, and one more number has a row without entry.
    for (uint32_t n : numbers) EXPECT_TRUE(mapped.count(n)) << n;
    EXPECT_EQ(mapped.size(), numbers.size() + 1);
    EXPECT_EQ(MapEngineFormatId(0x8070000), 559u);
    EXPECT_EQ(CatalogueDescription(559), std::string("FORMAT_UNKNOWN"));
    // The only name outside 7-bit ASCII, in the Latin-1 code page.
    EXPECT_STREQ(CatalogueDescription(569), "Zel\xE9 Job Ticket");
}

TEST(RecogTables, FirstRowWinsFromEngineIds) {
    struct Row {
        uint32_t engineId, first;
        std::vector<uint32_t> more;
    } rows[] = {
#define REVERSE_ROW(id, first, ...) {id, first, __VA_ARGS__},
#include "reverse_rows.inc"
#undef REVERSE_ROW
    };
    ASSERT_GT(sizeof rows / sizeof rows[0], 40u);
    int32_t password = 0;
    for (const Row& r : rows) {
        EXPECT_EQ(MapEngineFormatId(r.engineId), r.first) << std::hex << r.engineId;
        EXPECT_EQ(MapRecognitionNumber(r.first, &password, 0, nullptr), CheckFormatAvailable(r.engineId, 0, 0));
        for (uint32_t n : r.more)
            EXPECT_EQ(MapRecognitionNumber(n, &password, 0, nullptr), CheckFormatAvailable(r.engineId, 0, 0)) << n;
    }
}

TEST(RecogTables, LookupsAndTheirMisses) {
    EXPECT_EQ(CatalogueRecognitionNumber(0), 0u);
    EXPECT_EQ(CatalogueRecognitionNumber(2), 197u);
    EXPECT_EQ(CatalogueRecognitionNumber(504), 1504u);
    EXPECT_EQ(CatalogueRecognitionNumber(197), 0xFFFFFFFFu);
    EXPECT_EQ(CatalogueRecognitionNumber(59), 59u);
    int32_t password = 0;
    EXPECT_EQ(MapRecognitionNumber(59, &password, 3, nullptr), 0x304u);
    EXPECT_EQ(MapRecognitionNumber(60, &password, 3, nullptr), 0x1404u);
    EXPECT_EQ(MapRecognitionNumber(0xFFFFFFFF, &password, 3, nullptr), 0x10101u);
    EXPECT_EQ(MapRecognitionNumber(0, &password, 3, nullptr), 0x10101u);
    EXPECT_EQ(MapEngineFormatId(0x12345678), 0x10101u);
    EXPECT_STREQ(CatalogueDescription(MapEngineFormatId(0x28230000)), "CADRA Version 1");
    EXPECT_STREQ(CatalogueDescription(MapEngineFormatId(0x10101)), "FORMAT_UNKNOWN");
    EXPECT_STREQ(CatalogueDescription(99999), "FORMAT_UNKNOWN");
    std::string name = "x", version = "y";
    uint32_t number = 7;
    CatalogueEntryInfo(name, number, version, 197);
    EXPECT_EQ(name, "x");
    EXPECT_EQ(number, 7u);
    CatalogueEntryInfo(name, number, version, 2);
    EXPECT_EQ(name, "eFAX Raster");
    EXPECT_EQ(number, 197u);
    EXPECT_EQ(version, "1.10");
}

TEST(RecogTables, AvailabilityAndProtection) {
    // Formats of the modelling kernel, which is never here, whatever the flags.
    EXPECT_EQ(CheckFormatAvailable(0x24890000, 0, 0), 0x40000000u);
    EXPECT_EQ(CheckFormatAvailable(0x24890000, 3, 1), 0x40000000u);
    EXPECT_EQ(CheckFormatAvailable(0x320D0000, 3, 1), uint32_t(-513));
    EXPECT_EQ(CheckFormatAvailable(0x320D0000, 1, 1), 0x320D0000u);
    EXPECT_EQ(CheckFormatAvailable(0x320D0000, 0, 1), 0x320D0000u);
    EXPECT_EQ(CheckFormatAvailable(0x320D0000, 3, 0), 0x320D0000u);
}

TEST(RecogTables, RegistryHoldsTheModulesInOrder) {
    ASSERT_EQ(CreateModules(), 0);
    int32_t count = 0;
    while (GetModule(count)) ++count;
    EXPECT_EQ(count, 110);
    EXPECT_EQ(GetModule(-1), nullptr);
    struct Slot {
        int32_t position;
        const char* name;
    } slots[] = {{1, "Executable Code"}, {9, "ZIP"}, {36, "PDF - Portable Document Format"},
                 {75, "TIFF - Tag Image File Format"}, {101, "Zel\xE9 Job Ticket"}, {110, "ASCII text"}};
    for (const Slot& s : slots) EXPECT_EQ(GetModule(s.position - 1)->Name(), s.name);
    for (int32_t i = 0; i < count; ++i) EXPECT_EQ(GetModule(i)->Flags() & 1, i >= 104 ? 1u : 0u) << i;
    std::vector<std::string> ext;
    std::vector<uint32_t> formats;
    GetModule(74)->GetExtensions(ext);
    GetModule(74)->GetFormats(formats);
    EXPECT_EQ(ext, (std::vector<std::string>{"tif", "tiff"}));
    ASSERT_EQ(formats.size(), 72u);
    EXPECT_EQ(formats.front(), 59u);
    EXPECT_EQ(formats.back(), 94u);
    // Every number a module lists is catalogued.
    for (int32_t i = 0; i < count; ++i) {
        GetModule(i)->GetFormats(formats);
        for (uint32_t f : formats) EXPECT_NE(CatalogueRecognitionNumber(f), 0xFFFFFFFFu) << GetModule(i)->Name();
    }
    GetModule(21)->GetExtensions(ext);
    EXPECT_EQ(ext.size(), 17u);   // "sxi" twice
    EXPECT_EQ(DestroyModules(), 0);
    EXPECT_EQ(GetModule(0), nullptr);
}

TEST(RecogTables, ExtensionsMatchIgnoringAsciiCase) {
    ASSERT_EQ(CreateModules(), 0);
    RecognitionModule* tiff = GetModule(74);
    EXPECT_EQ(tiff->MatchExtension("TIF"), 1);
    EXPECT_EQ(tiff->MatchExtension("Tiff"), 1);
    EXPECT_EQ(tiff->MatchExtension("tifx"), 0);
    EXPECT_EQ(tiff->MatchExtension(""), 0);
    EXPECT_EQ(tiff->extensionMatches, 2);
    // "DRW" is listed in capitals.
    EXPECT_EQ(GetModule(9)->MatchExtension("drw"), 1);
    DestroyModules();
}

} // namespace
