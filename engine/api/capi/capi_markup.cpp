// Handlers for hotspots, vector objects, attributes, symbols, text and tool attributes.
#include <cstring>
#include <string>
#include <vector>

#include "vx/api.h"
#include "vx/impl.h"

#include "capi/capi_block.h"

namespace vx::capi {

namespace {
// Attribute values are made in this much room and then cut into the client's.
constexpr int32_t kAttributeWork = 1024;

// Bytes at `at` the client's block holds, at most `asked`.
uint32_t BytesAt(const Block& b, uint32_t at, uint32_t asked) {
    // An offset at or past the end gives 0 here instead of letting the unsigned subtraction wrap
    // to a huge count. In a 100-byte block, asking for 50 bytes at 70 yields 30, and asking for 50
    // at 120 yields 0. The limit is the client's own size, not the padded room of the working
    // copy, so whatever a handler writes under it lies within the bytes the transports copy back.
    const uint32_t held = at < b.size ? b.size - at : 0;
    return asked < held ? asked : held;
}
} // namespace

// ---- hotspots ---------------------------------------------------------------------------------

int32_t CAPI_ActivateAllHotspots(Block& b) { return IMPL_ActivateAllHotspots(b.U32(60), b.U32(64)); }

int32_t CAPI_ActivateHotspot(Block& b) {
    const char* id = b.Text(70);
    return id ? IMPL_ActivateHotspot(b.U32(60), b.U32(64), id) : VN_ERR_INVALID_PARAMETERS;
}

int32_t CAPI_DeleteHotspot(Block& b) {
    const char* id = b.Text(70);
    return id ? IMPL_DeleteHotspot(b.U32(64), id) : VN_ERR_INVALID_PARAMETERS;
}

int32_t CAPI_SetHotspotData(Block& b) {
    const char* id = b.Text(70);
    // The second string is looked up from the first, so the client has to pack them one behind the
    // other. Testing `data` alone is enough as long as NextText answers null for a null id; the
    // other handlers that chain strings rest on the same rule.
    const char* data = b.NextText(id);
    return data ? IMPL_SetHotspotData(b.U32(64), id, data) : VN_ERR_INVALID_PARAMETERS;
}

int32_t CAPI_SetHotspotIcon(Block& b) {
    const char* id = b.Text(70);
    return id ? IMPL_SetHotspotIcon(b.U32(64), id, b.S16(68)) : VN_ERR_INVALID_PARAMETERS;
}

int32_t CAPI_SetHotspotID(Block& b) {
    const char* id = b.Text(70);
    const char* next = b.NextText(id);
    return next ? IMPL_SetHotspotID(b.U32(64), id, next) : VN_ERR_INVALID_PARAMETERS;
}

int32_t CAPI_SetHotspotResourceID(Block& b) { return IMPL_SetHotspotResourceID(b.S16(60), b.S16(62)); }

int32_t CAPI_GetHotspotBLOB(Block& b) {
    const char* id = b.Text(68);
    if (!id) return VN_ERR_INVALID_PARAMETERS;
    // The blob goes right behind the id's terminator, so its offset moves with the id: a
    // four-letter id at 68 has its terminator at 72 and puts the blob at 73.
    const uint32_t at = 68 + uint32_t(strlen(id)) + 1;
    const uint32_t room = BytesAt(b, at, b.U16(64));
    const std::string hotspot = id;
    // The extra byte keeps data() pointing at real memory when the client leaves no room, a case
    // that is not refused here.
    std::vector<uint8_t> data(size_t(room) + 1, 0);
    uint16_t count = 0;
    const int32_t r = IMPL_GetHotspotBLOB(b.U32(60), hotspot.c_str(), uint16_t(room), data.data(), &count);
    if (r != 0) return r;
    // Holding the reported count to the room keeps the memcpy inside both the vector and the
    // client's block. The client reads the held count at 66, not the one the engine reported.
    const uint32_t n = count < room ? count : room;
    b.Put16(66, n);
    memcpy(b.p + at, data.data(), n);
    return r;
}

int32_t CAPI_PlaceHotspotBLOB(Block& b) {
    const uint32_t n = b.U16(64);
    // A length running past the block is refused rather than clipped, since a shortened blob would
    // be placed as if it were whole. In a 100-byte block 34 bytes from 66 pass and 35 fail.
    if (BytesAt(b, 66, n) != n) return VN_ERR_INVALID_PARAMETERS;
    return IMPL_PlaceHotspotBLOB(b.U32(60), uint16_t(n), b.p + 66);
}

int32_t CAPI_PlaceHotspot(Block& b) {
    const char* id = b.Text(86);
    if (!id) return VN_ERR_INVALID_PARAMETERS;
    return IMPL_PlaceHotspot(b.U32(60), b.S16(82), id, "", b.S16(84), b.S32(64), b.S32(68), b.S32(72), b.S32(76));
}

// ---- vector objects ---------------------------------------------------------------------------

int32_t CAPI_GetFirstVectorObjectID(Block& b) {
    uint32_t id = 0;
    const int32_t r = IMPL_GetFirstVectorObjectID(b.U32(60), &id);
    if (r == 0) b.Put32(60, id);
    return r;
}

int32_t CAPI_GetNextVectorObjectID(Block& b) {
    uint32_t id = 0;
    const int32_t r = IMPL_GetNextVectorObjectID(b.U32(60), b.U32(64), &id);
    // The found id replaces the argument read from 60, so a client walking the objects has to put
    // its own value back there, and the id it got at 64, before the next call.
    if (r == 0) b.Put32(60, id);
    return r;
}

int32_t CAPI_GetVectorObjectCount(Block& b) {
    int32_t n = 0;
    const int32_t r = IMPL_GetVectorObjectCount(b.U32(60), &n);
    if (r == 0) b.Put32(64, uint32_t(n));
    return r;
}

int32_t CAPI_GetVectorObjectDescSize(Block& b) {
    uint16_t size = 0;
    const int32_t r = IMPL_GetVectorObjectDescSize(b.U32(60), b.U32(64), &size);
    if (r == 0) b.Put16(68, size);
    return r;
}

int32_t CAPI_GetVectorObjectDescription(Block& b) {
    // The word at 70 is both the room the client offers and the first field of the record that
    // replaces it, so it has to be read before the reply is written.
    const uint32_t room = BytesAt(b, 70, b.U16(70));
    // Two spare bytes make sure the leading size word exists in the vector even when the room is 0
    // or 1; the copy below then takes just the bytes that are there.
    std::vector<uint8_t> desc(size_t(room) + 2, 0);
    // The record's first word carries the size, as the client sent it.
    memcpy(desc.data(), b.p + 70, room < 2 ? room : 2);
    uint16_t size = 0;
    const int32_t r = IMPL_GetVectorObjectDescription(b.U32(60), b.U32(64), uint16_t(room), desc.data(), &size);
    if (r != 0) return r;
    const uint32_t n = size < room ? size : room;
    b.Put16(68, n);
    memcpy(b.p + 70, desc.data(), n);
    return r;
}

int32_t CAPI_PlaceVectorObject(Block& b) {
    const uint32_t n = b.U16(68);
    if (BytesAt(b, 72, n) != n) return VN_ERR_INVALID_PARAMETERS;
    // The engine gets its own copy of the record, so nothing it changes there reaches the client's
    // block. The record is read from 72 here but returned from 70 by
    // CAPI_GetVectorObjectDescription, so a client has to move it before placing it again.
    std::vector<uint8_t> desc(b.p + 72, b.p + 72 + n);
    return IMPL_PlaceVectorObject(b.U32(60), desc.data(), uint16_t(n), 0, nullptr, nullptr);
}

int32_t CAPI_SelectVectorObject(Block& b) { return IMPL_SelectVectorObject(b.U32(60), b.U32(64), b.S16(68)); }
int32_t CAPI_DeleteVectorObject(Block& b) { return IMPL_DeleteVectorObject(b.U32(60), b.U32(64)); }
int32_t CAPI_DeleteObject(Block& b) { return IMPL_DeleteObject(b.U32(60)); }

// ---- user and object attributes ---------------------------------------------------------------

int32_t CAPI_GetUserAttribute(Block& b) {
    const char* id = b.Text(68);
    if (!id) return VN_ERR_INVALID_PARAMETERS;
    // The reply starts at 62 and runs over the id at 68 once it is longer than six bytes, so the
    // name is taken out of the block first.
    const std::string attr = id;
    const uint32_t room = BytesAt(b, 62, b.U16(64));
    if (room == 0) return VN_ERR_INVALID_PARAMETERS;
    std::vector<char> data(size_t(room) + 1, 0);
    uint16_t size = 0;
    // The size goes over as a signed 16-bit value. A room of 40000 would turn into -25536, so
    // anything larger is capped at 32767.
    const int32_t r =
        IMPL_GetUserAttribute(b.U32(60), attr.c_str(), int16_t(room > 32767 ? 32767 : room), &size, data.data());
    // The too-small warning still comes with a value, so the cut bytes and their count are stored
    // and the warning is passed on. Other nonzero results leave the block as it was.
    if (r != 0 && r != VN_WARN_BUFFER_TOO_SMALL) return r;
    const uint32_t n = size < room ? size : room;
    b.Put16(60, n);
    memcpy(b.p + 62, data.data(), n);
    return r;
}

int32_t CAPI_SetUserAttribute(Block& b) {
    const char* id = b.Text(68);
    if (!id) return VN_ERR_INVALID_PARAMETERS;
    const uint32_t at = 68 + uint32_t(strlen(id)) + 1;
    const uint32_t n = b.U16(66);
    // The value has to lie wholly inside the block, and its length has to survive the cast to
    // int16_t below. An empty value passes both tests.
    if (BytesAt(b, at, n) != n || n > 32767) return VN_ERR_INVALID_PARAMETERS;
    return IMPL_SetUserAttribute(b.U32(60), id, int16_t(n), b.Out(at));
}

int32_t CAPI_DeleteUserAttribute(Block& b) {
    const char* id = b.Text(68);
    return id ? IMPL_DeleteUserAttribute(b.U32(60), id) : VN_ERR_INVALID_PARAMETERS;
}

int32_t CAPI_GetObjectAttribute(Block& b) {
    const uint32_t layer = b.U32(60), object = b.U32(64);
    const int32_t attribute = b.U16(68);
    // IMPL_GetObjectAttribute takes no size, so the lambda drops the one it is offered and the
    // value has to fit kAttributeWork, terminator included. The tool attribute getters below work
    // the same way.
    return TextResult(b, 74, b.U16(72), kAttributeWork, [&](int32_t, char* out) {
        return IMPL_GetObjectAttribute(layer, object, attribute, out);
    });
}

int32_t CAPI_SetObjectAttribute(Block& b) {
    const char* value = b.Text(74);
    return value ? IMPL_SetObjectAttribute(b.U32(60), b.U32(64), b.U16(68), value, b.S16(70))
                 : VN_ERR_INVALID_PARAMETERS;
}

// ---- symbols and text -------------------------------------------------------------------------

int32_t CAPI_PlaceSymbol(Block& b) { return IMPL_PlaceSymbol(b.U32(60), b.S16(72), b.S32(64), b.S32(68)); }

int32_t CAPI_SaveSymbol(Block& b) {
    const char* name = b.Text(64);
    const char* label = b.NextText(name);
    return label ? IMPL_SaveSymbol(b.U32(60), name, label) : VN_ERR_INVALID_PARAMETERS;
}

int32_t CAPI_RefreshSymbolPalette(Block&) { return IMPL_RefreshSymbolPalette(); }

int32_t CAPI_PlaceText(Block& b) {
    const char* text = b.Text(98);
    const char* font = b.NextText(text);
    // Both strings have to be present, but the font may be empty and then goes on as null. A
    // client without a font still has to send its terminator.
    if (!font) return VN_ERR_INVALID_PARAMETERS;
    return IMPL_PlaceText(b.U32(72), b.S16(88), b.S32(76), b.S32(80), text, b.S32(84), b.S16(90), b.F64(64),
                          b.S16(92), *font ? font : nullptr, b.S16(94), b.S16(96));
}

int32_t CAPI_ExtractText(Block& b) {
    const char* name = b.Text(68);
    if (!name) return VN_ERR_INVALID_PARAMETERS;
    int32_t count = 0;
    const int32_t r = IMPL_ExtractText(b.U32(60), name, b.S32(64), &count);
    if (r == 0) b.Put32(60, uint32_t(count));
    return r;
}

int32_t CAPI_FindTextMatch(Block& b) {
    const char* text = b.Text(70);
    return text ? IMPL_FindTextMatch(b.U32(60), text, b.U16(64), b.S16(66)) : VN_ERR_INVALID_PARAMETERS;
}

int32_t CAPI_ShowTextMatch(Block& b) { return IMPL_ShowTextMatch(b.U32(60), b.S16(68)); }

int32_t CAPI_TextSearch(Block& b) {
    const char* text = b.Text(80);
    if (!text) return VN_ERR_INVALID_PARAMETERS;
    const std::string search = text;
    // The room is worked out before the results are stored, because y2 lands on 76 where the
    // client's size was. The search text is copied for a like reason: the type at 80 and the match
    // from 82 cover it.
    const int32_t room = b.Room(82, b.U16(76));
    std::vector<char> match(size_t(room) + 1, 0);
    int32_t count = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int16_t type = 0;
    const int32_t r = IMPL_TextSearch(b.U32(60), b.U32(64), b.S32(68), search.c_str(), b.S32(72), &count, &type, &x1,
                                      &y1, &x2, &y2, int16_t(room > 32767 ? 32767 : room), match.data());
    if (r != 0 && r != VN_WARN_BUFFER_TOO_SMALL) return r;
    b.Put32(60, uint32_t(count));
    b.Put32(64, uint32_t(x1));
    b.Put32(68, uint32_t(y1));
    b.Put32(72, uint32_t(x2));
    b.Put32(76, uint32_t(y2));
    b.Put16(80, uint16_t(type));
    if (room > 0) {
        // The whole room is copied, so its last byte is forced to zero to end the string inside
        // it: a room of 10 carries at most nine characters. Without the check above, a room of 0
        // would index before the vector.
        match[size_t(room) - 1] = 0;
        memcpy(b.Out(82), match.data(), size_t(room));
    }
    return r;
}

int32_t CAPI_TextReplace(Block& b) {
    const char* search = b.Text(80);
    const char* replace = b.NextText(search);
    if (!replace) return VN_ERR_INVALID_PARAMETERS;
    int32_t count = 0;
    const int32_t r = IMPL_TextReplace(b.U32(60), b.U32(64), b.S32(68), search, replace, b.S32(72), &count);
    // The count takes the place of the argument at 60 on success only; after a failure that word
    // still holds what the client sent.
    if (r == 0) b.Put32(60, uint32_t(count));
    return r;
}

// ---- tool attributes --------------------------------------------------------------------------

int32_t CAPI_GetSystemToolAttribute(Block& b) {
    const int32_t tool = b.U16(64), attribute = b.U16(66);
    return TextResult(b, 72, b.U16(70), kAttributeWork, [&](int32_t, char* out) {
        return IMPL_GetSystemToolAttribute(tool, attribute, out);
    });
}

int32_t CAPI_SetSystemToolAttribute(Block& b) {
    const char* value = b.Text(72);
    return value ? IMPL_SetSystemToolAttribute(b.U16(64), b.U16(66), value, b.S16(68)) : VN_ERR_INVALID_PARAMETERS;
}

int32_t CAPI_GetLayerToolAttribute(Block& b) {
    const uint32_t layer = b.U32(60);
    const int32_t tool = b.U16(64), attribute = b.U16(66);
    return TextResult(b, 72, b.U16(70), kAttributeWork, [&](int32_t, char* out) {
        return IMPL_GetLayerToolAttribute(layer, tool, attribute, out);
    });
}

int32_t CAPI_SetLayerToolAttribute(Block& b) {
    const char* value = b.Text(72);
    return value ? IMPL_SetLayerToolAttribute(b.U32(60), b.U16(64), b.U16(66), value, b.S16(68))
                 : VN_ERR_INVALID_PARAMETERS;
}

int32_t CAPI_GetToolAttribute(Block& b) {
    const uint32_t object = b.U32(60);
    const int32_t tool = b.U16(64), attribute = b.U16(66);
    return TextResult(b, 72, b.U16(70), kAttributeWork, [&](int32_t, char* out) {
        return IMPL_GetToolAttribute(object, tool, attribute, out);
    });
}

int32_t CAPI_SetToolAttribute(Block& b) {
    // The tool setters read the value at 72, where the getters leave theirs, but also take a
    // signed word at 68 that the getters do not look at.
    const char* value = b.Text(72);
    return value ? IMPL_SetToolAttribute(b.U32(60), b.U16(64), b.U16(66), value, b.S16(68))
                 : VN_ERR_INVALID_PARAMETERS;
}

} // namespace vx::capi
