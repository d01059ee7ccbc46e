/*
 * Keeps the names and pictures of input devices and their controls, found by a 64-bit key with the
 * vendor id in the upper half and the product id in the lower. The constructor fills it from the
 * built-in table and then from the Controllers folders of the data root and the user folder; names
 * can be added or replaced later under m_lock. GetInputNickname brings it together: default name,
 * then nickname, then the most specific picture. Picture names and paths stay in the Scope given
 * to the constructor, so that memory must outlive the database.
 */
#include "tavik/input/joystick_database.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/os/os_folder.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/hash.h"
#include "tavik/core/log.h"
#include "tavik/core/service_life.h"
#include "tavik/core/string.h"
#include "tavik/input/game_control_config.h"
#include "tavik/input/input_names.h"

#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"  // libstdc++'s regex compiler in sanitizer builds
#endif
#include <regex>
#pragma GCC diagnostic pop

#include "tavik/core/process_order.h"

namespace tavik {

namespace {
constexpr const char* kDatabaseChannel = "JoystickDatabase";
constexpr u32 kMaxNameLength = 24;
constexpr u32 kNameBuffer = 512;
constexpr u32 kLiveNameBuffer = 256;

// The channel's lines are for whoever sets up controller folders: off by default.
constinit Atomic s_databaseLogging{0};
// The arguments are evaluated only while logging is on, so nothing may depend on their side
// effects. The do loop makes the macro one statement, usable as the body of an if without braces.
#define tqJOYSTICK_DB_LOG(level, ...)                                     \
    do {                                                                  \
        if (s_databaseLogging != 0) level(kDatabaseChannel, __VA_ARGS__); \
    } while (0)

// Compiled before main; released at exit.
tqPROCESS_STAGE(Joysticks) const std::regex s_vendorProductPattern(
    "([[:xdigit:]][[:xdigit:]][[:xdigit:]][[:xdigit:]])_([[:xdigit:]][[:xdigit:]][[:xdigit:]][[:xdigit:]]).*");
tqPROCESS_STAGE(Joysticks) const std::regex s_vendorPattern("([[:xdigit:]][[:xdigit:]][[:xdigit:]][[:xdigit:]]).*");

u32 Hex(const std::string& digits) { return static_cast<u32>(std::strtoul(digits.c_str(), nullptr, 16)); }

// The ids of the two forms, matched by match (whole text or anywhere in it).
template <class Match>
bool ParseIds(const char* text, Match match, u32* vendorId, u32* productId, bool* hasProduct) {
    std::cmatch m;
    // The longer form must be tried first, because the vendor pattern also matches "046d_c24f" and
    // would lose the product. The outputs are written only on a match; ScanDirectory counts on its
    // zeros surviving a failure.
    if (match(text, m, s_vendorProductPattern)) {
        *vendorId = Hex(m[1].str());
        *productId = Hex(m[2].str());
        *hasProduct = true;
        return true;
    }
    if (match(text, m, s_vendorPattern)) {
        *vendorId = Hex(m[1].str());
        *productId = 0;
        *hasProduct = false;
        return true;
    }
    return false;
}

// Folder names: the patterns match anywhere in the name.
bool ParseFolderName(const char* name, u32* vendorId, u32* productId) {
    // hasProduct is dropped here: folders "046d_0000" and "046d" both come out with product 0 and
    // count as vendor folders.
    bool hasProduct = false;
    return ParseIds(
        name, [](const char* t, std::cmatch& m, const std::regex& r) { return std::regex_search(t, m, r); }, vendorId,
        productId, &hasProduct);
}

// The lower-case text before the first ".png" or ".json" (ignoring case), in scope.
char* LowerStem(Scope& scope, const char* name, const char* found) {
    // found must point into name, since the distance between them is the length copied:
    // "Button_A.PNG" becomes "button_a".
    char* stem = ScopeStrNDup(scope, name, static_cast<u32>(found - name));
    for (char* c = stem; *c; ++c) *c = static_cast<char>(tolower(static_cast<unsigned char>(*c)));
    return stem;
}

u32 HashText(const char* text, u32 seed = kFnv32aOffsetBasis) { return Fnv32a(text ? text : "", seed); }
// Mixes in the four bytes, lowest first, as FNV-1a does. Passing the previous hash as seed chains
// several fields into one hash.
u32 HashWord(u32 value, u32 seed) {
    for (int i = 0; i < 4; ++i) seed = (seed ^ ((value >> (8 * i)) & 0xFF)) * kFnv32aPrime;
    return seed;
}

// A device folder noted while its parent is listed and read afterwards, which is why name is a
// copy in scope. A productId of 0 stands for the whole vendor.
struct FolderEntry {
    const char* name;
    u32 vendorId;
    u32 productId;
};
}  // namespace

void SetJoystickDatabaseLogging(bool enabled) { s_databaseLogging = enabled ? 1 : 0; }
bool JoystickDatabaseLogging() { return s_databaseLogging != 0; }

// The ids must begin the key, unlike in a folder name, but other text may follow them. hasProduct
// tells "046d" from "046d_0000", which both give product 0; on false the outputs are untouched.
bool ParseJoystickKey(const char* key, u32* vendorId, u32* productId, bool* hasProduct) {
    if (!key) return false;
    return ParseIds(
        key, [](const char* t, std::cmatch& m, const std::regex& r) { return std::regex_match(t, m, r); }, vendorId,
        productId, hasProduct);
}

// Returns name itself, a or b, whichever holds the final text, so the result is valid only while
// that string or buffer is. Both buffers must have room for length characters. A name of up to 24
// characters that fits them loses only its outer blanks; a longer one can stay above 24 when no
// listed word is left to erase.
const char* SimplifyDeviceName(const char* name, char* a, char* b, u32 length) {
    if (!name || !a || !b || length == 0) return name;
    const char* text = name;
    // Writes into whichever buffer does not hold the text.
    auto other = [&]() { return text == a ? b : a; };
    // Device names come from outside: one longer than the buffers is cut first.
    if (strlen(text) >= length) {
        memcpy(a, text, length - 1);
        a[length - 1] = 0;
        text = a;
    }
    if (strlen(text) > kMaxNameLength) {
        for (const char* maker : {"Microsoft", "ThrustMaster", "Saitek", "Logitech", "Fanatec"}) {
            if (StringFindInsensitiveAndErase({a, length}, text, maker)) {
                text = a;
                break;
            }
        }
    }
    // One word goes per pass and the list then starts again from the top, until the name is short
    // enough or a pass erases nothing. "Force Feedback" stands before "Feedback", which would
    // otherwise leave "Force" behind.
    while (strlen(text) > kMaxNameLength) {
        bool erased = false;
        for (const char* word :
             {"for Xbox", "Controller", "Force Feedback", "Feedback", "Vibration", "Steering", "Racing"}) {
            char* out = other();
            if (StringFindInsensitiveAndErase({out, length}, text, word)) {
                text = out;
                erased = true;
                break;
            }
        }
        if (!erased) break;
    }
    const char* begin = text;
    while (*begin == ' ') ++begin;
    size_t n = strlen(begin);
    while (n && begin[n - 1] == ' ') --n;
    // Trimming needs a copy, since text may still be the caller's own string and cannot be cut in
    // place. A name made of blanks ends up empty.
    if (begin != text || n != strlen(text)) {
        char* out = other();
        const size_t copy = std::min<size_t>(n, length - 1);
        memmove(out, begin, copy);
        out[copy] = 0;
        text = out;
    }
    tqAssertMsg(*text != ' ', "*src != ' '");
    return text;
}

// The texts have to be compared, not the pointers, because FindPicture looks up with a name in a
// local buffer. The hashes below must mix no field that these comparisons ignore, or equal keys
// would hash differently.
bool JoystickDatabase::GlobalNickname::operator==(const GlobalNickname& o) const { return StringEquals(name, o.name); }
bool JoystickDatabase::VendorNickname::operator==(const VendorNickname& o) const {
    return vendorId == o.vendorId && StringEquals(name, o.name);
}
bool JoystickDatabase::ProductNickname::operator==(const ProductNickname& o) const {
    return vendorId == o.vendorId && productId == o.productId && StringEquals(name, o.name);
}

template <>
u32 JoystickDatabase::KeyHash<JoystickDatabase::ControlKey>::operator()(const ControlKey& k) const {
    u32 h = HashWord(static_cast<u32>(k.device), kFnv32aOffsetBasis);
    h = HashWord(static_cast<u32>(k.device >> 32), h);
    return HashWord(static_cast<u32>(k.index), h);
}
template <>
u32 JoystickDatabase::KeyHash<JoystickDatabase::GlobalNickname>::operator()(const GlobalNickname& k) const {
    return HashText(k.name);
}
template <>
u32 JoystickDatabase::KeyHash<JoystickDatabase::VendorNickname>::operator()(const VendorNickname& k) const {
    return HashWord(k.vendorId, HashText(k.name));
}
template <>
u32 JoystickDatabase::KeyHash<JoystickDatabase::ProductNickname>::operator()(const ProductNickname& k) const {
    return HashWord(k.productId, HashWord(k.vendorId, HashText(k.name)));
}

// Holds compile-time checks only and does nothing when called; a change in member order stops the
// build here.
void JoystickDatabase::CheckLayout() {
    // Members are released in reverse order of declaration: the lock first,
    // then the file list, the picture maps and the name maps.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    using D = JoystickDatabase;
    static_assert(offsetof(D, m_deviceNames) < offsetof(D, m_deviceKeys));
    static_assert(offsetof(D, m_deviceKeys) < offsetof(D, m_buttonNames));
    static_assert(offsetof(D, m_axisNames) < offsetof(D, m_globalPictures));
    static_assert(offsetof(D, m_globalPictures) < offsetof(D, m_vendorPictures));
    static_assert(offsetof(D, m_vendorPictures) < offsetof(D, m_productPictures));
    static_assert(offsetof(D, m_productPictures) < offsetof(D, m_jsonFiles));
    static_assert(offsetof(D, m_jsonFiles) < offsetof(D, m_lock));
#pragma GCC diagnostic pop
}

JoystickDatabase::JoystickDatabase(Scope& scope, const char* dataRoot) {
    internal::ReportServiceLife("JoystickDatabase", this, true);
    char a[kNameBuffer], b[kNameBuffer];
    for (const UsbPidVidName& row : BuiltInJoysticks()) {
        // Widening before the shift keeps the vendor id: 0x046d and 0xc24f give
        // 0x0000046d0000c24f.
        const u64 key = u64(row.vendorId) << 32 | row.productId;
        InsertName(key, SimplifyDeviceName(row.name, a, b, kNameBuffer));
        for (const UsbInputName& axis : row.axes) SetAxisName(key, axis.index, axis.name);
        for (const UsbInputName& button : row.buttons) SetButtonName(key, button.index, button.name);
    }
    if (!dataRoot) dataRoot = "";
    // The data root goes first and the scans keep the first picture found, so its picture wins
    // over one in the user folder with the same ids and stem.
    ScanDirectory(scope, dataRoot);
    // The user folder; when it cannot be had, the application's fallback
    // folder, which is the data root: scanned once, so its controller files
    // are not listed twice.
    char user[kUserFolderMax];
    GetUserFolder(user);
    const char* userRoot = user[0] ? user : dataRoot;
    if (strcmp(userRoot, dataRoot) != 0) ScanDirectory(scope, userRoot);
}

JoystickDatabase::~JoystickDatabase() { internal::ReportServiceLife("JoystickDatabase", this, false); }

// Fills both directions without replacing anything: a second device with a known name gets that
// name too, but the name keeps leading to the first key. Expects m_lock to be held, except during
// construction.
void JoystickDatabase::InsertName(u64 key, const char* name) {
    if (m_deviceNames.find(key) == m_deviceNames.end()) m_deviceNames.insert(key, String(name));
    const String text(name);
    if (m_deviceKeys.find(text) == m_deviceKeys.end()) m_deviceKeys.insert(text, key);
}

// root is joined to the path unchanged, so it must be empty or end in a separator. Device folders
// are only collected during the listing and read after it. A root that cannot be opened adds
// nothing.
void JoystickDatabase::ScanDirectory(Scope& scope, const char* root) {
    if (!root) return;
    struct Listing {
        JoystickDatabase* db;
        Scope* scope;
        const char* path;
        rde::vector<FolderEntry> folders;
    };
    // Paths of pictures and files name the folder they were found in.
    char* path = ScopePrintf(scope, "%sControllers/", root);
    Listing listing{this, &scope, path, rde::vector<FolderEntry>()};
    s32 error = 0;
    const bool opened = os::ListFolderSorted(
        path,
        [](void* user, const char* name, os::FolderEntryKind kind) {
            auto* l = static_cast<Listing*>(user);
            if (!*name) return;
            if (kind == os::FolderEntryKind::Folder) {
                if (name[0] == '.') return;
                FolderEntry entry{nullptr, 0, 0};
                // A match has already filled the ids, so its branch is empty. The three named
                // folders get vendor values above 0xFFFF, the most that four hex digits can give,
                // so they never clash with ids parsed from a name.
                if (ParseFolderName(name, &entry.vendorId, &entry.productId)) {
                } else if (!strcasecmp(name, "Keyboard")) {
                    entry.vendorId = 0x20000000;
                } else if (!strcasecmp(name, "Mouse")) {
                    entry.vendorId = 0x40000000;
                } else if (!strcasecmp(name, "Gamepad")) {
                    entry.vendorId = 0x60000000;
                } else {
                    tqJOYSTICK_DB_LOG(tqLogInfo, "%s is not a Hex VID/PID directory. Ignored.", name);
                    return;
                }
                entry.name = ScopeStrDup(*l->scope, name);
                l->folders.push_back(entry);
                return;
            }
            const char* png = StringFindInsensitive(name, ".png");
            const char* json = StringFindInsensitive(name, ".json");
            // The picture test comes first, so a file name holding both endings counts as a
            // picture.
            if (kind == os::FolderEntryKind::File && png) {
                GlobalNickname key{LowerStem(*l->scope, name, png)};
                if (l->db->m_globalPictures.find(key) == l->db->m_globalPictures.end())
                    l->db->m_globalPictures.insert(key, ScopePrintf(*l->scope, "%s%s", l->path, name));
            } else if (kind == os::FolderEntryKind::File && json) {
                l->db->m_jsonFiles.push_back(
                    {ScopeStrDup(*l->scope, name), ScopePrintf(*l->scope, "%s%s", l->path, name)});
            } else {
                tqJOYSTICK_DB_LOG(tqLogInfo, "%s is not a PNG/JSON file. Ignored.", name);
            }
        },
        &listing, &error);
    if (!opened) return;
    for (const FolderEntry& folder : listing.folders)
        ScanDeviceFolder(scope, root, folder.name, folder.vendorId, folder.productId);
    // Runs after each opened root, over the whole list. Being stable, it keeps files of equal name
    // in the order found: data root before user folder, and within a root the Controllers folder
    // before its device folders.
    std::stable_sort(m_jsonFiles.begin(), m_jsonFiles.end(),
                     [](const JsonFile& x, const JsonFile& y) { return strcasecmp(x.name, y.name) < 0; });
}

// Reads one device folder without its subfolders, filing pictures under the ids taken from the
// folder's name. A folder that cannot be opened does not stop the scan of the others.
void JoystickDatabase::ScanDeviceFolder(Scope& scope, const char* root, const char* folder, u32 vendorId,
                                        u32 productId) {
    struct Listing {
        JoystickDatabase* db;
        Scope* scope;
        const char* path;
        u32 vendorId, productId;
    };
    char* path = ScopePrintf(scope, "%sControllers/%s/", root, folder);
    Listing listing{this, &scope, path, vendorId, productId};
    s32 error = 0;
    const bool opened = os::ListFolderSorted(
        path,
        [](void* user, const char* name, os::FolderEntryKind kind) {
            auto* l = static_cast<Listing*>(user);
            if (kind == os::FolderEntryKind::Folder || !*name) return;
            const char* png = StringFindInsensitive(name, ".png");
            const char* json = StringFindInsensitive(name, ".json");
            if (kind == os::FolderEntryKind::File && png) {
                const char* stem = LowerStem(*l->scope, name, png);
                const char* file = ScopePrintf(*l->scope, "%s%s", l->path, name);
                // With a product id the picture serves that product alone; without one it serves
                // the whole vendor.
                if (l->productId) {
                    ProductNickname key{stem, l->vendorId, l->productId};
                    if (l->db->m_productPictures.find(key) == l->db->m_productPictures.end())
                        l->db->m_productPictures.insert(key, file);
                } else {
                    VendorNickname key{stem, l->vendorId};
                    if (l->db->m_vendorPictures.find(key) == l->db->m_vendorPictures.end())
                        l->db->m_vendorPictures.insert(key, file);
                }
            } else if (kind == os::FolderEntryKind::File && json) {
                l->db->m_jsonFiles.push_back(
                    {ScopeStrDup(*l->scope, name), ScopePrintf(*l->scope, "%s%s", l->path, name)});
            } else {
                tqJOYSTICK_DB_LOG(tqLogInfo, "%s is not a PNG/JSON file. Ignored.", name);
            }
        },
        &listing, &error);
    if (!opened) tqJOYSTICK_DB_LOG(tqLogWarn, "Error reading %s", path);
}

// The lock spans lookup and insert, so two threads asking for the same new device settle on one
// name. The result points to the stored text, not to the local buffers. Without devices, an
// unknown key gives null and nothing is recorded.
const char* JoystickDatabase::GetDeviceName(u64 key, const LiveDeviceNames* devices) {
    FutexLock lock(m_lock);
    if (const char* known = FindDeviceName(key)) return known;
    if (!devices) return nullptr;
    const u32 vendor = static_cast<u32>(key >> 32), product = static_cast<u32>(key);
    char a[kLiveNameBuffer], b[kLiveNameBuffer];
    const char* name = nullptr;
    if (const char* live = devices->FindJoystickName(vendor, product))
        name = SimplifyDeviceName(live, a, b, kLiveNameBuffer);
    else
        name = devices->FindVrHandsModel(key);
    if (!name || !*name) {
        // Key 0x0000046d0000c24f reads "046d / c24f". Once stored, this text is what later calls
        // return, until SetDeviceName replaces it.
        snprintf(a, sizeof a, "%04x / %04x", vendor, product);
        name = a;
    }
    InsertName(key, name);
    return FindDeviceName(key);
}

const char* JoystickDatabase::FindDeviceName(u64 key) const {
    auto it = m_deviceNames.find(key);
    return it == m_deviceNames.end() ? nullptr : it->second.c_str();
}

void JoystickDatabase::AddName(u64 key, const char* name) {
    // Refuses a leading blank, the same rule SimplifyDeviceName asserts for its results. A name
    // already known for the key stays.
    if (!tqVerifyMsg(name && *name != ' ', "*str != ' '")) return;
    FutexLock lock(m_lock);
    InsertName(key, name);
}

void JoystickDatabase::SetDeviceName(u64 key, const char* name) {
    if (!name) return;
    FutexLock lock(m_lock);
    // Overwrites both directions, where AddName keeps what is there. The entry of an earlier name
    // remains in m_deviceKeys, so that name still finds the key.
    m_deviceNames[key] = String(name);
    m_deviceKeys[String(name)] = key;
}

u64 JoystickDatabase::FindDeviceKey(const char* name) {
    if (!name) return 0;
    FutexLock lock(m_lock);
    // The spelling as given is tried by hash first; only when that misses are all device names
    // walked, ignoring case. A result of 0 means no device has the name.
    auto it = m_deviceKeys.find(String(name));
    if (it != m_deviceKeys.end()) return it->second;
    for (const auto& entry : m_deviceNames)
        if (!strcasecmp(entry.second.c_str(), name)) return entry.first;
    return 0;
}

// Does not lock: m_lock must be held, except during construction. The variants ending in Locked
// take the lock themselves. A null name leaves the entry as it was.
void JoystickDatabase::SetButtonName(u64 key, s32 index, const char* name) {
    if (name) m_buttonNames[{key, index}] = String(name);
}
void JoystickDatabase::SetAxisName(u64 key, s32 index, const char* name) {
    if (name) m_axisNames[{key, index}] = String(name);
}
void JoystickDatabase::SetButtonNameLocked(u64 key, s32 index, const char* name) {
    FutexLock lock(m_lock);
    SetButtonName(key, index, name);
}
void JoystickDatabase::SetAxisNameLocked(u64 key, s32 index, const char* name) {
    FutexLock lock(m_lock);
    SetAxisName(key, index, name);
}

// The Get methods lock and the Find methods do not, so code already holding m_lock, such as
// GetInputNickname, uses Find.
const char* JoystickDatabase::GetButtonName(u64 key, s32 index) {
    FutexLock lock(m_lock);
    return FindButtonName(key, index);
}
const char* JoystickDatabase::GetAxisName(u64 key, s32 index) {
    FutexLock lock(m_lock);
    return FindAxisName(key, index);
}
const char* JoystickDatabase::FindButtonName(u64 key, s32 index) const {
    auto it = m_buttonNames.find({key, index});
    return it == m_buttonNames.end() ? nullptr : it->second.c_str();
}
const char* JoystickDatabase::FindAxisName(u64 key, s32 index) const {
    auto it = m_axisNames.find({key, index});
    return it == m_axisNames.end() ? nullptr : it->second.c_str();
}

const char* JoystickDatabase::FindPicture(u64 key, const char* name, bool lit) {
    if (!name) return nullptr;
    char picture[kNameBuffer];
    // Stems are stored in lower case, so the name is lowered too: "Button 5" lit looks for "button
    // 5_on", the stem of "Button 5_on.png".
    snprintf(picture, sizeof picture, lit ? "%s_on" : "%s", name);
    for (char* c = picture; *c; ++c) *c = static_cast<char>(tolower(static_cast<unsigned char>(*c)));
    const u32 vendor = static_cast<u32>(key >> 32), product = static_cast<u32>(key);
    // Goes from the narrowest map to the widest: product, vendor, then pictures for any device. A
    // missing lit picture gives null; the unlit one does not take its place here.
    auto p = m_productPictures.find({picture, vendor, product});
    if (p != m_productPictures.end()) return p->second;
    auto v = m_vendorPictures.find({picture, vendor});
    if (v != m_vendorPictures.end()) return v->second;
    auto g = m_globalPictures.find({picture});
    return g == m_globalPictures.end() ? nullptr : g->second;
}

namespace {
// The control a mapping names: the axis of a range, the button of an action.
s32 ControlIndex(const InputMapping& mapping) {
    const bool range = mapping.kind == InputMapping::Range;
    switch (mapping.device) {
        case InputDeviceClass::Keyboard:
            // A key range is known by its lower key, the one GetInputDefaultName names as well.
            return range ? mapping.keyRange.keyLo : mapping.keyAction.key;
        case InputDeviceClass::Mouse:
            return mapping.mouse.index;
        case InputDeviceClass::Gamepad:
            return mapping.gamepad.index;
        case InputDeviceClass::Joystick:
            return mapping.joystick.input.index;
        case InputDeviceClass::VrHands:
            return mapping.vr.input.index;
        default:
            return 0;
    }
}
}  // namespace

ControlIcon JoystickDatabase::GetInputNickname(const InputMapping& mapping) {
    const u64 key = mapping.VidPid();
    const s32 index = ControlIndex(mapping);
    const bool range = mapping.kind == InputMapping::Range;
    tqAssertMsg(range || mapping.kind == InputMapping::Action, "false");
    const char* name = GetInputDefaultName(mapping);
    // A control without a default name gets no icon, even if a nickname is stored for it.
    if (!name) return {ControlIcon::kNone, "", "", "", false, 0};
    FutexLock lock(m_lock);
    const char* nickname = range ? FindAxisName(key, index) : FindButtonName(key, index);
    // The nickname also replaces the default name in the picture search: a button called "Horn"
    // looks for "horn" and no longer for its default name.
    if (nickname) name = nickname;
    const char* text = nickname ? nickname : "";
    if (const char* picture = FindPicture(key, name, false))
        return {ControlIcon::kPicture,
                picture,
                FindPicture(key, name, true),
                text,
                mapping.device != InputDeviceClass::Gamepad,
                0};
    // A key without its own picture falls back to the one called "key" and carries its name as
    // text, nickname or not, since the picture alone would not tell which key it is.
    if (mapping.device == InputDeviceClass::Keyboard)
        return {ControlIcon::kKey, FindPicture(key, "key", false), FindPicture(key, "key", true), name, false, 0};
    // Numbers count from 1: joystick button index 4 with neither nickname nor picture gets number
    // 5, as in "Button 5". Both pictures are null when no file called "button" or "button_on"
    // applies to the device.
    return {ControlIcon::kNumberedButton,
            FindPicture(key, "button", false),
            FindPicture(key, "button", true),
            text,
            true,
            index + 1};
}

}  // namespace tavik
