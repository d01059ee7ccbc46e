// The list arguments of tutorial signatures, read as a constructor's argument
// record reads them: each native function below takes its argument 1 as one
// list type and describes what it got.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "lua/lua_support.h"
#include "support/harness.h"
#include "tutorial/tutorial_lua_types.h"

namespace tavik::test::tutorial_lua_containers {
namespace {

// Objects scripts hold handles to; only their addresses are read.
alignas(16) unsigned char g_activity[16];
// The three arrays are separate objects, so their addresses differ and a handle that ends up in
// the wrong place prints another letter.
alignas(16) unsigned char g_objective[16];
alignas(16) unsigned char g_hud[16];

// A null text prints as "nil", which keeps a line whose message was not set apart from one with an
// empty message: the second line of heldLines prints "nil/0/0/0". The rde::string form has no such
// case and prints an empty name as nothing.
std::string Text(const char* text) { return text ? text : "nil"; }
std::string Text(const rde::string& text) { return text.c_str(); }
std::string Number(float value) {
    char text[32];
    snprintf(text, sizeof(text), "%g", double(value));
    return text;
}
std::string Element(const char* e) { return Text(e); }
std::string Element(const rde::string& e) { return Text(e); }
// Object pointers of the list types convert to const void* and land here, while texts prefer the
// const char* form above. The test is on addresses alone, so "O" also shows that reading a
// PopupObjective handle as a TutorialObjective pointer gave the same address.
std::string Element(const void* e) {
    if (!e) return "null";
    if (e == g_activity) return "A";
    if (e == g_objective) return "O";
    if (e == g_hud) return "H";
    return "?";
}
// A track is shown by its count alone, so its objective pointers are not looked at: the fixture's
// track of three prints "track3".
std::string Element(const ObjectiveTrack& e) { return "track" + std::to_string(e.Count()); }
std::string Element(const PopupLine& e) {
    return Text(e.message) + "/" + Number(e.displayDelay) + "/" + Number(e.invisibleDuration) + "/" +
           Number(e.fadeInDuration);
}
std::string Element(const DismissButton& e) { return Text(e.button) + "/" + Number(e.direction); }
std::string Element(const TargetAngle& e) {
    return std::to_string(e.axis) + "/" + Number(e.angle) + "/" + Number(e.tolerance);
}

// "length:e0,e1,..."; "0:none" when the array holds no storage.
template <class E>
std::string Describe(const ArrayData<E>& array) {
    // The length comes first, so a list that is too long or too short differs from the expected
    // text even where its elements print as nothing.
    std::string out = std::to_string(array.Length()) + ":";
    if (!array.Data()) return out + "none";
    // The comma depends on the index and not on the text so far, so an empty element keeps its
    // place: "a", "", "a" prints "3:a,,a".
    for (u32 i = 0; i < array.Length(); ++i) out += (i ? "," : "") + Element(array[i]);
    return out;
}
std::string Key(int key) { return std::to_string(key); }
std::string Key(unsigned int key) { return std::to_string(key); }
std::string Key(const rde::string& key) { return key.c_str(); }
std::string Value(const char* v) { return Text(v); }
std::string Value(const rde::string& v) { return Text(v); }
// Declared ahead of its body because Value below calls it for a nested list. Without this line
// that call would see only the ArrayData form: lookup through the argument's type searches the
// list's own namespace, not this one.
template <class K, class V>
std::string Describe(const KeyValueArray<K, V>& list);
// A list as a value goes back through Describe, so nesting prints in braces: a "doc" holding 4 =
// "four" gives "doc={4=four}". It has to stand before the body of Describe, which calls it for
// each pair.
template <class K, class V>
std::string Value(const KeyValueArray<K, V>& v) {
    return "{" + Describe(v) + "}";
}
// "k=v;k=v" in key order: the pairs come in the table's iteration order.
template <class K, class V>
std::string Describe(const KeyValueArray<K, V>& list) {
    // The pairs are sorted as finished "k=v" texts, so number keys come in text order: 10 would
    // stand before 2. The cases below keep to one-digit keys, where both orders agree.
    std::vector<std::string> pairs;
    for (const auto& pair : list) pairs.push_back(Key(pair.key) + "=" + Value(pair.value));
    std::sort(pairs.begin(), pairs.end());
    std::string out;
    // Testing for an empty result is enough to place the separator, since a pair has at least its
    // "=" and so the text is no longer empty after the first one.
    for (const std::string& p : pairs) out += (out.empty() ? "" : ";") + p;
    return out;
}

// Argument 1 as a List; a reader that left the stack changed is marked.
template <class List>
int Read(lua_State* L) {
    LocalScope<256> scratch;
    // The cursor starts at argument 1 and works with a scratch scope that lives as long as this
    // call, so whatever the reader puts there ends with it.
    LuaArgCursor cursor{L, &scratch.Get(), 1, 0};
    // The height is taken before the read and compared after it, ahead of the push of the result,
    // which would itself change it.
    const int top = lua_gettop(L);
    const List list = FetchLuaArgument<List>(cursor);
    std::string text = Describe(list) + (lua_gettop(L) == top ? "" : " [unbalanced]");
    // lua_pushstring makes Lua's own copy of the text, so the local string and the list may end
    // with this function.
    lua_pushstring(L, text.c_str());
    return 1;
}

// Fixture for the tests below. It gives scripts one global function per list type and a set of
// global handles, boxes and held lists to pass to them; the call strings in the cases use these
// names, so a new list type needs its Bind here first.
class TutorialContainers : public LuaFixture {
protected:
    TutorialContainers() {
        RegisterTutorialLuaTypes(L);
        Bind("texts", &Read<ArrayData<const char*>>);
        Bind("strings", &Read<ArrayData<rde::string>>);
        // The three pointer lists accept nil as a null element, which the value lists from
        // "tracks" on refuse: a table with a hole gives "3:A,null,A" here, but "received nil" for
        // tracks.
        Bind("activities", &Read<ArrayData<TutorialActivity*>>);
        Bind("objectives", &Read<ArrayData<TutorialObjective*>>);
        Bind("huds", &Read<ArrayData<TutorialHud*>>);
        Bind("tracks", &Read<ArrayData<ObjectiveTrack>>);
        Bind("lines", &Read<ArrayData<PopupLine>>);
        Bind("buttons", &Read<ArrayData<DismissButton>>);
        Bind("angles", &Read<ArrayData<TargetAngle>>);
        Bind("overlayTexts", &Read<tutorial_lua::OverlayTexts>);
        Bind("settings", &Read<tutorial_lua::OverlaySettings>);
        Bind("fills", &Read<tutorial_lua::OverlayFills>);

        // The handle is typed as the derived SimulationActivity while the list asks for
        // TutorialActivity, so the "activities" cases also cover reading a subclass as its base.
        // The same type name shows up in the error of "objectives({activity})".
        LuaPushPointer(L, reinterpret_cast<SimulationActivity*>(g_activity));
        lua_setglobal(L, "activity");
        // A box that holds nothing: only its kind is read, and nothing is finalised.
        LuaNewBox<InstructionalActivity>(L);
        // The new box is on top of the stack, at index -1, and its header stands at the start of
        // the userdata. No activity is constructed in the box, so its object pointer is cleared by
        // hand.
        static_cast<LuaBoxHeader*>(lua_touserdata(L, -1))->object = nullptr;
        lua_setglobal(L, "activityBox");
        // Typed as PopupObjective, so an objective list reads it as a base pointer, and a track
        // list refuses it with "received class tavik::PopupObjective".
        LuaPushPointer(L, reinterpret_cast<PopupObjective*>(g_objective));
        lua_setglobal(L, "objective");
        LuaPushPointer(L, reinterpret_cast<TutorialHud*>(g_hud));
        lua_setglobal(L, "hud");
        // Three entries give this track a count that the tracks built in scripts below do not
        // have, so "track1,track3" shows both which track was read and in what order.
        m_track.objectives.Allocate(3, MemoryTag());
        LuaPushPointer(L, &m_track);
        lua_setglobal(L, "track");
        // LuaNewBox hands out the memory and the line is constructed in place, so this value
        // belongs to Lua. It lets the "lines" cases mix a boxed line, printed as "box/4/5/6", with
        // lines written as tables.
        new (LuaNewBox<PopupLine>(L)) PopupLine{"box", 4.0f, 5.0f, 6.0f};
        lua_setglobal(L, "boxedLine");
        m_lines.Allocate(2, MemoryTag());
        // Only the first message is set. The case on heldLines expects "2:held/0/0/0,nil/0/0/0",
        // so it also checks that Allocate leaves the other members zero or null.
        m_lines[0].message = "held";
        LuaPushPointer(L, &m_lines);
        lua_setglobal(L, "heldLines");
        // The outer pair goes in with an empty inner list, which the next line fills, giving
        // {"doc": {4: "four"}}. The key 4 differs from the keys 1 and 2 used in the table cases.
        m_settings.push_back({rde::string("doc"), {}});
        m_settings[0].value.push_back({4, rde::string("four")});
        LuaPushPointer(L, &m_settings);
        lua_setglobal(L, "heldSettings");
        // A light userdata holding null is neither nil nor a typed handle, and the readers answer
        // it differently: "NULL reference!" here, against "Expected ..., received nil" for a real
        // nil.
        lua_pushlightuserdata(L, nullptr);
        lua_setglobal(L, "nullLight");
    }
    void Bind(const char* name, lua_CFunction f) {
        lua_pushcfunction(L, f);
        lua_setglobal(L, name);
    }

    // The globals "track", "heldLines" and "heldSettings" are raw pointers to these members, so
    // the objects must live as long as the fixture and cannot be locals of its constructor.
    ObjectiveTrack m_track;
    ArrayData<PopupLine> m_lines;
    tutorial_lua::OverlaySettings m_settings;
};

// The spelling of rde::string in the error messages. Blanks count: the name itself closes with ">
// >", and a list type around it adds " > " with a trailing blank, which is why the expected texts
// read " > , received".
const std::string kString = "class rde::basic_string<char,class rde::allocator,class "
                            "rde::simple_string_storage<char,class rde::allocator> >";

// Runs each reader through scripts, for tables and for lists passed as handles, and checks the
// result or the error together with the memory and the stack left behind.
TEST_F(TutorialContainers, ListsFromTablesAndFromHeldLists) {
    // In a table, {[0] = 'a', 'b', 'c'} has the keys 0, 1 and 2 and gives three elements, while
    // {'b', 'c'} has no key 0, starts at 1 and gives two. The tables with a hole are filled first
    // and then lose an element, so their length still counts it.
    const struct {
        const char* call;
        // Searched for inside what Eval returns, which is the result or the error message, so one
        // field serves both kinds of case and a long type name may be cut short.
        std::string expected;  // the result, or a part of the error
    } cases[] = {
        // Index 0 decides where the list starts.
        {"texts({[0] = 'a', 'b', 'c'})", "3:a,b,c"},
        {"texts({'b', 'c'})", "2:b,c"},
        {"texts({})", "0:none"},
        {"strings({[0] = 'x'})", "1:x"},
        {"texts({'a', 5})", "Expected string"},
        // Only nil and strings: false is refused too.
        {"strings({'a', 1})", "Expected string"},
        {"strings({'a', false})", "Expected string"},
        {"(function() local t = {activity, activity, activity}; t[2] = nil; return activities(t) end)()",
         "3:A,null,A"},
        {"activities({activityBox})", "Unknown userdata type"},
        {"activities({5})", "Expected class tavik::TutorialActivity, received number"},
        {"objectives({objective, objective})", "2:O,O"},
        {"objectives({activity})", "Expected class tavik::TutorialObjective, received class tavik::SimulationActivity"},
        {"huds({hud})", "1:H"},
        {"huds({'hud'})", "Expected class tavik::TutorialHud, received string"},
        {"tracks({track, track})", "2:track3,track3"},
        {"(function() local t = {track, track}; t[1] = nil; return tracks(t) end)()",
         "Expected struct tavik::ObjectiveTrack, received nil"},
        {"tracks({nullLight})", "NULL reference!"},
        // Lines may mix tables and line values.
        {"lines({{message = 'hi', displayDelay = 1, invisibleDuration = 2, fadeInDuration = 3}, boxedLine})",
         "2:hi/1/2/3,box/4/5/6"},
        {"lines({5})", "Expected struct tavik::PopupLine, received number"},
        {"buttons({{button = 'A', direction = -1}})", "1:A/-1"},
        {"angles({[0] = {axis = 2, angle = 90, tolerance = 5}})", "1:2/90/5"},
        {"angles({true})", "Expected struct tavik::TargetAngle, received boolean"},
        // The list itself: a held list is copied; its name ends in a blank.
        {"lines(heldLines)", "2:held/0/0/0,nil/0/0/0"},
        {"lines(nil)", "Expected struct tavik::ArrayData<struct tavik::PopupLine,0> , received nil"},
        {"lines(nullLight)", "NULL reference!"},
        {"texts(heldLines)",
         "Expected struct tavik::ArrayData<char const *,0> , received struct tavik::ArrayData<struct "
         "tavik::PopupLine,0> "},
        {"overlayTexts({[1] = 'a', [7] = 'b'})", "1=a;7=b"},
        {"overlayTexts({x = 'a'})", "Expected unsigned int, received string"},
        {"overlayTexts({[1] = 5})", "Expected string"},
        {"fills({a = 'b', c = 'd'})", "a=b;c=d"},
        // An array part's first key is a number, which no string key is.
        {"fills({'x'})", "Expected string"},
        {"settings({doc = {[1] = 'one', [2] = 'two'}, other = {}})", "doc={1=one;2=two};other={}"},
        {"settings({doc = {x = 'y'}})", "Expected int, received string"},
        {"settings({doc = 5})", "Expected class tavik::KeyValueArray<int," + kString + " > , received number"},
        {"settings(heldSettings)", "doc={4=four}"},
        {"fills(heldSettings)", "Expected class tavik::KeyValueArray<" + kString + "," + kString +
                                    " > , received class tavik::KeyValueArray<" + kString +
                                    ",class tavik::KeyValueArray<int,"},
        {"fills(nil)", "received nil"},
    };
    for (const auto& c : cases) {
        const std::string got = Eval(c.call);
        EXPECT_NE(got.find(c.expected), std::string::npos) << c.call << " gave " << got;
        // Needed beside the search above: "3:a,b,c [unbalanced]" still contains "3:a,b,c" and
        // would pass it.
        EXPECT_EQ(got.find("[unbalanced]"), std::string::npos) << c.call;
        // Whatever a read got before it stopped goes with the call.
        const s64 before = GetTotalMemoryUsage();
        // The call is run a second time for the measurement, so memory that the first run took and
        // kept does not count. This matters most for reads that fail midway: strings({'a', 1}) has
        // read 'a' by the time the number is refused.
        Eval(c.call);
        EXPECT_EQ(GetTotalMemoryUsage(), before) << c.call;
        // Eval has to take its own results and errors off the stack again, or the cases after this
        // one would start from another height.
        EXPECT_EQ(lua_gettop(L), 0) << c.call;
    }
}

// A list whose length is unchanged keeps its block and overwrites its
// elements; a table member left out keeps what was there.
TEST_F(TutorialContainers, AnEqualLengthKeepsTheBlock) {
    // Two lines, the same length as the table read next, which is the condition for keeping the
    // block.
    ArrayData<PopupLine> lines(2, MemoryTag());
    // A mark in a member that the second table line leaves out. If the elements were built anew
    // instead of overwritten, the 9 at the end of "b/2/2/9" would be gone.
    lines[1].fadeInDuration = 9.0f;
    const PopupLine* block = lines.Data();
    Run("keep = {{message = 'a', displayDelay = 1, invisibleDuration = 1, fadeInDuration = 1}, "
        "{message = 'b', displayDelay = 2, invisibleDuration = 2}}");
    lua_getglobal(L, "keep");
    {
        // The missing fadeInDuration is reported as one assertion, and the read still goes on to
        // the end, as the full text compared below shows.
        ExpectAssertions expect;
        FetchLuaValue<ArrayData<PopupLine>>(L, -1, LUA_TTABLE, lines, nullptr, nullptr);
        EXPECT_EQ(expect.Count(), 1);
    }
    // Popping the table does not free it: the global "keep" still holds it and its strings, so the
    // message pointers can be printed afterwards.
    lua_pop(L, 1);
    EXPECT_EQ(lines.Data(), block);
    EXPECT_EQ(Describe(lines), "2:a/1/1/1,b/2/2/9");
    // Another length: a new block under the list's own tag.
    Run("keep = {{message = 'c', displayDelay = 0, invisibleDuration = 0, fadeInDuration = 0}}");
    lua_getglobal(L, "keep");
    // No assertion is expected this time, since the single line gives all four members. One line
    // instead of two forces the change of length.
    FetchLuaValue<ArrayData<PopupLine>>(L, -1, LUA_TTABLE, lines, nullptr, nullptr);
    lua_pop(L, 1);
    EXPECT_EQ(Describe(lines), "1:c/0/0/0");
}

// The module's activities as "count:A,...".
int ModuleActivities(lua_State* L) {
    // The lua_type of argument 1 is passed along with its index, as the pointer reader takes both.
    const TutorialModule* module = FetchLuaPointer<TutorialModule>(L, 1, lua_type(L, 1));
    std::string text = std::to_string(module->m_activities.Size()) + ":";
    for (u32 i = 0; i < module->m_activities.Size(); ++i) text += (i ? "," : "") + Element(module->m_activities[i]);
    lua_pushstring(L, text.c_str());
    return 1;
}

// A module keeps its own copy of the list, which lives only during the call.
TEST_F(TutorialContainers, AModuleIsBuiltFromAnActivityList) {
    // The module is built in this scope and read through a handle, so the scope has to outlive the
    // calls below.
    LocalScope<32768> target;
    LuaPushPointer(L, &target.Get());
    lua_setglobal(L, "scope");
    Bind("moduleActivities", &ModuleActivities);
    // The first "scope" is where the Scope form builds and the second is the constructor's own
    // argument; the GcNew forms further down leave out the first. Key 0 counts as an element, so
    // the list holds two activities.
    EXPECT_EQ(Eval("moduleActivities(Scope.TutorialModule(scope, scope, {[0] = activity, activity}, 'lesson', nil, "
                   "nil))"),
              "2:A,A");
    // A bad element and a missing list stop the constructor call with the same errors that the
    // plain readers above give.
    EXPECT_NE(Eval("Scope.TutorialModule(scope, scope, {activityBox}, 'lesson', nil, nil)")
                  .find("Unknown userdata type"),
              std::string::npos);
    EXPECT_NE(Eval("Scope.TutorialModule(scope, scope, nil, 'lesson', nil, nil)")
                  .find("Expected struct tavik::ArrayData<class tavik::TutorialActivity *,0> , received nil"),
              std::string::npos);
}

// What the entries built from lists kept, read back from their handles.
int Describe(lua_State* L) {
    // Argument 1 is the handle and argument 2 names how to read it, so the second must be a
    // string. A kind that no branch knows returns an empty text, which then fails the search in
    // the calling case.
    const char* kind = lua_tostring(L, 2);
    std::string text;
    if (!strcmp(kind, "popup") || !strcmp(kind, "noInput")) {
        // A subclass's userdata answers only to its own name and the base objective.
        const PopupObjective* p = !strcmp(kind, "popup")
                                      ? FetchLuaPointer<PopupObjective>(L, 1, lua_type(L, 1))
                                      : FetchLuaPointer<NoInputPopupObjective>(L, 1, lua_type(L, 1));
        // The three input lists show only their lengths, in the order in which the constructor
        // takes them: {}, {boost}, {} prints " all0 any1 each0", so a swapped pair would show.
        text = Describe(p->m_popup.lines) + " all" + std::to_string(p->m_allInputs.Length()) + " any" +
               std::to_string(p->m_anyInputs.Length()) + " each" + std::to_string(p->m_eachInputs.Length());
    } else if (!strcmp(kind, "angles")) {
        const TargetAnglePopupObjective* p = FetchLuaPointer<TargetAnglePopupObjective>(L, 1, lua_type(L, 1));
        text = Describe(p->m_targets) + " " + p->m_nodeName.c_str();
    } else if (!strcmp(kind, "inputs")) {
        const DisableInputObjective* p = FetchLuaPointer<DisableInputObjective>(L, 1, lua_type(L, 1));
        // Scripts pass the action as the name 'boost'; comparing with &VehicleUserInput::boost
        // shows that the name was resolved to that action and not kept as text. Just the first
        // entry is compared, the second counts in the length.
        text = std::to_string(p->m_actions.Length()) + (p->m_actions[0] == &VehicleUserInput::boost ? " boost" : "");
    } else if (!strcmp(kind, "config")) {
        const TrafficSpawnerConfig* c = FetchLuaPointer<TrafficSpawnerConfig>(L, 1, lua_type(L, 1));
        text = Describe(c->laneNames) + " " + Text(c->spawnTriggerName.c_str());
    } else if (!strcmp(kind, "wrongWay")) {
        text = Describe(FetchLuaPointer<WrongWayObjective>(L, 1, lua_type(L, 1))->m_lines);
    } else if (!strcmp(kind, "track")) {
        text = Describe(FetchLuaPointer<ObjectiveTrack>(L, 1, lua_type(L, 1))->objectives);
    } else if (!strcmp(kind, "nodes")) {
        const HideHUDNodesObjective* p = FetchLuaPointer<HideHUDNodesObjective>(L, 1, lua_type(L, 1));
        text = Describe(p->m_names) + (p->m_hide ? " hide" : " show");
    } else if (!strcmp(kind, "groups")) {
        const HideHUDGroupsObjective* p = FetchLuaPointer<HideHUDGroupsObjective>(L, 1, lua_type(L, 1));
        text = Describe(p->m_names) + (p->m_hide ? " hide" : " show");
    } else if (!strcmp(kind, "shown")) {
        const ShowHUDGroupsObjective* p = FetchLuaPointer<ShowHUDGroupsObjective>(L, 1, lua_type(L, 1));
        text = Describe(p->m_names) + (p->m_show ? " show " : " hide ") + Number(p->m_delay);
    } else if (!strcmp(kind, "activity")) {
        const SimulationActivity* a = FetchLuaPointer<SimulationActivity>(L, 1, lua_type(L, 1));
        // A kept callback runs on the state that made the call.
        auto callback = [L](const SimulationActivity::Callback& c) {
            return !c ? "-" : c.lua == LuaStates().Find(L) ? "kept" : "other state";
        };
        // For the first activity case this builds "7 drive 2:track1,track3 2:H,H r2 a3 pass
        // kept,-,kept": id, name, tracks, huds, repeats, attempts, the final flag, then the start,
        // end and input callbacks.
        text = std::to_string(a->m_id) + " " + a->m_name.c_str() + " " + Describe(a->m_tracks) + " " +
               Describe(a->m_huds) + " r" + std::to_string(a->m_repeats) + " a" + std::to_string(a->m_attempts) +
               (a->m_failureCountsAsPass ? " pass " : " fail ") + callback(a->m_onStart) + "," + callback(a->m_onEnd) +
               "," + callback(a->m_onInput) + (a->m_overlay ? " overlay" : "");
    }
    lua_pushstring(L, text.c_str());
    return 1;
}

// The constructors that take lists, from both entries: the lists are the
// objects' own, so a box's copy outlives the call and goes with the box.
TEST_F(TutorialContainers, EntriesBuildFromLists) {
    // Objects from the Scope forms live here until the test ends, while those from GcNew live in
    // boxes that Lua collects.
    LocalScope<32768> target;
    LuaPushPointer(L, &target.Get());
    lua_setglobal(L, "scope");
    // Scripts get the address of this local, so it must stay in place while the cases run.
    GameVehicleId car(1);
    LuaPushPointer(L, &car);
    lua_setglobal(L, "car");
    // Describe is overloaded in this namespace; the lua_CFunction parameter of Bind picks the form
    // that takes a state.
    Bind("describe", &Describe);
    // Two assignments in one chunk. The cases reuse these tables, and the same one may stand in a
    // list twice: {line, line} gives two lines with equal contents.
    Run("line = {message = 'go', displayDelay = 1, invisibleDuration = 0, fadeInDuration = 0} "
        "boost = {button = 'boost', direction = 0}");
    // A call and the text it should give or fail with. Most types come in both forms, where Scope
    // takes the scope to build in as an extra first argument.
    const std::pair<const char*, const char*> cases[] = {
        {"describe(Scope.PopupObjective(scope, car, true, false, false, 0.5, {line, boxedLine}, {}, {boost}, {}, 0), "
         "'popup')",
         "2:go/1/0/0,box/4/5/6 all0 any1 each0"},
        {"describe(GcNew.PopupObjective(car, true, false, false, 0.5, {line}, {boost, boost}, {}, {boost}, 0), "
         "'popup')",
         "1:go/1/0/0 all2 any0 each1"},
        {"describe(GcNew.NoInputPopupObjective(car, 'boost', 2, true, false, false, 0.5, {}, {}, {}, {}, 0), "
         "'noInput')",
         "0:none all0 any0 each0"},
        {"describe(Scope.TargetAnglePopupObjective(scope, car, false, false, false, 0, {line}, 'node', "
         "{{axis = 1, angle = 45, tolerance = 5}}, 0), 'angles')",
         "1:1/45/5 node"},
        {"describe(GcNew.WrongWayObjective(car, 0.5, 1, {line, line}), 'wrongWay')", "2:go/1/0/0,go/1/0/0"},
        {"describe(GcNew.DisableInputObjective({'boost', 'accel'}, false), 'inputs')", "2 boost"},
        {"describe(Scope.TrafficSpawnerConfig(scope, 'spawn', 1, 2, 1, 2, 50, {[0] = 'a', 'b'}, true, 0), "
         "'config')",
         "2:a,b spawn"},
        {"describe(GcNew.TrafficSpawnerConfig('spawn', 1, 2, 1, 2, 50, {}, true, 0), 'config')", "0:none spawn"},
        // Texts built at run time and dropped: the entries hold their own copies.
        {"(function() local o = GcNew.WrongWayObjective(car, 0.5, 1, {{message = 'lap ' .. tostring(2), "
         "displayDelay = 1, invisibleDuration = 0, fadeInDuration = 0}}); collectgarbage(); "
         "for i = 1, 500 do local s = 'xyz ' .. i end; return describe(o, 'wrongWay') end)()",
         "1:lap 2/1/0/0"},
        {"(function() local c = GcNew.TrafficSpawnerConfig('sp' .. tostring(7), 1, 2, 1, 2, 50, {}, true, 0); "
         "collectgarbage(); for i = 1, 500 do local s = 'x' .. i end; return describe(c, 'config') end)()",
         "0:none sp7"},
        // A track shares its objectives; a string list's holes are empty names.
        {"describe(GcNew.ObjectiveTrack({[0] = objective, objective}), 'track')", "2:O,O"},
        {"describe(GcNew.ObjectiveTrack({}), 'track')", "0:none"},
        {"describe(GcNew.HideHUDNodesObjective({'speedo', 'map'}, true), 'nodes')", "2:speedo,map hide"},
        {"describe(Scope.HideHUDNodesObjective(scope, {}, false), 'nodes')", "0:none show"},
        // Built by stores, so that the table's border is past the hole.
        {"(function() local s = tostring('a'); local t = {s, s, s}; t[2] = nil; "
         "return describe(Scope.HideHUDGroupsObjective(scope, t, true), 'groups') end)()",
         "3:a,,a hide"},
        {"describe(GcNew.ShowHUDGroupsObjective({[0] = 'map'}, true, 1.5), 'shown')", "1:map show 1.5"},
        {"describe(Scope.ShowHUDGroupsObjective(scope, {'map', 'lap'}, false, 0), 'shown')", "2:map,lap hide 0"},
        {"describe(Scope.SimulationActivity(scope, scope, 7, 'drive', function() end, nil, function() end, 2, 3, "
         "{GcNew.ObjectiveTrack({objective}), track}, {[0] = hud, hud}, nil, true), 'activity')",
         "7 drive 2:track1,track3 2:H,H r2 a3 pass kept,-,kept"},
        {"describe(GcNew.SimulationActivity(scope, 1, 'idle', nil, nil, nil, 1, 1, {}, {}, nil, false), "
         "'activity')",
         "1 idle 0:none 0:none r1 a1 fail -,-,-"},
        // Built in a coroutine: its callback still runs on the state.
        {"describe(coroutine.wrap(function() return Scope.SimulationActivity(scope, scope, 2, 'co', function() end, "
         "nil, nil, 1, 1, {}, {}, nil, false) end)(), 'activity')",
         "2 co 0:none 0:none r1 a1 fail kept,-,-"},
        {"GcNew.HideHUDNodesObjective(nil, true)",
         "Expected struct tavik::ArrayData<class rde::basic_string<char,class rde::allocator,class "
         "rde::simple_string_storage<char,class rde::allocator> >,0> , received nil"},
        {"GcNew.ShowHUDGroupsObjective({'map', 4}, true, 0)", "Expected string"},
        {"GcNew.SimulationActivity(scope, 1, 'x', nil, nil, nil, 1, 1, {objective}, {}, nil, false)",
         "Expected struct tavik::ObjectiveTrack, received class tavik::PopupObjective"},
        {"Scope.SimulationActivity(scope, scope, 1, 'x', 5, nil, nil, 1, 1, {}, {}, nil, false)", "Expected function"},
        // The lists are read before anything is built.
        {"GcNew.PopupObjective(car, true, false, false, 0.5, {line}, {}, {5}, {}, 0)",
         "Expected struct tavik::DismissButton, received number"},
        {"Scope.PopupObjective(scope, car, true, false, false, 0.5, nil, {}, {}, {}, 0)",
         "Expected struct tavik::ArrayData<struct tavik::PopupLine,0> , received nil"},
    };
    for (const auto& [call, expected] : cases) {
        // An error is returned as text like a result, so the refusing cases at the end of the
        // table go through the same check.
        const std::string got = Eval(call);
        EXPECT_NE(got.find(expected), std::string::npos) << call << " gave " << got;
    }
    // Every box's lists go with it: ASan sees any left behind.
    lua_gc(L, LUA_GCCOLLECT, 0);
}

// What an object built from lists keeps is its own: a box's goes when Lua
// collects the box, a scope's when the scope unwinds, and the call's
// argument lists go with the call.
TEST_F(TutorialContainers, OwnedListsGoWithTheirBoxOrScope) {
    LocalScope<32768> target;
    LuaPushPointer(L, &target.Get());
    lua_setglobal(L, "scope");
    const struct {
        // Tells what ends the object: a collection of its box when true, the unwinding of the
        // scope when false.
        const char* call;
        bool boxed;
    } cases[] = {
        {"GcNew.ObjectiveTrack({objective, objective})", true},
        {"GcClone.ObjectiveTrack(GcNew.ObjectiveTrack({objective}))", true},
        {"GcNew.HideHUDNodesObjective({'speedo', 'map'}, true)", true},
        {"GcNew.HideHUDGroupsObjective({'speedo'}, false)", true},
        {"GcNew.ShowHUDGroupsObjective({'speedo'}, true, 1)", true},
        {"GcNew.SimulationActivity(scope, 1, 'drive', nil, nil, nil, 1, 1, {track}, {hud}, nil, false)", true},
        {"Scope.HideHUDNodesObjective(scope, {'speedo'}, true)", false},
        {"Scope.HideHUDGroupsObjective(scope, {'speedo'}, true)", false},
        {"Scope.ShowHUDGroupsObjective(scope, {'speedo'}, true, 0)", false},
        {"Scope.SimulationActivity(scope, scope, 1, 'drive', function() end, nil, nil, 1, 1, "
         "{track, GcNew.ObjectiveTrack({objective})}, {hud}, nil, false)",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        // Collecting before the measurement clears garbage of the previous case. If it were freed
        // later, inside this case, the final total would come out below "before".
        lua_gc(L, LUA_GCCOLLECT, 0);
        const s64 before = GetTotalMemoryUsage();
        // The global keeps the object reachable, so the growth checked next comes from a live
        // object and not from one waiting to be collected.
        Run((std::string("kept = ") + c.call).c_str());
        EXPECT_GT(GetTotalMemoryUsage(), before) << "the object's lists outlive the call";
        // The handle is dropped before the memory behind it goes: a box becomes collectable, and
        // no global points into the scope once it is unwound.
        Run("kept = nil");
        if (c.boxed) {
            lua_gc(L, LUA_GCCOLLECT, 0);
        } else {
            // The scope is shared by the cases of this loop, so it has to be unwound by hand here
            // instead of at the end of the test.
            target.Get().Unwind();
            lua_gc(L, LUA_GCCOLLECT, 0);  // a box made for an argument
        }
        // Equality covers both directions: a block left behind leaves the total higher, and one
        // given back that was not the object's own leaves it lower.
        EXPECT_EQ(GetTotalMemoryUsage(), before);
    }
}

// A track's copy holds a block of its own, under the source's tag, with the
// same objectives; the state of the run is copied with it.
TEST(ObjectiveTrackCopy, ACopyHasItsOwnBlockUnderTheSourcesTag) {
    // The second entry is null on purpose: a copy has to carry it over and keep the length at 2.
    TutorialObjective* const list[] = {reinterpret_cast<TutorialObjective*>(g_objective), nullptr};
    ObjectiveTrack source(ArrayView<TutorialObjective* const>(list, 2), DevFeaturesTag());
    source.current = 1;
    ObjectiveTrack copy(source);
    // Starts with one objective and without the source's tag, so the assignment has to change both
    // the length and the tag.
    ObjectiveTrack assigned(ArrayView<TutorialObjective* const>(list, 1));
    assigned = source;
    for (const ObjectiveTrack* t : {&copy, &assigned}) {
        // A different block with equal contents: the objectives are shared, the array that points
        // to them is not.
        EXPECT_NE(t->objectives.Data(), source.objectives.Data());
        EXPECT_EQ(Describe(t->objectives), "2:O,null");
        EXPECT_EQ(t->objectives.Tag(), DevFeaturesTag());
        EXPECT_EQ(t->current, 1u);
    }
    // Assigning a track to itself must leave its list whole. An assignment that gave up its block
    // before reading the source would lose both entries here.
    assigned = static_cast<const ObjectiveTrack&>(assigned);
    EXPECT_EQ(Describe(assigned.objectives), "2:O,null");
    // An empty source leaves an empty copy, without a block.
    const ObjectiveTrack empty;
    // The target held two entries before this, so the assignment must also let go of a block it
    // already has.
    copy = empty;
    EXPECT_EQ(Describe(copy.objectives), "0:none");
}

}  // namespace
}  // namespace tavik::test::tutorial_lua_containers
