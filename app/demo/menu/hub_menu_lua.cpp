// What the hub reads from its scripts: the menu tree, the home page's tiles,
// the controls pages, the camera data and the tracks' disabled modes.
#include <cstring>

#include "config/startup_options.h"
#include "menu/hub_script_calls.h"
#include "menu/hub_best_times.h"
#include "menu/hub_controls_pages.h"
#include "menu/hub_home.h"
#include "menu/hub_home_tiles.h"
#include "menu/hub_leaderboard.h"
#include "menu/hub_menu.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"

namespace tavik {

namespace {

// Turns the answers of the hub's script table into the objects the menu runs on. ReadLuaMenu
// builds the item tree by recursion, with the children of "Controls" named by the input devices
// instead of the scripts. BuildHomePage and BuildControlsPages allocate their pages from the
// caller's scope and keep raw pointers to them, so the menu must not use those pages once that
// scope is gone. ReadCameraData and ReadDisabledRaceModes fill fixed-size member arrays and cap
// what they take. The device list has to be filled before the tree and the controls pages are
// built, as both are derived from it.
bool IsHiddenItem(const rde::string& name) { return name == "Cell" || name == "Mods"; }

bool IsKeyboardOrMouse(const UserInputDeviceId& d) {
    return d.deviceClass == InputDeviceClass::Keyboard || d.deviceClass == InputDeviceClass::Mouse;
}

// "Controls" lists the device groups: one "Keyboard" for keyboard and mouse,
// one "Gamepad" for every gamepad, each where the group's first device
// stands; any other device under its own name.
ArrayData<rde::string> ControlsChildNames(const rde::vector<UserInputDeviceId>& devices) {
    // Holds borrowed pointers into the devices' own strings, which is enough because the names are
    // copied into the result before returning. Keyboard, mouse, two gamepads and a wheel give
    // three entries: "Keyboard", "Gamepad" and the wheel's name.
    rde::vector<const char*> names;
    bool keyboard = false, gamepad = false;
    for (const UserInputDeviceId& d : devices) {
        if (IsKeyboardOrMouse(d)) {
            if (!keyboard) names.push_back("Keyboard");
            keyboard = true;
        } else if (d.deviceClass == InputDeviceClass::Gamepad) {
            if (!gamepad) names.push_back("Gamepad");
            gamepad = true;
        } else {
            names.push_back(d.name.c_str());
        }
    }
    ArrayData<rde::string> out(u32(names.size()), MemoryTag());
    for (u32 i = 0; i < names.size(); ++i) out[i] = names[i];
    return out;
}

}  // namespace

void HubMenu::ReadLuaMenu(Scope& scope, LuaState& lua, const LuaTableReference& hub, MenuItem& parent, bool hasVr) {
    // The scripts are asked by the parent's name, not its path. An empty answer makes the parent a
    // leaf and ends the recursion, so the scripts must not list an item somewhere beneath itself.
    const ArrayData<rde::string> names =
        parent.name == "Controls"
            ? ControlsChildNames(m_inputDevices)
            : LuaCallArray<rde::string, 4>(lua, LuaTableFunction(&hub, "GetMenu"), parent.name.c_str(), hasVr,
                                           m_competition != nullptr, GetStartupOptions().tutorial);
    for (u32 i = 0; i < names.Length(); ++i) {
        const rde::string& name = names[i];
        // Skipping here drops the whole subtree along with the item. The siblings still get
        // gapless indices, since an index is taken from the number of children kept so far.
        if (m_hideHiddenItems && IsHiddenItem(name)) continue;
        MenuItem item;
        // Builds the dotted path the update compares literally: "Settings" and "Attract Mode"
        // become "Settings.Attract Mode". A parent with an empty path adds no dot, so its
        // children's paths are their bare names.
        if (!parent.path.empty()) {
            item.path = parent.path;
            item.path.append(".");
        }
        item.path.append(name.c_str());
        item.name = name;
        item.infoRML = LuaCallString<1>(lua, LuaTableFunction(&hub, "GetInfoRML"), name.c_str());
        item.homeRMLs = LuaCallArray<rde::string, 1>(lua, LuaTableFunction(&hub, "GetHomeRML"), name.c_str());

        RaceRules* rules = LuaCallRaceRulesPointer<1>(lua, LuaTableFunction(&hub, "GetRaceRules"), nullptr,
                                                      name.c_str());
        // No rules from the script means the parent's are used, so rules set on a branch reach the
        // items below it until one brings its own.
        if (!rules) rules = parent.raceRules;
        if (rules) {
            tqAssertMsg(!rules->isCompetition, "!mi.raceRules->isCompetition");
            const RaceRulesAndPlayers modified = LuaCallRaceRulesAndPlayers<3>(
                lua, LuaTableFunction(&hub, "ModifyRaceRules"), &scope, name.c_str(), rules, &scope);
            // The item keeps what ModifyRaceRules returned, not what went in. If that is null, the
            // children find nothing to inherit here and need rules of their own.
            item.raceRules = modified.rules;
            // Cheats once on stay on below, whatever the scripts return.
            if (item.raceRules && parent.raceRules) item.raceRules->cheats |= parent.raceRules->cheats;
            item.numLocalPlayers = modified.players;
        }
        // A negative count stands for unset. It has to be settled before the recursion, because
        // the children inherit it from this item in the same way.
        if (item.numLocalPlayers < 0) item.numLocalPlayers = parent.numLocalPlayers;
        // The index must equal the item's position in the parent's list: the update steps sideways
        // with it, and the markup pass finds the chosen entry of a row by it.
        item.index = s32(parent.children.size());
        ReadLuaMenu(scope, lua, hub, item, hasVr);
        // The item is moved in with its subtree complete. Pointers to items, such as those on the
        // menu stack, can be taken once the lists have stopped growing, since a later push_back
        // may move them.
        parent.children.push_back(std::move(item));
    }
}

void HubMenu::BuildHomePage(Scope& scope, LuaState& lua, const LuaTableReference& hub) {
    const ArrayData<HubHomeConfig> tiles = LuaCallArray<HubHomeConfig, 0>(lua, LuaTableFunction(&hub, "GetHubHomeConfig"));
    u32 count = tiles.Length();
    if (count > kMaxHomeTiles) {
        tqLogWarn("HubMenu", "%u home tiles: the page shows the first %u", count, kMaxHomeTiles);
        count = kMaxHomeTiles;
    }
    HubHomeTiles& t = m_homeTiles;
    // Starts from empty tiles, because the loop sets callbacks for certain names only and appends
    // to the children. Without the reset, a second build would keep old callbacks and double the
    // boards.
    t = HubHomeTiles();
    for (u32 i = 0; i < count; ++i) {
        const HubHomeConfig& tile = tiles[i];
        t.documents[i] = tile.rml;
        t.links[i] = tile.linkURL;
        if (tile.name == "league") t.pressed[i] = {this, &HubMenu::GoToLeague};
        if (tile.name == "tutorial") t.pressed[i] = {this, &HubMenu::GoToTutorial};
        if (tile.name == "events") t.pressed[i] = {this, &HubMenu::GoToEvent};
        // From here on the tile is the best-times one; the others need nothing beyond their
        // document, link and press callback.
        if (tile.name != "besttimes") continue;

        t.updates[i] = {m_hubBestTimes.Get(), &HubBestTimes::RenderMarkupFor};
        const ArrayData<HubBestTimesConfig> configs = LuaCallArray<HubBestTimesConfig, 1>(
            lua, LuaTableFunction(&hub, "GetBestTimesConfig"), m_competition != nullptr);
        u32 leaderboardCount = 0;
        // The boards are counted first so that the array can be allocated once at its final size:
        // two configs with 3 and 2 tracks need 5 places.
        for (u32 m = 0; m < configs.Length(); ++m) leaderboardCount += configs[m].trackNames.Length();
        m_hubLeaderboards = scope.New<ArrayView<HubLeaderboard*>>(
            leaderboardCount ? scope.New<HubLeaderboard*[]>(leaderboardCount) : nullptr, leaderboardCount);
        if (!tqVerifyMsg(tile.childRMLs.Length() > 0, "!childRMLs.Empty()")) continue;
        u32 k = 0;
        for (u32 m = 0; m < configs.Length(); ++m) {
            // k runs on across the configs while p restarts, so with 3 and 2 tracks the second
            // config's first board lands at k = 3.
            for (u32 p = 0; p < configs[m].trackNames.Length(); ++p, ++k) {
                if (!tqVerifyMsg(k < leaderboardCount, "leaderBoardIdx < leaderboardCount")) break;
                HubLeaderboard* board = scope.New<HubLeaderboard>(scope, configs[m].trackNames[p].c_str(),
                                                                  configs[m].season, m_competition);
                (*m_hubLeaderboards)[k] = board;
                // The boards share the tile's first child document and differ in their writer. The
                // config's number m goes along as the group that later splits them into pages.
                t.children[i].push_back({tile.childRMLs[0], {board, &HubLeaderboard::RenderMarkupFor}, m});
            }
        }
    }
    // Each tile's child pages, one per best-times config its boards came
    // from. The page copies what it is given, so these views only outlive
    // the construction.
    constexpr u32 kTiles = HubHomeTiles::kTiles;
    rde::vector<rde::string> childDocs[kTiles];
    rde::vector<UpdateRMLData> childWriters[kTiles];
    rde::vector<HubHomeNames> pageNames[kTiles];
    rde::vector<HubHomeUpdates> pageWriters[kTiles];
    HubHomeChildUpdates childUpdates[kTiles];
    bool anyChildren = false;
    for (u32 i = 0; i < count; ++i) {
        const rde::vector<HubHomeChild>& children = t.children[i];
        const u32 n = u32(children.size());
        // Both lists are filled completely before a view into them is taken, since a further
        // push_back could move the storage the views point at.
        for (const HubHomeChild& c : children) {
            childDocs[i].push_back(c.document);
            childWriters[i].push_back(c.update);
        }
        // Cuts the children into runs of equal group. Groups 0 0 0 1 1 close a run at j = 3,
        // covering 0 to 2, and another at j = n = 5, covering 3 and 4. Testing j < n first keeps
        // the comparison inside the list, and a tile without children skips the loop.
        for (u32 start = 0, j = 1; j <= n; ++j) {
            if (j < n && children[j].group == children[start].group) continue;
            pageNames[i].push_back(HubHomeNames(childDocs[i].data() + start, j - start));
            pageWriters[i].push_back(HubHomeUpdates(childWriters[i].data() + start, j - start));
            start = j;
        }
        anyChildren = anyChildren || n > 0;
    }
    HubHomeChildNames childPages[kTiles];
    for (u32 i = 0; i < count; ++i) {
        childPages[i] = HubHomeChildNames(pageNames[i].data(), u32(pageNames[i].size()));
        childUpdates[i] = HubHomeChildUpdates(pageWriters[i].data(), u32(pageWriters[i].size()));
    }
    // When no tile has children, the page gets empty views instead of one empty entry per tile.
    m_hubHome = scope.New<HubHome>(
        scope, &lua, 800, 500, -0.5f, 8.25f, "CurvedMenuSetup", "LevelSelectQuad", HubHomeNames(t.documents, count),
        HubHomeUpdates(t.updates, count), HubHomePresses(t.pressed, count), HubHomeNames(t.links, count),
        anyChildren ? ArrayView<const HubHomeChildNames>(childPages, count) : ArrayView<const HubHomeChildNames>(),
        anyChildren ? ArrayView<const HubHomeChildUpdates>(childUpdates, count)
                    : ArrayView<const HubHomeChildUpdates>(),
        -1);
}

void HubMenu::BuildControlsPages(Scope& scope, LuaState& lua, const LuaTableReference& hub) {
    const UserInputDeviceId* gamepad = nullptr;
    const UserInputDeviceId* keyboard = nullptr;
    u32 others = 0;
    for (const UserInputDeviceId& d : m_inputDevices) {
        if (d.deviceClass == InputDeviceClass::Gamepad) {
            // The first device of a class stands for its group. The pointer leads into
            // m_inputDevices, which therefore must not change while the pages are being built.
            if (!gamepad) gamepad = &d;
        } else if (IsKeyboardOrMouse(d)) {
            if (!keyboard) keyboard = &d;
        } else {
            ++others;
        }
    }
    // Two gamepads, a keyboard, a mouse and a wheel make 1 + 1 + 1 = 3 pages. This has to agree
    // with the add calls below, which write without a bounds check.
    const u32 count = others + (gamepad ? 1 : 0) + (keyboard ? 1 : 0);
    m_gamePadMenus = scope.New<ArrayView<GamePadMenu*>>(count ? scope.New<GamePadMenu*[]>(count) : nullptr, count);
    // Runs parallel to m_gamePadMenus: the same index means the same device, and both have the
    // same length. Readers test the entry for null, because a device may have no full-screen page.
    m_fullscreenControlsMenus = scope.New<ArrayView<FullscreenControlsMenu*>>(
        count ? scope.New<FullscreenControlsMenu*[]>(count) : nullptr, count);
    // Captured by reference, so the add calls share one running position and fill the two arrays
    // in step.
    u32 i = 0;
    auto add = [&](const UserInputDeviceId& device, const char* name, s32 second, s32 first, bool always) {
        // The config's texts live in Lua only until the next call: the pages copy them.
        const GamePadMenuConfig config = LuaCallRecord<GamePadMenuConfig, 3>(
            lua, LuaTableFunction(&hub, "GetControlMenu"), name, second, first);
        (*m_gamePadMenus)[i] =
            scope.New<GamePadMenu>(scope, &lua, config.menuImage, config.menuRml, config.menuId, device);
        // The two device groups get a full-screen page whatever the script says; another device
        // gets one when its config names a non-empty image.
        if (always || (config.fullscreenImage && config.fullscreenImage[0]))
            (*m_fullscreenControlsMenus)[i] =
                scope.New<FullscreenControlsMenu>(scope, config.fullscreenImage, config.fullscreenRml);
        ++i;
    };
    if (gamepad) add(*gamepad, "Gamepad", 0, 0, true);
    if (keyboard) add(*keyboard, "Keyboard", 0, 0, true);
    // Other devices pass their product id and then their vendor id, which lets the script tell
    // them apart by more than the name; the groups pass 0 for both.
    for (const UserInputDeviceId& d : m_inputDevices)
        if (d.deviceClass != InputDeviceClass::Gamepad && !IsKeyboardOrMouse(d))
            add(d, d.name.c_str(), s32(d.productId), s32(d.vendorId), false);
}

void HubMenu::ReadCameraData(LuaState& lua, const LuaTableReference& hub) {
    const ArrayData<float> data = LuaCallArray<float, 0>(lua, LuaTableFunction(&hub, "GetCameraData"));
    tqAssertMsg(data.Length() == kCameraDataSpan * kCameraCount, "cameraData.Size() == span* Camera_Count");
    // A short list fills the numbers it has; the rest keep their values.
    const u32 n = data.Length() < kCameraDataSpan * kCameraCount ? data.Length() : kCameraDataSpan * kCameraCount;
    // The list is flat, camera after camera: the quotient picks the camera and the remainder the
    // number within it, so j = kCameraDataSpan is the first number of camera 1. A list that is too
    // long is cut at the bound.
    for (u32 j = 0; j < n; ++j) m_cameraPositions[j / kCameraDataSpan].cameraData[j % kCameraDataSpan] = data[j];
}

void HubMenu::ReadDisabledRaceModes(LuaState& lua) {
    if (m_trackNames.Length() > kMaxTracks)
        tqLogWarn("HubMenu", "%u tracks: the disabled modes of tracks past %u are not kept", m_trackNames.Length(),
                  kMaxTracks);
    // The index t ties the modes to the name at the same place in m_trackNames, so reordering the
    // names means reading the modes again.
    for (u32 t = 0; t < m_trackNames.Length() && t < kMaxTracks; ++t) {
        LuaTableReference track;
        TryGetGlobal(track, lua.L, LuaGlobalKey(m_trackNames[t].c_str()));
        m_disabledRaceModes[t] = LuaCallArray<GameRules, 0>(lua, LuaTableFunction(&track, "DisabledRaceModes"));
        // The reference is given back on each round, before the next track takes its own; a track
        // without a global table leaves it empty, with nothing to release.
        if (!track.Empty()) track.Release(lua.L);
    }
}

}  // namespace tavik
