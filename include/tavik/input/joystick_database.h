#pragma once
// The joystick database: human names and pictures of input devices and
// their controls. Built once by the service owner before the input devices,
// from a built-in table and the "Controllers/" folders of the program's data
// and of the user folder; it then grows as devices report names.
//
// Device keys: vendor id << 32 | product id, or a device class in the high
// word (0x20000000 keyboard, 0x40000000 mouse, 0x60000000 gamepad).
// Folder names: "VVVV_PPPP..." (vendor and product id, hexadecimal) or
// "VVVV..." (vendor id alone).
#include "tavik/core/array.h"
#include "tavik/core/interface.h"
#include "tavik/core/thread/futex.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/hash_map.h"
#include "tavik/rde/vector.h"

namespace tavik {

class Scope;
struct InputMapping;

// The "JoystickDatabase" log channel (ignored and unreadable controller
// folder entries); off by default.
void SetJoystickDatabaseLogging(bool enabled);
bool JoystickDatabaseLogging();

// Reads the ids at the start of a database key; false when the key has neither form.
bool ParseJoystickKey(const char* key, u32* vendorId, u32* productId, bool* hasProduct);

// Shortens a device name to at most 24 characters where it can: the result
// is name itself, a or b (each of length characters). A name that does not
// fit a buffer is cut to length - 1 characters before it is shortened.
const char* SimplifyDeviceName(const char* name, char* a, char* b, u32 length);

struct UsbInputName {
    s32 index;
    const char* name;
};
struct UsbPidVidName {
    u32 vendorId;
    u32 productId;
    const char* name;
    ArrayView<const UsbInputName> buttons;
    ArrayView<const UsbInputName> axes;
};
// The built-in device table, in its order.
ArrayView<const UsbPidVidName> BuiltInJoysticks();

// What the HUD and the menus draw for one mapped input.
struct ControlIcon {
    enum Kind : s32 { kNone = 0, kPicture = 1, kNumberedButton = 2, kKey = 3, kText = 4 };
    s32 kind;
    const char* picture;     // null when none
    const char* litPicture;  // null when none
    const char* text;
    bool showText;
    s32 number;  // numbered buttons: control index + 1

    // The six fields at once: a queued call's result.
    ControlIcon GetParams() const { return *this; }
};

// What naming a new device asks of the live devices; the input devices answer.
class LiveDeviceNames {
public:
    // The name of a live joystick or serial device with these ids, or null.
    virtual const char* FindJoystickName(u32 vendorId, u32 productId) const = 0;
    // The model name of a live VR hands device with this key, or null.
    virtual const char* FindVrHandsModel(u64 key) const = 0;

protected:
    ~LiveDeviceNames() = default;
};

class JoystickDatabase : public Interface<JoystickDatabase> {
public:
    struct ControlKey {
        u64 device;
        s32 index;
        bool operator==(const ControlKey& o) const { return device == o.device && index == o.index; }
    };
    // Picture names are lower case; names and paths live in the scope.
    struct GlobalNickname {
        const char* name;
        bool operator==(const GlobalNickname& o) const;
    };
    struct VendorNickname {
        const char* name;
        u32 vendorId;
        bool operator==(const VendorNickname& o) const;
    };
    struct ProductNickname {
        const char* name;
        u32 vendorId;
        u32 productId;
        bool operator==(const ProductNickname& o) const;
    };
    struct JsonFile {
        const char* name;
        const char* path;
    };

    // dataRoot: the program's data folder, ending in a separator ("" for the
    // working folder). Names and paths read from folders are allocated in scope.
    JoystickDatabase(Scope& scope, const char* dataRoot);
    ~JoystickDatabase();

    // Reads the folder Controllers/ under root; a missing folder is no error.
    void ScanDirectory(Scope& scope, const char* root);

    // The stored name; else, with devices, a new one from the live devices
    // or "vvvv / pppp", stored and returned; else null. Names returned here
    // and below stay valid until the next change of the database.
    const char* GetDeviceName(u64 key, const LiveDeviceNames* devices = nullptr);
    // A name a device reports: kept when the key has none yet.
    void AddName(u64 key, const char* name);
    // A rename: the key's name becomes name, and name finds this key.
    void SetDeviceName(u64 key, const char* name);
    // 0 when unknown.
    u64 FindDeviceKey(const char* name);

    // The caller holds GetLock().
    void SetButtonName(u64 key, s32 index, const char* name);
    void SetAxisName(u64 key, s32 index, const char* name);
    void SetButtonNameLocked(u64 key, s32 index, const char* name);
    void SetAxisNameLocked(u64 key, s32 index, const char* name);
    // Null when none.
    const char* GetButtonName(u64 key, s32 index);
    const char* GetAxisName(u64 key, s32 index);

    // The same lookups with GetLock() held by the caller, for readers that
    // copy several names while no writer can replace them.
    const char* FindDeviceName(u64 key) const;
    const char* FindButtonName(u64 key, s32 index) const;
    const char* FindAxisName(u64 key, s32 index) const;

    // The caller holds GetLock(). lit: the "_on" picture.
    const char* FindPicture(u64 key, const char* name, bool lit);

    // The icon of the input a mapping names: its picture, else the key
    // picture of a keyboard, else a numbered button. Texts and paths live
    // as long as the database.
    ControlIcon GetInputNickname(const InputMapping& mapping);

    // Controller JSON files, sorted by name ignoring case.
    ArrayView<const JsonFile> JsonFiles() const { return {m_jsonFiles.data(), m_jsonFiles.size()}; }
    Futex& GetLock() { return m_lock; }

private:
    template <class K>
    struct KeyHash {
        u32 operator()(const K& k) const;
    };
    using String = rde::basic_string<char>;

    void InsertName(u64 key, const char* name);
    void ScanDeviceFolder(Scope& scope, const char* root, const char* folder, u32 vendorId, u32 productId);
    static void CheckLayout();

    // Declared in the reverse of the order in which they are released.
    rde::hash_map<u64, String> m_deviceNames;
    rde::hash_map<String, u64> m_deviceKeys;
    rde::hash_map<ControlKey, String, KeyHash<ControlKey>> m_buttonNames;
    rde::hash_map<ControlKey, String, KeyHash<ControlKey>> m_axisNames;
    rde::hash_map<GlobalNickname, const char*, KeyHash<GlobalNickname>> m_globalPictures;
    rde::hash_map<VendorNickname, const char*, KeyHash<VendorNickname>> m_vendorPictures;
    rde::hash_map<ProductNickname, const char*, KeyHash<ProductNickname>> m_productPictures;
    rde::vector<JsonFile> m_jsonFiles;
    Futex m_lock;
};

}  // namespace tavik
