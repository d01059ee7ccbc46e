// The FMOD stand-in: its state machine on the clock, its handle and
// argument checks, the bank reader, loads through the file callbacks and on
// the loader thread, memory through the given callbacks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "app/audio/fmod_instance.h"
#include "fmod/fmod_studio.hpp"
#include "fmodbank/bank_writer.h"
#include "support/harness.h"
#include "tavik/core/heap.h"

namespace tavik::test {
namespace {

// Files in memory behind FMOD's file callbacks; the user data is the object.
struct MemoryFiles {
    // Keyed by the name the open callback receives. An open Handle points straight at the string
    // held here, so a file's entry must not be erased or rewritten while a load still reads it;
    // adding other names is fine, since a std::map keeps its nodes in place.
    std::map<std::string, std::string> files;
    std::string opened;        // the name of the last open
    std::thread::id openedOn;  // the thread of the last open
    std::string userAtOpen;    // the user block's first bytes at the last open

    // One per open: Open allocates it and Close deletes it, so each successful open needs exactly
    // one close.
    struct Handle {
        const std::string* bytes;
        unsigned int position;
    };
    // The name and the thread are recorded before the lookup, so a failed open leaves its trace
    // too. On a miss, size and handle stay unwritten.
    static FMOD_RESULT Open(const char* name, unsigned int* size, void** handle, void* user) {
        auto* self = static_cast<MemoryFiles*>(user);
        self->opened = name;
        self->openedOn = std::this_thread::get_id();
        auto it = self->files.find(name);
        if (it == self->files.end()) return FMOD_ERR_FILE_NOTFOUND;
        *size = unsigned(it->second.size());
        *handle = new Handle{&it->second, 0};
        return FMOD_OK;
    }
    static FMOD_RESULT Close(void* handle, void*) {
        delete static_cast<Handle*>(handle);
        return FMOD_OK;
    }
    static FMOD_RESULT Read(void* handle, void* buffer, unsigned int n, unsigned int* got, void*) {
        auto* h = static_cast<Handle*>(handle);
        // Reads are cut to what is left: with 10 bytes and position 8, a request for 4 copies 2
        // and reports 2. At the end it reports 0 and still returns FMOD_OK, so the caller has to
        // look at the count.
        const unsigned int left = unsigned(h->bytes->size()) - h->position;
        *got = n < left ? n : left;
        memcpy(buffer, h->bytes->data() + h->position, *got);
        h->position += *got;
        return FMOD_OK;
    }
    static FMOD_RESULT Seek(void* handle, unsigned int position, void*) {
        static_cast<Handle*>(handle)->position = position;
        return FMOD_OK;
    }
};

// A bank's file callbacks get a block that starts with the file's name and
// ends with the file system.
struct BankUser {
    // First in the block, so the name is what a reader finds at the block's start. Load cuts
    // longer names to 31 characters and a zero.
    char name[32];
    MemoryFiles* files;
};
// Ignores the name FMOD passes and opens the one in the user block, so a load only finds its file
// if the block reached the callback intact. The copy in userAtOpen lets a test check that
// afterwards.
FMOD_RESULT BankOpen(const char*, unsigned int* size, void** handle, void* user) {
    auto* u = static_cast<BankUser*>(user);
    u->files->userAtOpen = u->name;
    return MemoryFiles::Open(u->name, size, handle, u->files);
}
// This and the two below unwrap the BankUser and hand on to MemoryFiles, because the functions
// there expect the file system itself as user data.
FMOD_RESULT BankClose(void* h, void* user) { return MemoryFiles::Close(h, static_cast<BankUser*>(user)->files); }
FMOD_RESULT BankRead(void* h, void* b, unsigned int n, unsigned int* got, void* user) {
    return MemoryFiles::Read(h, b, n, got, static_cast<BankUser*>(user)->files);
}
FMOD_RESULT BankSeek(void* h, unsigned int p, void* user) {
    return MemoryFiles::Seek(h, p, static_cast<BankUser*>(user)->files);
}

// Builds the bank most tests load. Its order is relied on: events[0] is the loop with parameter
// rpm from 0 to 1000, default 100, and events[1] is the 250 ms one-shot. The name goes into the
// bank and both event paths, so banks of different names can be loaded side by side, while two of
// the same name clash.
fmodbank::Bank SampleBank(const std::string& name = "sample") {
    fmodbank::Bank b;
    std::string error;
    EXPECT_TRUE(fmodbank::ParseBankSource("bank " + name +
                                              "\n"
                                              "bus bus:/sfx\n"
                                              "event event:/" +
                                              name +
                                              "/loop loop rpm=0:1000:100\n"
                                              "event event:/" +
                                              name + "/shot 250\n",
                                          b, error))
        << error;
    // The loop has a sound shaped by its parameter.
    fmodbank::Sound& sound = b.events[0].sound;
    // The sound is filled in by hand after parsing: 480 equal samples, looping over frames 100 to
    // 480, the end being the frame count itself. The refusal cases further down quote these
    // numbers, so a change here changes their expected texts.
    b.events[0].hasSound = true;
    sound.samples.assign(480, 1000);
    sound.loopStart = 100;
    sound.loopEnd = 480;
    sound.bus = "bus:/sfx";
    sound.curves.push_back({"rpm", 1, {{0, 0.5f}, {1000, 2}}});
    return b;
}

// The bytes with the u32 at offset into the first sound chunk's body set.
std::string PatchSound(std::string bytes, int offset, uint32_t value) {
    // A chunk starts with a 4-byte id and a 4-byte length, so its body begins 8 bytes after
    // "SOND". The sum is done in signed long because offset may be negative: -4 lands on the
    // length field. The value is written low byte first, 481 as E1 01 00 00.
    const size_t at = size_t(long(bytes.find("SOND")) + 8 + offset);
    for (int i = 0; i < 4; ++i) bytes[at + i] = char(uint8_t(value >> (8 * i)));
    return bytes;
}
// The bytes with a chunk added at the end, the container's size kept right.
std::string AddChunk(std::string bytes, const std::string& chunk) {
    bytes += chunk;
    // The container's size field sits at byte 4 and counts what follows the first 8 bytes. With an
    // empty chunk the function only puts that field right, which the cut-sound case uses.
    const uint32_t size = uint32_t(bytes.size() - 8);
    for (int i = 0; i < 4; ++i) bytes[4 + i] = char(uint8_t(size >> (8 * i)));
    return bytes;
}
// Returns the first sound chunk whole, its 8 header bytes included, ready to be added to another
// bank. The length is copied out with memcpy because it may lie at an unaligned address.
std::string SoundChunk(const std::string& bytes) {
    const size_t at = bytes.find("SOND");
    uint32_t length = 0;
    memcpy(&length, bytes.data() + at + 4, 4);
    return bytes.substr(at, 8 + length);
}

// Each test gets a created but uninitialized system, so the calls allowed before initialize can be
// tested; the others call Initialize first. Banks, instances and sounds a test leaves behind go
// with the release in the destructor.
class FmodStandIn : public ::testing::Test {
protected:
    FmodStandIn() {
        // With a fixed step, an update moves time by 100 ms however long the test really takes, so
        // expected states can be written down as a table.
        FMOD_StandIn_SetClockStep(4800);  // 100 ms at 48000 Hz
        EXPECT_EQ(FMOD::Studio::System::create(&studio), FMOD_OK);
        EXPECT_EQ(studio->getLowLevelSystem(&core), FMOD_OK);
    }
    // The release runs in the destructor's body, before the member files is destroyed. A loader
    // thread may still be reading from files at that point, so this order must stay.
    ~FmodStandIn() override {
        if (studio) {
            EXPECT_EQ(studio->release(), FMOD_OK);
        }
        // The step is set through a free function and not on the system, so it is put back to 0
        // for whatever test runs next.
        FMOD_StandIn_SetClockStep(0);
    }
    // A failed ASSERT here returns from this helper only; the test marks the failure and carries
    // on.
    void Initialize() { ASSERT_EQ(studio->initialize(64, 0, 0, nullptr), FMOD_OK); }
    // Stores the bytes as a file, then loads that file through the Bank callbacks. It returns
    // FMOD's result unchecked, because many tests expect a refusal. The flags default to a
    // blocking load.
    FMOD_RESULT Load(const std::string& name, const std::string& bytes, FMOD::Studio::Bank** bank,
                     FMOD_STUDIO_LOAD_BANK_FLAGS flags = 0) {
        files.files[name] = bytes;
        BankUser user{};
        snprintf(user.name, sizeof(user.name), "%s", name.c_str());
        user.files = &files;
        FMOD_STUDIO_BANK_INFO info{};
        info.size = sizeof(info);
        info.userdata = &user;
        info.userdatalength = sizeof(user);
        info.opencallback = &BankOpen;
        info.closecallback = &BankClose;
        info.readcallback = &BankRead;
        info.seekcallback = &BankSeek;
        const FMOD_RESULT r = studio->loadBankCustom(&info, flags, bank);
        // The caller's block ends with the call; the stand-in keeps its copy.
        memset(&user, 0xCD, sizeof(user));
        return r;
    }
    FMOD::Studio::EventInstance* Instance(const char* path) { return NewEventInstance(studio, path); }
    FMOD_STUDIO_PLAYBACK_STATE State(FMOD::Studio::EventInstance* e) {
        // The start value only shows if the query fails, and then the EXPECT has already reported
        // it.
        FMOD_STUDIO_PLAYBACK_STATE s = FMOD_STUDIO_PLAYBACK_STOPPED;
        EXPECT_EQ(e->getPlaybackState(&s), FMOD_OK);
        return s;
    }

    MemoryFiles files;
    FMOD::Studio::System* studio = nullptr;
    FMOD::System* core = nullptr;
};

// Walks the order of calls: work calls are refused before initialize, set-up calls after it, and
// the structs' size fields and arguments are checked on the way.
TEST_F(FmodStandIn, SetUpCallsBeforeInitializeOnlyAndWorkCallsAfter) {
    FMOD::Studio::Bank* bank = nullptr;
    FMOD_GUID id{};
    EXPECT_EQ(studio->lookupID("bus:/", &id), FMOD_ERR_UNINITIALIZED);
    EXPECT_EQ(studio->update(), FMOD_ERR_UNINITIALIZED);
    EXPECT_EQ(Load("a.bank", fmodbank::WriteBank(SampleBank()), &bank), FMOD_ERR_UNINITIALIZED);
    FMOD::Sound* sound = nullptr;
    EXPECT_EQ(core->createSound("x", FMOD_2D, nullptr, &sound), FMOD_ERR_UNINITIALIZED);

    FMOD_ADVANCEDSETTINGS settings{};
    EXPECT_EQ(core->getAdvancedSettings(&settings), FMOD_ERR_INVALID_PARAM) << "size field unset";
    // The size must match exactly; 4 bytes too many is refused just as an unset field is.
    settings.cbSize = sizeof(settings) + 4;
    EXPECT_EQ(core->setAdvancedSettings(&settings), FMOD_ERR_INVALID_PARAM);
    settings.cbSize = sizeof(settings);
    EXPECT_EQ(core->getAdvancedSettings(&settings), FMOD_OK);
    settings.vol0virtualvol = 0.001f;
    EXPECT_EQ(core->setAdvancedSettings(&settings), FMOD_OK);
    EXPECT_EQ(core->setDSPBufferSize(0, 1), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(core->setFileSystem(&MemoryFiles::Open, nullptr, nullptr, nullptr, nullptr, nullptr, -1),
              FMOD_ERR_INVALID_PARAM)
        << "open without close and read";
    // The last argument is the one at fault here: the later call that passes -1 is accepted.
    EXPECT_EQ(core->setFileSystem(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, -2), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(core->set3DSettings(1, 0, 1), FMOD_ERR_INVALID_PARAM) << "distance factor 0";

    Initialize();
    EXPECT_EQ(studio->initialize(64, 0, 0, nullptr), FMOD_ERR_INITIALIZED);
    EXPECT_EQ(core->setDSPBufferSize(512, 2), FMOD_ERR_INITIALIZED);
    EXPECT_EQ(core->setOutput(FMOD_OUTPUTTYPE_NOSOUND), FMOD_ERR_INITIALIZED);
    EXPECT_EQ(core->setSoftwareChannels(256), FMOD_ERR_INITIALIZED);
    EXPECT_EQ(core->setAdvancedSettings(&settings), FMOD_ERR_INITIALIZED);
    EXPECT_EQ(core->setFileSystem(&MemoryFiles::Open, &MemoryFiles::Close, &MemoryFiles::Read, &MemoryFiles::Seek,
                                  nullptr, nullptr, -1),
              FMOD_OK)
        << "the file system may follow initialize";
    EXPECT_EQ(core->set3DSettings(1, 1, 1), FMOD_OK);
    EXPECT_EQ(studio->update(), FMOD_OK);
}

TEST_F(FmodStandIn, PlaybackFollowsTheClock) {
    Initialize();
    FMOD::Studio::Bank* bank = nullptr;
    ASSERT_EQ(Load("a.bank", fmodbank::WriteBank(SampleBank()), &bank), FMOD_OK);
    using S = FMOD_STUDIO_PLAYBACK_STATE;
    struct Case {
        const char* name;
        const char* path;
        // Step 0 is the moment right after start, before any update. The loop's counter never
        // reaches -1, so such a case is never stopped.
        int stopAfter;  // the step after whose update it is stopped; -1 never
        int stopMode;
        S states[5];  // after start, then after each of four updates
    };
    const S play = FMOD_STUDIO_PLAYBACK_PLAYING, stop = FMOD_STUDIO_PLAYBACK_STOPPED,
            start = FMOD_STUDIO_PLAYBACK_STARTING, fade = FMOD_STUDIO_PLAYBACK_STOPPING;
    const Case cases[] = {
        // 250 ms at 100 ms an update: playing from the first update, over
        // after the third, whose mix reaches 300 ms.
        {"one-shot ends at its length", "event:/sample/shot", -1, 0, {start, play, play, stop, stop}},
        {"a loop plays on", "event:/sample/loop", -1, 0, {start, play, play, play, play}},
        {"a fade takes one 100 ms update",
         "event:/sample/loop",
         2,
         FMOD_STUDIO_STOP_ALLOWFADEOUT,
         {start, play, fade, stop, stop}},
        {"an immediate stop ends at once",
         "event:/sample/loop",
         2,
         FMOD_STUDIO_STOP_IMMEDIATE,
         {start, play, stop, stop, stop}},
        {"stopping before it plays ends it",
         "event:/sample/loop",
         0,
         FMOD_STUDIO_STOP_ALLOWFADEOUT,
         {stop, stop, stop, stop, stop}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FMOD::Studio::EventInstance* e = Instance(c.path);
        ASSERT_NE(e, nullptr);
        // A new instance is stopped until start is called; start alone moves it to STARTING, and
        // the first update to PLAYING.
        EXPECT_EQ(State(e), stop);
        EXPECT_EQ(e->start(), FMOD_OK);
        // Each step updates, then stops if it is due, then reads the state, so a stop is seen
        // without another update. For the fade, the stop after update 2 reads STOPPING in that
        // same step, and update 3 ends it.
        for (int u = 0; u < 5; ++u) {
            if (u > 0) {
                ASSERT_EQ(studio->update(), FMOD_OK);
            }
            if (u == c.stopAfter) {
                EXPECT_EQ(e->stop(FMOD_STUDIO_STOP_MODE(c.stopMode)), FMOD_OK);
            }
            EXPECT_EQ(State(e), c.states[u]) << "step " << u;
        }
        // Released in whatever state the case ended. The loop that was never stopped is still
        // playing here and goes on until the system is released.
        EXPECT_EQ(e->release(), FMOD_OK);
    }
}

TEST_F(FmodStandIn, ReleasedAndForeignObjectsAreInvalidHandles) {
    Initialize();
    FMOD::Studio::Bank* bank = nullptr;
    ASSERT_EQ(Load("a.bank", fmodbank::WriteBank(SampleBank()), &bank), FMOD_OK);
    FMOD::Studio::EventInstance* e = Instance("event:/sample/loop");
    ASSERT_NE(e, nullptr);
    // Starts as a non-null junk value, so the check two lines down proves that the failing call
    // wrote null and did not just leave the pointer alone.
    FMOD::ChannelGroup* group = reinterpret_cast<FMOD::ChannelGroup*>(1);
    EXPECT_EQ(e->getChannelGroup(&group), FMOD_ERR_STUDIO_NOT_LOADED);
    EXPECT_EQ(group, nullptr) << "no group while not playing";
    FMOD::Studio::ParameterInstance* rpm = nullptr;
    ASSERT_EQ(e->getParameter("rpm", &rpm), FMOD_OK);
    EXPECT_EQ(e->getParameter("gear", &rpm), FMOD_ERR_EVENT_NOTFOUND);
    // Fetched again because the failed lookup above was given the same pointer to write to.
    ASSERT_EQ(e->getParameter("rpm", &rpm), FMOD_OK);
    float value = 0;
    // Values outside the parameter's range are clamped, not refused: 5000 becomes 1000, -3 becomes
    // 0, and 250 stays as it is.
    for (const auto& [in, out] : {std::pair{5000.0f, 1000.0f}, {-3.0f, 0.0f}, {250.0f, 250.0f}}) {
        EXPECT_EQ(rpm->setValue(in), FMOD_OK);
        EXPECT_EQ(rpm->getValue(&value), FMOD_OK);
        EXPECT_EQ(value, out) << in;
    }
    // NaN compares false with both bounds, so it cannot be clamped and is an error instead.
    EXPECT_EQ(rpm->setValue(NAN), FMOD_ERR_INVALID_PARAM);

    // Released while playing: it lives on until it stops.
    EXPECT_EQ(e->start(), FMOD_OK);
    EXPECT_EQ(studio->update(), FMOD_OK);
    ASSERT_EQ(e->getChannelGroup(&group), FMOD_OK);
    EXPECT_EQ(group->set3DOcclusion(0.5f, 0.25f), FMOD_OK);
    EXPECT_EQ(e->release(), FMOD_OK);
    EXPECT_EQ(State(e), FMOD_STUDIO_PLAYBACK_PLAYING);
    // The instance was already released, so this stop is what destroys it, at once and with no
    // update in between. The checks below use its old pointers, and those of its parameter and
    // channel group, to show that all went together.
    EXPECT_EQ(e->stop(FMOD_STUDIO_STOP_IMMEDIATE), FMOD_OK);
    EXPECT_EQ(e->start(), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(e->setVolume(1), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(rpm->setValue(1), FMOD_ERR_INVALID_HANDLE) << "its parameters went with it";
    EXPECT_EQ(group->set3DOcclusion(0, 0), FMOD_ERR_INVALID_HANDLE);

    // Points at a float that was never an FMOD object. The handle check has to tell it from a real
    // one without taking its contents for an instance.
    auto* fake = reinterpret_cast<FMOD::Studio::EventInstance*>(&value);
    EXPECT_EQ(fake->start(), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(reinterpret_cast<FMOD::Studio::Bus*>(&value)->setVolume(1), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(bank->unload(), FMOD_OK);
    EXPECT_EQ(bank->unload(), FMOD_ERR_INVALID_HANDLE);
    FMOD_GUID id{};
    EXPECT_EQ(studio->lookupID("event:/sample/loop", &id), FMOD_ERR_EVENT_NOTFOUND) << "unloaded with its bank";
}

TEST_F(FmodStandIn, InstancesCheckTheirValues) {
    Initialize();
    FMOD::Studio::Bank* bank = nullptr;
    ASSERT_EQ(Load("a.bank", fmodbank::WriteBank(SampleBank()), &bank), FMOD_OK);
    FMOD::Studio::EventInstance* e = Instance("event:/sample/shot");
    ASSERT_NE(e, nullptr);
    for (float bad : {-0.5f, NAN, INFINITY}) EXPECT_EQ(e->setVolume(bad), FMOD_ERR_INVALID_PARAM) << bad;
    EXPECT_EQ(e->setProperty(FMOD_STUDIO_EVENT_PROPERTY_CHANNELPRIORITY, 64), FMOD_OK);
    EXPECT_EQ(e->setProperty(FMOD_STUDIO_EVENT_PROPERTY(7), 1), FMOD_ERR_INVALID_PARAM);
    // Position, velocity, forward and up. Forward and up are unit vectors at right angles; the bad
    // copy makes them parallel, which leaves the orientation undefined.
    const FMOD_3D_ATTRIBUTES good = {{1, 2, 3}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}};
    EXPECT_EQ(e->set3DAttributes(&good), FMOD_OK);
    FMOD_3D_ATTRIBUTES bad = good;
    bad.up = {0, 0, 1};
    EXPECT_EQ(e->set3DAttributes(&bad), FMOD_ERR_INVALID_VECTOR) << "up along forward";
    EXPECT_EQ(e->set3DAttributes(nullptr), FMOD_ERR_INVALID_PARAM);
    FMOD_GUID id{};
    EXPECT_EQ(studio->lookupID("event:/none", &id), FMOD_ERR_EVENT_NOTFOUND);
    EXPECT_EQ(studio->lookupID(nullptr, &id), FMOD_ERR_INVALID_PARAM);
    FMOD::Studio::EventDescription* d = nullptr;
    // A well-formed id that belongs to no event in the bank, so the lookup fails on the id and not
    // on its arguments.
    id = FMOD_GUID{1, 2, 3, {4}};
    EXPECT_EQ(studio->getEventByID(&id, &d), FMOD_ERR_EVENT_NOTFOUND);
    FMOD::Studio::Bus* bus = nullptr;
    // A bus is reached in two steps, from path to id and from id to object, and its path comes
    // from the loaded bank.
    ASSERT_EQ(studio->lookupID("bus:/sfx", &id), FMOD_OK);
    EXPECT_EQ(studio->getBusByID(&id, &bus), FMOD_OK);
    EXPECT_NE(bus, nullptr);
    EXPECT_EQ(e->release(), FMOD_OK);
}

// Banks broken one field at a time are refused whole, and nothing of them stays.
TEST_F(FmodStandIn, BankFieldsAreChecked) {
    Initialize();
    const std::string good = fmodbank::WriteBank(SampleBank());
    // Each edit starts from a fresh SampleBank, so changes never add up, and f is a plain function
    // pointer, so the lambdas cannot capture. The edited bank is written in proper form; only the
    // field's value is wrong. Damage to the layout itself is done on the bytes instead.
    auto edit = [&](void (*f)(fmodbank::Bank&)) {
        fmodbank::Bank b = SampleBank();
        f(b);
        return fmodbank::WriteBank(b);
    };
    struct Case {
        const char* name;
        std::string bytes;
        FMOD_RESULT result;
        // Looked for as a part of the logged line, so a case can give just the piece that names
        // the field.
        const char* says;  // what the refusal's line names
    };
    // Byte 4 is the low byte of the container's size, which now claims one byte more than the file
    // has.
    std::string shortRiff = good;
    shortRiff[4] = char(shortRiff[4] + 1);
    // The explicit length 4 is needed: without it the string would end at the first zero. It gives
    // the chunk a length of 0, and the container's size grows by the 8 header bytes so that only
    // the id is wrong. The sum is made in the low byte alone and relies on there being no carry.
    std::string unknownChunk = good + "JUNK" + std::string("\0\0\0\0", 4);
    unknownChunk[4] = char(unknownChunk[4] + 8);
    // Drops 3 bytes and takes 3 off the container's size, so the container check passes and the
    // last chunk's own length is the one that no longer fits.
    std::string cut = good.substr(0, good.size() - 3);
    cut[4] = char(cut[4] - 3);
    // Ends the file 100 bytes after the start of the sound chunk, then lets AddChunk correct the
    // container's size.
    std::string soundCut = AddChunk(good.substr(0, good.find("SOND") + 100), "");
    // The good bank must come first: it stays loaded, and the loaded-id case needs it. The other
    // edited banks carry its id too, yet expect FILE_BAD, so field checks must come before the id
    // check. The PatchSound offsets are -4 for the chunk's length, 0 for the channel byte, 1 for
    // the rate and 5 for the frame count. At 2 bytes a frame, 480 frames make 960 bytes and 481
    // would need 962; with 479 the loop's end at 480 is reported first.
    const Case cases[] = {
        {"good", good, FMOD_OK, ""},
        {"not a bank", "hello world, this is no bank", FMOD_ERR_FILE_BAD, "not a RIFF \"FEV \" container"},
        {"container size off", shortRiff, FMOD_ERR_FILE_BAD, "container size"},
        {"unknown chunk", unknownChunk, FMOD_ERR_FILE_BAD, "chunk 5: unknown id JUNK"},
        {"chunk cut short", cut, FMOD_ERR_FILE_BAD, "chunk 4: its length runs past the file"},
        {"event path without event:/", edit([](fmodbank::Bank& b) { b.events[0].path = "music/x"; }), FMOD_ERR_FILE_BAD,
         "event 0: path"},
        {"empty event path", edit([](fmodbank::Bank& b) { b.events[0].path = ""; }), FMOD_ERR_FILE_BAD,
         "event 0: path"},
        {"zero inside a path", edit([](fmodbank::Bank& b) { b.events[0].path += std::string(1, '\0'); }),
         FMOD_ERR_FILE_BAD, "event 0: path"},
        {"default out of range", edit([](fmodbank::Bank& b) { b.events[0].parameters[0].value = 2000; }),
         FMOD_ERR_FILE_BAD, "event event:/sample/loop: parameter rpm's bounds 0..1000, default 2000"},
        {"range upside down",
         edit([](fmodbank::Bank& b) { std::swap(b.events[0].parameters[0].min, b.events[0].parameters[0].max); }),
         FMOD_ERR_FILE_BAD, "parameter rpm's bounds 1000..0"},
        {"NaN bound", edit([](fmodbank::Bank& b) { b.events[0].parameters[0].max = NAN; }), FMOD_ERR_FILE_BAD,
         "parameter rpm's bounds 0..nan"},
        {"same id twice", edit([](fmodbank::Bank& b) { b.events[1].id = b.events[0].id; }), FMOD_ERR_FILE_BAD,
         "events event:/sample/loop and event:/sample/shot: the same id"},
        {"same parameter twice",
         edit([](fmodbank::Bank& b) { b.events[0].parameters.push_back(b.events[0].parameters[0]); }),
         FMOD_ERR_FILE_BAD, "event event:/sample/loop: parameter rpm twice"},
        {"the master bus", edit([](fmodbank::Bank& b) { b.buses[0].path = "bus:/"; }), FMOD_ERR_FILE_BAD,
         "bus 0: path"},
        {"the id of a loaded bank", edit([](fmodbank::Bank& b) { b.events.clear(); }), FMOD_ERR_EVENT_ALREADY_LOADED,
         "its id is a loaded bank's"},
        {"a sound cut inside its samples", soundCut, FMOD_ERR_FILE_BAD, "chunk 2: its length runs past the file"},
        {"a sound chunk's length past the file", PatchSound(good, -4, 1u << 20), FMOD_ERR_FILE_BAD,
         "chunk 2: its length runs past the file"},
        {"more frames than the data", PatchSound(good, 5, 481), FMOD_ERR_FILE_BAD,
         "event:/sample/loop's sound: data length 960 for 962 bytes"},
        {"fewer frames than the data", PatchSound(good, 5, 479), FMOD_ERR_FILE_BAD,
         "sound: loop 100..480 of 479 frames"},
        {"no frames", edit([](fmodbank::Bank& b) { b.events[0].sound.samples.clear(); }), FMOD_ERR_FILE_BAD,
         "sound: no frames"},
        {"three channels", PatchSound(good, 0, 3 | (48000u << 8)), FMOD_ERR_FILE_BAD, "sound: channels 3 (1 or 2)"},
        {"a rate of 0", PatchSound(good, 1, 0), FMOD_ERR_FILE_BAD, "sound: sample rate 0"},
        {"a loop past the end", edit([](fmodbank::Bank& b) { b.events[0].sound.loopEnd = 481; }), FMOD_ERR_FILE_BAD,
         "sound: loop 100..481 of 480 frames"},
        {"a loop upside down", edit([](fmodbank::Bank& b) { b.events[0].sound.loopStart = 480; }), FMOD_ERR_FILE_BAD,
         "sound: loop 480..480 of 480 frames"},
        {"a loop start past a whole-sound loop",
         edit([](fmodbank::Bank& b) { b.events[0].sound.loopStart = 1u << 27, b.events[0].sound.loopEnd = 0; }),
         FMOD_ERR_FILE_BAD, "sound: loop 134217728..0 of 480 frames"},
        {"loop points on a one-shot", edit([](fmodbank::Bank& b) { b.events[0].lengthMs = 100; }), FMOD_ERR_FILE_BAD,
         "in a one-shot"},
        {"min distance past max", edit([](fmodbank::Bank& b) { b.events[0].sound.minDistance = 1; }), FMOD_ERR_FILE_BAD,
         "sound: distances 1..0"},
        {"a NaN curve point", edit([](fmodbank::Bank& b) { b.events[0].sound.curves[0].points[1].second = NAN; }),
         FMOD_ERR_FILE_BAD, "curve 0: point 1's y nan"},
        {"curve points out of order", edit([](fmodbank::Bank& b) { b.events[0].sound.curves[0].points[1].first = -1; }),
         FMOD_ERR_FILE_BAD, "curve 0: point 1's x -1 does not rise"},
        {"a pitch of 0", edit([](fmodbank::Bank& b) { b.events[0].sound.curves[0].points[0].second = 0; }),
         FMOD_ERR_FILE_BAD, "curve 0: point 0's y 0"},
        {"a curve of no parameter", edit([](fmodbank::Bank& b) { b.events[0].sound.curves[0].parameter = "gear"; }),
         FMOD_ERR_FILE_BAD, "curve 0: no parameter gear"},
        {"a bus path without bus:/", edit([](fmodbank::Bank& b) { b.events[0].sound.bus = "sfx"; }), FMOD_ERR_FILE_BAD,
         "sound: bus path"},
        {"a sound after no event", AddChunk(good, SoundChunk(good)), FMOD_ERR_FILE_BAD,
         "chunk 5: a sound that follows no event"},
    };
    // Gives each case a file name of its own: b0, b1 and so on.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Non-null before the call, so a null afterwards shows that the refused load cleared it.
        FMOD::Studio::Bank* bank = reinterpret_cast<FMOD::Studio::Bank*>(8);
        LogCapture log;
        EXPECT_EQ(Load("b" + std::to_string(n++), c.bytes, &bank), c.result);
        EXPECT_EQ(bank == nullptr, c.result != FMOD_OK);
        // The bool counts as 0 or 1, so a refusal must log exactly one line and a good load none.
        EXPECT_EQ(log.Count("ERROR : FMOD : Bank refused: "), c.result != FMOD_OK) << "one line";
        if (c.result != FMOD_OK) {
            EXPECT_TRUE(log.Has(c.says)) << (log.Lines().empty() ? "" : log.Lines().back());
        }
    }
    int count = 0;
    EXPECT_EQ(studio->getBankCount(&count), FMOD_OK);
    // Only the good bank counts; had a refused one left anything registered, the number would be
    // higher.
    EXPECT_EQ(count, 1);
    FMOD::Studio::Bank* again = nullptr;
    EXPECT_EQ(Load("again", good, &again), FMOD_ERR_EVENT_ALREADY_LOADED) << "a bank loaded twice";
    EXPECT_EQ(again, nullptr);
    files.files.erase("none");
    // Built by hand and not through Load, which would store a file under the name and so could
    // never meet a missing one.
    BankUser user{"none", &files};
    FMOD_STUDIO_BANK_INFO info{
        sizeof(FMOD_STUDIO_BANK_INFO), &user, sizeof(user), &BankOpen, &BankClose, &BankRead, &BankSeek};
    EXPECT_EQ(studio->loadBankCustom(&info, 0, &again), FMOD_ERR_FILE_NOTFOUND);
    // The size field is checked as in the core structs: a wrong one is refused, whichever file is
    // named.
    info.size = 4;
    EXPECT_EQ(studio->loadBankCustom(&info, 0, &again), FMOD_ERR_INVALID_PARAM);
}

TEST_F(FmodStandIn, NonBlockingLoadsReadOnTheirThreadAndFinishAtAnUpdate) {
    Initialize();
    FMOD::Studio::Bank* bank = nullptr;
    // The call returns OK and a bank handle before the load is finished; whether it worked shows
    // later in the loading state.
    ASSERT_EQ(Load("late.bank", fmodbank::WriteBank(SampleBank("late")), &bank, FMOD_STUDIO_LOAD_BANK_NONBLOCKING),
              FMOD_OK);
    ASSERT_NE(bank, nullptr);
    FMOD_GUID id{};
    // Holds however fast the loader thread is, because a finished load is only taken over inside
    // update.
    EXPECT_EQ(studio->lookupID("event:/late/loop", &id), FMOD_ERR_EVENT_NOTFOUND) << "not before an update";
    // Starts at a state other than LOADED, so the loop cannot end before the bank has been asked.
    FMOD_STUDIO_LOADING_STATE state = FMOD_STUDIO_LOADING_STATE_ERROR;
    // The limit keeps a load that never finishes from hanging the test: 2000 rounds with a 1 ms
    // sleep while it is loading come to at least two seconds.
    for (int i = 0; i < 2000 && state != FMOD_STUDIO_LOADING_STATE_LOADED; ++i) {
        ASSERT_EQ(studio->update(), FMOD_OK);
        ASSERT_EQ(bank->getLoadingState(&state), FMOD_OK);
        if (state == FMOD_STUDIO_LOADING_STATE_LOADING) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(state, FMOD_STUDIO_LOADING_STATE_LOADED);
    EXPECT_EQ(studio->lookupID("event:/late/loop", &id), FMOD_OK);
    // The loader thread writes openedOn and userAtOpen without a lock, so they are read only after
    // the state has come back as LOADED.
    EXPECT_NE(files.openedOn, std::this_thread::get_id()) << "read on the loader thread";
    // Load filled its own block with 0xCD before returning, so the right name here can only come
    // from a copy.
    EXPECT_EQ(files.userAtOpen, "late.bank") << "with the stand-in's copy of the user block";

    // A load still running when the system goes is waited for.
    ASSERT_EQ(Load("later.bank", fmodbank::WriteBank(SampleBank("later")), &bank, FMOD_STUDIO_LOAD_BANK_NONBLOCKING),
              FMOD_OK);
}

TEST_F(FmodStandIn, SoundsAndChannelsGoThroughTheFileCallbacks) {
    Initialize();
    // 48000 frames a second at 4 bytes each, divided by 10, is 19200 bytes: as long as one
    // update's clock step.
    files.files["loop.raw"] = std::string(48000 * 4 / 10, '\0');  // 100 ms
    FMOD_CREATESOUNDEXINFO ex{};
    ex.cbsize = sizeof(ex);
    ex.fileuseropen = &MemoryFiles::Open;
    ex.fileuserclose = &MemoryFiles::Close;
    ex.fileuserread = &MemoryFiles::Read;
    ex.fileuserseek = &MemoryFiles::Seek;
    // The file system itself and not a BankUser, since the callbacks set here are those of
    // MemoryFiles.
    ex.fileuserdata = &files;
    FMOD::Sound* sound = nullptr;
    EXPECT_EQ(core->createSound("none.raw", FMOD_2D, &ex, &sound), FMOD_ERR_FILE_NOTFOUND);
    ASSERT_EQ(core->createSound("loop.raw", FMOD_2D, &ex, &sound), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(core->playSound(sound, nullptr, false, &channel), FMOD_OK);
    EXPECT_EQ(channel->setVolume(1.5f), FMOD_OK);
    // This one update covers the sound's full 100 ms, so the channel is over and its handle has
    // gone with it.
    EXPECT_EQ(studio->update(), FMOD_OK);
    EXPECT_EQ(channel->setVolume(1.0f), FMOD_ERR_INVALID_HANDLE) << "a sound without loop ends with its length";
    // The same file with the loop flag: after an equal update the channel is still there, so the
    // first stop succeeds and only the second finds no channel.
    ASSERT_EQ(core->createSound("loop.raw", FMOD_2D | FMOD_LOOP_NORMAL, &ex, &sound), FMOD_OK);
    ASSERT_EQ(core->playSound(sound, nullptr, false, &channel), FMOD_OK);
    EXPECT_EQ(studio->update(), FMOD_OK);
    EXPECT_EQ(channel->stop(), FMOD_OK);
    EXPECT_EQ(channel->stop(), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(core->playSound(reinterpret_cast<FMOD::Sound*>(&ex), nullptr, false, &channel), FMOD_ERR_INVALID_HANDLE);
}

// Needs no Initialize: drivers can be listed and chosen on a system that is only created.
TEST_F(FmodStandIn, DriversComeFromTheTestList) {
    FMOD_STANDIN_DRIVER drivers[2] = {{"Speakers", {1, 0, 0, {}}, 44100}, {"Headset", {2, 0, 0, {}}, 48000}};
    FMOD_StandIn_SetDrivers(drivers, 2);
    int n = 0;
    EXPECT_EQ(core->getNumDrivers(&n), FMOD_OK);
    EXPECT_EQ(n, 2);
    // Room for three characters and the closing zero, so "Headset" comes back as "Hea".
    char name[4];
    FMOD_GUID guid{};
    int rate = 0;
    EXPECT_EQ(core->getDriverInfo(1, name, sizeof(name), &guid, &rate, nullptr, nullptr), FMOD_OK);
    EXPECT_STREQ(name, "Hea") << "cut to the buffer, zero-terminated";
    EXPECT_EQ(guid.Data1, 2u);
    EXPECT_EQ(rate, 48000);
    // Driver numbers run from 0, so with two drivers 2 is the first one out of range, here and for
    // setDriver.
    EXPECT_EQ(core->getDriverInfo(2, name, sizeof(name), nullptr, nullptr, nullptr, nullptr), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(core->setDriver(1), FMOD_OK);
    EXPECT_EQ(core->setDriver(2), FMOD_ERR_INVALID_PARAM);
    // An empty list brings back the default single driver, so the list does not carry over into
    // later tests.
    FMOD_StandIn_SetDrivers(nullptr, 0);
    EXPECT_EQ(core->getNumDrivers(&n), FMOD_OK);
    EXPECT_EQ(n, 1);
}

// Memory goes through the callbacks given while no system exists.
int g_standInAllocs = 0;
// Counts the blocks now alive, not all calls: each allocation adds one and CountingFree takes one
// off.
void* CountingAlloc(unsigned int size, FMOD_MEMORY_TYPE, const char*) {
    ++g_standInAllocs;
    return AlignedMalloc(size, 16, GlobalHeapTag());
}
void CountingFree(void* p, FMOD_MEMORY_TYPE, const char*) {
    // Null is not counted, because no allocation stands behind it and the balance would drop below
    // zero.
    if (p) --g_standInAllocs;
    AlignedFree(p);
}

// A plain TEST, because the fixture's constructor already creates a system, and the callbacks can
// only be set before one exists.
TEST(FmodStandInMemory, CallbacksOnlyWhileNoSystemExists) {
    ASSERT_EQ(FMOD_Memory_Initialize(nullptr, 0, &CountingAlloc, nullptr, &CountingFree, FMOD_MEMORY_ALL), FMOD_OK);
    FMOD::Studio::System* studio = nullptr;
    ASSERT_EQ(FMOD::Studio::System::create(&studio), FMOD_OK);
    // Refused from create on, before initialize has run: blocks taken with one set of callbacks
    // must not be freed with another.
    EXPECT_EQ(FMOD_Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr, FMOD_MEMORY_ALL), FMOD_ERR_INITIALIZED);
    EXPECT_EQ(studio->initialize(8, 0, 0, nullptr), FMOD_OK);
    EXPECT_GT(g_standInAllocs, 0);
    EXPECT_EQ(studio->release(), FMOD_OK);
    EXPECT_EQ(g_standInAllocs, 0) << "every block given back through the callbacks";
    // Allocate without free is refused, while the missing reallocate was accepted in the first
    // call.
    EXPECT_EQ(FMOD_Memory_Initialize(nullptr, 0, &CountingAlloc, nullptr, nullptr, FMOD_MEMORY_ALL),
              FMOD_ERR_INVALID_PARAM);
    // All null is allowed and takes the counting functions out again, so later tests do not
    // allocate through them.
    EXPECT_EQ(FMOD_Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr, FMOD_MEMORY_ALL), FMOD_OK);
}

}  // namespace
}  // namespace tavik::test
