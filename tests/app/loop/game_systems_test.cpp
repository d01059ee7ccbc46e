// GameSystems on the sample content, headless, inside a real task loop:
// logical workers, the order of its services, the script start-up, the
// web host switch and the fatal paths.
#include <cstring>
#include <string>

#include "blob/blob_support.h"
#include "librocket/rocket_core.h"
#include "tavik/ui/markup_system.h"
#include "core/os/os_socket.h"
#include "loop/game_systems_texts.h"
#include "systems_rig.h"
#include "tavik/core/heap.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/service_life.h"
#include "tavik/core/thread/task_section.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/ui/gui_device.h"
#include "tavik/web/websocket_host.h"

namespace tavik::test {
namespace {

// Lua global name as text ("nil" when unset).
std::string Global(GameSystems& gs, const char* name) {
    // Reads the value through the Lua stack: the global is pushed, turned into text and popped, so
    // the stack is as deep afterwards as before. It suits nil, booleans, strings and numbers;
    // lua_tostring gives null for a table or a function, which std::string can't take.
    lua_State* L = gs.GetLua().L;
    lua_getglobal(L, name);
    // Booleans need their own branch because lua_tostring returns null for them. A number comes
    // back as its text, which is how a counter can be compared with "2".
    std::string text = lua_isnil(L, -1)                  ? "nil"
                       : lua_type(L, -1) == LUA_TBOOLEAN ? (lua_toboolean(L, -1) ? "true" : "false")
                                                         : lua_tostring(L, -1);
    // Popped only after text has its own copy: the characters lua_tostring points to belong to Lua
    // and may be collected once the value is off the stack.
    lua_pop(L, 1);
    return text;
}

// The parameter is the number of workers, from which the expected worker masks are computed.
class GameSystemsWorkers : public ::testing::TestWithParam<s32> {};

// Builds and tears down the systems twice with n workers. Inside a life it checks which worker
// each section runs on and what the scripts set; after it, that services went in reverse order of
// creation, and at the end that both lives left the same memory use per tag.
TEST_P(GameSystemsWorkers, LogicalWorkersAndAFullLifeOnTheSampleContent) {
    Watchdog watchdog;
    const s32 n = GetParam();
    // Twice: the first life also makes the process-wide tables (interned
    // names, tag counters) that stay; the second must give back all it took.
    s64 tags[2][tqMAX_MEMORY_TAGS];
    // Ids the device still holds when it is destroyed: none may be left.
    struct DeviceEnd {
        int seen = 0;
        // Starts at a value that fails the check for zero, so a hook that isn't called can't pass
        // as a device without ids.
        u32 liveIds = ~0u;
    } deviceEnd;
    // The hook is process-wide, so the former one is kept and put back below. The lambda captures
    // nothing and reaches deviceEnd through the user pointer.
    const internal::ServiceLifeHookRecord previous = internal::SetServiceLifeHook(
        [](void* user, const char* service, const void* object, bool alive) {
            // Skips the calls that report a service coming alive and those about other services;
            // what is left is the end of the GpuDevice, while its ids can still be counted.
            if (alive || strcmp(service, "GpuDevice") != 0) return;
            auto* end = static_cast<DeviceEnd*>(user);
            ++end->seen;
            end->liveIds = static_cast<const gx::GpuDevice*>(object)->NumLiveIds();
        },
        &deviceEnd);
    for (int life = 0; life < 2; ++life) {
        SCOPED_TRACE(life);
        SystemsRig rig;
        rig.workers = n;
        // Runs inside the loop with the systems built. n is captured by value; the results are
        // plain expectations, so one mismatch doesn't hide the following ones.
        rig.check = [n](GameSystems& gs, internal::ThreadId& thread) {
            EXPECT_EQ(thread.index, 0);
            // WorkersUsed is a bit mask with one bit per worker, so 1 means worker 0 alone.
            EXPECT_EQ(gs.m_windowThread.WorkersUsed(), 1u);
            EXPECT_TRUE(gs.m_windowThread.IsMask());
            // The logical workers wrap round when there are fewer real ones. With n = 4 or 3 Lua
            // is on worker 1 (mask 2) and timing and GUI on worker 2 (mask 4); with n = 2 Lua
            // stays on 1 and the other two fall back to worker 0; with n = 1 all three share
            // worker 0.
            EXPECT_EQ(gs.m_luaThread.WorkersUsed(), 1u << (1 % n));
            EXPECT_EQ(gs.m_timingThread.WorkersUsed(), 1u << (2 % n));
            EXPECT_EQ(gs.m_guiThread.WorkersUsed(), 1u << (2 % n));
            EXPECT_TRUE(gs.m_luaThread.IsMask() && gs.m_timingThread.IsMask() && gs.m_guiThread.IsMask());
            // Both shutdown sections count, over worker 0 and over every worker.
            EXPECT_EQ(gs.m_shutdownGpuTask.WorkersUsed(), 1u);
            EXPECT_FALSE(gs.m_shutdownGpuTask.IsMask());
            // The lowest n bits, one per worker: n = 3 gives 8 - 1 = 7, workers 0, 1 and 2.
            EXPECT_EQ(gs.m_shutdownTask.WorkersUsed(), (1u << n) - 1);
            EXPECT_FALSE(gs.m_shutdownTask.IsMask());
            EXPECT_EQ(&gs.m_ioJobs, &gs.m_backgroundJobs);
            EXPECT_EQ(gs.m_windowMessages.EventsPerPoll(), 1024u);
            EXPECT_EQ(gs.m_inputLayers.size(), 1u);
            EXPECT_EQ(gs.m_windowInputLayers.size(), 2u);
            EXPECT_EQ(Global(gs, "PROJECT"), "Korvo");
            EXPECT_EQ(Global(gs, "g_series"), "Korvo");
            EXPECT_EQ(Global(gs, "g_headless"), "false");
            EXPECT_EQ(Global(gs, "g_arcade"), "nil");
            EXPECT_FALSE(gs.m_websocketHost);
            EXPECT_FALSE(gs.m_tilde);
            EXPECT_TRUE(gs.m_luaPackage);
        };
        rig.Run();
        EXPECT_TRUE(rig.built);
        EXPECT_TRUE(rig.loadedEverywhere);
        EXPECT_TRUE(rig.releasedEverywhere) << rig.frames << " frames";
        // Without this, two empty journals would make the comparison of orders below pass.
        EXPECT_FALSE(rig.journal.created.empty());
        EXPECT_EQ(rig.journal.destroyed, rig.journal.ReversedCreation());
        // Taken while the rig is still in scope, in both lives alike, so whatever the rig itself
        // holds is counted on both sides and cancels out in the comparison.
        for (u32 i = 0; i < tqMAX_MEMORY_TAGS; ++i) tags[life][i] = GetMemoryUsage(i);
        // The count runs on over both lives: 1 after the first and 2 after the second, so each
        // life destroys exactly one device, and does so before Run returns.
        EXPECT_EQ(deviceEnd.seen, life + 1);
        EXPECT_EQ(deviceEnd.liveIds, 0u);
    }
    // Has to happen before deviceEnd goes out of scope, since the hook holds its address.
    internal::SetServiceLifeHook(previous.hook, previous.user);
    // The in-memory log (untagged C++ allocations) keeps each life's lines.
    const u32 logSlot = memory_tags::kNativeCpp.id - 1;
    // Compares the second life with the first, not with zero, because the process-wide tables made
    // in the first life remain in both readings.
    for (u32 i = 0; i < tqMAX_MEMORY_TAGS; ++i) {
        if (i != logSlot) {
            EXPECT_EQ(tags[1][i], tags[0][i]) << "tag slot " << i;
        }
    }
}

// One worker puts everything on worker 0, two make the timing and GUI sections wrap round, three
// give each logical worker its own, and four leave one without any of them.
INSTANTIATE_TEST_SUITE_P(N, GameSystemsWorkers, ::testing::Values(1, 2, 3, 4));

// A port nobody listens on right now.
u16 FreePort() {
    // Listening on port 0 lets the system choose a free port. The socket is closed before
    // returning so that the web host can listen there itself; 0 tells the caller that no port was
    // found.
    os::Socket s;
    if (os::ListenLoopback(0, &s) != 0) return 0;
    const u16 port = os::SocketPort(s);
    os::CloseSocket(&s);
    return port;
}

// Runs the systems once per settings case and checks what each setting switches on. The optional
// services are then taken out of the creation order, and what remains must be the same list in
// every case.
TEST(GameSystems, ServiceOrderAcrossSettings) {
    Watchdog watchdog;
    struct Case {
        const char* name;
        s32 vr;
        u16 web;
        const char* ip;
        WindowMode mode;
        bool arcade;
        const char* comp;
    };
    const u16 port = FreePort();
    ASSERT_NE(port, 0);
    const Case cases[] = {
        {"no VR, no web host", VrBackEnd::None, 0, "127.0.0.1", WindowMode::Window, false, ""},
        {"fake VR", VrBackEnd::FakeVr, 0, "", WindowMode::Window, false, ""},
        {"VR without a headset", VrBackEnd::OpenVr, 0, "", WindowMode::Window, false, ""},
        {"web host", VrBackEnd::None, port, "127.0.0.1", WindowMode::Window, true, ""},
        {"web port without an address", VrBackEnd::None, port, "", WindowMode::Window, false, ""},
        {"full screen, competition", VrBackEnd::None, 0, "", WindowMode::FullScreen, false, "1"},
    };
    // Filled by the first case and compared with in each one, so the long list at the end needs
    // checking just once.
    std::vector<std::string> baseline;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SystemsRig rig;
        rig.vr = c.vr;
        rig.settings.web = c.web;
        rig.settings.ip = c.ip;
        rig.settings.arcade = c.arcade;
        rig.settings.comp = c.comp;
        rig.window.mode = c.mode;
        // The web host needs both a port and an address: the case with a port and an empty address
        // expects none.
        const bool host = c.web && c.ip[0];
        // Differs from having a VR back end at all. The OpenVr case still creates the VrSystem but
        // no VrDevice, so it has no headset and no headset targets.
        const bool headset = c.vr == VrBackEnd::FakeVr;
        // Captures by reference, which holds because the rig runs within the same pass of the loop
        // as the locals it reads.
        rig.check = [&](GameSystems& gs, internal::ThreadId&) {
            // The UI pack is open and its six markup faces registered.
            EXPECT_NE(gs.m_markupSystem->UiPack(), nullptr);
            EXPECT_EQ(Rocket::Core::FontDatabase::GetNumFontFaces(), 6);
            EXPECT_EQ(bool(gs.m_websocketHost), host);
            if (host) {
                EXPECT_EQ(gs.m_websocketHost->Port(), port);
                EXPECT_NE(gs.m_websocketHost->FindWebsocketHandler("devtool"), nullptr);
                EXPECT_NE(gs.m_websocketHost->FindWebsocketHandler("motion"), nullptr);
            }
            EXPECT_EQ(bool(gs.m_hmd), headset);
            EXPECT_EQ(bool(gs.m_vr), headset);
            // A default-made id stands for no texture, so the negated comparison reads as "this
            // eye has a target".
            EXPECT_EQ(!(TextureId(gs.m_hmdTarget[0]) == TextureId()), headset);
            EXPECT_EQ(!(TextureId(gs.m_hmdTarget[1]) == TextureId()), headset);
            EXPECT_FALSE(TextureId(gs.m_backBuffer) == TextureId());
            EXPECT_FALSE(ConstantBufferId(gs.m_cb0) == ConstantBufferId());
            EXPECT_EQ(rig.gpu.fullScreenWindow, c.mode == WindowMode::FullScreen ? &rig.window : nullptr);
            EXPECT_EQ(rig.gpu.pool, &gs.m_backgroundJobs);
            EXPECT_EQ(bool(gs.m_expoCompetition), c.comp[0] != 0);
            // The global is left unset when the setting is off, so the text to expect is "nil" and
            // not "false".
            EXPECT_EQ(Global(gs, "g_arcade"), c.arcade ? "true" : "nil");
            EXPECT_EQ(Global(gs, "g_expoComp"), c.comp[0] ? "true" : "nil");
        };
        rig.Run();
        EXPECT_TRUE(rig.releasedEverywhere);
        EXPECT_EQ(rig.journal.destroyed, rig.journal.ReversedCreation());
        // Optional services sit at fixed places; the rest is the same order.
        std::vector<std::string> order = rig.journal.created;
        const struct {
            const char* service;
            bool made;
            const char* after;
        } optional[] = {
            {"VrSystem", c.vr != 0, "GpuInterface"},
            {"VrDevice", headset, "VrSystem"},
            {"WebsocketHost", host, "ModelFactory"},
            {"ExpoCompetition", c.comp[0] != 0, "LuaState"},
        };
        // Checks presence and place on the complete order, before anything is taken out. The named
        // service must be the direct predecessor, not just an earlier one.
        for (const auto& o : optional) {
            const auto it = std::find(order.begin(), order.end(), o.service);
            EXPECT_EQ(it != order.end(), o.made) << o.service;
            if (it == order.end()) continue;
            EXPECT_EQ(*(it - 1), o.after) << o.service;
        }
        // A loop of its own, since removing entries during the checks would shift the neighbours:
        // with VrSystem already gone, VrDevice would be found after GpuInterface. Only the first
        // match is removed, so a service made twice still shows up as a difference from the
        // baseline.
        for (const auto& o : optional) {
            const auto it = std::find(order.begin(), order.end(), o.service);
            if (it != order.end()) order.erase(it);
        }
        if (baseline.empty()) baseline = order;
        EXPECT_EQ(order, baseline);
    }
    // The fixed order in which the services are created, with the optional ones left out. Adding
    // or moving a service means changing this list, and perhaps the predecessors in the table
    // above.
    EXPECT_EQ(baseline, (std::vector<std::string>{"Timer",
                                                  "ImGuiDevTools",
                                                  "OsWindow",
                                                  "GpuInterface",
                                                  "GpuDevice",
                                                  "BlobLoader",
                                                  "AssetRoot",
                                                  "AssetScope",
                                                  "MarkupSystem",
                                                  "GameRenderPipe",
                                                  "TextureFactory",
                                                  "BufferFactory",
                                                  "MaterialPackFactory",
                                                  "ImGuiRenderer",
                                                  "MotionOutput",
                                                  "NetworkPrototypeWindow",
                                                  "ColorPaletteWindow",
                                                  "GameRecordWindow",
                                                  "GeometryFactory",
                                                  "ModelFactory",
                                                  "DevConnection",
                                                  "PhysXApi",
                                                  "LeaderboardsUpload",
                                                  "JoystickDatabase",
                                                  "GameInputDevices",
                                                  "UserInputConfig",
                                                  "LuaState",
                                                  "GuiDevice",
                                                  "PhysicsDebugRenderer",
                                                  "DebugDrawRenderer",
                                                  "DebugDrawContext",
                                                  "DebugDrawContext",
                                                  "DebugDrawContext",
                                                  "DebugDrawContext",
                                                  "AudioSystem",
                                                  "Inventory",
                                                  "VehicleParts",
                                                  "FixedVehicles"}));
}

// The record describes the members for readers but can't make an object: both constructor entries
// exist and report an assertion when called. The member count and the indexes below follow the
// order of the record, so a member added in the middle moves those after it.
TEST(GameSystems, ReflectionRecordDescribes44MembersAndRefusesConstruction) {
    const bind::TypeBinding& t = bind::TypeOf<GameSystems>();
    EXPECT_STREQ(t.name, "GameSystems");
    EXPECT_EQ(t.size, sizeof(GameSystems));
    ASSERT_EQ(t.members.Size(), 44u);
    EXPECT_EQ(t.methods.Size(), 0u);
    EXPECT_EQ(t.functions.Size(), 0u);
    EXPECT_EQ(t.luaFlags, 0u);
    EXPECT_EQ(t.luaRegister, nullptr);
    ASSERT_EQ(t.constructors.Size(), 2u);
    EXPECT_STREQ(t.constructors[0].name, "[default]");
    EXPECT_STREQ(t.constructors[1].name, "[copy]");
    EXPECT_NE(t.destroy, nullptr);
    {
        ExpectAssertions expect;
        // Raw storage of the right size and alignment. No GameSystems is made in it, so there is
        // none to destroy afterwards.
        alignas(GameSystems) static u8 memory[sizeof(GameSystems)];
        t.constructors[0].construct(memory, nullptr);
        t.constructors[1].construct(memory, memory);
        // One assertion from each of the two construct calls.
        EXPECT_EQ(expect.Count(), 2);
    }
    struct Expected {
        u32 index;
        const char* name;
        s32 kind;
    };
    // Samples from the start, middle and end of the record, covering the structure, pointer, bool
    // and reference kinds.
    const Expected expected[] = {
        {0, "m_windowThread", bind::DataBinding::Structure},   {4, "m_timer", bind::DataBinding::Pointer},
        {8, "m_windowMessages", bind::DataBinding::Structure}, {23, "m_loaded", bind::DataBinding::Structure},
        {24, "m_profileRequested", bind::DataBinding::Bool},   {28, "m_backgroundJobs", bind::DataBinding::Reference},
        {34, "m_luaPackage", bind::DataBinding::Pointer},      {38, "m_reflectionTree", bind::DataBinding::Pointer},
        {39, "m_loop", bind::DataBinding::Reference},          {43, "m_leaderboards", bind::DataBinding::Pointer},
    };
    for (const Expected& e : expected) {
        const bind::DataBinding& d = t.members[e.index];
        SCOPED_TRACE(e.name);
        EXPECT_STREQ(d.name, e.name);
        EXPECT_EQ(d.primitive, e.kind);
        if (e.kind == bind::DataBinding::Reference) {
            // No reader walks through a reference: it has no place in the object.
            EXPECT_EQ(d.offset, bind::DataBinding::kNoOffset);
            EXPECT_EQ(d.memberPointer, -1);
            EXPECT_EQ(d.size, 0u);
        }
        // source fills in a blank binding, which must name the same member as the stored one.
        bind::DataBinding copy{};
        d.source(&copy);
        EXPECT_STREQ(copy.name, d.name);
    }
    // For an array member, size covers the whole array and elementSize one entry, hence the factor
    // 2 for the two targets.
    EXPECT_EQ(t.members[26].size, 2 * t.members[26].elementSize);  // m_hmdTarget
}

// The fatal errors end the process through the fatal hook: a program fault
// with -1, content the user can mend with 1.
void ExpectFatal(const std::function<void(SystemsRig&)>& setUp, const char* message, int exitCode = 255) {
    // In this style the child process starts the test program anew and runs the test up to the
    // death statement, instead of going on from a bare fork. Code ahead of the ExpectFatal call,
    // such as writing the content folder, therefore runs in the child as well.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in the child, so the hook and the rig's settings don't touch this process.
    // The hook prints to stderr because that is where the expected text is searched for. An exit
    // with -1 is seen as 255, its low eight bits, which is the default here.
    EXPECT_EXIT(
        {
            internal::SetFatalErrorHook(+[](const char*, const char* text) { fprintf(stderr, "fatal: %s\n", text); });
            SystemsRig rig;
            setUp(rig);
            rig.Run();
        },
        ::testing::ExitedWithCode(exitCode), std::string("fatal: ") + message);
}

TEST(GameSystems, TheSampleFontListGivesTheGuiDeviceItsAtlas) {
    Watchdog watchdog;
    SystemsRig rig;
    // Shows that the frame callback ran at all; without it, a run that had no such frame would
    // pass with nothing checked.
    bool checked = false;
    // The atlas bakes once the device's assets are in.
    rig.frame = [&](Scope&, GameSystems& gs, internal::ThreadId&) {
        checked = true;
        // The lambda returns a bool, so the ASSERT macros, which return nothing, can't be used in
        // it. A failure is added by hand and the callback left before the null device is used.
        if (!gs.m_gui) {
            ADD_FAILURE() << "no GUI device";
            return true;
        }
        // The sample lists no font: the built-in face is the default.
        EXPECT_EQ(gs.m_gui->NumFonts(), 0u);
        EXPECT_NE(gs.m_gui->m_fonts.DefaultFont(), nullptr);
        const TextureId atlas = gs.m_gui->FontTexture();
        // Leaves before the texture's info is asked for with an id that stands for no texture.
        if (atlas == TextureId()) {
            ADD_FAILURE() << "no atlas texture";
            return true;
        }
        EXPECT_STREQ(gs.m_gpuDevice->GetTextureInfo(atlas).name, "NuklearFontAtlas");
        return true;
    };
    rig.Run();
    EXPECT_TRUE(checked);
    EXPECT_TRUE(rig.loadedEverywhere);
    EXPECT_TRUE(rig.releasedEverywhere);
}

// The sample content with its game.lua replaced, in the archive form.
std::string ContentWithScript(const std::string& script) {
    // Returns the folder, and callers hand its c_str() to the rig, so they must keep the string
    // alive for as long as the rig uses it. The checks are EXPECT because a function with a return
    // value can't use ASSERT.
    const std::string root = TestFolder();
    content::Content c;
    std::string error;
    EXPECT_TRUE(content::LoadContentFolder(TAVIK_SAMPLE_SOURCE, c, error)) << error;
    for (content::Pack& pack : c.packs)
        if (pack.name == "game") pack.files = {{"game.lua", Bytes(script)}};
    // Written from the changed copy in memory; the sample folder is just read. The "game" pack's
    // whole file list was replaced, so game.lua is all it holds.
    EXPECT_TRUE(content::WriteArchive(c, root, "data", error)) << error;
    return root;
}

TEST(GameSystems, AMissingMainIsReportedAndConstructionGoesOn) {
    Watchdog watchdog;
    // Defines the font function but no main, so one script call fails and a later one can succeed.
    const std::string root = ContentWithScript("function GlobalGuiFonts() return { { name = 'f' } } end");
    // This and the log capture are declared before the rig and so outlive it, covering its
    // destruction too.
    ExpectAssertions expect;
    LogCapture log;
    SystemsRig rig;
    rig.blob.rootPath = root.c_str();
    rig.check = [](GameSystems& gs, internal::ThreadId&) {
        ASSERT_TRUE(gs.m_gui);
        // The one font comes from the script's GlobalGuiFonts, which shows that the script was
        // still used after the call to main had failed.
        EXPECT_EQ(gs.m_gui->NumFonts(), 1u);
    };
    rig.Run();
    EXPECT_TRUE(rig.releasedEverywhere);
    EXPECT_TRUE(log.Has("Failed to call Lua function"));
    // FixedVehicles is the last service in the creation order, so finding it there means
    // construction reached its end.
    EXPECT_EQ(rig.journal.created.back(), "FixedVehicles");
}

TEST(GameSystems, RetryAfterALuaErrorLoadsTheGameScriptAgain) {
    Watchdog watchdog;
    // main fails on its first run only; Retry re-requires game.lua.
    const std::string root = ContentWithScript(
        "loads = (loads or 0) + 1\n"
        "function main(scope, mode) if loads == 1 then error('first run') end end\n"
        "function GlobalGuiFonts() return {} end\n"
        "function TryGetGlobal(name) return rawget(_G, name) end\n");
    // Supplies a single answer, matching the single message box expected below.
    SetMessageBoxAnswers({os::MessageBoxAnswer::Retry});
    SystemsRig rig;
    rig.blob.rootPath = root.c_str();
    // The first load sets loads to 1 and main raises its error; after Retry the script runs again,
    // loads becomes 2 and main returns normally. A value of 2 also shows that the global survived
    // from the first load.
    rig.check = [](GameSystems& gs, internal::ThreadId&) { EXPECT_EQ(Global(gs, "loads"), "2"); };
    rig.Run();
    EXPECT_TRUE(rig.releasedEverywhere);
    const std::vector<std::string> boxes = ShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Lua error"), std::string::npos) << boxes[0];
}

TEST(GameSystemsDeathTest, AnInvalidGameScriptIsFatal) {
    // The parameter list is left open, so the script fails to compile and there is no main to
    // call.
    const std::string root = ContentWithScript("function main(");
    ExpectFatal([&](SystemsRig& rig) { rig.blob.rootPath = root.c_str(); }, "Invalid lua code");
}

TEST(GameSystemsDeathTest, NoGpuDeviceIsFatal) {
    ExpectFatal(
        [](SystemsRig& rig) {
            // The plain kit makes 11_0 devices at most.
            rig.gpu.minFeatureLevel = gx::FeatureLevel::Highest;
        },
        "Failed to initialize GPU");
}

TEST(GameSystemsDeathTest, NoContentIsAFailedBlobLoader) {
    // Exits with 1 and not the default 255, as missing content is something the user can mend.
    ExpectFatal([](SystemsRig& rig) { rig.blob.rootPath = "/nonexistent/"; }, "Failed to initialize blob loader", 1);
}

TEST(GameSystemsDeathTest, NoContentWithAWebPortFailsAtTheOisPackToo) {
    ExpectFatal(
        [](SystemsRig& rig) {
            // The port and the address are both set because the web host is wanted only with the
            // two together. The outcome must be the same message and exit code as without a host.
            rig.blob.rootPath = "/nonexistent/";
            rig.settings.web = 1;
            rig.settings.ip = "127.0.0.1";
        },
        "Failed to initialize blob loader", 1);
}

}  // namespace
}  // namespace tavik::test
