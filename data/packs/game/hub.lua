---------------------------------------------------------------------------
-- The hub: its menu tree, pages, cameras and the races it starts.
---------------------------------------------------------------------------
HubMenu = HubMenu or {}

-- The menu tree: children of each item by name.
local menu = {
    MainMenu = { "Race", "Vehicle", "Home", "Settings", "Controls", "Twitch", "Quit" },
    Race = { "Solo", "Split Screen" },
    Vehicle = { "Select", "Build" },
    Settings = { "Attract Mode" },
    Twitch = { "Stream", "Tutorials" },
    Quit = { "Confirm", "Cancel" },
}
function HubMenu.GetMenu(name, vr, competition, tutorial) return menu[name] or {} end

local info = { Race = "info_race.rml", Vehicle = "info_vehicle.rml", Home = "info_home.rml" }
function HubMenu.GetInfoRML(name) return info[name] or "info_default.rml" end
function HubMenu.GetInfoRMLs() return { "info_default.rml", "info_race.rml", "info_vehicle.rml", "info_home.rml" } end
function HubMenu.GetHomeRML(name)
    if name == "Home" then return { "home_league.rml", "home_besttimes.rml" } end
    return {}
end

-- Rules: "Race" brings a time trial on three laps; each race item below it
-- takes them through ModifyRaceRules with its own player count.
-- The hub keeps a pointer to the rules it is given: the script holds them.
local raceRules = nil
function HubMenu.GetRaceRules(name)
    if name ~= "Race" then return nil end
    if not raceRules then
        raceRules = GcNew.RaceRules()
        SetMembers.RaceRules(raceRules, { numLaps = 3, winCondition = GameRules.TimeTrial })
    end
    return raceRules
end
local players = { Solo = 1, ["Split Screen"] = 2 }
function HubMenu.ModifyRaceRules(name, rules, scope)
    return rules, players[name] or -1
end

function HubMenu.FullscreenControlsFade() return 0.25 end
function HubMenu.GetTutorialVehicleSet() return nil end

-- Tracks and tutorials.
function HubMenu.GetTrackNames() return { "ring", "ring_reverse" } end
function HubMenu.GetTrackLocked() return { false, false } end
function HubMenu.GetModTrackNames() return {} end
function HubMenu.GetModTrackLocked() return {} end
function HubMenu.GetTutorialLabels() return { "Driving" } end
function HubMenu.GetTutorialIds() return { "000000001" } end
-- Shown on a tutorial's quad until its video picture arrives.
function HubMenu.GetTutorialLoadingTexture() return "Korvo_loading.tga" end
ring = ring or {}
function ring.TrackInfo() return "Ring", "Test Circuit", "Easy" end
-- The carousel's picture of the track (data/src/make_menu_pictures.py).
function ring.MenuTexture() return "track_ring.png" end
function ring.Scene() return "ring" end
function ring.DisabledRaceModes() return { GameRules.TeamSectorsCaptured } end
function ring.ModifyRaceRules(rules) return rules end
-- The same circuit the other way round.
ring_reverse = ring_reverse or {}
function ring_reverse.TrackInfo() return "Ring Reverse", "Test Circuit", "Easy" end
function ring_reverse.MenuTexture() return "track_ring_reverse.png" end
function ring_reverse.Scene() return "ring" end
function ring_reverse.DisabledRaceModes() return {} end
function ring_reverse.ModifyRaceRules(rules) return rules end
-- A race against the lap records: AI drivers replay the recorded laps of
-- "ring" (the user folder's "replays/") over three laps unless told
-- otherwise, the local client watching (no local driver: 0 as the second
-- result). Started from the command line by naming the table as the track;
-- left out of the carousel.
local function LapRecordsRace(racers, laps)
    local race = {}
    function race.Scene() return "ring" end
    function race.ModifyRaceRules(rules)
        SetMembers.RaceRules(rules, { numRacers = racers, numLaps = laps or 3, winCondition = GameRules.FreeForAll,
                                      inGameVehicleSelect = false })
        return rules, 0
    end
    return race
end
ring_lap_records = LapRecordsRace(9)
-- A time trial on "ring" that its time limit ends five seconds after the
-- start: the results screen without a lap driven. Started from the command
-- line as the races above; left out of the carousel.
ring_time_limit = {}
function ring_time_limit.Scene() return "ring" end
function ring_time_limit.ModifyRaceRules(rules)
    SetMembers.RaceRules(rules, { numLaps = 1, winCondition = GameRules.TimeTrial, timeLimit = 5 })
    return rules
end
-- More racers than the grid's 20 places: the ones past the last place sit
-- the race out; one lap, so the full grid's race is over in a minute.
ring_lap_records_30 = LapRecordsRace(30, 1)

-- Home page: four tiles, the best-times one with its leaderboards.
function HubMenu.GetHubHomeConfig()
    return {
        { name = "league", rml = "home_league.rml", linkURL = "", childRMLs = {} },
        { name = "tutorial", rml = "home_tutorial.rml", linkURL = "", childRMLs = {} },
        { name = "events", rml = "home_events.rml", linkURL = "", childRMLs = {} },
        { name = "besttimes", rml = "home_besttimes.rml", linkURL = "", childRMLs = { "home_leaderboard.rml" } },
    }
end
-- The event competition's menu rows start with this name.
function GetCompetitionName() return "Competition" end
function HubMenu.GetBestTimesConfig(competition) return { { season = 0, trackNames = { "ring" } } } end
function HubMenu.GetBestTimesTrackNames(competition) return { "ring" } end
function HubMenu.GetBestTimesData() return 5, 25 end
function HubMenu.GetLeaderboardData() return 10, 25 end

function HubMenu.GetHubSplashConfigs()
    return { { continueTime = 2.0, promptTime = 1.0, texture = "Korvo_title.tga", rml = "splash.rml" } }
end

-- Controls pages per device group.
function HubMenu.GetControlMenu(name, second, first)
    local id = "Controls." .. name
    return { menuId = id, menuImage = "controls_" .. name .. ".png", menuRml = "controls.rml",
             fullscreenImage = "controls_" .. name .. "_full.png", fullscreenRml = "controlsfull.rml" }
end

-- Lens of the four hub cameras (main menu, vehicle, customise, home):
-- field of view, near, and two easing values each.
function HubMenu.GetCameraData()
    return { 55.0, 0.05, 0.1, 5.0,  40.0, 0.05, 0.1, 5.0,  35.0, 0.05, 0.1, 5.0,  50.0, 0.05, 0.1, 5.0 }
end
-- The menu rings: emissive and colour of the current and the other levels,
-- the spacer's length, the stack's placement, and the animation times.
function HubMenu.HubMenuSetup()
    return GcNew.HubMenuSetup(4.0, 1.0, GcNew.Vec4(0.2, 0.8, 1.0, 0), GcNew.Vec4(0.1, 0.3, 0.5, 0), 3,
                               1.5, 0.4, 0.2, 0.3, 0.25, 1.1, 1.0, 0.0)
end
function HubMenu.HubZoomData() return { a = 25.0, b = 1.0, c = 2.0 } end

-- Platform: a check number, sink depth, turn time, turn angle (degrees),
-- twice the raise time, spin degrees per unit of input.
function HubMenu.PlatformData() return 1.0, 0.5, 0.5, 30.0, 1.0, 220.0 end

-- Vehicle select: the detail panels' wait, shown and exit angles (degrees),
-- swing rate, in and out delays; then the menu's accept, back and open
-- times and the scanner's start, period, finish and idle times.
function GetVehicleSelectDetails() return { 40.0, 0.0, -40.0, 2.0, 0.15, 0.3 } end
function GetVehicleSelectMenu() return { 0.3, 0.3, 0.4, 0.5, 2.0, 0.5, 3.0 } end

-- League page.
function HubMenu.GetOstrelSeriesMenu()
    return { { menuId = "Race", subMenuIds = {} }, { menuId = "Select Vehicle", subMenuIds = {} } }
end
function HubMenu.HubLeagueMenuPanelData()
    return { textureWidth = 800, textureHeight = 500, multiItemOffset = -0.5, spacing = 8.25,
             curveFn = "CurvedMenuSetup", quadFn = "LevelSelectQuad", rmls = { "league_panel.rml" } }
end

-- Quads: one band for all of them, each quad a rectangle on it, given as
-- its bottom left corner, then its top right one (a quad's texture starts
-- at its top).
local function Band()
    return { circlePosition = { 0, 1, 0 }, up = { 0, 1, 0 }, radiusBase = 4, radiusSecondary = 4,
             heightSecondary = 0, rotation = 0, curveSegmentSize = 2, innerBevel = 0, outerBevel = 0 }
end
local function Rectangle(i) return { -1, -1, 1, 1 } end
for _, name in ipairs({ "CurvedMenuSetup", "CurvedVehicleSelectVehicleDetailsSetup", "CurvedVehicleSelectPromptSetup",
                        "CurvedVehicleSelectCustomizePromptSetup", "CurvedRaceReadyWarningSetup",
                        "CurvedGamepadPromptsSetup", "CurvedVehicleEditorMenuSetup",
                        "CurvedVehicleEditorVehicleDetailsSetup", "CurvedVehicleEditorPartClosePromptSetup",
                        "CurvedHomeLayerPromptSetup", "CurvedVehicleEditorLoadoutInfoSetup",
                        "CurvedVehicleEditorLoadoutSlotsSetup" }) do
    HubMenu[name] = Band
end
for _, name in ipairs({ "LevelSelectQuad", "VehicleSelectVehicleDetailsQuad", "VehicleSelectPrompt",
                        "VehicleSelectCustomizePrompt", "ReadyWarningQuad", "GamepadPromptsQuad",
                        "VehicleEditorMenuQuad", "VehicleEditorVehicleDetailsQuad", "VehicleEditorPartClosePrompt",
                        "HomeLayerPromptQuad", "VehicleEditorLoadoutInfoQuad", "VehicleEditorLoadoutSlotsQuad" }) do
    HubMenu[name] = Rectangle
end
-- The vehicle editor's part grid and its panels.
for _, name in ipairs({ "CurvedVehicleEditorPartGridSetup", "CurvedVehicleEditorPartDetailsSetup",
                        "CurvedVehicleEditorPartPromptsSetup", "CurvedVehicleEditorLookZoomPromptSetup",
                        "CurvedVehicleEditorPartWarningSetup" }) do
    HubMenu[name] = Band
end
for _, name in ipairs({ "VehicleEditorPartGridQuad", "VehicleEditorPartDetailsQuad", "VehicleEditorPartPrompts",
                        "VehicleEditorLookZoomPrompt", "VehicleEditorPartWarning" }) do
    HubMenu[name] = Rectangle
end

-- The vehicle editor: its pages with the part slots each page's grid
-- offers, the grid's filters and sorts, and the loadout preview's sizes.
local function EditorPage(name, partIds, subMenuIds)
    return { menuId = name, partIds = partIds or {}, subMenuIds = subMenuIds or {} }
end
local function EditorPlaceholders(n)
    local pages = {}
    for i = 1, n do pages[i] = EditorPage("") end
    return pages
end
local function EditorPartPages()
    return EditorPage("Body", {}, { EditorPage("Wings", { "Wings" }), EditorPage("Aero", { "AeroMain", "AeroInner" }),
                                    EditorPage("Energy", { "Kers", "Boost" }),
                                    EditorPage("Shell", { "BodyBottom", "BodyTop", "BodyInt", "BodyGlass" }),
                                    EditorPage("Engine", { "EngInner", "EngOuter", "EngConnector" }),
                                    EditorPage("Capacitors", { "CapFront", "CapMid", "CapBack", "CapConnector" }) }),
           EditorPage("Wheels", {}, { EditorPage("Hinge", { "SwingarmHinge" }), EditorPage("Swingarm", { "Swingarm" }),
                                      EditorPage("Hub", { "Hub" }), EditorPage("Rim", { "Rim" }),
                                      EditorPage("Tyre", { "Tyre" }) })
end
function HubMenu.GetVehicleEditorMenu()
    local body, wheels = EditorPartPages()
    local customiseBody, customiseWheels = EditorPartPages()
    return {
        EditorPage("Garage", {}, {
            EditorPage("Build New", {}, { EditorPage("Chassis", {}, { EditorPage("Standard", { "Chassis" }) }) }),
            body, wheels, EditorPage("Build to-do list", {}, EditorPlaceholders(6)),
        }),
        EditorPage("Customise Vehicle", {}, {
            EditorPage("Name"), EditorPage("Loadout Profile", {}, EditorPlaceholders(4)), customiseBody,
            customiseWheels, EditorPage("Build to-do list", {}, EditorPlaceholders(6)),
        }),
    }
end
function HubMenu.GetVehicleEditorFilters() return { "Available", "ALL", "Korvo" } end
function HubMenu.GetVehicleEditorSorts() return { "A-Z", "Z-A", "Old-New", "New-Old" } end
function HubMenu.VehicleEditorLoadoutSelect()
    return { infoWidth = 400, infoHeight = 200, slotsWidth = 500, slotsHeight = 200 }
end

-- The panels' look: their glow, how they slide, and how fast the home row
-- follows its selection.
function HubMenu.GetSelectedHoloEdgeGlowSetup()
    return { emissive = 1.0, holoFxTint = { 1, 1, 1, 1 }, edgeGlow = { 0.4, 0.8, 1, 1 } }
end
function HubMenu.GetHoloEdgeGlowSetup()
    return { emissive = 0.6, holoFxTint = { 1, 1, 1, 1 }, edgeGlow = { 0.2, 0.4, 0.5, 1 } }
end
function HubMenu.HubInfoAnimation()
    return { upOutOffset = 2, upInOffset = 2, downOutOffset = -2, downInOffset = -2, rightOffset = 3,
             leftOffset = -3, verticalOutTime = 0.25, horizontalOutTime = 0.25, verticalInTime = 0.35,
             horizontalInTime = 0.35 }
end
function HubMenu.HubHomeAnimationRate() return 8 end

-- The track carousel: an entry's rectangle (bottom left, then top right, as
-- the quads'), its glow selected and not, and how the entries spread
-- (spacing, radius per entry, scroll rate).
function HubMenu.TrackSelectQuad() return { -1.6, -0.9, 1.6, 0.9 } end
function HubMenu.TrackSelectedHoloEdgeGlow()
    return { emissive = 1.0, holoFxTint = { 1, 1, 1, 1 }, edgeGlow = { 0.4, 0.8, 1, 1 } }
end
function HubMenu.TrackHoloEdgeGlow()
    return { emissive = 0.5, holoFxTint = { 0.8, 0.8, 0.8, 1 }, edgeGlow = { 0.1, 0.2, 0.3, 1 } }
end
function HubMenu.TrackItemData() return 3.5, 0.5, 10 end
function HubMenu.TutorialItemData() return 3.5, 0.5, 10 end
-- Full-screen pictures (controls pages, splash pages) cover the canvas.
local function Canvas() return { 0, 0, 1920, 1080 } end
HubMenu.FullscreenControlsLayoutQuad = Canvas
HubMenu.HubSplashLayoutQuad = Canvas
