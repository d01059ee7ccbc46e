// The inventory's developer window.
#include <algorithm>
#include <string>

#include "app/inventory/inventory_fixture.h"
#include "online/inventory_window.h"
#include "support/imgui_headless.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

// Finds the inventory's developer window by name in the global window list and checks its
// registration and drawing. The window is created and removed along with its Inventory, so a
// lookup gives null once the heap scope has ended. Drawing is tested headlessly by capturing the
// window's text as a string and pressing its button by id.
ImGuiDeveloperWindow* InventoryListedWindow() {
    ImGuiDeveloperWindow* found = nullptr;
    ImGuiDeveloperWindow::ForEach([&](ImGuiDeveloperWindow& w) {
        if (std::string(w.GetName()) == "Inventory") found = &w;
    });
    return found;
}

TEST(InventoryWindow, ListedUnderGameWhileTheInventoryLives) {
    InventoryUserFolder folder;
    {
        // The inner block ends the inventory before the final lookup, while the user folder is
        // still there.
        HeapScope scope{1 << 16};
        Inventory& inventory = *scope.Get().New<Inventory>(scope.Get());
        ImGuiDeveloperWindow* window = InventoryListedWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window, inventory.m_window);
        EXPECT_STREQ(window->GetCategory(0), "Game");
        // A null entry ends the category path, so the window sits directly under "Game".
        EXPECT_EQ(window->GetCategory(1), nullptr);
        EXPECT_EQ(window->GetMenuDepth(), 1);
        EXPECT_EQ(window->GetShortcut(), nullptr);
        EXPECT_EQ(window->GetWindowFlags(), 64);
        EXPECT_EQ(inventory.m_window->m_inventory.Get(), &inventory);
        EXPECT_FALSE(inventory.m_window->m_showParts);
    }
    EXPECT_EQ(InventoryListedWindow(), nullptr);
}

TEST(InventoryWindow, ShowPartsTogglesOnlyItsFlag) {
    InventoryUserFolder folder;
    HeapScope scope{1 << 16};
    Inventory& inventory = *scope.Get().New<Inventory>(scope.Get());
    // One item, so the later check can tell that pressing the button leaves the list alone.
    inventory.m_items.emplace_back();
    ImGuiInventoryWindow& window = *inventory.m_window;
    ImGuiHeadless gui;
    std::string text;
    // Draw emits contents only, so the lambda opens the window itself, under the name that the
    // button id below is built from. The text is copied before LogFinish, which clears the log
    // buffer.
    auto draw = [&] {
        ImGui::Begin("Inventory", nullptr, window.GetWindowFlags());
        ImGui::LogToBuffer();
        window.Draw();
        text = GImGui->LogBuffer.c_str();
        ImGui::LogFinish();
        ImGui::End();
    };
    gui.Frame(draw);
    // Each frame overwrites text, so the first frame's output is copied for comparison.
    const std::string before = text;
    EXPECT_NE(before.find("Inventory details"), std::string::npos) << before;
    EXPECT_NE(before.find("Show Parts"), std::string::npos) << before;
    // Pressing runs more frames through the same lambda, so text then holds a frame drawn after
    // the press.
    gui.Press(gui.Id("Inventory", {"Show Parts"}), draw);
    EXPECT_TRUE(window.m_showParts);
    EXPECT_NE(text.find("Inventory details"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(before.begin(), before.end(), '\n'))
        << "the same two lines";
    EXPECT_EQ(inventory.m_items.size(), 1u);
    EXPECT_EQ(inventory.m_state, InventoryState::Idle);
}

}  // namespace
}  // namespace tavik::test
