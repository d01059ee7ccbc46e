/*
 * Turns button presses into moves through a tree of entries built by the owner, and lays the open
 * path out as markup on one curved quad. Activate seeds the stack of open menus, whose back is the
 * menu being listed. Update then yields one event per call, eases m_depth towards the stack's size
 * and copies what drawing needs into the visual. RenderMarkup takes stack, selection and depth
 * from that visual, not from the members. The stack holds pointers into the owner's tree, so the
 * tree must stay in place while a menu is open.
 */
#include "menu/stacked_menu.h"

#include <imgui.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/profile.h"
#include "tavik/ui/markup_document.h"

namespace tavik {

namespace {

// Top of the layout at depths 0 to 4, before headings are added. At depth 0 the first row lands at
// 200 + 10 + 50 = 260; at depth 1 one heading gives 135 + 65 + 10 + 50, again 260.
constexpr int kHeadingTop[] = {200, 135, 80, 35, 0};
constexpr int kHeadingStep = 65;
constexpr int kItemsGap = 10;
constexpr int kItemStep = 50;
constexpr int kWarningDrop = 5;

// The lengths are compared first, so memcmp stays inside both texts. A null text matches no name.
bool SameName(const rde::string& name, const char* text) {
    return text && name.length() == std::strlen(text) && std::memcmp(name.c_str(), text, name.length()) == 0;
}

// A null document gives a null element, which Show accepts, so RenderMarkup can run its whole
// layout without a document.
MarkupElement* FindNumbered(MarkupDocument* document, const char* format, int number) {
    char id[32];
    snprintf(id, sizeof(id), format, number);
    return document ? MarkupDocument::GetElementById(document, id) : nullptr;
}

void Show(MarkupElement* e, bool shown) {
    if (e) e->SetVisible(shown);
}

}  // namespace

const char* ImGuiStackedMenuWindow::GetCategory(int level) const {
    switch (level) {
        case 0:
            return "Game";
        case 1:
            return "Menu";
        default:
            return nullptr;
    }
}

void ImGuiStackedMenuWindow::Draw() { ImGui::SetWindowSize(ImVec2(1030.0f, 1030.0f), ImGuiCond_FirstUseEver); }

int StackedMenuHeadingTop(float depth) {
    constexpr int kLast = int(sizeof(kHeadingTop) / sizeof(kHeadingTop[0])) - 1;
    const float lower = std::floor(depth), upper = std::ceil(depth);
    // NaN fails these comparisons too, so it takes the same path as a depth outside the table and
    // ends up as 0.
    const bool inTable = 0.0f <= lower && lower <= upper && upper <= float(kLast);
    tqAssertMsg(inTable,
                "0 <= depthLower && depthLower <= depthUpper && depthUpper < sizeof( ArraySize_( headingTop ).elems )");
    // NaN and depths past the table would index outside it.
    if (!inTable) depth = depth > 0.0f ? float(kLast) : 0.0f;
    const int lo = int(std::floor(depth)), hi = int(std::ceil(depth));
    // The weight of the lower entry. Depth 1.25 gives t = 0.75, so 0.25 * 80 + 0.75 * 135 =
    // 121.25, rounded to 121. At a whole depth lo equals hi and t is 0, which picks that entry
    // exactly.
    const float t = float(hi) - depth;
    return int(std::lround((1.0f - t) * float(kHeadingTop[hi]) + t * float(kHeadingTop[lo])));
}

StackedMenu::StackedMenu(Scope& scope, const char* document) {
    m_quad =
        scope.New<RMLQuad>(scope, document, "CurvedVehicleEditorMenuSetup", "VehicleEditorMenuQuad", kWidth, kHeight);
    m_menuStack.reserve(8);
    // The array has no initializer in the class, so the flags must be set here before
    // MoveSelection or Update reads them.
    for (bool& enabled : m_itemsEnabled) enabled = true;
    m_devWindow = scope.New<ImGuiStackedMenuWindow>();
}

void StackedMenu::Activate(const char* startName) {
    m_state = kStarting;
    m_menuStack.clear();
    m_menuStack.push_back(&m_root);
    if (startName) {
        for (StackedMenuDef& entry : m_root.subMenus) {
            if (!SameName(entry.name, startName)) continue;
            m_menuStack.push_back(&entry);
            break;
        }
    }
    m_selection = 0;
    // The depth starts at its resting value, so a menu opened directly on an entry does not slide
    // in from the root.
    m_depth = float(m_menuStack.size() - 1);
}

u32 StackedMenu::Update(Scope& frameScope, MenuUserInput& input, const FrameTimeSample& time, StackedMenuVisual& visual,
                        bool processInput, bool extraLevel, bool allowCustomise) {
    // The first call after Activate only switches the state: nothing is shown and the input is
    // left unread until the next call.
    if (m_state == kStarting) {
        m_state = kActive;
        visual.visible = false;
        return kInactive;
    }
    visual.visible = m_state == kActive;
    if (!visual.visible || m_menuStack.empty()) {
        visual.visible = false;
        return kInactive;
    }
    u32 code = kNothing;
    if (processInput) code = UpdateMenuState(input, allowCustomise);

    // Counted after the input is handled, so the visual already shows a menu entered or left in
    // this call. UpdateMenuState never pops the root, so n stays at least 1 and n - 1 cannot wrap.
    const u32 n = u32(m_menuStack.size());
    const StackedMenuDef** stack = frameScope.New<const StackedMenuDef*[]>(n);
    for (u32 i = 0; i < n; ++i) stack[i] = m_menuStack[i];
    visual.menuStack = ArrayView<const StackedMenuDef* const>(stack, n);

    // The share of the remaining distance covered this frame. A dt of 0.02 gives 0.2, so a depth
    // of 0 heading for 1 becomes 0.2, then 0.36. The cap at 1 makes frames of 0.1 or longer land
    // on the target instead of overshooting.
    const float k = std::fmin(time.dt * 10.0f, 1.0f);
    const float target = float(extraLevel ? n : n - 1);
    m_depth = target * k + (1.0f - k) * m_depth;
    visual.depth = m_depth;
    visual.selection = m_selection;
    for (u32 i = 0; i < StackedMenuVisual::MaxItems; ++i) visual.itemsEnabled[i] = m_itemsEnabled[i];
    m_quad->ExportVisualData(frameScope, visual.quad, 0.0f, 0.0f, 1.0f, 0.0f);
    return code;
}

// Tests the buttons in a fixed order and returns at the first that applies, leaving later ones
// pressed for another call. Several presses of one button count as one step.
u32 StackedMenu::UpdateMenuState(MenuUserInput& input, bool allowCustomise) {
    StackedMenuDef* parent = Current();
    if (!tqVerifyMsg(parent, "parentMenu")) return kNothing;
    const bool atRoot = parent == &m_root;
    if (allowCustomise && input.customise.presses && atRoot) {
        input.customise.presses = 0;
        return kCustomise;
    }
    if (input.cancel.presses || input.left.presses) {
        input.cancel.presses = input.left.presses = 0;
        // The root stays on the stack; the owner learns of the wish to leave from the returned
        // event alone.
        if (atRoot) return kLeave;
        Pop();
        return kWentBack;
    }
    if (input.ok.presses || input.right.presses) {
        input.ok.presses = input.right.presses = 0;
        // The press is already consumed here, so confirming an entry without a sub-menu reports
        // kNothing and leaves no press behind.
        if (m_selection < 0 || !HasSubmenus(u32(m_selection))) return kNothing;
        GoToSelection(u32(m_selection));
        return kEntered;
    }
    if (input.down.presses) {
        input.down.presses = 0;
        return MoveSelection(1);
    }
    if (input.up.presses) {
        input.up.presses = 0;
        return MoveSelection(-1);
    }
    return kNothing;
}

u32 StackedMenu::MoveSelection(s32 step) {
    const StackedMenuDef* parent = Current();
    // An empty list has nowhere to move (and n = 0 would divide).
    const s32 n = parent ? s32(parent->subMenus.Size()) : 0;
    if (n <= 0) return kNothing;
    for (s32 i = 0; i < n; ++i) {
        // Visits each entry once, wrapping at the ends, with the current one last; if that is the
        // sole enabled entry, the result is still kMoved. The second modulo is for negative
        // remainders: up from 0 with n = 4 gives -1, then 3.
        const s32 index = step > 0 ? (m_selection + 1 + i) % n : ((m_selection - i - 1) % n + n) % n;
        // Entries past the ten flags are never listed, so never chosen.
        if (index < s32(StackedMenuVisual::MaxItems) && m_itemsEnabled[index]) {
            m_selection = index;
            return kMoved;
        }
    }
    return kNothing;
}

void StackedMenu::Pop() {
    if (!tqVerifyMsg(!m_menuStack.empty(), "!empty()")) return;
    m_menuStack.pop_back();
    m_selection = 0;
}

StackedMenuDef* StackedMenu::Entry(u32 selection) const {
    StackedMenuDef* parent = Current();
    if (!tqVerifyMsg(parent, "parentMenu")) return nullptr;
    if (!tqVerifyMsg(selection < parent->subMenus.Size(), "selection < parentMenu->subMenus.Size()")) return nullptr;
    return &parent->subMenus.Data()[selection];
}

bool StackedMenu::HasSubmenus(u32 selection) const {
    const StackedMenuDef* entry = Entry(selection);
    return entry && !entry->subMenus.Empty();
}

void StackedMenu::GoToSelection(u32 selection) {
    StackedMenuDef* entry = Entry(selection);
    if (!entry || entry->subMenus.Empty()) return;
    m_menuStack.push_back(entry);
    m_selection = 0;
}

// Flags belong to row positions, not to entries. Pop and GoToSelection leave them alone, so they
// carry over to the next menu listed.
void StackedMenu::SetItemEnabled(u32 index, bool enabled) {
    if (!tqVerifyMsg(index < StackedMenuVisual::MaxItems, "idx < sizeof( ArraySize_( m_itemsEnabled ).elems )")) return;
    m_itemsEnabled[index] = enabled;
}

void* StackedMenu::GetSelectedData() const {
    // A negative selection is passed as ~0u, which fails Entry's range check and so gives null.
    const StackedMenuDef* entry = m_selection >= 0 ? Entry(u32(m_selection)) : Entry(~0u);
    return entry ? entry->userData : nullptr;
}

// The sub-menu keeps its size: surplus names are ignored. A null name within the list clears the
// entry's name but still lets it take its data.
void StackedMenu::SetSelectedSubItems(ArrayView<const char* const> names, ArrayView<void* const> data) {
    StackedMenuDef* entry = m_selection >= 0 ? Entry(u32(m_selection)) : Entry(~0u);
    if (!entry) return;
    for (u32 i = 0; i < entry->subMenus.Size(); ++i) {
        StackedMenuDef& sub = entry->subMenus.Data()[i];
        const bool named = i < names.Size() && names.Data()[i];
        sub.name = named ? names.Data()[i] : "";
        // A shorter data list leaves the rest without data instead of
        // reading past it.
        sub.userData = i < names.Size() && i < data.Size() ? data.Data()[i] : nullptr;
    }
}

// Leaves each userData as it was, unlike SetSelectedSubItems.
void StackedMenu::SetSelectedSubItemNames(ArrayView<const char* const> names) {
    StackedMenuDef* entry = m_selection >= 0 ? Entry(u32(m_selection)) : Entry(~0u);
    if (!entry) return;
    for (u32 i = 0; i < entry->subMenus.Size(); ++i) {
        const bool named = i < names.Size() && names.Data()[i];
        entry->subMenus.Data()[i].name = named ? names.Data()[i] : "";
    }
}

void StackedMenu::RenderMarkup(Scope& scratch, MarkupDrawList& list, const StackedMenuVisual& visual,
                               const char* warningItem, bool selectedOnly) {
    if (!visual.visible) return;
    tqPROFILE_ZONE("StackedMenu_RenderMarkup");
    MarkupDocument* document = m_quad->m_document.Get();
    const u32 levels = visual.menuStack.Size();
    if (!tqVerifyMsg(levels > 0, "parentMenu")) return;

    int y = StackedMenuHeadingTop(visual.depth);
    // The document has three headings: deeper levels get none.
    for (int j = 1; j <= kHeadings; ++j) {
        MarkupElement* heading = FindNumbered(document, "submenu%d", j);
        const bool shown = u32(j) < levels;
        if (shown) {
            // Advances even when the heading element is missing, so the rows below keep their
            // place.
            y += kHeadingStep;
            if (heading) {
                heading->SetPropertyf("top", "%dpx", y);
                heading->SetInnerRML(visual.menuStack[u32(j)]->name.c_str());
            }
        }
        Show(heading, shown);
    }
    y += kItemsGap;

    const StackedMenuDef* current = visual.menuStack[levels - 1];
    const u32 count = current->subMenus.Size();
    tqAssertMsg(0 < count, "0 < items.Size()");
    tqAssertMsg(StackedMenuVisual::MaxItems >= count, "StackedMenuVisual::MaxItems >= items.Size()");
    // Keeps the reads of itemsEnabled inside its ten flags when the assertion above does not stop
    // a longer list.
    const u32 listed = count < StackedMenuVisual::MaxItems ? count : StackedMenuVisual::MaxItems;
    const float marginDepth = selectedOnly ? visual.depth - 1.0f : visual.depth;
    // Depth 2 indents by 40, or by 30 with selectedOnly, which counts one level less.
    const int marginLeft = int(std::lround(marginDepth * 10.0f + 20.0f));

    MarkupElement* warning = document ? MarkupDocument::GetElementById(document, "warning") : nullptr;
    bool warningShown = false;
    for (u32 i = 0; i < listed; ++i) {
        MarkupElement* row = FindNumbered(document, "submenuitem%d", int(i + 1));
        const StackedMenuDef& entry = current->subMenus[i];
        const bool shown = selectedOnly ? s32(i) == visual.selection : visual.itemsEnabled[i];
        if (shown) {
            // Hidden rows take no space: the next shown row moves up into the gap.
            y += kItemStep;
            if (row) {
                row->SetPropertyf("top", "%dpx", y);
                row->SetPropertyf("margin-left", "%d", marginLeft);
                row->SetInnerRML(entry.name.c_str());
            }
            if (SameName(entry.name, warningItem)) {
                warningShown = true;
                if (warning) warning->SetPropertyf("top", "%dpx", y + kWarningDrop);
            }
        }
        Show(row, shown);
    }
    // Hides rows left from a longer list: after 4 entries, rows 5 to 10.
    for (u32 k = listed + 1; k <= StackedMenuVisual::MaxItems; ++k)
        Show(FindNumbered(document, "submenuitem%d", int(k)), false);
    Show(warning, warningShown);

    m_markupCache.Bind(document);
    for (u32 i = 0; i < listed; ++i)
        if (MarkupElement* row = FindNumbered(document, "submenuitem%d", int(i + 1)))
            m_markupCache.SetSelected(row, s32(i) == visual.selection);
    m_markupCache.m_dirty = false;

    // Set on each visible call, since the layout above writes elements directly and not through
    // the cache whose flag was just cleared.
    m_quad->m_needsRender = true;
    m_quad->RenderMarkup(scratch, list);
}

}  // namespace tavik
