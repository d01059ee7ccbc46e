// The board from Lua on the fake library: its record, the methods and their
// argument errors, the constants, the refused constructors and conversion,
// and the two lifetimes of a script-made board.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "board_rig.h"
#include "lua_support.h"
#include "support/bind_records.h"
#include "support/imgui_headless.h"
#include "tavik/core/alloc/scope_reflect.h"
#include "tavik/core/message.h"
#include "tavik/imgui/imgui_lock.h"
#include "tavik/midi/xtouch_mini_dev_window.h"
#include "tavik/midi/xtouch_mini_lua.h"

namespace tavik {
namespace {

class XTouchMiniLua : public test::LuaFixture {
protected:
    XTouchMiniLua() {
        midi.outNames = midi.inNames = {test::kDevicePort};
        // Scope has to be known to Lua before the two scopes below can be used as arguments by
        // scripts.
        RegisterLuaType<Scope>(L);
        RegisterMidiLuaTypes(L);
        LuaPushPointer(L, &holder.Get());
        lua_setglobal(L, "holder");
        LuaPushPointer(L, &parts->Get());
        lua_setglobal(L, "parts");
    }
    ~XTouchMiniLua() override {
        // Lua goes first, so that a board it collects ends while the scope with its ports and
        // window is still alive. Left to the default order, the base class's state would be
        // destroyed after these members.
        state.reset();
        parts.reset();
    }
    // A board held in "holder", its ports and window in "parts", as the global "board".
    void MakeBoard() {
        Run("board = Scope.XTouchMini(holder, parts)");
        // Discards what construction sent, so tests compare only the messages of their own calls.
        midi.TakeSent();
    }

    test::FakeMidi midi;
    test::HeapScope holder{1 << 12};
    std::unique_ptr<test::HeapScope> parts = std::make_unique<test::HeapScope>(1 << 16);
};

TEST_F(XTouchMiniLua, TheRecordListsMembersConstructorsMethodsAndConstants) {
    const bind::TypeBinding& t = XTouchMiniLuaType();
    EXPECT_STREQ(t.name, "XTouchMini");
    EXPECT_EQ(t.size, sizeof(XTouchMini));
    EXPECT_EQ(t.alignment, alignof(XTouchMini));
    const char* members[] = {"m_layer", "m_globalChannel", "m_dataChannel", "m_out", "m_in"};
    // Stops the test on a wrong count, since the loop below indexes the expected names by the
    // record's size. The later lists are checked in the same way.
    ASSERT_EQ(t.members.Size(), std::size(members));
    for (u32 i = 0; i < t.members.Size(); ++i) EXPECT_STREQ(t.members[i].name, members[i]);
    // The primitive is compared as a plain number, so a change in that enum's numbering shows up
    // here too.
    EXPECT_EQ(u32(t.members[0].primitive), 6u);
    EXPECT_EQ(u32(t.members[3].primitive), 13u);
    const char* constructors[] = {"Scope&", "[default]", "[copy]"};
    ASSERT_EQ(t.constructors.Size(), std::size(constructors));
    for (u32 i = 0; i < t.constructors.Size(); ++i) EXPECT_STREQ(t.constructors[i].name, constructors[i]);
    const char* methods[] = {"GetButton",
                             "SetButton",
                             "SetButtonLedMode",
                             "SetEncoderRange",
                             "SetEncoderValue",
                             "SetEncoderLedMode",
                             "SetEncoderBehavior",
                             "GetEncoderValue",
                             "GetEncoderButton",
                             "GetSliderValue",
                             "GetCurrentLayerSliderValue",
                             "DevSetEncoderFadeValue",
                             "DevSelectTweakSystem",
                             "DevSelectGroup",
                             "DevSetEncoderName"};
    ASSERT_EQ(t.methods.Size(), std::size(methods));
    for (u32 i = 0; i < t.methods.Size(); ++i) {
        EXPECT_STREQ(t.methods[i].name, methods[i]);
        // Each method needs all three: the direct call from Lua, the call from a packed argument
        // block, and the push wrapper.
        EXPECT_NE(t.methods[i].luaCall, nullptr) << methods[i];
        EXPECT_NE(t.methods[i].callWrapper, nullptr) << methods[i];
        EXPECT_NE(t.methods[i].pushWrapper, nullptr) << methods[i];
    }
    // Several enums share this one flat list, so values start again from 0 at Off and at Normal.
    // Order matters, as entries are compared by position.
    struct Constant {
        const char* name;
        s32 value;
    } constants[] = {{"Single", 0},      {"Pan", 1}, {"Fan", 2},           {"Spread", 3},
                     {"Trim", 4},        {"Off", 0}, {"ValueBlinking", 1}, {"Value", 2},
                     {"AllBlinking", 3}, {"All", 4}, {"Normal", 0},        {"Blinking", 1}};
    ASSERT_EQ(t.enumMembers.Size(), std::size(constants));
    for (u32 i = 0; i < t.enumMembers.Size(); ++i) {
        EXPECT_STREQ(t.enumMembers[i].name, constants[i].name);
        EXPECT_EQ(t.enumMembers[i].value, constants[i].value) << constants[i].name;
        // Reads the same constant through the type's Lua table, so the record and what scripts see
        // must agree.
        EXPECT_EQ(Eval((std::string("XTouchMini.") + constants[i].name).c_str()), std::to_string(constants[i].value));
    }
    EXPECT_STREQ(TypeName<XTouchMini>::Get(), "class tavik::XTouchMini");
    EXPECT_STREQ(TypeName<const XTouchMini&>::Get(), "class tavik::XTouchMini const &");
    EXPECT_STREQ(TypeName<XTouchMini::ButtonLedMode>::Get(), "enum tavik::XTouchMini::ButtonLedMode");
    EXPECT_STREQ(TypeName<XTouchMini::RingBehavior>::Get(), "enum tavik::XTouchMini::RingBehavior");
    EXPECT_EQ(Eval("type(XTouchMini.RawPointer)"), "function");
}

TEST_F(XTouchMiniLua, TheRecordIsRegisteredOnceAndPassesTheRecordCheck) {
    int seen = 0;
    for (const bind::TypeBinding* t : bind::RegisteredTypes())
        seen += t->name && std::strcmp(t->name, "XTouchMini") == 0;
    // Exactly one: zero would mean the record was never registered, and two that it was registered
    // twice.
    EXPECT_EQ(seen, 1);
    test::ExpectConsistentRecords();
    std::vector<std::string> missing;
    // The callback captures nothing and gets its list through the user pointer. Unregistered types
    // of other parts are tolerated; only names that mention the board fail the test.
    bind::CountUnregisteredTypes(
        [](const char* declared, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(declared); },
        &missing);
    for (const std::string& name : missing) EXPECT_EQ(name.find("XTouchMini"), std::string::npos) << name;
}

TEST_F(XTouchMiniLua, MethodsReachTheBoard) {
    MakeBoard();
    EXPECT_EQ(Eval("board:GetButton(0, 0, 0)"), "false");
    // An encoder nobody has set reads 1, which the range change below then rescales.
    EXPECT_EQ(Eval("board:GetEncoderValue(0, 0)"), "1");
    Run("board:SetEncoderRange(0, 0, 0, 10) board:SetEncoderValue(0, 0, 5)"
        " board:SetEncoderLedMode(0, 0, XTouchMini.All) board:SetButton(0, 1, 0, true, false)");
    EXPECT_EQ(Eval("board:GetEncoderValue(0, 0)"), "5");
    EXPECT_EQ(Eval("board:GetButton(0, 1, 0)"), "true");
    EXPECT_EQ(Eval("board:GetCurrentLayerSliderValue()"), "1");
    // One message per call, in order. The old value 1 in the range 0 to 10 is a tenth of 127,
    // 12.7, and goes out as 13; the value 5 is half, 63.5, and goes out as 64. The mode and the
    // button follow.
    EXPECT_EQ(midi.TakeSent(), (test::Sends{{0xBA, 1, 13}, {0xBA, 1, 64}, {0xB0, 9, 27}, {0x9A, 1, 127}}));
    Run("board:DevSetEncoderFadeValue(0, 0, 2) board:DevSetEncoderName(0, 0, nil)");
    // Empty because handing over a list picks nothing by itself, while the group call below takes
    // the first entry at once.
    EXPECT_EQ(Eval("board:DevSelectTweakSystem({'two', 'one'})"), "");
    EXPECT_EQ(Eval("board:DevSelectGroup({'x', 'y'})"), "x");
    EXPECT_EQ(Eval("board:DevSelectGroup({})"), "");
}

TEST_F(XTouchMiniLua, TheDeferredFormCallsTheBoardWithAPackedBlock) {
    MakeBoard();
    // The comma expression pushes the global first and then yields -1, the index of the value just
    // pushed.
    XTouchMini* board = FetchLuaPointer<XTouchMini>(L, (lua_getglobal(L, "board"), -1), LUA_TUSERDATA);
    lua_pop(L, 1);
    ASSERT_NE(board, nullptr);
    const bind::TypeBinding& t = XTouchMiniLuaType();
    using Values = bind::ArgLayout<u32, u32, float>;
    bind::ArgBlock<Values> set{};
    // Slots follow the parameter order, here encoder, layer and value, and each value must have
    // exactly the type of its slot, hence the unsigned and float suffixes.
    Values::Write<0>(set.bytes, 2u);
    Values::Write<1>(set.bytes, 0u);
    Values::Write<2>(set.bytes, 0.5f);
    // Methods are picked by their position in the record: 4 is SetEncoderValue, 7 GetEncoderValue
    // and 8 GetEncoderButton. A setter has no result, so it gets a null result pointer.
    t.methods[4].callWrapper(board, set.bytes, nullptr);
    using Encoder = bind::ArgLayout<u32, u32>;
    bind::ArgBlock<Encoder> get{};
    Encoder::Write<0>(get.bytes, 2u);
    Encoder::Write<1>(get.bytes, 0u);
    float value = 0.0f;
    t.methods[7].callWrapper(board, get.bytes, &value);
    EXPECT_FLOAT_EQ(value, 0.5f);
    // Starts as true so that the false below must have been written by the call.
    bool pressed = true;
    t.methods[8].callWrapper(board, get.bytes, &pressed);
    EXPECT_FALSE(pressed);
}

TEST_F(XTouchMiniLua, WrongArgumentsRaiseTheBindingsErrors) {
    MakeBoard();
    // The colon form passes the board as an argument too, so SetButton with four written arguments
    // is counted as five. The dot form lets a case put nil or a scope in the board's place.
    struct Case {
        const char* source;
        const char* error;
    } cases[] = {
        {"board:SetButton(0, 0, 0, true)", "Expected 6 args, received 5"},
        {"board:SetEncoderLedMode(0, 0, 'Value')",
         "Expected enum tavik::XTouchMini::RingLedMode, received string (Value)"},
        {"XTouchMini.GetSliderValue(nil, 0)", "NULL reference!"},
        {"XTouchMini.GetSliderValue(holder, 0)", "Expected class tavik::XTouchMini"},
        {"board:DevSetEncoderName(0, 0, 5)", "Expected string"},
        {"board:DevSelectGroup('x')", "Expected table"},
        {"SetMembers.XTouchMini(board, {})", "This type does not support conversion from a table"},
        {"SetMembers.XTouchMini(nil, {})", "NULL reference"},
        {"SetMembers.XTouchMini(board)", "Expected 2 args, received 1"},
    };
    for (const Case& c : cases) {
        // Takes in assertions raised on the way to the Lua error, so that only the error text
        // decides the case.
        test::ExpectAssertions expect;
        const std::string error = Error(c.source);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.source << " -> " << error;
    }
    // No case got as far as the device: the arguments are refused before the method sends
    // anything.
    EXPECT_TRUE(midi.Sent().empty());
}

TEST_F(XTouchMiniLua, DefaultAndCopyMakeNoBoard) {
    MakeBoard();
    for (const char* source : {"return GcClone.XTouchMini(board)", "return ScopeClone.XTouchMini(holder, board)"}) {
        test::ExpectAssertions expect;
        // The source is a return statement, so it is wrapped in a function called on the spot to
        // become an expression Eval can read.
        EXPECT_EQ(Eval((std::string("(function() ") + source + " end)()").c_str()), "nil") << source;
        EXPECT_TRUE(expect.Saw("false")) << source;
    }
    const bind::TypeBinding& t = XTouchMiniLuaType();
    // Entries 1 and 2 are the default and copy constructors, as the record test lists them.
    for (u32 i : {1u, 2u}) {
        test::ExpectAssertions expect;
        alignas(XTouchMini) u8 memory[sizeof(XTouchMini)];
        // Raw storage serves as both target and argument. The call just reports and builds no
        // board there, so nothing is read from it afterwards and no destructor is run.
        t.constructors[i].construct(memory, memory);
        EXPECT_EQ(expect.Expressions(), std::vector<std::string>{"false"}) << t.constructors[i].name;
    }
}

TEST_F(XTouchMiniLua, ACollectedBoardGetsNoInputAndNoDrawing) {
    // Lua's collector owns this board, while its ports and window live in the parts scope and stay
    // behind when it is collected.
    Run("b = GcNew.XTouchMini(parts) b:SetEncoderValue(0, 0, 0.5)");
    lua_getglobal(L, "b");
    XTouchMini* board = FetchLuaPointer<XTouchMini>(L, -1, lua_type(L, -1));
    // The global b still holds the board, so the pointer stays good until b is cleared.
    lua_pop(L, 1);
    ASSERT_NE(board, nullptr);
    XTouchMiniDevWindow* window = board->DevWindow();
    window->SetOpen(true);
    // The first pass runs the finalizer of a collected userdata and the second can free its
    // memory. From here on the board pointer is dead and only the window may be used.
    Run("b = nil collectgarbage() collectgarbage()");
    EXPECT_FALSE(midi.InputRunning());
    // Drops what was sent while the board lived, so the final check covers just the time after its
    // end.
    midi.TakeSent();
    // The callback was cleared when the board ended, so these messages are popped and go nowhere.
    midi.DeliverNow({0xB0, 1, 0});
    midi.DeliverNow({0xC0, 1});
    test::ImGuiHeadless gui;
    gui.Frames(3, [&] {
        ImGuiLock lock;
        window->Draw(lock, 1.0f / 60, nullptr);
    });
    EXPECT_TRUE(midi.Sent().empty());
}

TEST_F(XTouchMiniLua, AfterItsScopeUnwoundABoardSendsNothing) {
    MakeBoard();
    // Ends the ports and the window while the board itself lives on in the holder scope, the
    // reverse of the case above.
    parts->Get().Unwind();
    Run("board:SetEncoderValue(0, 0, 0.5) board:SetButton(1, 1, 0, true, false)");
    // The value is still stored in the board, although no message could carry it to the device.
    EXPECT_EQ(Eval("board:GetEncoderValue(0, 0)"), "0.5");
    // Empty even though the list has an entry, because the window that would pick it has ended.
    EXPECT_EQ(Eval("board:DevSelectGroup({'x'})"), "");
    EXPECT_TRUE(midi.Sent().empty());
}

}  // namespace
}  // namespace tavik
