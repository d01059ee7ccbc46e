-- The gameplay's script side until the race content brings its own: the
-- scene and race-rules classes, the tables the gameplay reads its settings
-- from and the physics tick rate. Each answer is the value the game falls
-- back on, so a scene runs the same with or without this file's numbers.

---------------------------------------------------------------------------
-- Global settings

function GetVehicleInputSettings()
    return { steerSpeed = 7.0, steerAssist = 0.9 }
end

function GetVrMenuHeight()
    return 0.0
end

-- Surfaces by name: the track's meshes pick theirs by the text after
-- "physics_" in their material names.
local function surface(name, friction, restitution)
    return {
        name = name, staticFriction = friction, dynamicFriction = friction, rollingFriction = 0.0,
        restitution = restitution, bumpMin = 0.0, bumpMax = 0.0, bumpScale = 0.0, diggable = 0.0, effect = 0,
    }
end
function GetPhysicsMaterials()
    return {
        default = surface("default", 0.8, 0.1),
        -- The sector roads and barriers are made from it: a barrier that grips
        -- stops a car dead against it, so cars slide along it instead.
        asphalt = surface("asphalt", 0.1, 0.0),
        ice_s2_track_bottom = surface("ice_s2_track_bottom", 0.1, 0.0),
    }
end

-- The cars' bodies: a metal surface that does not bounce.
function GetVehicleBodyPhysicsMaterial()
    return {
        name = "vehicle_body", staticFriction = 0.5, dynamicFriction = 0.5, rollingFriction = 0.0,
        restitution = 0.0, bumpMin = 0.0, bumpMax = 0.0, bumpScale = 0.0, diggable = 0.0, effect = 9,
    }
end

-- Every camera motion's tuning, each member set.
function GetCameraConfig()
    return {
        thirdperson_cameraHeight = 1.6, thirdperson_cameraDistance_normal = 5.5,
        thirdperson_cameraDistance_jump = 7.0, thirdperson_cameraDistance_crash = 9.0,
        thirdperson_cameraDistance_crash_min = 4.0, thirdperson_cameraDistance_spring_stiffness = 8.0,
        thirdperson_crashMode_delay_enter = 0.25, thirdperson_crashMode_delay_exit = 1.0,
        thirdperson_crashMode_trigger_angularVelocity = 6.0, thirdperson_crashMode_transitionSpring_stiffness = 4.0,
        thirdperson_crashMode_position_stiffness = 3.0, thirdperson_directionSpring_maxSpeed = 60.0,
        thirdperson_directionSpring_stiffness_min = 4.0, thirdperson_directionSpring_stiffness_max = 12.0,
        thirdperson_lookTowardVelocity_stiffness = 5.0, thirdperson_upSpring_stiffness = 6.0,
        thirdperson_gravityBias_normal = 0.5, thirdperson_gravityBias_sideways = 0.25,
        thirdperson_gravityBias_vertical = 0.5, thirdperson_sympatheticPitch_maxDegreesPerSecond = 90.0,
        thirdperson_sympatheticPitch_forwardPitchPerDegreePerSecond = 0.05,
        thirdperson_sympatheticPitch_offsetPitchPerDegreePerSecond = 0.02,
        thirdperson_collisionTest_startY = 1.0, thirdperson_collisionTest_startZ = 0.5,
        thirdperson_jostle_stiffness = 40.0, thirdperson_jostle_dampingFactor = 0.6, thirdperson_jostle_factor = 0.02,
        thirdperson_minSpeedForVibration = 20.0, thirdperson_vibrationSpeedCap = 200.0,
        thirdperson_vibrationsPerSecond = 12.0, thirdperson_maxVibrationAmplitude = 0.02,
        thirdperson_minJostleSpeed = 10.0, thirdperson_fullJostleSpeed = 150.0, thirdperson_minJostleAmount = 0.1,
        thirdperson_boostingForce = 1.0, thirdperson_boostingForceExtra = 0.5, thirdperson_fov = 65.0,
        thirdperson_fovBoosting = 72.0, thirdperson_fovBoostingExtra = 78.0,
        hardpoint_jostle_stiffness = 60.0, hardpoint_jostle_dampingFactor = 0.7, hardpoint_jostle_factor = 0.01,
        hardpoint_target_distance_forward = 20.0, enable_blackout = 1,
        hardpoint_avelocityCrashWeight = { 1.0, 0.5, 1.0, 0.0 }, hardpoint_avelocityCrashWeight2 = 0.5,
        hardpoint_avelocityCrashThreshold = 5.0, hardpoint_avelocityCrashScale = 0.1, hardpoint_maxBlackout = 0.8,
        hardpoint_maxEdgeFade = 0.5, hardpoint_blackoutSpeed = 2.0, hardpoint_recoverySpeed = 1.0,
        replaymixer_avoidOrbitCamera = false, replaymixer_trackPercentage = 50.0,
        replaymixer_orbitMinShotDuration = 3.0, replaymixer_orbitMaxShotDuration = 6.0,
        track_minDist = 10.0, track_maxDist = 60.0, track_occulsionTime = 0.5, hero_generate = false,
    }
end

loadout = loadout or {}
function loadout.GetAllAbilities()
    return {}
end

-- Physics steps: ticks per second, the lowest frame rate the steps keep up
-- with, and the physics scene's parameter.
physics = physics or {}
function physics.GetTickRate()
    return 300, 10, 10
end

-- One boost and one fusion tuning for every car: a cost to light it, a
-- burn and push that fade towards the top speed (km/h).
local boostParams = GcClone.BoostParams({
    ignitionPenalty = 5.0, maxBurnSpeed = 20.0, minBurnSpeed = 10.0, maxBoostStr = 15.0, minBoostStr = 5.0,
    boostThreshold = 10.0, boostMaxSpeed = 300.0,
})
function physics.GetBoostParamsPtr(name) return boostParams end

-- The fusion waits boostDelay seconds from ignition to its first burn; it
-- reads no ability type (0, None).
local fusionParams = GcClone.FusionParams({
    ignitionPenalty = 5.0, maxBurnSpeed = 20.0, minBurnSpeed = 10.0, maxBoostStr = 20.0, minBoostStr = 8.0,
    boostThreshold = 10.0, boostMaxSpeed = 300.0, boostDelay = 0.5, abilityType = 0,
})
function physics.GetFusionParamsPtr(name) return fusionParams end

-- The cars' aerodynamics by the configuration's "aero" name: no drag boxes
-- or wings on the ground or in a jump, and no hop or jump tuning.
local kAeroConfigs = { standard = { name = "standard" } }
function physics.GetVehicleAeroConfig(name) return kAeroConfigs[name] end
function physics.DoJumpAero(config, scope, input, speed, row, dt) return {}, {} end
function physics.DoGroundAero(config, scope, ground, speed, row, dt, blend) return {}, {} end
function physics.GetHopConfig(config, scope, speed) return nil end
function physics.GetJumpConfig(config, scope) return nil end

---------------------------------------------------------------------------
-- Interface settings

uidata = uidata or {}
function uidata.GetUIInputDeadzone() return 0.0 end
function uidata.CaptureEndsFlashTime() return 0.0 end
-- Seconds a button is held to restart a lap, and the upgrade menu's time out.
function uidata.RestartLapHoldTime() return 1.0 end
function uidata.AbilityUpgradeMenuTimeout() return 5.0 end
-- The in-race selects' panels on the 1920 x 1080 canvas.
function uidata.TeamSelect() return { unselectedColour = {0.5, 0.5, 0.5, 1}, width = 512, height = 256 } end
function uidata.InGameVehicleSelect()
    return { quadWidth = 640, quadHeight = 160, infoLeft = 64, infoTop = 640, infoWidth = 512, infoHeight = 256,
             slotsLeft = 1344, slotsTop = 640, slotsWidth = 512, slotsHeight = 256 }
end
-- The reset prompt waits this long, in seconds, then slides in.
function uidata.ResetHudStateTimes() return 1.0, 0.25 end

-- Popups, normal then large: document, size in canvas pixels, centre offsets
-- (x right, y up) without and with "high", fade times in seconds, and the
-- pulse of their "graphic_pulsing" graphics.
function uidata.PopupData()
    return {
        { rml = "popup.rml", width = 640, height = 200, lowCentre = { 0, -300 }, highCentre = { 0, 300 },
          fadeInTime = 0.25, fadeOutTime = 0.5, pulseRate = 1.0, pulseScale = 0.8 },
        { rml = "popup_large.rml", width = 960, height = 400, lowCentre = { 0, -200 },
          highCentre = { 0, 200 }, fadeInTime = 0.25, fadeOutTime = 0.5, pulseRate = 1.0, pulseScale = 0.8 },
    }
end
-- Notifications: scale and fade in, fade out at the end of the life, and a
-- flash between two envelopes that speeds up in the last seconds.
function uidata.NotificationData()
    return { sectorColor = { 1, 1, 1, 1 }, lifeTime = 5.0, scaleInTime = 0.25, startScale = 0.5, fadeInTime = 0.25,
             fadeOutTime = 0.5, endFlashTimeScale = 4.0 }
end
function uidata.NotificationFlash1Data()
    return { flashMinRGB = { 1, 1, 1, 1 }, flashMaxRGB = { 1, 0.4, 0.2, 1 }, flashMin = 1.0, flashMax = 8.0,
             flashAttack = 0.1, flashSustain = 0.1, flashDecay = 0.1, flashRelease = 0.2 }
end
function uidata.NotificationFlash2Data()
    return { flashMinRGB = { 1, 1, 1, 1 }, flashMaxRGB = { 0.2, 0.6, 1, 1 }, flashMin = 1.0, flashMax = 4.0,
             flashAttack = 0.1, flashSustain = 0.0, flashDecay = 0.1, flashRelease = 0.2 }
end

-- Pause menu hologram: x, y, scale of each entry, in entry order, in the
-- menu's region (12.4 x 6.9 across the view): each entry's markup box is
-- 512 x 64, so a scale of 5 shows it two fifths of the view wide.
local function PauseColumn(top, step, scale, count)
    local items = {}
    for i = 1, count do items[i] = { 0.0, top - (i - 1) * step, scale, 0.0 } end
    return (table.unpack or unpack)(items)
end
function uidata.PauseMenuData() return PauseColumn(1.2, 0.8, 5.0, 4) end
function uidata.TutorialMenuData() return PauseColumn(1.2, 0.8, 5.0, 4) end
-- The controls page: the full-screen picture, then "PRESS [ESC] TO GO BACK"
-- in one line across the picture's dark bottom strip.
function uidata.ControlsMenuData()
    return { 0, 0, 0, 0 }, { -1.2, -3.1, 3.0, 0 }, { -0.35, -3.1, 3.0, 0 }, { 0.85, -3.1, 3.0, 0 }
end
function uidata.QuitMenuData() return PauseColumn(0.8, 0.8, 5.0, 3) end
-- Selected and other entries: glow, then colour.
function GetPauseGlow() return 1.0, 0.3, { 0.4, 0.8, 1.0, 1.0 }, { 0.6, 0.6, 0.6, 1.0 } end

-- The 3D vehicle HUD's colours, glow levels and timings (seconds), and the
-- groups of its nodes that lessons show and hide together.
function uidata.VehicleHudData()
    return {
        energyColour = { 0.2, 0.6, 1.0, 1.0 },
        drainFadeFrom = { 0.2, 0.6, 1.0, 1.0 }, drainFadeTo = { 1.0, 0.2, 0.1, 1.0 },
        drainFadeRate = 4.0, drainOnTime = 0.2, drainOffTime = 0.3,
        gainFadeFrom = { 0.2, 0.6, 1.0, 1.0 }, gainFadeTo = { 0.2, 1.0, 0.3, 1.0 },
        gainFadeRate = 4.0, gainOnTime = 0.2, gainOffTime = 0.3,
        sectorDiffDisplayTime = 4.0, sectorDiffFadeTime = 1.0,
        chargeColour = { 0.1, 0.9, 0.3, 1.0 }, dischargeColour = { 1.0, 0.3, 0.1, 1.0 },
        plasmaColour = { 0.7, 0.2, 1.0, 1.0 }, unknownColour = { 0.5, 0.5, 0.5, 1.0 },
        upgradeEmmisive = 20.0,
        plasmaMeterColour = { 0.7, 0.2, 1.0, 1.0 }, plasmaMeterEmmisive = 20.0,
        fusionIconMinScale = 1.0, fusionIconMaxScale = 1.5, fusionIconAnimationTime = 1.0,
        vehicleUpgradeArrowTime = 0.5,
        vehicleUpgradeFullTint = { 0.2, 1.0, 0.3, 1.0 }, vehicleUpgradeTint = { 0.2, 0.6, 1.0, 1.0 },
        vehicleUpgradeMaxxedTint = { 1.0, 0.8, 0.2, 1.0 }, vehicleUpgradeUnrevealedTint = { 0.1, 0.1, 0.1, 1.0 },
        vehicleUpgradeUnavailableTint = { 0.3, 0.3, 0.3, 1.0 },
        sectorSelectDisabledColour = { 0.3, 0.3, 0.3, 1.0 },
        arrowMinEmissive = 1.0, arrowMaxEmissive = 50.0,
        arrowOutsideOnTime = 0.2, arrowMiddleOnTime = 0.2, arrowInsideOnTime = 0.2, arrowFadeInTime = 0.1,
        groups = {
            { name = "SPEED", nodes = { "SPEED_TEXT", "SPEED_NUMBER" } },
            { name = "ENERGY", nodes = { "ENERGY_TEXT", "ENERGY_UNITS", "ENERGY_METER_TEXT", "ENERGY_FULL_TEXT" } },
        },
    }
end

-- Name tags over the vehicles: a band of 72 texels per player in the tag
-- texture (team row, spacing, name row, spacing), world sizes in metres.
function uidata.PlayerNameBillboards()
    return { rml = "playernames.rml", textureWidth = 512, textureHeight = 576, nameTextureHeight = 48,
             teamTextureHeight = 16, textureSpacing = 4, billboardHalfWidth = 2, heightAboveVehicle = 2.0,
             teamOffset = 0.1, visibleDistance = 4.0, minScaleDistance = 10.0, maxScaleDistance = 120.0,
             minScale = 1.0, maxScale = 4.0, teamEmissive = 2.0 }
end

-- Every car's HUD: a model per HUD kind (cockpit, cockpit in VR, trailing)
-- and the sheet its markup is drawn on.
function GetHudConfig(carConfigName)
    local hud = GcNew.AssetName("vehicle_hud.mdl")
    return { geo = { hud, hud, hud }, texture = GcNew.AssetName("rgba=noise.tga.rgba.tex") }
end

-- The menus' models: the hub has its own, with its slot nodes, hologram
-- faces, camera spots, platform and scanner nodes; the loading icon's
-- carries the node "Menu_Loading"; the in-game menus' carries the pause and
-- results quads; the vehicle select's info model its screens and panels;
-- the platform's model carries the turntable's physics box and stands in
-- for its variants and the advert.
function GetMenuConfig()
    local platform = GcNew.AssetName("hub_platform.mdl")
    return {
        loadingIconGeo = GcNew.AssetName("menu_loading.mdl"), geo = GcNew.AssetName("hub_menu.mdl"),
        vehicleSelectGeo = GcNew.AssetName("menu_vehicle_select.mdl"), inGameGeo = GcNew.AssetName("menu_ingame.mdl"),
        pitChangerGeo = platform, pitChangerAMDGeo = platform, pitChangerZSRGeo = platform, pitAdZSRGeo = platform,
    }
end

-- Team colours: the barriers', HUDs', name HUDs' and track's colour sets,
-- each the neutral colour, then teams 0 to 7, then the emissive scale.
sectorupgrades = sectorupgrades or {}
local function TeamColourSet()
    local v = GcNew.Vec4
    return GcNew.SectorBarrierColours(v(0.5, 0.5, 0.5, 1),
        v(1, 0.2, 0.2, 1), v(0.2, 0.4, 1, 1), v(0.2, 1, 0.2, 1), v(1, 1, 0.2, 1),
        v(1, 0.5, 0, 1), v(0.7, 0.2, 1, 1), v(0.2, 1, 1, 1), v(1, 1, 1, 1), 0)
end
sectorupgrades.SectorBarrierColours = TeamColourSet
sectorupgrades.SectorHUDColours = TeamColourSet
sectorupgrades.NameHUDColours = TeamColourSet
sectorupgrades.SectorTrackColours = TeamColourSet
function sectorupgrades.TeamColourNames()
    return { "Red", "Blue", "Green", "Yellow", "Orange", "Purple", "Cyan", "White" }
end
-- Energy per second a sector gains for its owner and loses to others, by
-- stage; the share of energy that moves on transfer; what pads cost.
function sectorupgrades.OwnerRates() return { ownerRates1 = 1.0, ownerRates2 = 2.0, ownerRates3 = 3.0 } end
function sectorupgrades.OppositionRates()
    return { oppositionRates1 = -1.0, oppositionRates2 = -2.0, oppositionRates3 = -3.0 }
end
function sectorupgrades.TransferEfficiency() return 0.5, 0.75, 1.0 end
function sectorupgrades.BuySectorOptions() return { ResetEnergy = false } end
function sectorupgrades.ChargeCost() return 10, 20, 30 end
function sectorupgrades.DischargeCost() return 10, 20, 30 end
function sectorupgrades.PlasmaCost() return 10, 20, 30 end

-- Vehicle upgrades: no upgrade models on the cars; each level a little
-- stronger than the one below, level 0 the car as configured.
vehicleupgrades = vehicleupgrades or {}
function vehicleupgrades.ShowOnVehicleUpgrades() return false end
function vehicleupgrades.FusionColour() return { 1.0, 1.0, 1.0, 1.0 } end
function vehicleupgrades.TorqueMultipliers()
    return { level0Torque = 1.0, level1Torque = 1.1, level2Torque = 1.2, level3Torque = 1.3 }
end
function vehicleupgrades.BoostMultipliers()
    return { level0Boost = 1.0, level1Boost = 1.25, level2Boost = 1.5, level3Boost = 1.75 }
end
function vehicleupgrades.BurnMultipliers()
    return { level0Burn = 1.0, level1Burn = 1.0, level2Burn = 1.0, level3Burn = 1.0 }
end
-- Energy from skids (per second) and braking (per unit of braking).
function vehicleupgrades.KersConfig()
    return {
        level0SkidGenSpeed = 0.1, level1SkidGenSpeed = 0.15, level2SkidGenSpeed = 0.2, level3SkidGenSpeed = 0.25,
        minSkidApplied = 1.0,
        level0BrakingRate = 1.0e-7, level1BrakingRate = 1.5e-7, level2BrakingRate = 2.0e-7, level3BrakingRate = 2.5e-7,
    }
end
-- Hundredths of an energy unit per level bought.
function vehicleupgrades.UpgradeCosts()
    return { level1UpgradeCost = 25.0, level2UpgradeCost = 50.0, level3UpgradeCost = 75.0 }
end

---------------------------------------------------------------------------
-- The scene: one object per loaded scene, told about each frame and tick.

Scene = Scene or {}
local SceneObject = {}
SceneObject.__index = SceneObject

-- The scenes whose world is a model of the sample content: the track, the
-- hub's garage, and the track again for its lesson.
local kTrackModels = { ring = "ring.mdl", pits_garage_01 = "pits_garage_01.mdl", ring_lesson = "ring.mdl" }

-- The lesson of a scene by the scene's name: a function that builds the
-- module of one player (lessons.lua fills it).
Lessons = Lessons or {}

-- Whether the content has the scene: the game asks before it loads a track
-- named on the command line or in a launch URL.
function Scene.Has(name) return kTrackModels[name] ~= nil end

function Scene:New(name, models, assets)
    local scene = setmetatable({ name = name }, SceneObject)
    local model = kTrackModels[name]
    if model and models and assets then scene.track = models:Load(GcNew.AssetName(model), assets) end
    return scene
end

function SceneObject:HasActivities() return Lessons[self.name] ~= nil end
-- Once per player: the module in the player's lesson scope.
function SceneObject:InitModule(scope, vehicle, vehicles, triggers, physics, billboards, models, parts, flag)
    local lesson = Lessons[self.name]
    return lesson and lesson(scope, vehicle, billboards) or nil
end
-- Speeds a car is put back on the track with, km/h, by reset zone.
function SceneObject:GetResetSpeeds() return { 30.0, 60.0, 90.0, 120.0 } end
function SceneObject:OnLoaded(scope, gpu, list)
    if self.track and list then list:AddAssets({ self.track }) end
end
function SceneObject:PreUpdate(scope, dt) end
function SceneObject:PreTick(scope, dt) end
function SceneObject:PostTick(scope, dt) end
function SceneObject:PostUpdate(scope, dt) end
function SceneObject:DeveloperDraw() end
function SceneObject:Dispose() end

---------------------------------------------------------------------------
-- The race rules of a track: no zones, spawn points or checkpoints of their
-- own, and death heights no car reaches.

GameRules = GameRules or {}
local RulesObject = {}
RulesObject.__index = RulesObject

-- World transforms of the track model's nodes by name.
local function NodeWorlds(model)
    local worlds = {}
    if not model then return worlds end
    for _, node in ModelAsset.Nodes(model) do worlds[node:Name()] = node:World() end
    return worlds
end

function GameRules:New(scene, world)
    local rules = setmetatable({ scene = scene }, RulesObject)
    rules.nodes = NodeWorlds(scene and scene.track)
    return rules
end

function RulesObject:GetJumpZones() return {} end
function RulesObject:IsPointToPoint() return false end
-- The grid: "spawn_01" ... in order, as many as the track has.
function RulesObject:GetSpawnPoints()
    local points = {}
    while self.nodes[string.format("spawn_%02d", #points + 1)] do
        points[#points + 1] = self.nodes[string.format("spawn_%02d", #points + 1)]
    end
    return points
end
-- A gate at each sector's start, "checkpoint_01" the line; a car reset after
-- passing one is put back at its "respawn_NN" point.
function RulesObject:GetCheckpoints()
    local zones = {}
    while true do
        local name = string.format("checkpoint_%02d", #zones + 1)
        local gate = self.nodes[name]
        if not gate then return zones end
        local respawn = self.nodes[string.format("respawn_%02d", #zones + 1)] or gate
        zones[#zones + 1] = GcNew.CheckpointZone(name, respawn, gate, #zones, 0)
    end
end
function RulesObject:GetDeathTooHigh() return 100000.0 end
function RulesObject:GetDeathTooLow() return -100000.0 end
function RulesObject:GetSeaLevel() return 0.0 end

-- Seconds from the race's end to the results' prompt.
function GameRules.ResultsWaitTime() return 2.0 end

-- The results screen's lines as (x, y) of their quads' centres, y up, in
-- the screen's region (19.9 x 11.1 across the view). A line's quad is ten
-- wide with its text in the left half (the markup's lines are half the
-- texture wide), the winner's twice that; a stat stands at the mirror of
-- its label's x. The time trial's rows step down by 0.5 from the first.
local function Line(x, y) return { x, y, 0.0, 0.0 } end
local function Prompts(layout, y)
    layout.resultsPress, layout.resultsConfirmButton, layout.resultsContinue =
        Line(1.0, y), Line(2.2, y), Line(4.0, y)
    layout.resultsRematchPress, layout.resultsRematchButton, layout.resultsRematch =
        Line(1.0, y - 0.7), Line(2.2, y - 0.7), Line(4.0, y - 0.7)
    return layout
end
local function Column(layout, top, step, names)
    for i, name in ipairs(names) do layout[name] = Line(-3.0, top - step * (i - 1)) end
    return layout
end
function GameRules.ResultsData()
    local layout = { resultsWinner = Line(5.0, 4.2), resultsVehicleIdx = Line(2.5, 3.4) }
    Column(layout, 2.5, 0.6, { "resultsRacePosition", "resultsBestLap", "resultsRaceTime", "resultsTopSpeed",
                          "resultsAirTime", "resultsTimeLead" })
    return Prompts(layout, -2.6)
end
function GameRules.ResultsDataTimeTrial()
    local layout = { resultsWinner = Line(5.0, 4.2), resultsVehicleIdx = Line(2.5, 3.4),
                     resultsPosition = Line(-3.0, 2.5), resultsName = Line(1.0, 2.5), resultsTime = Line(7.0, 2.5) }
    Column(layout, 0.2, 0.6, { "resultsTopSpeed", "resultsAirTime" })
    return Prompts(layout, -2.6)
end
function GameRules.ResultsDataCapture()
    -- Without teams the code moves the battled sector down and the sectors up
    -- by 0.5, into the team line's room.
    local layout = { resultsWinner = Line(5.0, 4.2), resultsVehicleIdx = Line(2.5, 3.5),
                     resultsTeamStats = Line(2.5, 3.0), resultsPlayerStats = Line(2.5, 0.0) }
    Column(layout, 2.5, 0.5, { "resultsRacePosition", "resultsRaceTime", "resultsOwnershipTime", "resultsBattledSector" })
    Column(layout, -1.0, 0.5, { "resultsSector1", "resultsSector2", "resultsSector3", "resultsSector4" })
    return Prompts(layout, -3.2)
end

---------------------------------------------------------------------------
-- Race HUD panels drawn through the script GUI: the game makes one object
-- per panel with New(scope, device, assets) and calls its Draw every frame
-- with the context, the layout, the frame step, the start flag and the
-- panel's values, which these keep by name.

local function HudPanel(fields)
    local class = {}
    class.__index = class
    function class:New(scope, device, assets)
        return setmetatable({ scope = scope, device = device, assets = assets, draws = 0 }, class)
    end
    function class:Draw(gui, layout, dt, raceStarted, ...)
        local values = { ... }
        for i, name in ipairs(fields) do self[name] = values[i] end
        self.draws = self.draws + 1
    end
    return class
end
SectorHud = HudPanel({ "names", "bestTimes", "diffTimes", "signs", "owners", "sectorCapture" })
LapTimeHud = HudPanel({ "current", "best", "diff", "sign" })
RaceTimeHud = HudPanel({ "time", "hasTimeLimit" })
PlayerNameHud = HudPanel({ "raceTime", "name", "team", "hudIndex" })
-- The flight read-out gets no layout and no start flag.
FlightHud = HudPanel({})
function FlightHud:Draw(gui, dt, altitude, pitch, roll, upY, heading, speed, motors, inputs, localVelocityY,
                        localVelocityX, modeName, energy, plasma)
    self.altitude, self.heading, self.speed, self.modeName = altitude, heading, speed, modeName
    self.draws = self.draws + 1
end
ControlsHud = HudPanel({ "fusionActive", "boosting", "drsOpen", "energy", "plasma", "levels", "fills" })
-- The sample prompts show no control icons: no tracker to refresh.
function ControlsHud:GetIconTracker()
    return nil
end
function ControlsHud:SetLoadout(slotTexts, slotIcons)
    self.slotTexts, self.slotIcons = slotTexts, slotIcons
    return {}
end
LeaderboardHud = HudPanel({ "count", "teams", "names", "times" })
-- Competition races: the player's PIN, entered with the menu axes.
PinEntry = HudPanel({ "confirm", "horizontal", "vertical" })
function PinEntry:IsFinished()
    return false, nil
end
function PinEntry:InvalidPin() end

-- The shared panels made with New(device, assets) only.
local function SharedHudPanel()
    local class = HudPanel({})
    function class:New(device, assets)
        return setmetatable({ device = device, assets = assets, draws = 0 }, class)
    end
    return class
end
-- Both sector panels ask the frame's record for what they draw; it is not
-- kept, as its texts and vehicle lists belong to the frame.
local function SectorPanel()
    local class = SharedHudPanel()
    function class:Draw(gui, layout, dt, raceStarted, inputs, viewportCount, isSectorGame)
        self.numTeams, self.numVehicles, self.showFinish = inputs:NumTeams(), inputs:NumVehicles(), inputs:ShowFinish()
        self.owners, self.bestTimes = inputs:Owners(), inputs:BestTimesText()
        self.viewportCount, self.isSectorGame = viewportCount, isSectorGame
        self.draws = self.draws + 1
    end
    return class
end
SectorBoxesHud = SectorPanel()
TeamStatsHud = SectorPanel()

-- The layout object that frames every HUD drawing pass.
Layout = {}
Layout.__index = Layout
function Layout:New(scope)
    return setmetatable({ scope = scope, passes = 0, open = false }, Layout)
end
function Layout:BeginLayout()
    self.open = true
end
function Layout:EndLayout()
    self.open = false
    self.passes = self.passes + 1
end
