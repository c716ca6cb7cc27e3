// Named data on objects and on the system for clients, with the block entries and block
// attribute values that the drawing readers keep in one text attribute.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "vx/api.h"
#include "vx/doc.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/obj.h"

#include "impl/api_frame.h"
#include "impl/api_vector_util.h"

using vx::api::PtrArg;

namespace {

// Stores, reads and deletes named data on an object, or on the system when the id is -1. Reading
// and writing fall back from a document to its first page and then to that page's first child;
// deleting does not. If a requested block name or block attribute isn't stored under its own name,
// the reader extracts it from the one text kept under this name. A successful write also refreshes
// the watermarks that may show the data.
constexpr const char* kBlockData = "*** DWG Block Attribute Data ***";
constexpr const char* kBlockNames = "*** DWG Block name ***";
// Left open at the end because it is searched for inside the requested name, where the tag
// follows. The name of the block data itself contains it as well.
constexpr const char* kBlockAttribute = "*** DWG Block Attribute";
constexpr std::string_view kBlockName = "Block Name:";
constexpr std::string_view kInsertHandle = "Block Insert Handle:";
constexpr size_t kWorkBuffer = 1024;
// The prefix above has 23 characters and one separator follows, so the tag begins at index 24.
constexpr size_t kTagStart = 24;
constexpr int32_t kCurrentPage = 107;
constexpr int32_t kWatermarksValid = 10;

// A null object gives -1, so callers can compare the type without a null test of their own.
int32_t TypeOf(OBJ_Object* o) { return o ? OBJ_GetTypeTrace(o, VX_HERE) : -1; }
// Pages share the document class, so they have to be excluded by type.
bool IsDocument(OBJ_Object* o) { return o && OBJ_GetClassTrace(o, VX_HERE) == OBJ_CLASS_DOCUMENT && TypeOf(o) != OBJ_TYPE_PAGE; }
OBJ_Object* FirstPage(OBJ_Object* doc) {
    return reinterpret_cast<OBJ_Object*>(DOC_Get(doc, DOC_GET_FIRST_PAGE, 0, 0));
}
OBJ_Object* FirstChild(OBJ_Object* o) { return o ? OBJ_GetFirstChildTrace(o, VX_HERE) : nullptr; }

// The value of an attribute on the object, else on its document's first page, else on that
// page's first layer; the bytes and their length, without a stored terminator.
bool FindValue(OBJ_Object* o, const char* name, std::string* value) {
    // Slot 0 is tried even when it is null, because a null owner stands for the system; null in
    // the later slots means there is no such page or layer.
    OBJ_Object* chain[3] = {o, nullptr, nullptr};
    if (o && IsDocument(o)) chain[1] = FirstPage(o), chain[2] = FirstChild(chain[1]);
    else if (TypeOf(o) == OBJ_TYPE_PAGE) chain[1] = FirstChild(o);
    for (int i = 0; i < 3; ++i) {
        OBJ_Object* owner = chain[i];
        if (i > 0 && !owner) continue;
        int32_t size = 0;
        const auto* v = static_cast<const char*>(ISL_GetUserAttribute(owner, name, &size));
        // An empty value counts as missing, so the search moves on to the next owner.
        if (!v || size <= 0) continue;
        // The length is bounded by the stored size, so data without a terminator is not read past
        // its end.
        value->assign(v, strnlen(v, size_t(size)));
        return true;
    }
    return false;
}

// The value into the caller's buffer of `room` bytes: 2 when it had to be cut.
int32_t CopyOut(const std::string& value, char* out, int32_t room, uint16_t* pDataSize) {
    // A single space is the stored form of an empty value and is returned as an empty string.
    std::string v = value == " " ? std::string() : value;
    int32_t result = 0;
    size_t n = v.size();
    // Ten characters into a buffer of ten are cut to nine plus the terminator, and the result is
    // 2. The room must be at least 1.
    if (n >= size_t(room)) n = size_t(room) - 1, result = 2;
    if (n) memcpy(out, v.data(), n);
    out[n] = 0;
    // Reports the bytes copied without the terminator, not the full length of a value that was
    // cut.
    if (pDataSize) *pDataSize = uint16_t(n);
    return result;
}

} // namespace

// Each "Block Name:" entry with its insert handle and ';', up to the work buffer; a name
// without them ends the scan.
extern "C" size_t API_BlockNamesFromData(const char* data, char* out, size_t room) {
    if (!out || room == 0) return 0;
    out[0] = 0;
    if (!data) return 0;
    const std::string_view d(data);
    std::string work;
    size_t at = d.find(kBlockName);
    while (at != std::string_view::npos) {
        const size_t handle = d.find(kInsertHandle, at + kBlockName.size());
        // A missing handle passes its npos on to end, so one test below covers both cases.
        const size_t end = handle == std::string_view::npos ? handle : d.find(';', handle + kInsertHandle.size());
        if (end == std::string_view::npos) break;
        // The work text stays below 1024 characters by leaving out whole entries; the final copy,
        // however, may cut an entry to fit the caller's room.
        if (work.size() + (end + 1 - at) >= kWorkBuffer) break;
        work.append(d.substr(at, end + 1 - at));
        at = d.find(kBlockName, end + 1);
    }
    const size_t n = work.size() < room - 1 ? work.size() : room - 1;
    memcpy(out, work.data(), n);
    out[n] = 0;
    return n;
}

// The value that follows a tag: after the first ';' behind it, before any later "Block Name:",
// up to its own last ';'. Empty when the tag or the ';' is missing.
extern "C" size_t API_BlockAttributeFromData(const char* data, const char* tag, char* out, size_t room) {
    if (!out || room == 0) return 0;
    out[0] = 0;
    if (!data || !tag || !*tag) return 0;
    const std::string_view d(data);
    const size_t t = d.find(tag);
    const size_t semi = t == std::string_view::npos ? t : d.find(';', t + strlen(tag));
    if (semi == std::string_view::npos) return 0;
    std::string_view v = d.substr(semi + 1);
    // Without this cut the value would run on into the entries of the following block.
    if (const size_t next = v.find(kBlockName); next != std::string_view::npos) v = v.substr(0, next);
    const size_t last = v.rfind(';');
    // For tag T1 in "T1;red;Block Name:B;" the text is "red;" after the cut above, and the closing
    // ';' is kept. With "a;b;c" the result is "a;b;".
    v = last == std::string_view::npos ? std::string_view() : v.substr(0, last + 1);
    const size_t n = v.size() < room - 1 ? v.size() : room - 1;
    if (n) memcpy(out, v.data(), n);
    out[n] = 0;
    return n;
}

// The tag of a block attribute id: from its 25th character to the next '*', no trailing space.
extern "C" size_t API_BlockAttributeTag(const char* attrID, char* out, size_t room) {
    if (!out || room == 0) return 0;
    out[0] = 0;
    // Must precede the pointer step below, which would otherwise pass the end of a short id.
    if (!attrID || strlen(attrID) <= kTagStart) return 0;
    std::string_view s(attrID + kTagStart);
    // "*** DWG Block Attribute COLOR ***" leaves "COLOR " here, and the loop drops the space.
    // Without a '*' the rest of the id is taken.
    s = s.substr(0, s.find('*'));
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    const size_t n = s.size() < room - 1 ? s.size() : room - 1;
    if (n) memcpy(out, s.data(), n);
    out[n] = 0;
    return n;
}

int32_t IMPL_GetUserAttribute(uint32_t objID, const char* attrID, int16_t attrDataSize, uint16_t* pDataSize,
                              char* attrData) {
    VN_IMPL_FRAME("GetUserAttribute", "objID=%ld, attrID=%s, attrDataSize=%d, pDataSize=%#lX, attrData=%#lX",
                  long(int32_t(objID)), attrID ? attrID : "", int(attrDataSize), PtrArg(pDataSize), PtrArg(attrData));
    OBJ_Object* o = nullptr;
    if (int32_t(objID) != -1) {
        // Id 0 is turned into null without a lookup and so fails as an invalid object; -1 skips
        // this block and leaves o null for the system.
        o = call.Need(objID ? OBJ_GetObjectFromIDTrace(objID, VX_HERE) : nullptr, VN_ERR_INVALID_OBJECT);
        call.Check(TypeOf(o) != OBJ_TYPE_DOCWIN, VN_ERR_INVALID_OBJECT);
    }
    call.Check(attrID && *attrID && attrData && attrDataSize > 0, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    // Cleared once the arguments are known to be usable, so the failure and no-data returns below
    // leave an empty string and a size of 0.
    attrData[0] = 0;
    if (pDataSize) *pDataSize = 0;
    std::string value;
    // A value stored under the requested name wins over one derived from the block data.
    if (FindValue(o, attrID, &value)) return call.Finish(CopyOut(value, attrData, attrDataSize, pDataSize));
    const bool names = strcmp(attrID, kBlockNames) == 0;
    if (!names && !strstr(attrID, kBlockAttribute)) return call.Finish(VN_ERR_FAILURE);
    std::string data;
    // Missing block data is not an error: the caller gets 0 and the empty string.
    if (!FindValue(o, kBlockData, &data) || data == " ") return 0;
    std::string text(kWorkBuffer, '\0');
    size_t n = 0;
    if (names) {
        n = API_BlockNamesFromData(data.c_str(), text.data(), text.size());
    } else {
        char tag[256];
        API_BlockAttributeTag(attrID, tag, sizeof tag);
        // The value is a part of the data, so a buffer of the data's size plus a terminator can't
        // cut it.
        text.assign(data.size() + 1, '\0');
        n = API_BlockAttributeFromData(data.c_str(), tag, text.data(), text.size());
    }
    text.resize(n);
    // The cut result of 2 is dropped here, so a shortened block text still returns 0, unlike a
    // stored value.
    CopyOut(text, attrData, attrDataSize, pDataSize);
    return 0;
}

int32_t IMPL_SetUserAttribute(uint32_t objID, const char* attrID, int16_t attrDataSize, const char* attrData) {
    VN_IMPL_FRAME("SetUserAttribute", "objID=%ld, attrID=%s, attrDataSize=%d, attrData=%#lX", long(int32_t(objID)),
                  attrID ? attrID : "", int(attrDataSize), PtrArg(attrData));
    const bool system = int32_t(objID) == -1;
    OBJ_Object* o = nullptr;
    if (!system) {
        o = call.Need(objID ? OBJ_GetObjectFromIDTrace(objID, VX_HERE) : nullptr, VN_ERR_INVALID_OBJECT);
        if (TypeOf(o) == OBJ_TYPE_DOCWIN) {
            // A window is replaced by the root object of its current page, so the data goes there
            // and not on the window. The reader rejects windows instead.
            OBJ_Object* page = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(o, kCurrentPage));
            o = call.Need(page ? OBJ_GetRootTrace(page, VX_HERE) : nullptr, VN_ERR_INVALID_OBJECT);
        }
    }
    call.Check(attrID && attrData && attrDataSize >= 0, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    OBJ_Object* owner = o;
    VXSTATUS rc = ISL_SetUserAttribute(owner, attrID, attrDataSize, attrData);
    // Updating owner is what lets the next step continue from the first page to its first child
    // when the page refuses the data too.
    if (rc != 0 && o && IsDocument(o)) rc = ISL_SetUserAttribute(owner = FirstPage(o), attrID, attrDataSize, attrData);
    if (rc != 0 && owner && TypeOf(owner) == OBJ_TYPE_PAGE)
        rc = ISL_SetUserAttribute(owner = FirstChild(owner), attrID, attrDataSize, attrData);
    if (rc != 0) return call.Finish(VN_ERR_FAILURE);
    // The refresh follows the object the caller named, not the owner that finally took the data: a
    // document refreshes its loaded pages even when the value landed on its first page.
    if (system) {
        DOC_UpdateAllWatermarks();
    } else if (TypeOf(o) == OBJ_TYPE_PAGE) {
        if (DOC_Validate(o, kWatermarksValid, 0, 0)) DOC_CreateWatermarks(o);
    } else if (IsDocument(o)) {
        for (auto* p = reinterpret_cast<OBJ_Object*>(DOC_Get(o, DOC_GET_FIRST_PAGE, 0, 0)); p;
             p = reinterpret_cast<OBJ_Object*>(DOC_Get(p, DOC_GET_NEXT_LOADED, 0, 0)))
            if (DOC_Validate(p, kWatermarksValid, 0, 0)) DOC_CreateWatermarks(p);
    }
    return 0;
}

int32_t IMPL_DeleteUserAttribute(uint32_t objID, const char* attrID) {
    VN_IMPL_FRAME("DeleteUserAttribute", "objID=%ld, attrID=%s", long(int32_t(objID)), attrID ? attrID : "");
    OBJ_Object* o = nullptr;
    if (int32_t(objID) != -1)
        o = call.Need(objID ? OBJ_GetObjectFromIDTrace(objID, VX_HERE) : nullptr, VN_ERR_INVALID_OBJECT);
    call.Check(attrID && *attrID, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    // Acts on the named object alone, so a value that the reader found on the first page or its
    // first child is not removed through the document's id.
    return call.Finish(ISL_DeleteUserAttribute(o, attrID) != 0 ? VN_ERR_FAILURE : 0);
}
