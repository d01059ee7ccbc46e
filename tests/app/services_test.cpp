#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/audio/empty_audio_loader.h"
#include "audio/audio_system.h"
#include "gameplay/user_input_config.h"
#include "online/expo_competition.h"
#include "app/inventory/inventory_fixture.h"
#include "online/inventory.h"
#include "support/harness.h"
#include "support/service_journal.h"
#include "tavik/core/heap.h"
#include "tavik/core/thread/job_pool.h"
#include "tavik/input/game_control_config.h"
#include "tavik/input/joystick_database.h"
#include "thread/support.h"

namespace tavik {
namespace {

// The Lua state is kept for the audio script; nothing here reaches it.
template <class T>
T& Unused() {
    alignas(16) static unsigned char storage[64];
    return *reinterpret_cast<T*>(storage);
}

// The game's own services, built in one scope as the game systems build them.
void BuildServices() {
    test::HeapScope scope{4 << 20};
    JobPoolImpl pool(scope);
    JoystickDatabase* database = scope.Get().New<JoystickDatabase>(scope, "");
    const u64 connected[] = {u64(1) << 61, u64(2) << 61};
    rde::vector<u64> unassigned;
    UserInputConfig* controls =
        scope.Get().New<UserInputConfig>(scope, 4, *database, ArrayView<const u64>(connected), unassigned);
    EXPECT_EQ(controls->ConnectedDevices().Size(), 2u);
    // No controls file uses them; the first player's built-in controls take
    // one.
    EXPECT_EQ(unassigned.size(), 1u);
    scope.Get().New<ExpoCompetitionImpl>(ExpoCompetitionConfig::FromMode("local"), pool);
    AudioSystem* audio =
        scope.Get().New<AudioSystem>(Unused<LuaState>(), test::EmptyAudioLoader(), nullptr, nullptr, 60.0f);
    EXPECT_TRUE(audio->IsAvailable());
    scope.Get().New<Inventory>(scope);
}

TEST(GameServices, ScopeUnwindsThemInReverseOrderOfCreation) {
    // An empty cache file: the inventory's missing-file line would stay in
    // the in-memory log.
    test::InventoryUserFolder folder;
    ASSERT_TRUE(test::WriteFile(folder.CachePath().c_str(), "[]"));
    {
        test::ServiceJournal journal;
        BuildServices();
        EXPECT_EQ(journal.Lines(),
                  (std::vector<std::string>{"+JoystickDatabase", "+UserInputConfig", "+ExpoCompetition", "+AudioSystem",
                                            "+Inventory", "-Inventory", "-AudioSystem", "-ExpoCompetition",
                                            "-UserInputConfig", "-JoystickDatabase"}));
    }
    // Log lines stay in the in-memory log; the missing controls file logs.
    SetControlsConfigLogging(false);
    const s64 before = GetTotalMemoryUsage();
    BuildServices();
    EXPECT_EQ(GetTotalMemoryUsage(), before) << "every heap block is given back";
    SetControlsConfigLogging(true);
}

}  // namespace
}  // namespace tavik
