/*
 * Builds joystick databases over throwaway folders and checks what they learn from the built-in
 * table, from picture and JSON files, and from live devices. A test lays out files first and
 * builds the database after, because the folders are scanned during construction. Lookups then go
 * from a device key to names, pictures and control icons, falling back from product to vendor to
 * the files at the top. The log switch, the environment and the user folder are shared by the
 * whole process, so tests that change them put them back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/harness.h"
#include "tavik/core/heap.h"
#include "tavik/core/log.h"
#include "tavik/input/game_control_config.h"
#include "tavik/input/joystick_database.h"
#include "thread/support.h"

namespace tavik {
namespace {

namespace fs = std::filesystem;

// The vendor goes in the high 32 bits and the product in the low ones: 0x046D and 0xC24F give
// 0x0000046D0000C24F. The cast comes before the shift because shifting a 32-bit value by 32 is
// undefined.
constexpr u64 DeviceKey(u32 vendor, u32 product) { return u64(vendor) << 32 | product; }

// A data root of its own per test, removed afterwards.
class DataRoot {
public:
    DataRoot() {
        // mkdtemp writes the real name over the six X's in place, so the template must be a
        // writable string and is read again after the call.
        std::string templ = test::UserFolder() + "data-XXXXXX";
        m_path = mkdtemp(templ.data()) ? templ + "/" : "";
        fs::create_directories(m_path + "Controllers");
    }
    ~DataRoot() {
        // With an error code remove_all does not throw for file system errors, which matters in a
        // destructor.
        std::error_code error;
        fs::remove_all(m_path, error);
    }
    // Creates missing parent folders, so a name like "046D_C24F/a.png" also makes the device
    // folder. The content is a plain "x", neither a PNG nor JSON, so the scan tests depend on
    // names alone. ASSERT_TRUE needs a void function and leaves only this one on failure.
    void File(const std::string& name) {
        fs::create_directories(fs::path(m_path + "Controllers/" + name).parent_path());
        ASSERT_TRUE(test::WriteFile((m_path + "Controllers/" + name).c_str(), "x"));
    }
    void Folder(const std::string& name) { fs::create_directories(m_path + "Controllers/" + name); }
    std::string Path(const std::string& name) const { return m_path + "Controllers/" + name; }
    const char* Root() const { return m_path.c_str(); }

private:
    std::string m_path;
};

// How much is dropped depends on the length left. "G29 Racing Wheel" has 16 characters once the
// maker is gone and keeps "Racing"; "SideWinder Precision Racing Wheel" would still have 33, so it
// loses the word. Outer spaces go even from a short name.
TEST(SimplifyDeviceName, ShortensLongNamesByTheListedWords) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Saitek X52 Pro Flight Controller", "X52 Pro Flight"},
        {"Logitech G29 Racing Wheel", "G29 Racing Wheel"},
        {"Microsoft SideWinder Precision Racing Wheel", "SideWinder Precision Wheel"},
        {"ThrustMaster T150", "ThrustMaster T150"},  // short names stay
        {"  MMjoy  ", "MMjoy"},
        {"Logitech Precision Vibration Feedback Wheel for Xbox", "Precision Wheel"},
    };
    for (const auto& c : cases) {
        char a[512], b[512];
        EXPECT_STREQ(SimplifyDeviceName(c.in, a, b, sizeof a), c.out) << c.in;
    }
    char a[512], b[512];
    const char* same = "T150";
    // This compares pointers, not texts: an unchanged name is returned as it came, so the result
    // may live in the input instead of in a or b.
    EXPECT_EQ(SimplifyDeviceName(same, a, b, sizeof a), same) << "nothing to change: the name itself";
}

// Device names come from outside and may not fit the buffers: they are cut, never overrun.
TEST(SimplifyDeviceName, CutsNamesLongerThanItsBuffers) {
    for (u32 length : {256u, 512u}) {
        const std::string name = "Logitech " + std::string(700, 'w') + " Racing Wheel";
        // The vectors have exactly the stated length and start without a terminator, so the
        // function has to write its own inside them.
        std::vector<char> a(length, 'x'), b(length, 'x');
        const char* out = SimplifyDeviceName(name.c_str(), a.data(), b.data(), length);
        ASSERT_TRUE(out == a.data() || out == b.data()) << length;
        // For 256 the copy keeps 255 characters, and erasing the 9 of "Logitech " leaves 246;
        // "Racing Wheel" was already lost in the cut.
        EXPECT_EQ(strlen(out), length - 1 - strlen("Logitech ")) << "cut, then the maker erased";
        EXPECT_EQ(std::string(out, 3), "www");
    }
}

class JoystickDatabaseTest : public ::testing::Test {
protected:
    // The log channel is a global switch; the tests that look for messages need it on, and the
    // destructor turns it off for later tests.
    JoystickDatabaseTest() { SetJoystickDatabaseLogging(true); }
    ~JoystickDatabaseTest() override { SetJoystickDatabaseLogging(false); }
    JoystickDatabase& Build() { return *scope.Get().New<JoystickDatabase>(scope, root.Root()); }

    // Members are destroyed in reverse order, so the scope and the database in it go before the
    // folder is deleted.
    DataRoot root;
    test::HeapScope scope{4 << 20};
};

TEST_F(JoystickDatabaseTest, BuiltInTableGivesNamesControlsAndKeys) {
    JoystickDatabase& db = Build();
    EXPECT_STREQ(db.GetDeviceName(DeviceKey(0x046D, 0xC24F)), "G29 Racing Wheel");
    EXPECT_STREQ(db.GetAxisName(DeviceKey(0x046D, 0xC24F), 6), "Clutch");
    EXPECT_STREQ(db.GetButtonName(DeviceKey(0x046D, 0xC24F), 24), "PS4");
    EXPECT_STREQ(db.GetButtonName(DeviceKey(0x044F, 0xB66E), 8), "L2");
    EXPECT_EQ(db.GetButtonName(DeviceKey(0x046D, 0xC24F), 25), nullptr);
    // Repeated names keep the first row's key.
    EXPECT_EQ(db.FindDeviceKey("ThrustMaster Wheel FFB"), DeviceKey(0x044F, 0xB65D));
    EXPECT_EQ(db.FindDeviceKey("g29 racing wheel"), DeviceKey(0x046D, 0xC24F)) << "case-insensitive fallback";
    EXPECT_EQ(db.FindDeviceKey("No such wheel"), 0u);
    EXPECT_EQ(db.GetDeviceName(DeviceKey(0x1234, 0x5678)), nullptr);
}

TEST_F(JoystickDatabaseTest, ReportedNamesAddButRenamesReplace) {
    JoystickDatabase& db = Build();
    const u64 key = DeviceKey(0x1234, 0x5678);
    // The first reported name is the one shown and the second only adds a way to find the key,
    // while SetDeviceName replaces the shown name.
    db.AddName(key, "First");
    db.AddName(key, "Second");
    EXPECT_STREQ(db.GetDeviceName(key), "First");
    EXPECT_EQ(db.FindDeviceKey("Second"), key) << "a second name still finds the key";
    db.SetDeviceName(key, "Renamed");
    EXPECT_STREQ(db.GetDeviceName(key), "Renamed");
    db.SetAxisNameLocked(key, 3, "Throttle");
    db.SetAxisNameLocked(key, 3, "Clutch");
    EXPECT_STREQ(db.GetAxisName(key, 3), "Clutch");
    test::ExpectAssertions expect;
    db.AddName(key, " spaced");
    EXPECT_TRUE(expect.Saw("*str != ' '"));
}

TEST_F(JoystickDatabaseTest, ControllersFolderGivesPicturesAndSortedJsonFiles) {
    root.File("Wheel.PNG");
    root.File("b.json");
    root.File("A.json");
    root.File("046D_C24F/button.png");
    root.File("046D_C24F/button_on.png");
    root.File("046D_C24F/g29.json");
    root.File("G29 046D_C299/button.png");  // the pattern may come anywhere in the name
    root.File("046D_wheels/button.png");    // four hex digits alone: a vendor folder
    root.File("Keyboard/key.png");
    root.Folder("046D_C24F/nested");
    root.Folder(".hidden");
    JoystickDatabase& db = Build();
    // The guard is a local, so it unlocks at the end of the body, before the fixture releases the
    // database. A lock still held at that point raises an assertion.
    FutexLock lock(db.GetLock());
    EXPECT_EQ(db.FindPicture(DeviceKey(0x046D, 0xC24F), "Button", false), root.Path("046D_C24F/button.png"));
    EXPECT_EQ(db.FindPicture(DeviceKey(0x046D, 0xC24F), "button", true), root.Path("046D_C24F/button_on.png"));
    EXPECT_EQ(db.FindPicture(DeviceKey(0x046D, 0xC299), "button", false), root.Path("G29 046D_C299/button.png"));
    EXPECT_EQ(db.FindPicture(DeviceKey(0x046D, 0x1111), "button", false), root.Path("046D_wheels/button.png"))
        << "a product without pictures of its own uses the vendor's";
    EXPECT_EQ(db.FindPicture(DeviceKey(0x9999, 0x1111), "wheel", false), root.Path("Wheel.PNG"));
    EXPECT_EQ(db.FindPicture(DeviceKey(0x20000000, 0), "key", false), root.Path("Keyboard/key.png"));
    // Two vendor 046D folders and a product folder hold a "button", but another vendor's device
    // may not borrow it, and there is none at the top.
    EXPECT_EQ(db.FindPicture(DeviceKey(0x9999, 0x1111), "button", false), nullptr);

    ArrayView<const JoystickDatabase::JsonFile> files = db.JsonFiles();
    ASSERT_EQ(files.Size(), 3u);
    EXPECT_STREQ(files[0].name, "A.json");
    EXPECT_STREQ(files[1].name, "b.json");
    EXPECT_STREQ(files[2].name, "g29.json");
    EXPECT_EQ(files[2].path, root.Path("046D_C24F/g29.json"));
}

// The layout the controller folders are documented with.
TEST_F(JoystickDatabaseTest, FolderNamesGiveVendorAndProductPictures) {
    root.File("046D_C24F extra/Cross.PNG");
    root.File("046D/cross_on.png");
    root.File("046D/cross.png");
    root.File("Cafe/gear.png");
    root.File("Wheel/cross.png");
    // The capture has to start before Build, since the messages are written during the scan.
    test::LogCapture log;
    JoystickDatabase& db = Build();
    EXPECT_TRUE(log.Has("Wheel is not a Hex VID/PID directory. Ignored."));
    FutexLock lock(db.GetLock());
    const struct {
        u64 key;
        const char* name;
        // The lit and the plain picture are looked up separately, so one control can take its
        // plain picture from the product folder and its lit one from the vendor's.
        bool lit;
        std::optional<std::string> path;  // none: no picture
    } cases[] = {
        {DeviceKey(0x046D, 0xC24F), "Cross", false, root.Path("046D_C24F extra/Cross.PNG")},  // product before vendor
        {DeviceKey(0x046D, 0xC24F), "cross", true, root.Path("046D/cross_on.png")},           // the vendor's lit one
        {DeviceKey(0x046D, 0x1234), "cross", false, root.Path("046D/cross.png")},
        {DeviceKey(0xCAFE, 0x0001), "gear", false, root.Path("Cafe/gear.png")},
        {DeviceKey(0x1111, 0x2222), "cross", false, std::nullopt},  // Wheel/ was skipped
    };
    for (const auto& c : cases) {
        // A null result is turned into "(null)" before comparing, because building a std::string
        // from a null pointer is undefined.
        const char* found = db.FindPicture(c.key, c.name, c.lit);
        if (c.path)
            EXPECT_EQ(found ? std::string(found) : "(null)", *c.path) << c.name;
        else
            EXPECT_EQ(found, nullptr) << c.name;
    }
}

// Whatever order the file system lists entries in, the first in name order
// (ignoring case, then by bytes) wins a picture both give.
TEST_F(JoystickDatabaseTest, ScanOrderDoesNotDependOnTheFileSystem) {
    // These pairs differ in case alone, so bytes decide: 'C' (0x43) sorts before 'c' (0x63), and
    // 'D' before 'd'. The winners are created second, so creation order cannot pass for the rule.
    root.File("cross.png");
    root.File("Cross.png");
    root.File("046d_c24f/button.png");
    root.File("046D_C24F/button.png");
    root.File("z.json");
    root.File("Y.json");
    JoystickDatabase& db = Build();
    FutexLock lock(db.GetLock());
    EXPECT_EQ(db.FindPicture(DeviceKey(0x9999, 1), "cross", false), root.Path("Cross.png"));
    EXPECT_EQ(db.FindPicture(DeviceKey(0x046D, 0xC24F), "button", false), root.Path("046D_C24F/button.png"));
    ASSERT_EQ(db.JsonFiles().Size(), 2u);
    EXPECT_STREQ(db.JsonFiles()[0].name, "Y.json");
}

// The live devices a new device key is named from.
struct FakeLiveDevices : LiveDeviceNames {
    const char* FindJoystickName(u32 vendorId, u32 productId) const override {
        return vendorId == 0x1234 && productId == 0x0001 ? "Logitech Rally Racing Wheel Controller Deluxe" : nullptr;
    }
    const char* FindVrHandsModel(u64 key) const override { return key == DeviceKey(0xA0000001, 7) ? "Vive" : nullptr; }
};

TEST_F(JoystickDatabaseTest, NewDevicesAreNamedFromTheLiveDevices) {
    JoystickDatabase& db = Build();
    FakeLiveDevices live;
    const struct {
        u64 key;
        const char* name;
    } cases[] = {
        {DeviceKey(0x1234, 0x0001), "Rally Wheel Deluxe"},
        {DeviceKey(0xA0000001, 7), "Vive"},
        {DeviceKey(0xBEEF, 0x0A), "beef / 000a"},
        {DeviceKey(0x046D, 0xC24F), "G29 Racing Wheel"},  // a known key keeps its name
    };
    for (const auto& c : cases) {
        // Without live devices an unknown key gives null and nothing is stored, so this must run
        // before the next call, which makes up a name and keeps it. A device that no live source
        // knows gets its key in hex, padded to four digits: 0x0A becomes "000a".
        EXPECT_EQ(db.GetDeviceName(c.key), c.key == DeviceKey(0x046D, 0xC24F) ? db.GetDeviceName(c.key) : nullptr);
        const char* name = db.GetDeviceName(c.key, &live);
        EXPECT_STREQ(name, c.name);
        EXPECT_STREQ(db.GetDeviceName(c.key), c.name) << "stored";
        EXPECT_EQ(db.FindDeviceKey(c.name), c.key);
    }
}

InputMapping JoystickButton(u64 key, s32 button) {
    InputMapping m;
    m.kind = InputMapping::Action;
    m.device = InputDeviceClass::Joystick;
    m.joystick.vidPid = key;
    m.joystick.input.index = button;
    return m;
}

TEST_F(JoystickDatabaseTest, NicknamesOfTheThreeKinds) {
    root.File("046D_C24F/cross.png");
    root.File("046D_C24F/cross_on.png");
    root.File("046D/button.png");
    root.File("button_on.png");
    root.File("Gamepad/a.png");
    root.File("Keyboard/key.png");
    JoystickDatabase& db = Build();
    const u64 g29 = DeviceKey(0x046D, 0xC24F);

    const ControlIcon picture = db.GetInputNickname(JoystickButton(g29, 0));  // "Cross" on a G29
    EXPECT_EQ(picture.kind, ControlIcon::kPicture);
    EXPECT_EQ(picture.picture, root.Path("046D_C24F/cross.png"));
    EXPECT_EQ(picture.litPicture, root.Path("046D_C24F/cross_on.png"));
    EXPECT_STREQ(picture.text, "Cross");
    EXPECT_TRUE(picture.showText);

    // Button 30 has no name in the table, so it becomes a numbered one, shown counting from 1. The
    // product folder has no "button" picture, and the vendor's has no lit one, so the two pictures
    // come from different levels.
    const ControlIcon numbered = db.GetInputNickname(JoystickButton(g29, 30));
    EXPECT_EQ(numbered.kind, ControlIcon::kNumberedButton);
    EXPECT_EQ(numbered.number, 31);
    EXPECT_EQ(numbered.picture, root.Path("046D/button.png")) << "the vendor's";
    EXPECT_EQ(numbered.litPicture, root.Path("button_on.png")) << "the global one";
    EXPECT_STREQ(numbered.text, "");

    InputMapping pad;
    pad.kind = InputMapping::Action;
    pad.device = InputDeviceClass::Gamepad;
    pad.gamepad.index = 0x1000;  // A
    const ControlIcon gamepad = db.GetInputNickname(pad);
    EXPECT_EQ(gamepad.kind, ControlIcon::kPicture);
    EXPECT_FALSE(gamepad.showText) << "a gamepad's picture says it all";

    InputMapping key;
    key.kind = InputMapping::Action;
    key.device = InputDeviceClass::Keyboard;
    key.keyAction.key = 'W';
    const ControlIcon keyIcon = db.GetInputNickname(key);
    EXPECT_EQ(keyIcon.kind, ControlIcon::kKey);
    EXPECT_EQ(keyIcon.picture, root.Path("Keyboard/key.png"));
    EXPECT_EQ(keyIcon.litPicture, nullptr);
    EXPECT_STREQ(keyIcon.text, "W");
    EXPECT_FALSE(keyIcon.showText);

    // Unlike 30, index 500 lies past the last hat direction, 143, and so is not an input at all.
    const ControlIcon none = db.GetInputNickname(JoystickButton(g29, 500));  // no such input
    EXPECT_EQ(none.kind, ControlIcon::kNone);
}

// Without a user folder the fallback is the data root, which is scanned once.
TEST_F(JoystickDatabaseTest, WithoutAUserFolderTheDataRootIsNotListedTwice) {
    root.File("pad.json");
    // A plain file stands where a folder would be needed, so nothing can be created below it and
    // GetUserFolder comes back empty.
    const std::string blocker = root.Path("blocker");
    ASSERT_TRUE(test::WriteFile(blocker.c_str(), "x"));
    struct Env {
        const char* name;
        std::optional<std::string> old;
    } saved[] = {{"XDG_DATA_HOME", {}}, {"HOME", {}}};
    for (Env& e : saved) {
        // The old value is copied into a string because the pointer from getenv may no longer hold
        // after setenv.
        if (const char* v = getenv(e.name)) e.old = v;
        setenv(e.name, (blocker + "/below").c_str(), 1);
    }
    char user[kUserFolderMax];
    GetUserFolder(user);
    JoystickDatabase& db = Build();
    // The environment is restored before the checks, so a failure cannot leave it changed for
    // later tests.
    for (const Env& e : saved) e.old ? setenv(e.name, e.old->c_str(), 1) : unsetenv(e.name);
    EXPECT_STREQ(user, "");
    EXPECT_EQ(db.JsonFiles().Size(), 1u);
}

TEST_F(JoystickDatabaseTest, ForeignEntriesAreLoggedAndSkipped) {
    root.File("readme.txt");
    root.Folder("notes");
    root.File("046D_C24F/readme.txt");
    // Neither a file nor a folder: never opened, so a FIFO cannot block the scan.
    ASSERT_EQ(mkfifo(root.Path("pipe.png").c_str(), 0600), 0);
    // The name fits a device folder but the link leads nowhere; the scan has to get past it.
    ASSERT_EQ(symlink("missing-target", root.Path("C0DE_0001").c_str()), 0);
    test::LogCapture log;
    JoystickDatabase& db = Build();
    EXPECT_TRUE(log.Has("readme.txt is not a PNG/JSON file. Ignored."));
    // One message comes from the top folder and one from inside the device folder.
    EXPECT_EQ(log.Count("readme.txt is not a PNG/JSON file. Ignored."), 2);
    EXPECT_TRUE(log.Has("notes is not a Hex VID/PID directory. Ignored."));
    EXPECT_TRUE(log.Has("pipe.png is not a PNG/JSON file. Ignored."));
    FutexLock lock(db.GetLock());
    EXPECT_EQ(db.FindPicture(DeviceKey(0x1, 0x1), "pipe", false), nullptr);
    EXPECT_EQ(db.JsonFiles().Size(), 0u);
}

TEST_F(JoystickDatabaseTest, AnUnreadableDeviceFolderIsLoggedAndTheScanGoesOn) {
    if (geteuid() == 0) GTEST_SKIP() << "folder permissions do not bind the superuser";
    root.File("046D_C24F/button.png");
    root.File("A.json");
    ASSERT_EQ(chmod(root.Path("046D_C24F").c_str(), 0), 0);
    test::LogCapture log;
    JoystickDatabase& db = Build();
    // The rights come back before the checks, or DataRoot could not delete the folder's content.
    chmod(root.Path("046D_C24F").c_str(), 0700);
    EXPECT_TRUE(log.Has("Error reading " + root.Path("046D_C24F/")));
    EXPECT_EQ(db.JsonFiles().Size(), 1u);
}

TEST_F(JoystickDatabaseTest, TheChannelIsQuietUnlessSwitchedOn) {
    root.File("readme.txt");
    root.Folder("notes");
    SetJoystickDatabaseLogging(false);
    test::LogCapture log;
    Build();
    EXPECT_EQ(log.Count("Ignored."), 0);
}

TEST_F(JoystickDatabaseTest, MissingFoldersAreNoError) {
    std::error_code error;
    fs::remove_all(root.Path(""), error);
    test::LogCapture log;
    JoystickDatabase& db = Build();
    EXPECT_EQ(log.Count("JoystickDatabase"), 0);
    EXPECT_EQ(db.JsonFiles().Size(), 0u);
}

TEST_F(JoystickDatabaseTest, UserFolderControllersAreReadToo) {
    char user[kUserFolderMax];
    GetUserFolder(user);
    const std::string file = std::string(user) + "Controllers/user-mapping.json";
    fs::create_directories(std::string(user) + "Controllers");
    ASSERT_TRUE(test::WriteFile(file.c_str(), "{}"));
    JoystickDatabase& db = Build();
    ASSERT_EQ(db.JsonFiles().Size(), 1u);
    EXPECT_EQ(db.JsonFiles()[0].path, file);
    // This file lies outside the test's own data root, so DataRoot does not remove it; left
    // behind, it would add to the JSON count of later databases with the same user folder.
    fs::remove(file);
}

TEST(JoystickDatabaseLifetime, ScopeReleasesEveryHeapBlockAndChecksTheLock) {
    const s64 before = GetTotalMemoryUsage();
    {
        test::HeapScope scope{4 << 20};
        JoystickDatabase& db = *scope.Get().New<JoystickDatabase>(scope, "");
        db.SetDeviceName(DeviceKey(1, 2), "Extra");
        // Shows that the database does use counted memory; without this the equality below could
        // hold for nothing.
        EXPECT_GT(GetTotalMemoryUsage(), before);
    }
    EXPECT_EQ(GetTotalMemoryUsage(), before);

    test::HeapScope scope;
    JoystickDatabase& db = *scope.Get().New<JoystickDatabase>(scope, "");
    // Locked by hand, because a guard would unlock after Unwind has already destroyed the lock.
    db.GetLock().Lock();
    test::ExpectAssertions expect;
    scope.Get().Unwind();
    EXPECT_TRUE(expect.Saw("value==0")) << "the lock is the first member released";
}

}  // namespace
}  // namespace tavik
