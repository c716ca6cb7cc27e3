// The default interface against the feature interfaces: every slot from 7 to 125 is walked
// from the type library's tables; a forwarded member and the feature member it names make
// the same engine calls (through a recording engine) and give the same results.
#include "docpane_fixture.h"

#include <cstring>
#include <map>
#include <sstream>

namespace dptest {
namespace {

// One text line for each engine call made through the recording engine, in call order. The walk
// clears it before each of the two calls it compares, so its content belongs to the latest one
// alone.
std::vector<std::string> g_calls;

// Renders an argument so that equal calls give equal text. A string is shown by its content, with
// null shown like the empty string. Any other pointer becomes "p", because the two calls being
// compared pass buffers at different addresses.
template <typename T>
std::string Show(T v) {
    if constexpr (std::is_same_v<T, const char*>) return std::string("\"") + (v ? v : "") + "\"";
    else if constexpr (std::is_pointer_v<T>) return "p";
    else return std::to_string(v);
}
// Out places get fixed values, so both calls see the same engine.
template <typename T>
void Fill(T v) {
    // The branches are picked by the argument's static type, so a type not named here is left
    // untouched. Each branch accepts a null pointer.
    if constexpr (std::is_same_v<T, int32_t*> || std::is_same_v<T, uint32_t*>) {
        if (v) *v = 7;
    } else if constexpr (std::is_same_v<T, int16_t*> || std::is_same_v<T, uint16_t*>) {
        if (v) *v = 3;
    } else if constexpr (std::is_same_v<T, double*>) {
        if (v) *v = 1.5;
    } else if constexpr (std::is_same_v<T, char**>) {
        // The string out is set to null, not to text, so the recording engine has no memory to
        // hand over and free.
        if (v) *v = nullptr;
    }
}

template <int I, typename F>
struct Rec;
template <int I, typename R, typename... A>
struct Rec<I, R (*)(A...)> {
    static R Call(A... a) {
        // The line is built before the out places are filled, so it shows what the caller passed.
        // The comma folds run from left to right, keeping the declared order: unloading document
        // 901 through member 3 gives "3 901".
        std::string s = std::to_string(I);
        ((s += " " + Show(a)), ...);
        (Fill(a), ...);
        g_calls.push_back(s);
        return R(0);
    }
};

// Replaces the entries of the engine that the control under test uses, so a test must call it
// after any step that needs the real engine, such as NewDocument. The fixture calls
// iDOCPANE_ResetEngineForTests around each test, so a test does not undo this itself.
void RecordEverything() {
    DOCPANE_Engine* e = iDOCPANE_EngineForTests();
// The recorder's type comes from the member itself, so a changed signature needs no edit here. The
// numbers are mere labels for the recorded text, but each must stay unique, or a call forwarded to
// the wrong member could compare equal.
#define REC(n, m) e->m = &Rec<n, decltype(e->m)>::Call
    REC(1, LoadMemoryDocument); REC(2, LoadDocument); REC(3, UnloadDocument); REC(4, NewPage); REC(5, NewLayer);
    REC(6, ImportLayer); REC(7, ImportPage); REC(8, ImportLayerToRegion); REC(9, DeleteObject); REC(10, ReorderLayers);
    REC(11, ReorderPage); REC(12, GetNumberPages); REC(13, GetNumberLayers); REC(14, GetPageNumber);
    REC(15, SaveObject); REC(16, CreatePreviewFile); REC(17, GetFilename); REC(18, SetFilename);
    REC(19, GetFileFormat); REC(20, SetFileFormat); REC(21, GetSourceFormat); REC(22, GetProperty);
    REC(23, SetProperty); REC(24, GetPropertyString); REC(25, SetPropertyString); REC(26, GetUserAttribute);
    REC(27, SetUserAttribute); REC(28, DeleteUserAttribute); REC(29, GetObjectMER); REC(30, GetPageCalibration);
    REC(31, SetPageCalibration); REC(32, GetLayerResolution); REC(33, GetLayerInfo); REC(34, GetFileType);
    REC(35, GetFileTypeName); REC(36, GetFormatExtension); REC(37, LoadPenMappingFile); REC(38, UnloadPenMappingTable);
    REC(39, AttachPenMappingTable); REC(40, EnumerateDocumentPens); REC(41, InternetFileDownload);
    REC(42, InternetFileUpload); REC(43, InternetFileHTTPUpload); REC(44, FlushDownloadDirectory);
#undef REC
}

// One call's arguments in declared order: values for the ins, places for the outs.
struct Frame {
    // What the invokers read through CallFrame. An out argument in it points into places or
    // variants below, so those vectors must not be resized once the constructor has run.
    std::vector<Variant> args;
    // Raw storage for outs that are not variants, 16 zeroed bytes each. Zeroing matters: an out
    // that is never written then reads as 0 or as a null string.
    std::vector<std::array<uint8_t, 16>> places;
    std::vector<Variant> variants;
    std::vector<const ParamDesc*> params;
    explicit Frame(const MemberDesc& m) : args(m.paramCount), places(m.paramCount), variants(m.paramCount) {
        for (uint8_t i = 0; i < m.paramCount; ++i) {
            const ParamDesc& p = m.params[i];
            params.push_back(&p);
            places[i].fill(0);
            // An out argument carries its type with VT_BYREF added and the address to write to: an
            // int32_t out is VT_I4 | VT_BYREF pointing at places[i]. A variant out points at a
            // constructed Variant instead, since raw bytes would not do for one.
            if (p.flags & PARAMFLAG_FOUT) {
                args[i].vt = VARTYPE(p.vt | VT_BYREF);
                args[i].byref = p.vt == VT_VARIANT ? static_cast<void*>(&variants[i]) : places[i].data();
                continue;
            }
            switch (p.vt) {
            case VT_I2: args[i] = Variant::I2(1); break;
            case VT_I4: args[i] = Variant::I4(0); break;
            case VT_R8: args[i] = Variant::R8(0.5); break;
            case VT_BOOL: args[i] = Variant::Bool(false); break;
            case VT_BSTR: args[i] = Variant::Str("name.tif"); break;
            // An incoming variant stays empty, as the default constructor left it.
            case VT_VARIANT: break;
            // Every type not listed above is passed an array with no elements.
            default: args[i] = Variant::OwnArray(SafeArrayCreateVector(VT_I4, 0, 0), VT_I4); break;
            }
        }
    }
    // A string out lies in places as bare pointer bytes that no wrapper owns, so it is freed here.
    // An out the call never wrote is still null, which SysFreeString accepts.
    ~Frame() {
        for (size_t i = 0; i < params.size(); ++i)
            if ((params[i]->flags & PARAMFLAG_FOUT) && params[i]->vt == VT_BSTR) {
                BSTR b;
                // The bytes are copied out because a byte array promises neither the alignment nor
                // the type of a BSTR.
                memcpy(&b, places[i].data(), sizeof b);
                SysFreeString(b);
            }
    }
    // What the outs hold, as text.
    std::string Outs() const {
        std::string s;
        for (size_t i = 0; i < params.size(); ++i) {
            if (!(params[i]->flags & PARAMFLAG_FOUT)) continue;
            if (params[i]->vt == VT_BSTR) {
                BSTR b;
                memcpy(&b, places[i].data(), sizeof b);
                // Null and empty strings give different text, so a member answering one where its
                // counterpart answers the other is noticed.
                s += b ? "\"" + BstrToUtf8(b) + "\" " : "null ";
            } else if (params[i]->vt == VT_VARIANT) {
                // Of a variant only its type is compared, not its value.
                s += "v" + std::to_string(variants[i].vt) + " ";
            } else {
                // All 16 bytes are listed, not just those of the declared type, so a write that is
                // too wide shows as well. On a little-endian machine an int32_t out of 7 gives
                // "7,0,0,0," followed by twelve zeros.
                for (uint8_t c : places[i]) s += std::to_string(c) + ",";
                s += " ";
            }
        }
        return s;
    }
};

// The returned description belongs to the type info placed in keep, so keep has to live as long as
// the pointer is used. A failed lookup gives null.
const InterfaceDesc* Described(ITypeLib* lib, const IID& iid, Ptr<ITypeInfo>* keep) {
    if (FAILED(lib->GetTypeInfoOfGuid(iid, keep->put()))) return nullptr;
    return &(*keep)->Desc();
}

using DefaultInterface = DocpaneTest;

TEST_F(DefaultInterface, EverySlotActsAsTheFeatureMemberItNames) {
    Ptr<IQuorelDoc> doc = Make();
    ASSERT_EQ(doc->NewDocument(), S_OK);
    // Comes after NewDocument, so the document was made by the engine's own entries and only the
    // calls below are recorded.
    RecordEverything();

    Ptr<ITypeLib> lib;
    const TypeLibDesc& d = QUORELDOCUMENTLib_Library();
    ASSERT_EQ(LoadRegTypeLib(d.libid, d.major, d.minor, d.lcid, lib.put()), S_OK);
    // Element 0 holds the default interface's type info, elements 1 to 5 those of the features in
    // their array order.
    Ptr<ITypeInfo> keep[6];
    const InterfaceDesc* def = Described(lib.get(), IID_IQuorelDoc, &keep[0]);
    ASSERT_TRUE(def);
    // The default interface takes the save interface's label, information string and header
    // rotation, so that interface is searched before the properties one.
    struct Feature {
        const IID* iid;
        // The exact interface pointer, since invoke takes it untyped and could not adjust it. The
        // temporary Ptr it came from is gone; doc keeps the control alive, and with it this
        // pointer.
        void* object;
        const InterfaceDesc* desc;
    } features[] = {{&IID_IDocContents, As<IDocContents>(doc).get(), nullptr},
                    {&IID_IDocSave, As<IDocSave>(doc).get(), nullptr},
                    {&IID_IDocProperties, As<IDocProperties>(doc).get(), nullptr},
                    {&IID_IFileProperties, As<IFileProperties>(doc).get(), nullptr},
                    {&IID_IPenMapping, As<IPenMapping>(doc).get(), nullptr}};
    for (size_t i = 0; i < 5; ++i) features[i].desc = Described(lib.get(), *features[i].iid, &keep[i + 1]);
    const std::map<std::string, std::pair<std::string, std::string>> renamed = {
        {"DestFilename", {"IDocSave", "filename"}},
        {"DestFormat", {"IDocSave", "format"}},
        {"SourceFilename", {"IDocProperties", "filename"}},
        {"SourceFormat", {"IDocProperties", "format"}},
        {"DocumentPropDialogAvailability", {"IDocProperties", "DocumentPropertiesDialogAvailability"}}};
    // Members not compared with a feature interface. These are 19 names but 24 members, because
    // the get and the put of a property are separate entries in the table.
    const std::vector<std::string> own = {"FirstPageID", "RootID", "NewestObjectID", "_RootID", "CloseDocument",
                                          "ErrorMessage", "ObjectExtentX1", "ObjectExtentX2", "ObjectExtentY1",
                                          "ObjectExtentY2", "OpenFile", "PageCalibrationScaleFactor",
                                          "PageCalibrationSet", "PageCalibrationUnits", "pageID", "ControlInfo",
                                          "Reserved", "LoadMemoryDocument", "AboutBox"};

    // Slots 0 to 6 are the three methods of IUnknown and the four of IDispatch.
    uint16_t expectSlot = 7;
    int forwarded = 0, owned = 0, puts = 0;
    size_t recorded = 0;
    for (uint32_t k = 0; k < def->memberCount; ++k) {
        const MemberDesc& m = def->members[k];
        // Counted for every member, also those skipped below, so a member added, dropped or moved
        // in the table breaks the sequence here.
        EXPECT_EQ(m.slot, expectSlot++) << m.name;
        if (std::find(own.begin(), own.end(), m.name) != own.end()) {
            ++owned;
            continue;
        }
        std::string iface, name = m.name;
        // A renamed member also fixes the interface to search. DestFilename becomes "filename" in
        // IDocSave; without the interface, "filename" alone could not be told from the one in
        // IDocProperties that SourceFilename stands for.
        if (auto it = renamed.find(m.name); it != renamed.end()) iface = it->second.first, name = it->second.second;
        const Feature* feature = nullptr;
        const MemberDesc* target = nullptr;
        for (const Feature& f : features) {
            if (!iface.empty() && iface != f.desc->name) continue;
            // The kind is compared too, because a property's get and put share one name. The first
            // match wins, which is why the order of features matters.
            for (uint32_t j = 0; j < f.desc->memberCount && !target; ++j)
                if (name == f.desc->members[j].name && f.desc->members[j].kind == m.kind) target = &f.desc->members[j];
            if (target) {
                feature = &f;
                break;
            }
        }
        if (!target) {
            // A put that only takes the value answers by itself: S_FALSE for the import
            // page availability, S_OK for the others.
            EXPECT_EQ(m.kind, MemberKind::PropPut) << m.name << " has no feature member";
            ++puts;
            Frame f(m);
            CallFrame cf{f.args.data()};
            EXPECT_EQ(m.invoke(static_cast<IQuorelDoc*>(doc.get()), cf),
                      std::string(m.name) == "ImportPageDialogAvailability" ? S_FALSE : S_OK)
                << m.name;
            continue;
        }
        // Stops the test on a mismatch, since argument frames of different lengths would make the
        // comparison below meaningless.
        ASSERT_EQ(target->paramCount, m.paramCount) << m.name;
        ++forwarded;
        // Each call gets its own frame, built from its own description, so no out value of the
        // first can pass for a result of the second.
        Frame a(m), b(*target);
        CallFrame ca{a.args.data()}, cb{b.args.data()};
        g_calls.clear();
        HRESULT ha = m.invoke(static_cast<IQuorelDoc*>(doc.get()), ca);
        // Copied before the list is cleared for the second call.
        std::vector<std::string> callsA = g_calls;
        g_calls.clear();
        HRESULT hb = target->invoke(feature->object, cb);
        EXPECT_EQ(ha, hb) << m.name;
        EXPECT_EQ(callsA, g_calls) << m.name;
        // Two empty lists also compare equal; the total checked at the end shows that the
        // recorders were really reached.
        recorded += callsA.size();
        EXPECT_EQ(a.Outs(), b.Outs()) << m.name;
    }
    EXPECT_EQ(expectSlot, 126) << "slots 7 to 125";
    EXPECT_EQ(owned, 24);
    EXPECT_EQ(puts, 7);
    // The 119 members of slots 7 to 125 less the 24 own ones and the 7 value-only puts leave 88
    // forwarded.
    EXPECT_EQ(forwarded, 119 - 24 - 7);
    EXPECT_GT(recorded, 40u) << "the engine calls went through the recording engine";
}

// The walk above calls the invokers directly; here the calls go through IDispatch::Invoke, with
// its dispatch ids, argument arrays and exception record.
TEST_F(DefaultInterface, LateBoundCallsReachTheSameMembers) {
    Ptr<IQuorelDoc> doc = Make();
    ASSERT_EQ(doc->OpenFile(B(Tiff("late", 2)).get()), S_OK);
    Variant viaDefault, viaContents;
    DispParams none;
    ASSERT_EQ(doc->Invoke(IQuorelDoc_Id::NumberOfPages, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &viaDefault,
                          nullptr, nullptr),
              S_OK);
    ASSERT_EQ(As<IDocContents>(doc)->Invoke(IDocContents_Id::NumberOfPages, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none,
                                            &viaContents, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(viaDefault.iVal, 2);
    EXPECT_EQ(viaContents.iVal, 2);
    Variant root;
    ASSERT_EQ(doc->Invoke(DISPID_VALUE, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &root, nullptr, nullptr), S_OK);
    int32_t id = 0;
    doc->get_RootID(&id);
    EXPECT_EQ(root.lVal, id) << "_RootID is the control's value";
    // The save interface's failures come back with their text.
    Variant args[1] = {Variant::I4(0)}, result;
    DispParams one{args, nullptr, 1, 0};
    ExcepInfo excep;
    Ptr<IDocSave> save = As<IDocSave>(doc);
    EXPECT_EQ(save->Invoke(IDocSave_Id::HeaderRotation, GUID_NULL, 0, DISPATCH_PROPERTYGET, &one, &result, &excep,
                           nullptr),
              DISP_E_EXCEPTION);
    // Invoke itself answers only DISP_E_EXCEPTION; the control's own code has to be read from the
    // exception record.
    EXPECT_EQ(excep.scode, -45) << "a page id is no raster layer";
}

} // namespace
} // namespace dptest
