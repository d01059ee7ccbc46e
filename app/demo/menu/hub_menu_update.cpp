// The hub's game-side frame: the first player's menu inputs move through the
// menu tree and open the pages, the pages step, and the frame's record is
// written for the markup pass and the render side.
#include <cmath>
#include <cstring>

#include "audio/audio_system.h"
#include "gameplay/user_input.h"
#include "gameplay/gameplay_data.h"
#include "menu/hub_script_calls.h"
#include "config/game_systems.h"
#include "menu/hub_best_times.h"
#include "menu/hub_controls_pages.h"
#include "menu/hub_leaderboard.h"
#include "menu/hub_menu.h"
#include "menu/hub_vehicle_pages.h"
#include "menu/vehicle_editor_menu.h"
#include "online/twitch.h"
#include "steamworks/steam_api.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "vehicle/vehicle_parts.h"

namespace tavik {

namespace {

// Runs the hub's frame on the game side. Update takes the current item from the top of
// m_menuStack, gives the inputs either to an open page or to the menu tree, steps the pages and
// fills a HubMenuVisual from the frame's scope, which the markup pass reads. The stack holds
// pointers from the root down to the current item, so the tree must not be rebuilt while they are
// in use. m_audio is set for the length of Update, which is when the helpers can play sounds.
// UpdateTick, OnSceneReady and SaveVehiclePreference work outside that flow.
bool EndsWith(const rde::string& path, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return path.length() >= n && std::memcmp(path.c_str() + path.length() - n, suffix, n) == 0;
}

bool Pressed(const InputSlot& slot) { return slot.presses != 0; }

// A view of the item's own strings, so the item has to stay in place while the view is used.
HubHomeNames HomeNamesOf(const HubMenu::MenuItem& item) {
    return HubHomeNames(item.homeRMLs.Data(), item.homeRMLs.Length());
}

bool SelectOpen(const VehicleSelectMenu* page) {
    return page && (page->m_state == VehicleSelectMenu::kBrowsing || page->m_state == VehicleSelectMenu::kGoingToCustomise);
}

// Also counts the page while it is still opening. Update uses this wider test to keep the home
// page from showing early, and SelectOpen to decide who gets the inputs.
bool SelectOpening(const VehicleSelectMenu* page) {
    return page && (SelectOpen(page) || page->m_state == VehicleSelectMenu::kOpening);
}

bool IsArcadeRow(const rde::string& path) {
    // Compares the end of the path, so a row counts at whatever depth the scripts place it.
    for (const char* end : {"Arcade Test 1", "Arcade Test 2", "Beginner", "Intermediate", "Advanced"})
        if (EndsWith(path, end)) return true;
    return false;
}

// The overlay's web browser; false when the platform has no overlay.
bool ShowSteamBrowser(const char* url) {
    // SteamFriends gives null when the Steam API is not running; callers turn the false result
    // into the "not available" notice.
    ISteamFriends* friends = SteamFriends();
    if (!friends) return false;
    friends->ActivateGameOverlayToWebPage(url);
    return true;
}

bool SteamOverlayAvailable() { return SteamFriends() != nullptr; }

constexpr const char* kStreamDirectory = "https://www.twitch.tv/directory/game/Korvo%20Viraze%20Zerera";
constexpr const char* kStreamVideo = "https://www.twitch.tv/videos/";

// Video ids come from the network: anything but unreserved characters is
// percent-encoded, so an id cannot change the address it is appended to.
void AppendPercentEncoded(rde::string& out, const char* text) {
    static const char kHex[] = "0123456789ABCDEF";
    // Read as unsigned, because a byte from 0x80 up could be negative as a plain char and would
    // then index kHex out of range.
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
        const bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
                           *c == '-' || *c == '_' || *c == '.' || *c == '~';
        if (plain) {
            out.append(reinterpret_cast<const char*>(c), 1);
        } else {
            // The high half of the byte comes first: '/' is 0x2F, so 2 and 15 give "%2F". There is
            // no terminator, which is why the length 3 is passed along.
            const char escaped[3] = {'%', kHex[*c >> 4], kHex[*c & 15]};
            out.append(escaped, 3);
        }
    }
}

}  // namespace

// The length test comes first so that memcmp does not read past a short path. The match ignores
// the dots: "Race" also fits a longer first name, while "Race." fits just the items below it.
bool HubMenu::PathStartsWith(const rde::string& path, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return path.length() >= n && std::memcmp(path.c_str(), prefix, n) == 0;
}

rde::string HubMenu::TutorialVideoAddress(const char* id) {
    rde::string url = kStreamVideo;
    AppendPercentEncoded(url, id ? id : "");
    return url;
}

void HubMenu::Sound(const char* event) const {
    if (m_audio) m_audio->OnEvent(event);
}

// Raises a flag; Update turns it into the flash, and moving sideways cuts it short.
void HubMenu::NotAvailable() { m_notAvailableRising = true; }

// A vehicle without a part tree counts as ready, since there are no parts to check. One with parts
// is not ready until OnSceneReady has supplied m_vehicleParts.
bool HubMenu::IsVehicleReady() const {
    const VehiclePart* parts = m_hubVehicle ? m_hubVehicle->VehiclePartTree() : nullptr;
    if (!parts) return true;
    return m_vehicleParts && m_vehicleParts->IsVehicleReadyToRace(parts);
}

bool HubMenu::IsVehicleShown() const {
    return m_sceneReady && m_startRequest && m_hubVehicle &&
           m_hubVehicle->GetGameVehicleId(m_hubVehicle->m_vehicleIndex).IsValid();
}

void HubMenu::OpenVehicleEditor(const char* title) {
    if (m_vehicleEditorMenu) m_vehicleEditorMenu->Activate(title, m_hubVehicle ? m_hubVehicle->VehiclePartTree() : nullptr);
}

HubMenuVisual* HubMenu::Update(Scope& frameScope, GameplayData& game, const UserInputRecord& menuInput,
                               const FrameTimeSample& time, AudioSystem* audio, LuaState* lua,
                               const char** controlsRequest) {
    tqPROFILE_ZONE("HubMenu_Update");
    m_audio = audio;
    if (!lua) lua = m_lua;
    const MenuUserInput& in = menuInput.menu;

    // Sets the starting position, the root with its first item on top, so that there is a row to
    // move in. With an empty tree the root stands alone.
    if (m_menuStack.empty()) {
        m_menuStack.push_back(&m_rootItem);
        if (!m_rootItem.children.empty()) m_menuStack.push_back(&m_rootItem.children[0]);
    }
    if (m_twitch) m_twitch->Update();

    // M is the current item as the frame begins and P the item whose row it is in; with just the
    // root on the stack, both are the root. They do not follow later stack changes, so code
    // further down reads m_menuStack.back() again.
    MenuItem* const M = m_menuStack.back();
    MenuItem* const P = m_menuStack[m_menuStack.size() >= 2 ? m_menuStack.size() - 2 : 0];

    // Taken once, before the pages run. A page that closes during this frame still keeps the
    // inputs from the menu, so the press that closed it does not also move the tree.
    bool subPageActive = (m_hubSplash && m_hubSplash->m_state >= 1 && m_hubSplash->m_state <= 3) ||
                         SelectOpen(m_vehicleSelectMenu.Get()) ||
                         (m_vehicleEditorMenu && m_vehicleEditorMenu->IsActive()) ||
                         (m_hubLeagueMenu && m_hubLeagueMenu->IsActive()) ||
                         (m_trackSelectMenu && m_trackSelectMenu->IsActive()) ||
                         (m_modTrackSelectMenu && m_modTrackSelectMenu->IsActive()) ||
                         (m_tutorialSelect && m_tutorialSelect->IsActive()) || (m_hubHome && m_hubHome->IsActive()) ||
                         (m_hubError && m_hubError->m_pending);
    const u32 pads = m_gamePadMenus ? m_gamePadMenus->Size() : 0;
    for (u32 i = 0; i < pads; ++i) {
        FullscreenControlsMenu* full = (*m_fullscreenControlsMenus)[i];
        if (!full || !full->IsOpen()) continue;
        subPageActive = true;
        // Hands the caller a pointer into the pad page's own string, which is good for as long as
        // that page exists.
        if (Pressed(in.ok) && controlsRequest) *controlsRequest = (*m_gamePadMenus)[i]->m_deviceName.c_str();
    }

    HubMenuVisual* const v = frameScope.New<HubMenuVisual>();
    if (!tqVerify(v)) return nullptr;
    v->trackSelect.valid = false;
    v->modTrackSelect.valid = false;
    v->tutorialSelect.valid = false;

    // Up works like cancel and down like ok, matching rows that open downwards. It is not const
    // because "Quit.Cancel" turns ok into a step back.
    bool back = Pressed(in.up) || Pressed(in.cancel);
    const bool select = Pressed(in.ok) || Pressed(in.down);

    // A pending start request also stops movement through the tree, so the player cannot wander
    // off while a scene is about to start.
    if (subPageActive || m_startRequest) {
        if (m_trackSelectMenu && m_trackSelectMenu->IsActive()) {
            m_trackSelectMenu->Update(frameScope, in, time, v->trackSelect);
            if (Pressed(in.ok) && !m_trackSelectMenu->SelectedTrackLocked()) {
                // With a vehicle that is not ready, ok has no effect here and the page stays open;
                // the customise button then leads to the editor.
                if (IsVehicleReady()) LaunchTrack(lua, m_trackSelectMenu->SelectedTrackName(), false);
            } else if (back) {
                m_trackSelectMenu->Close();
                Sound("menuCancel");
            } else if (!IsVehicleReady() && Pressed(in.customise)) {
                m_trackSelectMenu->Close();
                OpenVehicleEditor("Customise Vehicle");
            }
        } else if (m_modTrackSelectMenu && m_modTrackSelectMenu->IsActive()) {
            m_modTrackSelectMenu->Update(frameScope, in, time, v->modTrackSelect);
            if (Pressed(in.ok) && !m_modTrackSelectMenu->SelectedTrackLocked()) {
                LaunchTrack(lua, m_modTrackSelectMenu->SelectedTrackName(), true);
            } else if (back) {
                m_modTrackSelectMenu->Close();
                Sound("menuCancel");
            }
        } else if (m_tutorialSelect && m_tutorialSelect->IsActive()) {
            UpdateTutorialSelect(frameScope, in, time, back, *v);
        }
    } else if (P->children.empty()) {
        // The root alone: nothing to move through until a reload brings items.
    } else {
        const s32 n = s32(P->children.size());
        const s32 right = Pressed(in.right) ? 1 : 0;
        const s32 left = Pressed(in.left) ? 1 : 0;
        // Left and right in the same frame cancel each other out.
        if (right != left) {
            m_notAvailableRising = false;
            // Ends a rise in progress and limits the value to 1, so a notice that had climbed to 2
            // starts fading from 1.
            m_notAvailableFlash = m_notAvailableFlash < 0.0f ? 0.0f : m_notAvailableFlash > 1.0f ? 1.0f : m_notAvailableFlash;
            // Adding n keeps the left operand from going negative: with n = 5, left from index 0
            // gives (5 + 0 - 1) % 5 = 4, and right from 4 gives 10 % 5 = 0. In a row of one item
            // the result is the item itself, and nothing slides.
            const s32 d = (n + M->index + right - left) % n;
            if (d != M->index) {
                MenuItem& next = P->children[u32(d)];
                m_menuStack.back() = &next;
                // Judged by the indices alone, so wrapping from the last item to the first slides
                // the pages the way a step to the left does.
                const bool forward = d > M->index;
                if (m_hubInfo) m_hubInfo->ShowItemSideways(next.infoRML.c_str(), !forward);
                if (m_hubHome) m_hubHome->SlideSideways(HomeNamesOf(next), !forward);
                for (u32 i = 0; i < pads; ++i)
                    (*m_gamePadMenus)[i]->TransitionSideways(M->path.c_str(), next.path.c_str(), !forward);
                Sound("menuScroll");
            }
        }

        // Records that something has answered the press. If it is still false at the end of the
        // selection, the player gets the notice and the cancel sound.
        bool handled = false;
        for (u32 i = 0; i < pads; ++i) {
            GamePadMenu& pad = *(*m_gamePadMenus)[i];
            // Pages are matched to menu items by path, not by position, so the order in which they
            // were built does not matter.
            if (pad.m_menuId != M->path) continue;
            handled = true;
            if (Pressed(in.customise) && controlsRequest) *controlsRequest = pad.m_deviceName.c_str();
            if (Pressed(in.ok))
                if (FullscreenControlsMenu* full = (*m_fullscreenControlsMenus)[i]) full->Open();
            break;
        }

        if (select) {
            const bool leaf = M->children.empty();
            const rde::string& path = M->path;
            // The order of these tests counts: a "Tutorial Mode" leaf below "Race" starts the
            // tutorial, as it is caught before the general race test.
            if (leaf && EndsWith(path, "Tutorial Mode")) {
                StartTutorial(lua);
                handled = true;
            } else if (leaf && PathStartsWith(path, "Race")) {
                if (m_trackSelectMenu) m_trackSelectMenu->Activate(DisabledTracks(M->raceRules));
                handled = true;
            } else if (leaf && PathStartsWith(path, m_competitionName.c_str())) {
                LaunchCompetition(lua, *M);
                handled = true;
            } else if (leaf && IsArcadeRow(path)) {
                // Down is accepted but starts nothing; the launch needs ok. The attract mode row
                // below makes the same distinction.
                if (Pressed(in.ok)) LaunchArcade(lua, *M);
                handled = true;
            } else if (leaf && PathStartsWith(path, "Mods") && EndsWith(path, "Sprint Korvo")) {
                if (m_modTrackSelectMenu)
                    m_modTrackSelectMenu->Activate(ArrayData<bool>(m_modTrackNames.Length(), MemoryTag()));
                handled = true;
            } else if (path == "Settings.Attract Mode") {
                ReadRaceRules();
                m_selectedScene = "track_charge_cut";
                m_startRequest = Pressed(in.ok);
                handled = true;
            } else if (path == "Twitch.Stream") {
                // Handled only if the overlay took the address; otherwise the notice further down
                // tells the player.
                handled = ShowSteamBrowser(kStreamDirectory);
            } else if (path == "Quit.Confirm" && Pressed(in.ok)) {
                m_quitRequest = true;
            } else if (path == "Quit.Cancel") {
                handled = true;
                // Ok on this row becomes a step back, which the back branch below carries out. The
                // confirm sound is then left out, because that branch plays its own.
                back = back || Pressed(in.ok);
            }

            bool confirm = true;
            // An item with children opens its row at the first child. The info, home and controls
            // pages are told together so that they slide in the same direction.
            if (!M->children.empty()) {
                MenuItem& first = M->children[0];
                m_menuStack.push_back(&first);
                if (m_hubInfo) m_hubInfo->ShowItemUp(first.infoRML.c_str());
                if (m_hubHome) m_hubHome->SlideUp(HomeNamesOf(first));
                for (u32 i = 0; i < pads; ++i) (*m_gamePadMenus)[i]->TransitionUp(M->path.c_str(), first.path.c_str());
                handled = true;
            }
            // These rows open their page by exact path whether or not something above has handled
            // the press. The notice is reached when none of them fits and nothing was handled.
            if (path == "Vehicle.Select") {
                OpenVehicleSelect(false);
            } else if (path == "Vehicle.Build") {
                OpenVehicleEditor(nullptr);
            } else if (path == "Home") {
                if (m_hubHome) m_hubHome->Activate(0);
            } else if (path == "Twitch.Tutorials" && SteamOverlayAvailable()) {
                if (m_tutorialSelect) m_tutorialSelect->Activate();
            } else if (!handled) {
                NotAvailable();
                Sound("menuCancel");
                confirm = false;
            }
            if (confirm && !back) Sound("menuConfirm");
        }

        if (back) {
            // More than two entries means the player is below the top row, so one level can be
            // removed. In the top row, back returns to the first item instead, and the root with
            // one item stays on the stack.
            if (m_menuStack.size() > 2) {
                Sound("menuCancel");
                GoBack();
            } else {
                if (m_menuStack.back()->index != 0) {
                    MenuItem& first = P->children[0];
                    m_menuStack.back() = &first;
                    if (m_hubInfo) m_hubInfo->ShowItemSideways(first.infoRML.c_str(), true);
                    if (m_hubHome) m_hubHome->SlideSideways(HomeNamesOf(first), true);
                }
                Sound("menuScroll");
            }
        }
        // Reads the top of the stack anew, since the steps above may have moved it.
        if (PathStartsWith(m_menuStack.back()->path, "Race.") && !IsVehicleReady() && Pressed(in.customise))
            OpenVehicleEditor("Customise Vehicle");
    }

    if (m_hubSplash) {
        tqPROFILE_ZONE("HubSplash_Update");
        m_hubSplash->Update(frameScope, in, time, v->splash);
        v->splashVisible = m_hubSplash->IsShowing();
        if (m_hubSplash->m_state == HubSplash::kSkipped) m_quitRequest = true;
    }
    const bool splashShowing = v->splashVisible;

    if (m_hubBestTimes) m_hubBestTimes->Update();
    if (m_hubLeaderboards)
        for (u32 i = 0; i < m_hubLeaderboards->Size(); ++i) (*m_hubLeaderboards)[i]->Update();
    // Worked out after the navigation, so the warning belongs to the item this frame ends on.
    v->readyWarningVisible = PathStartsWith(m_menuStack.back()->path, "Race.") && !IsVehicleReady();
    if (v->readyWarningVisible && m_readyWarningQuad)
        m_readyWarningQuad->ExportVisualData(frameScope, v->readyWarningQuad, 0.0f, 0.0f, 1.0f, 0.0f);

    UpdateVehicleSelect(frameScope, game, in, time, lua, *v);
    UpdateVehicleEditor(frameScope, game, in, time, lua, *v);

    bool leagueOpen = false;
    if (m_hubLeagueMenu) {
        // The league page works on its own copy, so a change it makes to the inputs does not reach
        // the pages stepped after it.
        MenuUserInput leagueInput = in;
        const u32 result = m_hubLeagueMenu->Update(frameScope, leagueInput, time, v->league);
        leagueOpen = m_hubLeagueMenu->IsActive();
        // A race asked for with a vehicle that is not ready starts nothing; the league page has
        // already had its update.
        if (result == HubLeagueMenu::kRace && IsVehicleReady()) {
            LaunchLeagueRace(lua);
        } else if (result == HubLeagueMenu::kSelectVehicle && m_vehicleSelectMenu) {
            OpenVehicleSelect(true);
            Sound("menuConfirm");
        }
    }

    if (m_vehicleEditorMenu) m_vehicleEditorMenu->UpdateThumbnails(game.m_modelPool, v->thumbnail);

    const bool editorOpen = m_vehicleEditorMenu && m_vehicleEditorMenu->IsActive();
    const bool platformPage = SelectOpen(m_vehicleSelectMenu.Get()) || editorOpen || leagueOpen;
    v->platformAlternate = (m_startRequest && m_leagueSceneFlags[0]) || leagueOpen ||
                           (SelectOpening(m_vehicleSelectMenu.Get()) && m_vehicleSelectMenu->m_openedForLeague);
    UpdatePlatform(game, in, time, platformPage);
    if (m_hubZoom) m_hubZoom->SetInput(in, platformPage);

    if (m_hubHome) {
        // Comparing the state before and after the step catches the frame on which the home page
        // closes. A tutorial or event chosen there starts at that moment and not while the page is
        // still up; the tutorial goes first if both are set.
        const bool wasActive = m_hubHome->IsActive();
        const bool mayShow = !leagueOpen && !SelectOpening(m_vehicleSelectMenu.Get());
        m_hubHome->Update(v->hubHome, frameScope, in, time, mayShow);
        if (wasActive && !m_hubHome->IsActive()) {
            m_hubHome->ResetSelection();
            if (m_goToTutorial) StartTutorial(lua);
            else if (m_goToEvent) StartEvent(lua);
        }
    }

    // Uses the state from the start of the frame: while a page is open the info panel is not
    // stepped.
    if (m_hubInfo && !subPageActive) {
        m_hubInfo->Update(frameScope, time, v->hubInfo);
        v->hubInfoVisible = v->hubInfo.visible;
    }

    UpdateControlsPages(frameScope, in, time, lua, *v);
    v->gameModeSelect.visible = false;

    const float dt = time.dt;
    // The notice climbs by 10 a second until it reaches 2.2. From zero at 60 frames a second that
    // is about 0.167 a frame, so it takes 14 frames.
    if (m_notAvailableRising) {
        m_notAvailableFlash = (m_notAvailableFlash > 0.0f ? m_notAvailableFlash : 0.0f) + 10.0f * dt;
        if (m_notAvailableFlash >= 2.2f) m_notAvailableRising = false;
    } else {
        // Fades by a share of the value, a factor of about 0.95 at 60 frames a second. The small
        // constant carries it through zero instead of letting it creep towards it; a new rise
        // treats a negative value as zero.
        m_notAvailableFlash = (m_notAvailableFlash - 0.01f * dt) * (1.0f - 3.0f * dt);
    }

    if (lua && lua->L) {
        LuaTableReference hub;
        TryGetGlobal(hub, lua->L, LuaGlobalKey("HubMenu", true));
        v->setup = LuaCallRecord<HubMenuSetup, 0>(*lua, LuaTableFunction(&hub, "HubMenuSetup"));
        if (!hub.Empty()) hub.Release(lua->L);
    }
    // Rebuilt when the wanted length changes. CreateMenuMarkup reads the text when it creates an
    // item, so elements that already exist keep their old spacer.
    if (m_spacerText.length() != v->setup.MenuItemSpacing) {
        m_spacerText = "";
        for (u32 i = 0; i < v->setup.MenuItemSpacing; ++i) m_spacerText.append("_", 1);
    }

    // The pointers are copied into the frame's memory, so the record does not depend on the
    // stack's own storage, which may move or shrink. The items themselves are still shared with
    // the tree.
    const u32 depth = u32(m_menuStack.size());
    MenuItem** location = frameScope.New<MenuItem*[]>(depth);
    if (tqVerify(location)) {
        for (u32 i = 0; i < depth; ++i) location[i] = m_menuStack[i];
        v->menuLocation = ArrayView<MenuItem* const>(location, depth);
    }
    if (m_hubError) {
        v->hubErrorVisible = m_hubError->m_pending;
        // The message is recorded as visible before it is dismissed, so it shows for this frame as
        // well. While the splash is up a press does not dismiss it, since the player could not
        // have read it.
        if (m_hubError->m_pending && !splashShowing && (Pressed(in.ok) || Pressed(in.cancel)))
            m_hubError->m_pending = false;
    }
    m_audio = nullptr;
    return v;
}

void HubMenu::UpdateTutorialSelect(Scope& frameScope, const MenuUserInput& in, const FrameTimeSample& time,
                                   bool back, HubMenuVisual& v) {
    m_tutorialSelect->Update(frameScope, in, time, v.tutorialSelect);
    // Accepting keeps the page open: the video plays in the overlay.
    if (Pressed(in.ok)) {
        // Runs after the page's own update, so the id is the one selected at the end of this
        // frame. Both a missing overlay and a refused address end in the notice.
        if (!SteamOverlayAvailable() || !ShowSteamBrowser(TutorialVideoAddress(m_tutorialSelect->GetSelectedId()).c_str()))
            NotAvailable();
    } else if (back) {
        m_tutorialSelect->Deactivate();
        Sound("menuCancel");
    }
}

void HubMenu::UpdateControlsPages(Scope& frameScope, const MenuUserInput& in, const FrameTimeSample& time,
                                  LuaState* lua, HubMenuVisual& v) {
    const u32 pads = m_gamePadMenus ? m_gamePadMenus->Size() : 0;
    // Without pads the two views stay empty, which the markup pass takes as nothing to draw.
    if (!pads) return;
    GamePadMenuVisual* padRecords = frameScope.New<GamePadMenuVisual[]>(pads);
    FullscreenControlsVisual* fullRecords = frameScope.New<FullscreenControlsVisual[]>(pads);
    if (!tqVerify(padRecords && fullRecords)) return;
    for (u32 i = 0; i < pads; ++i) {
        if (GamePadMenu* pad = (*m_gamePadMenus)[i]) pad->Update(frameScope, time, lua, padRecords[i]);
        // A device without a full-screen page leaves its record empty.
        if (FullscreenControlsMenu* full = (*m_fullscreenControlsMenus)[i])
            full->Update(frameScope, in, time, fullRecords[i]);
    }
    // Handed over after both arrays are filled, and with equal lengths, so index i means the same
    // device in both records and in the page arrays.
    v.gamePads = ArrayView<GamePadMenuVisual>(padRecords, pads);
    v.fullscreenControls = ArrayView<FullscreenControlsVisual>(fullRecords, pads);
}

void HubMenu::GoBack() {
    // The root and one item of the top row must remain, because the update relies on the current
    // item having a row.
    if (!tqVerify(m_menuStack.size() > 2)) return;
    // Copied before the pop, as the top of the stack names the parent afterwards and the controls
    // pages need both ends of the move.
    const rde::string oldPath = m_menuStack.back()->path;
    m_menuStack.pop_back();
    const MenuItem& now = *m_menuStack.back();
    if (m_hubInfo) m_hubInfo->ShowItemDown(now.infoRML.c_str());
    if (m_hubHome) m_hubHome->SlideDown(HomeNamesOf(now));
    if (m_gamePadMenus)
        for (u32 i = 0; i < m_gamePadMenus->Size(); ++i)
            (*m_gamePadMenus)[i]->TransitionDown(oldPath.c_str(), now.path.c_str());
}

void HubMenu::UpdateTick(GameVehicleSystem*, const FrameTimeSample& fixedTime) {
    ++m_ticks;
    if (!m_hubZoom) return;
    HubZoom& zoom = *m_hubZoom;
    // The tick's length measured in half-lives: 1/60 s against a half-life of 0.5 s gives about
    // 0.033. A half-life of zero or less gives 1 and avoids the division.
    const float rate = zoom.zoomHalfLife > 0.0f ? fixedTime.dt / zoom.zoomHalfLife : 1.0f;
    zoom.zoomIn = DampTowards(zoom.zoomIn, zoom.zoomInTarget, rate);
    zoom.dollyIn = DampTowards(zoom.dollyIn, zoom.dollyInTarget, rate);
}

void HubMenu::OnSceneReady(Scope& scope, GameSystems* systems, GameVehicleSystem* vehicles) {
    // Makes the step happen once. Calls after the first do nothing, even if they bring systems
    // that the first one lacked.
    if (m_sceneReady) return;
    m_sceneReady = true;
    if (systems) m_vehicleParts = systems->m_vehicleParts.Get();
    if (systems && vehicles) OnVehiclePagesReady(scope, *systems, *vehicles);
}

void HubMenu::SaveVehiclePreference() {
    Preferences& p = m_preferences;
    const VehiclePart* parts = m_hubVehicle ? m_hubVehicle->VehiclePartTree() : nullptr;
    auto store = [&p](rde::string& keep, rde::string& other1, rde::string& other2, const char* name) {
        // Keeps one of the three names and empties the other two, so the stored choice is
        // unambiguous. Storing the same choice again leaves the record unmarked and saves a write.
        if (keep != name || !other1.empty() || !other2.empty()) {
            keep = name;
            other1 = "";
            other2 = "";
            p.dirty = true;
        }
    };
    if (parts) {
        // Fixed and built vehicles both have a part tree, and their index tells them apart: with 4
        // listed and 3 fixed ones, an index below 7 is stored as fixed and 7 or above as built.
        // Without a part tree the predefined choice is stored.
        const char* name = parts->m_name.c_str();
        // Fixed vehicles come right after the listed ones.
        if (m_hubVehicle->m_vehicleIndex < m_hubVehicle->NumListed() + m_hubVehicle->NumFixed())
            store(p.fixedVehicle, p.builtVehicle, p.preDefinedVehicle, name);
        else
            store(p.builtVehicle, p.fixedVehicle, p.preDefinedVehicle, name);
    } else if (m_vehicleSelectMenu) {
        store(p.preDefinedVehicle, p.fixedVehicle, p.builtVehicle,
              m_vehicleSelectMenu->m_selectedPredefinedVehicle.c_str());
    }
    if (p.dirty) p.Save();
}

// The vehicle editor page: the editor's frame on a copy of the menu inputs
// (it consumes what it handles), then the platform vehicle and the vehicle
// list brought in line with what the editor did.
void HubMenu::UpdateVehicleEditor(Scope& frameScope, GameplayData& game, const MenuUserInput& input,
                                  const FrameTimeSample& time, LuaState* lua, HubMenuVisual& v) {
    if (!m_vehicleEditorMenu) return;
    tqPROFILE_ZONE("VehicleEditorMenu_Update");
    VehicleEditorMenu& editor = *m_vehicleEditorMenu;
    v.vehicleEditor = frameScope.New<VehicleEditorMenuVisual>();
    if (!tqVerify(v.vehicleEditor)) return;
    const bool wasOpen = editor.IsActive();
    // The copy keeps the keys the editor consumes available to the steps that run after it in the
    // same frame.
    MenuUserInput editorInput = input;
    editor.Update(frameScope, editorInput, time, lua, *v.vehicleEditor);
    // Uses the state from before the update, so the frame on which the editor closes still passes
    // and gets the closing work below.
    if (!wasOpen) return;

    HubVehicleServices services = VehicleServices(lua);
    if (!services.vehicleParts) services.vehicleParts = editor.m_context.parts;
    // The platform shows the vehicle as it is being built, once it has its
    // vehicles (the scene's ready step lists them).
    const bool platformReady = m_hubVehicle && game.m_vehicles && m_hubVehicle->m_allVehicles.Size() > 0;
    // Done before the check for closing, so the platform also receives the vehicle's last state.
    if (platformReady) m_hubVehicle->UpdateParts(services, game, time, editor.GetVehicle());
    if (editor.IsActive()) return;

    // Left without saving: the list goes back to what the inventory holds.
    const bool reloaded = editor.TakeReloadRequest();
    // The reload has to come before the list is updated, which would otherwise work from the
    // abandoned build. In that case no vehicle is passed on from the editor either.
    if (reloaded && services.vehicleParts) services.vehicleParts->LoadVehicles();
    if (m_vehicleSelectMenu && platformReady)
        m_vehicleSelectMenu->UpdateBuiltSelection(services, game, reloaded ? nullptr : editor.GetVehicle(), time);
    // Comes last, because the preference is read from the vehicle and selection that the steps
    // above have just settled.
    SaveVehiclePreference();
}

}  // namespace tavik
