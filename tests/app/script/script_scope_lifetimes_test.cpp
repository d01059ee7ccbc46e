// What a scope ends for the game's types: each object placed in it is
// destroyed once, newest first; a call's table temporaries die with its
// scratch scope, also when a reader raises a Lua error half-way.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "config/game_scene_config.h"
#include "gameplay/vehicle_hud_data.h"
#include "gameplay/vehicle_hud_lua.h"
#include "lua/lua_support.h"
#include "menu/hub_config.h"
#include "menu/vehicle_editor_menu_def.h"
#include "script/game_lua_types.h"
#include "script/host_objects.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/heap.h"
#include "tavik/lua/lua_glue.h"
#include "track/trigger_collection.h"

namespace tavik::test::script_scope_lifetimes {
namespace {

// Long enough that no text fits inside the string object.
const char* const kLongText = "a text long enough to take a block of its own from the heap";

// Notes the heap's use each time the scope reaches it.
struct HeapMarks {
    std::vector<s64> used;
    static void Mark(void* self) { static_cast<HeapMarks*>(self)->used.push_back(GetTotalMemoryUsage()); }
};

TEST(ScopeDestructors, EachPlacedObjectEndsOnceNewestFirst) {
    const struct {
        const char* type;
        std::function<void(Scope&)> place;  // an object holding heap blocks
    } cases[] = {
        {"LuaScope", [](Scope& s) { s.New<LuaScope>()->GetScope()->Alloc(2 * LuaScope::kBlockSize); }},
        {"TriggerCollection", [](Scope& s) { s.New<TriggerCollection>()->Append(BoxTrigger{}); }},
        {"VehicleHUDGroup",
         [](Scope& s) {
             auto* g = s.New<VehicleHUDGroup>();
             g->name = kLongText;
             g->nodes.Allocate(2, LuaMemoryTag());
         }},
        {"VehicleHudData", [](Scope& s) { s.New<VehicleHudData>()->groups.Allocate(2, LuaMemoryTag()); }},
        {"GameSceneConfig", [](Scope& s) { s.New<GameSceneConfig>()->scene = kLongText; }},
        {"VehicleEditorMenuDef", [](Scope& s) { s.New<VehicleEditorMenuDef>()->partIds.Allocate(1, LuaMemoryTag()); }},
        {"HubLeagueMenuDef", [](Scope& s) { s.New<HubLeagueMenuDef>()->subMenuIds.Allocate(1, LuaMemoryTag()); }},
        {"HubLeagueMenuPanelData", [](Scope& s) { s.New<HubLeagueMenuPanelData>()->rmls.Allocate(2, LuaMemoryTag()); }},
        {"HubSplashConfig", [](Scope& s) { s.New<HubSplashConfig>()->texture = kLongText; }},
        {"HubHomeConfig", [](Scope& s) { s.New<HubHomeConfig>()->childRMLs.Allocate(1, LuaMemoryTag()); }},
    };
    HeapMarks marks;
    // Reserved first: the marks themselves take nothing from the heap later.
    marks.used.reserve(std::size(cases));
    const s64 before = GetTotalMemoryUsage();
    s64 placed = 0;
    {
        LocalScope<512> scope;
        // A mark after each object: unwinding newest first, the newest mark
        // sees every object alive, and each object ends between the mark
        // placed after it and the one placed before it.
        for (const auto& c : cases) {
            c.place(scope);
            scope->OnUnwind(&marks, &HeapMarks::Mark, 0);
        }
        placed = GetTotalMemoryUsage();
    }
    EXPECT_EQ(GetTotalMemoryUsage(), before);
    ASSERT_EQ(marks.used.size(), std::size(cases));
    EXPECT_EQ(marks.used[0], placed);
    for (size_t i = 1; i < marks.used.size(); ++i)
        EXPECT_LT(marks.used[i], marks.used[i - 1]) << cases[std::size(cases) - i].type << " was not ended in turn";
}

// Two table arguments: each becomes a temporary in the call's scratch
// scope; the second made is the first destroyed.
struct Freed {
    // Fixed storage: the hook must not allocate.
    static inline void* blocks[64] = {};
    static inline u32 count = 0;
    static inline internal::RawHeapHooks previous{};
    static void* Alloc(u64 size) { return previous.alloc(size); }
    static void Free(void* p) {
        if (count < std::size(blocks)) blocks[count++] = p;
        previous.free(p);
    }
    static int At(const void* block) {
        for (u32 i = 0; i < count; ++i)
            if (blocks[i] == block) return int(i);
        return -1;
    }
};
void* RawBlockOf(void* user) {
    const auto* header = reinterpret_cast<const AllocationHeader*>(static_cast<u8*>(user) - sizeof(AllocationHeader));
    return static_cast<u8*>(user) - header->offset;
}
void* g_firstBlock = nullptr;
void* g_secondBlock = nullptr;
void TakeTwoPanels(const HubLeagueMenuPanelData& first, const HubLeagueMenuPanelData& second) {
    g_firstBlock = first.rmls.Length() ? RawBlockOf(first.rmls.Data()) : nullptr;
    g_secondBlock = second.rmls.Length() ? RawBlockOf(second.rmls.Data()) : nullptr;
}

class ScratchValues : public LuaFixture {
protected:
    ScratchValues() {
        RegisterGameLuaTypes(L);
        lua_pushcfunction(L, &LuaFnCallWrapper<&TakeTwoPanels>);
        lua_setglobal(L, "take");
    }
    // A panel table naming every member, as a table made into a value must:
    // those given, then the rest at their defaults.
    static std::string Panel(const std::vector<std::pair<std::string, std::string>>& given) {
        const std::pair<const char*, const char*> members[] = {
            {"textureWidth", "0"}, {"textureHeight", "0"}, {"multiItemOffset", "0"}, {"spacing", "0"},
            {"curveFn", "''"},     {"quadFn", "''"},       {"rmls", "{}"},
        };
        std::string table = "{";
        for (const auto& [name, byDefault] : members) {
            std::string value = byDefault;
            for (const auto& [givenName, givenValue] : given)
                if (givenName == name) value = givenValue;
            table += std::string(name) + " = " + value + ", ";
        }
        return table + "}";
    }
};

TEST_F(ScratchValues, TwoTablesInOneCallEndSecondFirst) {
    Freed::count = 0;
    // The hooks are swapped only around the call.
    Freed::previous = internal::SetRawHeapHooks({&Freed::Alloc, &Freed::Free});
    const std::string call = "take(" + Panel({{"rmls", "{'a'}"}}) + ", " + Panel({{"rmls", "{'b', 'c'}"}}) + ")";
    const bool ran = LuaDoString(*state, call.c_str(), "test");
    internal::SetRawHeapHooks(Freed::previous);
    ASSERT_TRUE(ran);
    ASSERT_NE(g_firstBlock, nullptr);
    ASSERT_NE(g_secondBlock, nullptr);
    ASSERT_GE(Freed::At(g_secondBlock), 0);
    EXPECT_LT(Freed::At(g_secondBlock), Freed::At(g_firstBlock));
}

// A reader that raises part-way through a table leaves no temporary and no
// block behind: neither the finished first argument nor the half-read second.
TEST_F(ScratchValues, ALuaErrorInAMemberReaderLeavesNothingAlive) {
    const std::string longText = "'long enough to need a block of its own'";
    const struct {
        std::string source;
        const char* error;
    } cases[] = {
        {"take(" + Panel({{"curveFn", longText}, {"rmls", "{'a'}"}}) + ", " +
             Panel({{"curveFn", longText}, {"rmls", "{'b', 5}"}}) + ")",
         "Expected string"},
        {"take(" + Panel({{"rmls", "{'a', 'b'}"}}) + ", " + Panel({{"spacing", "'x'"}, {"quadFn", longText}}) + ")",
         "Expected float, received string (x)"},
        {"take(" + Panel({{"rmls", "{'a'}"}}) + ", 7)",
         "Expected struct tavik::HubLeagueMenuPanelData, received number (7)"},
    };
    for (const auto& c : cases) {
        const s64 before = GetTotalMemoryUsage();
        {
            // The error's own text is gone before the heap is read again.
            const std::string error = Error(c.source.c_str());
            EXPECT_NE(error.find(c.error), std::string::npos) << c.source << ": " << error;
        }
        EXPECT_EQ(GetTotalMemoryUsage(), before) << c.source;
    }
}

}  // namespace
}  // namespace tavik::test::script_scope_lifetimes
