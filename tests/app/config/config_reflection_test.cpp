// Scripts see the race rules and the scene configuration by member name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/game_app_config.h"
#include "support/bind_records.h"

namespace tavik {
namespace {

// Reads the member lists registered for scripts and compares them with the C++ types. Names are
// collected in registration order, so both a missing member and a changed order show up.
std::vector<std::string> MemberNames(const bind::TypeBinding& type) {
    std::vector<std::string> names;
    for (const bind::DataBinding& m : type.members) names.push_back(m.name);
    return names;
}

TEST(ConfigReflection, RaceRulesHasItsFortyNineMembersInOrder) {
    const bind::TypeBinding& rules = bind::TypeOf<RaceRules>();
    const std::vector<std::string> names = MemberNames(rules);
    // Stops the test when the count is off, because the fixed indices below would otherwise read
    // outside the vector.
    ASSERT_EQ(names.size(), 49u);
    EXPECT_EQ(names.front(), "numRacers");
    EXPECT_EQ(names[3], "winCondition");
    EXPECT_EQ(names[36], "energyBonus");
    EXPECT_EQ(names.back(), "fixedThirdPersonFov");
    for (const bind::DataBinding& m : rules.members)
        if (strcmp(m.name, "collision") == 0) {
            // A name alone does not prove the binding: the recorded offset must also lead to the
            // same member the compiler placed there.
            EXPECT_EQ(m.offset, offsetof(RaceRules, collision));
        }
    EXPECT_STREQ(TypeName<RaceRules>::Get(), "struct tavik::RaceRules");
}

TEST(ConfigReflection, SceneConfigShowsItsFiveMembers) {
    // Compares the whole list at once, so an added, dropped or moved member fails.
    EXPECT_EQ(MemberNames(bind::TypeOf<GameSceneConfig>()),
              (std::vector<std::string>{"scene", "cars", "raceRules", "numClients", "clients"}));
    EXPECT_EQ(MemberNames(bind::TypeOf<GameClientConfig>()),
              (std::vector<std::string>{"clientId", "numPlayers", "players"}));
}

TEST(ConfigReflection, RecordsPassTheConsistencyCheck) { test::ExpectConsistentRecords(); }

}  // namespace
}  // namespace tavik
