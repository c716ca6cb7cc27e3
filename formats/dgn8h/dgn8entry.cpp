// The four exports of the reader interface. Every entry catches whatever its work raises: the
// call then gives -5201 and nothing reaches the caller.
#include "dgn8h_internal.h"

#include <cstring>

using namespace dgn8h;

// Checks the caller's block and passes the work to a Reader, which travels as an opaque handle
// from opening to closing. Opening creates it, enumeration hands it on with the block, a property
// query takes its pending message and closing destroys it. Results come back as HREADER_ codes, so
// a caller opens first and closes last.
extern "C" VX_EXPORT int32_t DGN8H_OpenReader(HReaderOpenBlock* block) try {
    if (!block) return HREADER_ERR_BLOCK;
    block->handle = nullptr;
    if (!block->file) return HREADER_ERR_BLOCK;
    Reader* r = CreateReader();
    if (!r) return HREADER_ERR_MEMORY;
    block->handle = r;
    return HREADER_OK;
} catch (...) {
    return HREADER_ERR_EXCEPTION;
}

// Even userData must be non-null and the selector non-empty, or nothing is started.
extern "C" VX_EXPORT int32_t DGN8H_EnumerateData(HReaderEnumBlock* block) try {
    if (!block || !block->file || !block->userData || !block->callback || !block->handle || !block->selector[0])
        return HREADER_ERR_BLOCK;
    return dgn8h_HandleSelector(static_cast<Reader*>(block->handle), block);
} catch (...) {
    return HREADER_ERR_EXCEPTION;
}

extern "C" VX_EXPORT int32_t DGN8H_QueryProperty(HReaderPropertyBlock* block) try {
    if (!block || !block->handle) return HREADER_ERR_BLOCK;
    auto* r = static_cast<Reader*>(block->handle);
    switch (block->propertyId) {
    case HREADER_PROPERTY_PAGE_COUNT:
        block->valueType = HREADER_VALUE_NONE;
        block->length = 0;
        return HREADER_OK;
    case HREADER_PROPERTY_MESSAGE: {
        const size_t n = strnlen(r->pending, sizeof r->pending - 1);
        block->valueType = HREADER_VALUE_TEXT;
        block->length = uint32_t(n);
        memcpy(block->text, r->pending, n);
        block->text[n] = 0;
        // Asking for the message consumes it: a second query gives length 0 until a new one is
        // set.
        r->pending[0] = 0;
        return HREADER_OK;
    }
    default: return HREADER_ERR_PROPERTY;
    }
} catch (...) {
    return HREADER_ERR_EXCEPTION;
}

// A null handle is an error here, not a quiet success.
extern "C" VX_EXPORT int32_t DGN8H_CloseReader(void** handle) try {
    if (!handle || !*handle) return HREADER_ERR_BLOCK;
    DestroyReader(static_cast<Reader*>(*handle));
    return HREADER_OK;
} catch (...) {
    return HREADER_ERR_EXCEPTION;
}
