#pragma once
// A hierarchical text menu on one curved markup quad: the headings of the
// menus opened so far above the entries of the current one. The owner builds
// the entry tree and decides what leaving (3) and customise (4) mean.
//
// Threads: Update on the owner's game update; RenderMarkup in the markup
// pass of the same frame with that frame's visual; the quad's drawing on the
// render task. Only the game-side operations write the menu's members.
#include "gameplay/user_input.h"
#include "gameplay/frame_time_sample.h"
#include "menu/rml_quad.h"
#include "tavik/core/array.h"
#include "tavik/core/types.h"
#include "tavik/imgui/imgui_developer_window.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"
#include "ui/markup_cache.h"

namespace tavik {

class MarkupDrawList;
class Scope;

// One entry; trees of them belong to the owner.
struct StackedMenuDef {
    rde::string name;
    ArrayView<StackedMenuDef> subMenus;
    void* userData = nullptr;
};

struct StackedMenuVisual {
    static constexpr u32 MaxItems = 10;

    RMLQuadVisual quad;
    ArrayView<const StackedMenuDef* const> menuStack;  // in the frame scope
    s32 selection = 0;
    float depth = 0.0f;
    bool visible = false;
    bool itemsEnabled[MaxItems] = {};
};

class ImGuiStackedMenuWindow final : public ImGuiDeveloperWindow {
public:
    static constexpr int kWindowFlags = 64;
    ImGuiStackedMenuWindow() : ImGuiDeveloperWindow("StackedMenu") {}
    ~ImGuiStackedMenuWindow() override { Unregister(); }
    const char* GetCategory(int level) const override;
    int GetWindowFlags() const override { return kWindowFlags; }
    void Draw() override;
};

class StackedMenu {
public:
    enum State : s32 { kStarting = 0, kActive = 1, kClosed = 2 };
    enum Event : u32 {
        kInactive = 0,
        kNothing = 1,
        kWentBack = 2,
        kLeave = 3,
        kCustomise = 4,
        kEntered = 5,
        kMoved = 6,
    };
    static constexpr int kHeadings = 3;  // "submenu1".."submenu3"
    static constexpr u32 kWidth = 800;
    static constexpr u32 kHeight = 600;

    StackedMenu(Scope& scope, const char* document);
    StackedMenu(const StackedMenu&) = delete;
    StackedMenu& operator=(const StackedMenu&) = delete;

    // Opens the root list, or the top-level entry named startName when there
    // is one.
    void Activate(const char* startName);
    u32 Update(Scope& frameScope, MenuUserInput& input, const FrameTimeSample& time, StackedMenuVisual& visual,
               bool processInput, bool extraLevel, bool allowCustomise);
    // The presses it acts on are consumed.
    u32 UpdateMenuState(MenuUserInput& input, bool allowCustomise);
    void Pop();
    bool HasSubmenus(u32 selection) const;
    void GoToSelection(u32 selection);
    void SetItemEnabled(u32 index, bool enabled);
    void* GetSelectedData() const;
    // Fills the selected entry's sub-menu; entries past the names get an
    // empty name (and no data).
    void SetSelectedSubItems(ArrayView<const char* const> names, ArrayView<void* const> data);
    void SetSelectedSubItemNames(ArrayView<const char* const> names);
    void RenderMarkup(Scope& scratch, MarkupDrawList& list, const StackedMenuVisual& visual, const char* warningItem,
                      bool selectedOnly);

    // The menu whose entries are listed; null only when never activated.
    StackedMenuDef* Current() const { return m_menuStack.empty() ? nullptr : m_menuStack.back(); }

    MarkupCache m_markupCache;
    RMLQuad* m_quad = nullptr;
    StackedMenuDef m_root;
    rde::vector<StackedMenuDef*> m_menuStack;
    s32 m_selection = 0;
    s32 m_state = kClosed;
    float m_depth = 0.0f;
    bool m_itemsEnabled[StackedMenuVisual::MaxItems];
    ImGuiStackedMenuWindow* m_devWindow = nullptr;

private:
    u32 MoveSelection(s32 step);
    StackedMenuDef* Entry(u32 selection) const;
};

// The heading top of a smoothed depth (markup pixels), after clamping it
// into the heading table.
int StackedMenuHeadingTop(float depth);

}  // namespace tavik
