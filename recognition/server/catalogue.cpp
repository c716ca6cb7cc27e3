// The format catalogue and the format id map: fixed data, first match wins both ways.
#include <cstring>

#include "recog.h"

namespace recog {
namespace {

// Builds two constant tables from one list and answers lookups by scanning them in order. Lookups
// by module format go through ByModuleFormat, and each lookup has its own answer for an unknown
// number.
const CatalogueEntry kCatalogue[] = {
#define CATALOGUE_ENTRY(mod, rec, name, version) {mod, rec, name, version},
#define ID_MAP_ROW(eng, rec)
#include "catalogue.inc"
#undef CATALOGUE_ENTRY
#undef ID_MAP_ROW
};

// The same list is included again with the macro roles swapped; both macros must be defined each
// time, one of them empty.
const IdMapRow kIdMap[] = {
#define CATALOGUE_ENTRY(mod, rec, name, version)
#define ID_MAP_ROW(eng, rec) {eng, rec},
#include "catalogue.inc"
#undef CATALOGUE_ENTRY
#undef ID_MAP_ROW
};

const CatalogueEntry* ByModuleFormat(uint32_t moduleFormat) {
    for (const auto& e : kCatalogue)
        if (e.moduleFormat == moduleFormat) return &e;
    return nullptr;
}

// An empty name becomes the placeholder; a null one is not allowed.
const char* NameOf(const CatalogueEntry& e) { return *e.name ? e.name : "Description Unavailable"; }

} // namespace

const CatalogueEntry* Catalogue(size_t* count) {
    if (count) *count = sizeof kCatalogue / sizeof kCatalogue[0];
    return kCatalogue;
}

const IdMapRow* IdMap(size_t* count) {
    if (count) *count = sizeof kIdMap / sizeof kIdMap[0];
    return kIdMap;
}

uint32_t CatalogueRecognitionNumber(uint32_t moduleFormat) {
    const CatalogueEntry* e = ByModuleFormat(moduleFormat);
    // All bits set means no entry.
    return e ? e->recognitionNumber : 0xFFFFFFFFu;
}

const char* CatalogueDescription(uint32_t recognitionNumber) {
    for (const auto& e : kCatalogue)
        if (e.recognitionNumber == recognitionNumber) return NameOf(e);
    return "FORMAT_UNKNOWN";
}

void CatalogueEntryInfo(std::string& name, uint32_t& recognitionNumber, std::string& version, uint32_t moduleFormat) {
    // For an unknown format the outputs stay untouched, so the caller must set them beforehand.
    if (const CatalogueEntry* e = ByModuleFormat(moduleFormat)) {
        recognitionNumber = e->recognitionNumber;
        name = NameOf(*e);
        version = e->version;
    }
}

} // namespace recog
