// Colour management on LittleCMS, offered as the virtual module "mscms.dll". Profiles are
// kept as checked copies of their bytes; a transform keeps its two profiles and makes one
// LittleCMS transform per pair of bitmap formats it is asked to translate.
#include "os/icm.h"

#include "icm_internal.h"
#include "os/folders.h"
#include "os/module.h"
#include "os/never_destroyed.h"
#include "os/path.h"
#include "os/safefile.h"
#include "gdi/gdi_internal.h"
#include "print/print_internal.h"

#include <lcms2.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lazy_library.h"

// LittleCMS is opened at the first colour transform (lazy_library.h), not at every start.
namespace os::icm::lib {
// The code below calls these as lib:: functions, so another LittleCMS function called that way
// needs its own entry here.
OS_LAZY_ENTRY("liblcms2.so.2", cmsBuildGamma)
OS_LAZY_ENTRY("liblcms2.so.2", cmsCloseProfile)
OS_LAZY_ENTRY("liblcms2.so.2", cmsCreateRGBProfile)
OS_LAZY_ENTRY("liblcms2.so.2", cmsCreateTransform)
OS_LAZY_ENTRY("liblcms2.so.2", cmsCreate_sRGBProfile)
OS_LAZY_ENTRY("liblcms2.so.2", cmsDeleteTransform)
OS_LAZY_ENTRY("liblcms2.so.2", cmsDoTransformLineStride)
OS_LAZY_ENTRY("liblcms2.so.2", cmsFreeToneCurve)
OS_LAZY_ENTRY("liblcms2.so.2", cmsGetColorSpace)
OS_LAZY_ENTRY("liblcms2.so.2", cmsGetDeviceClass)
OS_LAZY_ENTRY("liblcms2.so.2", cmsIsCLUT)
OS_LAZY_ENTRY("liblcms2.so.2", cmsIsMatrixShaper)
OS_LAZY_ENTRY("liblcms2.so.2", cmsOpenProfileFromMem)
OS_LAZY_ENTRY("liblcms2.so.2", cmsSaveProfileToMem)
OS_LAZY_ENTRY("liblcms2.so.2", cmsSetLogErrorHandler)
} // namespace os::icm::lib

namespace os::icm {

namespace {

constexpr const char* kModule = "mscms.dll";
constexpr const char* kSrgbName = "sRGB Color Space Profile.icm";
// The bound holds for files, memory buffers and Parse alike, and keeps profile sizes well within
// the 32 bits LittleCMS takes.
constexpr size_t kMaxProfile = 64u << 20;

// Profiles store their numbers big-endian: the bytes 00 00 02 0C give 524.
uint32_t Be32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// The offset counts from the start of the profile's bytes. Parse lets no tag reach past their end,
// so later readers index the bytes without checking again.
struct Tag {
    uint32_t sig, offset, size;
};

// The tags index into bytes, which must therefore stay as Parse left them. The record owns the
// LittleCMS handle and closes it when it goes.
struct ProfileRec {
    std::vector<uint8_t> bytes;
    std::vector<Tag> tags;
    cmsHPROFILE lcms = nullptr;
    ~ProfileRec() {
        if (lcms) lib::cmsCloseProfile(lcms);
    }
};

// A LittleCMS transform is never changed once built (its cache is copied per call) and
// needs no profile after it is built: one built from the same source, destination, intent,
// formats and flags is shared.
using SharedTransform = std::shared_ptr<void>;

struct TransformRec {
    cmsHPROFILE in = nullptr, out = nullptr;
    uint32_t intent = INTENT_PERCEPTUAL;
    std::string source;   // what the two profiles were made from, and the intent
    std::map<std::pair<uint32_t, uint32_t>, SharedTransform> made;   // by LittleCMS formats
    ~TransformRec() {
        // This drops only the record's own shares: a transform also held in g_icm.kept lives on.
        made.clear();
        if (in) lib::cmsCloseProfile(in);
        if (out) lib::cmsCloseProfile(out);
    }
};

struct KeptTransform {
    std::string key;
    SharedTransform transform;
};

struct IcmState {
    std::map<HPROFILE, std::unique_ptr<ProfileRec>> profiles;
    std::map<HTRANSFORM, std::unique_ptr<TransformRec>> transforms;
    // The last transforms built: a document opened again, or a page's next image, builds
    // the same transforms as the last, which costs LittleCMS far more than using them.
    std::vector<KeptTransform> kept;
    // The slot to overwrite next once kept is full; it stays 0 until then.
    size_t nextKept = 0;
    Handle next = 0x6000;
    std::string folder;
    bool available = true;
    bool quiet = false;
};
os::BuiltAtLoad<IcmState> g_icmStore{};
IcmState& g_icm = g_icmStore.value();

// Profiles and transforms draw on one counter and both tables are searched, so an open handle
// never names one of each. After a wrap the loop steps over handles still in use.
Handle NextHandle() {
    Handle h;
    do {
        h = g_icm.next++;
        if (g_icm.next == 0) g_icm.next = 0x6000;
    } while (h == 0 || g_icm.profiles.count(h) || g_icm.transforms.count(h));
    return h;
}

// Swallows LittleCMS's messages; failures are seen by the null results instead.
void Quiet(cmsContext, cmsUInt32Number, const char*) {}

// The structure of a profile: a header whose size is the data's, the 'acsp' signature, a
// tag table inside the data and every tag inside the data.
bool Parse(std::vector<uint8_t>& bytes, std::vector<Tag>* tags) {
    // 132 bytes are the 128-byte header and the four-byte tag count, the least a profile can have.
    if (bytes.size() < 132 || bytes.size() > kMaxProfile) return false;
    uint32_t declared = Be32(bytes.data());
    if (declared < 132 || declared > bytes.size() || Be32(bytes.data() + 36) != kSigAcsp) return false;
    // Data may run on past the declared size. The surplus is cut here, so bytes.size() equals the
    // declared size from now on.
    bytes.resize(declared);
    uint32_t count = Be32(bytes.data() + 128);
    // A tag entry takes 12 bytes, so a declared size of 156 has room for (156 - 132) / 12 = 2.
    // Dividing, rather than multiplying the count, cannot overflow.
    if (count > (declared - 132) / 12) return false;
    tags->clear();
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* t = bytes.data() + 132 + 12 * i;
        Tag tag{Be32(t), Be32(t + 4), Be32(t + 8)};
        // The size is held against what is left after the offset, as offset + size could wrap in
        // 32 bits. With 200 bytes declared, a tag at 180 may have at most 20.
        if (tag.offset < 132 || tag.offset > declared || tag.size > declared - tag.offset) return false;
        tags->push_back(tag);
    }
    return true;
}

bool ReadWhole(const std::string& file, std::vector<uint8_t>* out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    std::streamoff n = in.tellg();
    // A failed seek makes tellg give -1, which is caught here before it could become a huge size.
    // An empty file passes and is left for Parse to refuse.
    if (n < 0 || static_cast<uint64_t>(n) > kMaxProfile) return false;
    in.seekg(0);
    out->resize(static_cast<size_t>(n));
    return static_cast<bool>(in.read(reinterpret_cast<char*>(out->data()), n));
}

cmsHPROFILE OpenLcms(const std::vector<uint8_t>& bytes) {
    // The handler is LittleCMS's global one, so setting it once, before the first profile is
    // opened from memory, is enough.
    if (!g_icm.quiet) {
        lib::cmsSetLogErrorHandler(&Quiet);
        g_icm.quiet = true;
    }
    return lib::cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
}

std::unique_ptr<ProfileRec> Load(std::vector<uint8_t> bytes) {
    auto rec = std::make_unique<ProfileRec>();
    // Parse comes before the move because it may shorten the bytes; the record and LittleCMS then
    // both see the trimmed profile.
    if (!Parse(bytes, &rec->tags)) return nullptr;
    rec->bytes = std::move(bytes);
    rec->lcms = OpenLcms(rec->bytes);
    if (!rec->lcms) return nullptr;
    return rec;
}

// Sets the error itself, so callers just return their failure value on null.
ProfileRec* FindProfile(HPROFILE h) {
    auto it = g_icm.profiles.find(h);
    if (it == g_icm.profiles.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->second.get();
}

bool Fail(uint32_t error) {
    SetLastError(error);
    return false;
}

// End points are fixed-point numbers with 30 fraction bits: 0x40000000 is 1.0 and 0x20000000 is
// 0.5.
double From230(int32_t v) { return static_cast<double>(v) / (1 << 30); }

// The input colour space as a profile LittleCMS owns; *source what it was made from.
cmsHPROFILE InputProfile(const LogColorSpaceA& cs, std::string* source) {
    // A file name wins over the colour space type; without one, every type but calibrated RGB is
    // taken as sRGB. The caller must close the profile returned, and null means the input could
    // not be used.
    if (cs.filename[0]) {
        // The name is a fixed array that may be full to its last byte, so the search for its end
        // stops at the array's size.
        std::string name(cs.filename, strnlen(cs.filename, sizeof cs.filename));
        std::vector<uint8_t> bytes;
        std::vector<Tag> tags;
        if (!ReadWhole(name, &bytes) || !Parse(bytes, &tags)) return nullptr;
        *source = "file " + std::to_string(bytes.size()) + ' ';
        // The whole contents go into the source, not the file's name: a file changed under the
        // same name gives another key, so Built does not hand out a transform made from the old
        // one.
        source->append(bytes.begin(), bytes.end());
        // LittleCMS copies the memory it opens a profile from, so the local bytes may go at
        // return.
        return OpenLcms(bytes);
    }
    if (cs.csType != LCS_CALIBRATED_RGB) {
        *source = "sRGB";
        return lib::cmsCreate_sRGBProfile();
    }
    *source = "calibrated ";
    // The raw end points and gammas tell one calibration from another in Built's key.
    source->append(reinterpret_cast<const char*>(cs.endpoints), sizeof cs.endpoints);
    for (const uint32_t g : {cs.gammaRed, cs.gammaGreen, cs.gammaBlue})
        source->append(reinterpret_cast<const char*>(&g), sizeof g);
    // Calibrated RGB: the primaries' chromaticities from their end points, white their sum.
    cmsCIExyYTRIPLE prim;
    cmsCIExyY* p[3] = {&prim.Red, &prim.Green, &prim.Blue};
    double wx = 0, wy = 0, wz = 0;
    for (int i = 0; i < 3; ++i) {
        // The end points lie as X, Y, Z for red, then green, then blue. One of 0.4, 0.2, 0.0 sums
        // to 0.6 and gives x = 0.667, y = 0.333.
        double x = From230(cs.endpoints[3 * i]), y = From230(cs.endpoints[3 * i + 1]),
               z = From230(cs.endpoints[3 * i + 2]);
        double s = x + y + z;
        // A sum of zero or less has no chromaticity, and dividing by it would give a meaningless
        // one. As each sum passes this test, the white point's divisor below is positive too.
        if (!(s > 0)) return nullptr;
        p[i]->x = x / s;
        p[i]->y = y / s;
        p[i]->Y = 1;
        wx += x, wy += y, wz += z;
    }
    cmsCIExyY white{wx / (wx + wy + wz), wy / (wx + wy + wz), 1};
    cmsToneCurve* curves[3];
    const uint32_t g[3] = {cs.gammaRed, cs.gammaGreen, cs.gammaBlue};
    for (int i = 0; i < 3; ++i) {
        // Gamma is fixed-point with 16 fraction bits: 0x00020000 is 2.0. A value not between 0.1
        // and 10, such as an unset 0, becomes 2.2.
        double gamma = g[i] / 65536.0;
        curves[i] = lib::cmsBuildGamma(nullptr, gamma > 0.1 && gamma < 10 ? gamma : 2.2);
    }
    cmsHPROFILE h = lib::cmsCreateRGBProfile(&white, &prim, curves);
    // The profile holds its own copies of the curves, so these are freed whether or not it was
    // made.
    for (auto* c : curves) lib::cmsFreeToneCurve(c);
    return h;
}

// The transform of t's profiles between two formats: a kept one built from the same, else a
// new one, kept in place of the oldest.
SharedTransform Built(const TransformRec& t, uint32_t inFmt, uint32_t outFmt, uint32_t flags) {
    constexpr size_t kKept = 8;
    // The intent is not added here because t.source already ends with it: the source must be
    // complete before this is called. Keys are compared in full, profile bytes included, so two
    // different profiles cannot be mistaken for each other.
    std::string key = std::to_string(inFmt) + ' ' + std::to_string(outFmt) + ' ' + std::to_string(flags) + ' ';
    key += t.source;
    for (const KeptTransform& k : g_icm.kept)
        if (k.key == key) return k.transform;
    cmsHTRANSFORM x = lib::cmsCreateTransform(t.in, inFmt, t.out, outFmt, t.intent, flags);
    if (!x) return nullptr;
    // The last holder deletes the transform, be it the kept list, a TransformRec or a call in
    // progress.
    SharedTransform shared(x, [](void* p) { lib::cmsDeleteTransform(p); });
    KeptTransform k{std::move(key), shared};
    if (g_icm.kept.size() < kKept) {
        g_icm.kept.push_back(std::move(k));
    } else {
        // The slots are overwritten in turn, 0 to 7 and then 0 again; finding a kept transform
        // does not renew its place. A transform replaced here stays alive while some TransformRec
        // still has it in made.
        g_icm.kept[g_icm.nextKept] = std::move(k);
        g_icm.nextKept = (g_icm.nextKept + 1) % kKept;
    }
    return shared;
}

// LittleCMS's format for a bitmap format, with the colour space it carries.
bool FormatOf(uint32_t bm, uint32_t* fmt, cmsColorSpaceSignature* space) {
    // For the RGB formats, the bitmap names read from the pixel's high byte down and LittleCMS's
    // from the first byte in memory, so RGB here is BGR there.
    switch (bm) {
    case BM_RGBTRIPLETS: *fmt = TYPE_BGR_8, *space = cmsSigRgbData; return true;
    case BM_BGRTRIPLETS: *fmt = TYPE_RGB_8, *space = cmsSigRgbData; return true;
    case BM_xRGBQUADS: *fmt = TYPE_BGRA_8, *space = cmsSigRgbData; return true;
    case BM_xBGRQUADS: *fmt = TYPE_RGBA_8, *space = cmsSigRgbData; return true;
    case BM_CMYKQUADS: *fmt = TYPE_CMYK_8, *space = cmsSigCmykData; return true;
    case BM_KYMCQUADS: *fmt = TYPE_CMYK_8, *space = cmsSigCmykData; return true;
    default: return false;
    }
}
// The unused fourth byte counts as an extra channel: TYPE_BGRA_8 is 1 * (3 + 1) = 4 bytes,
// TYPE_BGR_8 is 3 and TYPE_CMYK_8 is 4.
uint32_t PixelBytes(uint32_t fmt) { return T_BYTES(fmt) * (T_CHANNELS(fmt) + T_EXTRA(fmt)); }

// The profile is written at the first request and found on disk at later ones. An empty result
// means it could not be made or written.
std::string SrgbFile() {
    std::string file = os::path::Join(ColorDirectory(), kSrgbName);
    if (os::path::Exists(file)) return file;
    cmsHPROFILE h = lib::cmsCreate_sRGBProfile();
    cmsUInt32Number n = 0;
    std::string bytes;
    // Saving to a null buffer only reports the size needed; the second call writes the bytes.
    if (h && lib::cmsSaveProfileToMem(h, nullptr, &n) && n) {
        bytes.resize(n);
        lib::cmsSaveProfileToMem(h, bytes.data(), &n);
    }
    if (h) lib::cmsCloseProfile(h);
    if (bytes.empty() || !os::safefile::WriteWhole(file, bytes)) return {};
    return file;
}

void Register() {
    struct Entry {
        const char* name;
        void* address;
    };
    const Entry entries[] = {
        {"GetColorDirectoryA", reinterpret_cast<void*>(&GetColorDirectoryA)},
        {"OpenColorProfileA", reinterpret_cast<void*>(&OpenColorProfileA)},
        {"GetColorProfileElement", reinterpret_cast<void*>(&GetColorProfileElement)},
        {"IsColorProfileTagPresent", reinterpret_cast<void*>(&IsColorProfileTagPresent)},
        {"GetColorProfileHeader", reinterpret_cast<void*>(&GetColorProfileHeader)},
        {"IsColorProfileValid", reinterpret_cast<void*>(&IsColorProfileValid)},
        {"CloseColorProfile", reinterpret_cast<void*>(&CloseColorProfile)},
        {"CreateColorTransformA", reinterpret_cast<void*>(&CreateColorTransformA)},
        {"TranslateBitmapBits", reinterpret_cast<void*>(&TranslateBitmapBits)},
        {"DeleteColorTransform", reinterpret_cast<void*>(&DeleteColorTransform)},
    };
    // A program finds these functions by name in the virtual module. GetICMProfileA is not among
    // them, as on the platform it belongs to GDI.
    for (const Entry& e : entries) os::module::SetSystemEntry(kModule, e.name, e.address);
}

} // namespace

namespace detail {
void SeedModule() {
    // The entries are registered here alone, since SetAvailable only switches the module on or
    // off.
    Register();
    os::module::SetSystemModule(kModule, g_icm.available);
}
} // namespace detail

// Handles already open are untouched, and the functions in this namespace do not look at the flag.
void SetAvailable(bool on) {
    g_icm.available = on;
    os::module::SetSystemModule(kModule, on);
}
bool Available() { return g_icm.available; }

void SetColorDirectory(const std::string& dir) { g_icm.folder = dir; }
std::string ColorDirectory() {
    // Setting an empty directory therefore brings back the default one.
    return g_icm.folder.empty() ? os::path::Join(os::folders::Windows(), "color") : g_icm.folder;
}

bool GetColorDirectoryA(const char* machine, char* buffer, uint32_t* size) {
    // Only the local machine is served, named by null or an empty string.
    if (machine && *machine) return Fail(ERROR_INVALID_PARAMETER);
    if (!size) return Fail(ERROR_INVALID_PARAMETER);
    std::string dir = ColorDirectory();
    uint32_t need = static_cast<uint32_t>(dir.size() + 1);
    // The size counts the terminator: a 20-character path needs 21. A null buffer is the way to
    // ask for it, and that answer too comes back as false with ERROR_INSUFFICIENT_BUFFER.
    if (!buffer || *size < need) {
        *size = need;
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    memcpy(buffer, dir.c_str(), need);
    *size = need;
    return true;
}

HPROFILE OpenColorProfileA(const Profile* profile, uint32_t access, uint32_t, uint32_t creation) {
    if (!profile || !profile->data || (access != PROFILE_READ && access != PROFILE_READWRITE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::vector<uint8_t> bytes;
    if (profile->type == PROFILE_FILENAME) {
        if (creation != OPEN_EXISTING && creation != OPEN_ALWAYS) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        const char* name = static_cast<const char*>(profile->data);
        // A given size bounds the name, which may then lack a terminator; with size 0 the name
        // must end within 4096 bytes or is cut there.
        size_t len = strnlen(name, profile->size ? profile->size : 4096);
        if (!ReadWhole(std::string(name, len), &bytes)) {
            // Any failed read ends here, one over the size limit included.
            SetLastError(ERROR_FILE_NOT_FOUND);
            return 0;
        }
    } else if (profile->type == PROFILE_MEMBUFFER) {
        if (profile->size == 0 || profile->size > kMaxProfile) {
            SetLastError(ERROR_INVALID_PROFILE);
            return 0;
        }
        const auto* p = static_cast<const uint8_t*>(profile->data);
        // The bytes are copied, so the caller may free its buffer once the call returns.
        bytes.assign(p, p + profile->size);
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto rec = Load(std::move(bytes));
    if (!rec) {
        SetLastError(ERROR_INVALID_PROFILE);
        return 0;
    }
    // The handle is taken only after the profile has loaded, so a refused one leaves nothing to
    // close.
    HPROFILE h = NextHandle();
    g_icm.profiles[h] = std::move(rec);
    return h;
}

bool CloseColorProfile(HPROFILE profile) {
    // Erasing the record closes its LittleCMS profile. Transforms made with it go on working, as
    // each opened a profile of its own from the bytes.
    if (!g_icm.profiles.erase(profile)) return Fail(ERROR_INVALID_HANDLE);
    return true;
}

bool GetColorProfileHeader(HPROFILE profile, ProfileHeader* out) {
    ProfileRec* p = FindProfile(profile);
    if (!p) return false;
    if (!out) return Fail(ERROR_INVALID_PARAMETER);
    const uint8_t* b = p->bytes.data();
    ProfileHeader h;
    // The order is the header's own: these 17 words fill bytes 0 to 67, and the illuminant follows
    // at 68, the creator at 80, the profile ID at 84 and the reserved bytes from 100 to 127. Parse
    // requires 132 bytes, so all these reads stay inside the profile.
    uint32_t* words[] = {&h.size,        &h.cmmType,     &h.version,      &h.deviceClass, &h.colorSpace,
                         &h.connectionSpace, &h.dateTime[0], &h.dateTime[1], &h.dateTime[2], &h.signature,
                         &h.platform,    &h.flags,       &h.manufacturer, &h.model,       &h.attributes[0],
                         &h.attributes[1], &h.renderingIntent};
    for (size_t i = 0; i < sizeof words / sizeof words[0]; ++i) *words[i] = Be32(b + 4 * i);
    for (int i = 0; i < 3; ++i) h.illuminant[i] = static_cast<int32_t>(Be32(b + 68 + 4 * i));
    h.creator = Be32(b + 80);
    memcpy(h.profileId, b + 84, 16);
    memcpy(h.reserved, b + 100, 28);
    *out = h;
    return true;
}

bool GetColorProfileElement(HPROFILE profile, uint32_t tag, uint32_t offset, uint32_t* size, void* buffer,
                            bool* reference) {
    ProfileRec* p = FindProfile(profile);
    if (!p) return false;
    if (!size) return Fail(ERROR_INVALID_PARAMETER);
    for (const Tag& t : p->tags) {
        // The first tag with the signature answers; later ones with the same signature are not
        // reached.
        if (t.sig != tag) continue;
        if (reference) {
            *reference = false;
            // Tags of a profile may share one piece of data. The tag counts as a reference when
            // another entry has the same offset and size, whichever of them comes first.
            for (const Tag& o : p->tags)
                if (&o != &t && o.offset == t.offset && o.size == t.size) *reference = true;
        }
        // Without a buffer the call only tells the tag's full size, and the offset plays no part.
        if (!buffer) {
            *size = t.size;
            return true;
        }
        if (offset > t.size) return Fail(ERROR_INVALID_PARAMETER);
        // The copy ends at the tag's end: 50 bytes asked at offset 90 of a 100-byte tag give 10.
        // An offset equal to the size is accepted and gives 0.
        uint32_t n = std::min(*size, t.size - offset);
        memcpy(buffer, p->bytes.data() + t.offset + offset, n);
        *size = n;
        return true;
    }
    return Fail(ERROR_TAG_NOT_FOUND);
}

bool IsColorProfileTagPresent(HPROFILE profile, uint32_t tag, bool* present) {
    ProfileRec* p = FindProfile(profile);
    if (!p) return false;
    if (!present) return Fail(ERROR_INVALID_PARAMETER);
    *present = false;
    for (const Tag& t : p->tags)
        if (t.sig == tag) *present = true;
    // A missing tag is still a successful call; the answer is in *present.
    return true;
}

bool IsColorProfileValid(HPROFILE profile, bool* valid) {
    ProfileRec* p = FindProfile(profile);
    if (!p) return false;
    if (!valid) return Fail(ERROR_INVALID_PARAMETER);
    // Opened means the structure was checked and LittleCMS took it; it must also hold the
    // tags a transform of its class needs.
    cmsProfileClassSignature cls = lib::cmsGetDeviceClass(p->lcms);
    *valid = cls == cmsSigLinkClass || lib::cmsIsMatrixShaper(p->lcms) ||
             lib::cmsIsCLUT(p->lcms, INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT) ||
             lib::cmsIsCLUT(p->lcms, INTENT_PERCEPTUAL, LCMS_USED_AS_OUTPUT) || cls == cmsSigNamedColorClass;
    // As with the tag query, a profile that fails the test gives true here and false in *valid.
    return true;
}

HTRANSFORM CreateColorTransformA(const LogColorSpaceA* input, HPROFILE destination, HPROFILE, uint32_t) {
    if (!input || input->signature != LCS_SIGNATURE) {
        SetLastError(ERROR_INVALID_COLORSPACE);
        return 0;
    }
    ProfileRec* dest = FindProfile(destination);
    if (!dest) return 0;
    auto t = std::make_unique<TransformRec>();
    t->in = InputProfile(*input, &t->source);
    // Opened anew from the bytes, so that the transform owns this profile and does not depend on
    // the destination's handle staying open.
    t->out = OpenLcms(dest->bytes);
    // If just one of the two opened, the record's destructor closes it on this return.
    if (!t->in || !t->out) {
        SetLastError(ERROR_INVALID_PROFILE);
        return 0;
    }
    // The platform's intents are turned into LittleCMS's; any value not listed, the one for
    // pictures included, is perceptual.
    switch (input->intent) {
    case LCS_GM_BUSINESS: t->intent = INTENT_SATURATION; break;
    case LCS_GM_GRAPHICS: t->intent = INTENT_RELATIVE_COLORIMETRIC; break;
    case LCS_GM_ABS_COLORIMETRIC: t->intent = INTENT_ABSOLUTE_COLORIMETRIC; break;
    default: t->intent = INTENT_PERCEPTUAL; break;
    }
    // A transform that cannot be built from these two is refused now, not at first use.
    // A CMYK input (a printing profile as the source) is probed as CMYK, else nothing from it
    // could be built.
    const uint32_t probeIn = lib::cmsGetColorSpace(t->in) == cmsSigCmykData ? TYPE_CMYK_8 : TYPE_BGR_8;
    // Every space but CMYK is probed as RGB. A grey profile therefore fails to build and is
    // refused, which fits FormatOf, whose formats are all RGB or CMYK.
    const uint32_t probeOut = lib::cmsGetColorSpace(t->out) == cmsSigCmykData ? TYPE_CMYK_8 : TYPE_BGR_8;
    // This must come before Built, which uses the source as its key. The length before the raw
    // bytes marks where they end.
    t->source += " to " + std::to_string(dest->bytes.size()) + ' ';
    t->source.append(dest->bytes.begin(), dest->bytes.end());
    t->source += " intent " + std::to_string(t->intent);
    SharedTransform probe = Built(*t, probeIn, probeOut, 0);
    if (!probe) {
        SetLastError(ERROR_INVALID_TRANSFORM);
        return 0;
    }
    // The probe is kept for use: an RGB transform asked for BM_RGBTRIPLETS on both sides finds it
    // ready.
    t->made[{probeIn, probeOut}] = probe;
    HTRANSFORM h = NextHandle();
    g_icm.transforms[h] = std::move(t);
    return h;
}

size_t OpenHandles() { return g_icm.profiles.size() + g_icm.transforms.size(); }

bool DeleteColorTransform(HTRANSFORM transform) {
    // Transforms it shared with the kept list stay there, ready for the next record made from the
    // same profiles.
    if (!g_icm.transforms.erase(transform)) return Fail(ERROR_INVALID_HANDLE);
    return true;
}

bool TranslateBitmapBits(HTRANSFORM transform, const void* src, uint32_t srcFormat, uint32_t width,
                         uint32_t height, uint32_t srcStride, void* dst, uint32_t dstFormat, uint32_t dstStride,
                         void*, uintptr_t) {
    auto it = g_icm.transforms.find(transform);
    if (it == g_icm.transforms.end()) return Fail(ERROR_INVALID_HANDLE);
    TransformRec& t = *it->second;
    uint32_t inFmt, outFmt;
    cmsColorSpaceSignature inSpace, outSpace;
    // The bitmap's colour space must be the profile's on each side: CMYK pixels are refused for an
    // RGB profile, and the reverse.
    if (!src || !dst || !FormatOf(srcFormat, &inFmt, &inSpace) || !FormatOf(dstFormat, &outFmt, &outSpace) ||
        inSpace != lib::cmsGetColorSpace(t.in) || outSpace != lib::cmsGetColorSpace(t.out))
        return Fail(ERROR_INVALID_PARAMETER);
    // Counted in 64 bits, since a large width times 4 would wrap in 32.
    uint64_t inRow = static_cast<uint64_t>(width) * PixelBytes(inFmt), outRow = static_cast<uint64_t>(width) * PixelBytes(outFmt);
    // A stride of 0 means rows padded to four bytes: 5 three-byte pixels take 15 bytes and a
    // stride of 16. A row too long for 32 bits is cut by the cast and then fails the comparison
    // below.
    if (!srcStride) srcStride = static_cast<uint32_t>((inRow + 3) & ~3ull);
    if (!dstStride) dstStride = static_cast<uint32_t>((outRow + 3) & ~3ull);
    if (srcStride < inRow || dstStride < outRow) return Fail(ERROR_INVALID_PARAMETER);
    // An empty bitmap succeeds, but only after its handle, formats and strides were checked.
    if (!width || !height) return true;
    // Looking up a new pair of formats inserts an empty entry, which the failure path below must
    // erase again.
    SharedTransform& x = t.made[{inFmt, outFmt}];
    if (!x) {
        // The fourth byte is carried over only when both sides have one. Otherwise LittleCMS
        // leaves the destination's as it was, so translating 24-bit pixels to 32-bit ones does not
        // set it.
        bool extra = T_EXTRA(inFmt) && T_EXTRA(outFmt);
        x = Built(t, inFmt, outFmt, extra ? cmsFLAGS_COPY_ALPHA : 0);
        if (!x) {
            t.made.erase({inFmt, outFmt});
            return Fail(ERROR_INVALID_TRANSFORM);
        }
    }
    // The two zeros are plane strides, which matter only to planar formats; the ones FormatOf
    // gives are interleaved.
    lib::cmsDoTransformLineStride(x.get(), src, dst, width, height, srcStride, dstStride, 0, 0);
    return true;
}

bool GetICMProfileA(HDC dc, uint32_t* size, char* name) {
    if (!size) return Fail(ERROR_INVALID_PARAMETER);
    std::string file;
    os::printer::Printer printer;
    os::bitmap::detail::DcRef ref;
    // A printer's context answers with the printer's own profile and a screen's with the sRGB
    // file, written if need be. Any other context, such as a memory one, is refused as an invalid
    // handle.
    if (os::print::internal::PrinterOfDc(dc, &printer)) {
        if (printer.profile.empty()) return Fail(ERROR_FILE_NOT_FOUND);
        // A bare file name is looked for in the colour directory; a name with a slash is used as
        // it stands.
        file = printer.profile.find('/') == std::string::npos ? os::path::Join(ColorDirectory(), printer.profile)
                                                              : printer.profile;
    } else if (os::bitmap::detail::DcInfo(dc, &ref) && ref.screen) {
        file = SrgbFile();
        if (file.empty()) return Fail(ERROR_FILE_NOT_FOUND);
    } else {
        return Fail(ERROR_INVALID_HANDLE);
    }
    uint32_t need = static_cast<uint32_t>(file.size() + 1);
    // The same size protocol as GetColorDirectoryA; *size is not read when name is null.
    if (!name || *size < need) {
        *size = need;
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    memcpy(name, file.c_str(), need);
    *size = need;
    return true;
}

} // namespace os::icm
