-- The vehicle scripts: which cars a race may use, each car's configuration,
-- paints and lamps, the physics presets, loadouts and abilities, and the
-- settings every vehicle shares. The game reads every record member by
-- member, so the builders below always fill every member.

-- Slot and track numbers as the game counts them.
local Body = { Exterior = 0, Interior = 1, Wings = 2, Chassis = 3, AeroMain = 11, AeroInner = 12, Boost = 22, Kers = 23 }
local Corner = { SwingarmHinge = 0, Swingarm = 1, Hub = 2, Rim = 3, Tyre = 4 }
local Track = { Flat = 0, Tube = 1, Mixed = 2, Trick = 3, Sprint = 4 }

-- Configuration tables the game asks for by name.
function TryGetGlobal(name)
    local value = rawget(_G, name)
    if type(value) == "table" then return value end
    return nil
end

local function copy(t)
    if type(t) ~= "table" then return t end
    local out = {}
    for k, v in pairs(t) do out[k] = copy(v) end
    return out
end

local function merge(base, changes)
    local out = copy(base)
    for k, v in pairs(changes or {}) do out[k] = copy(v) end
    return out
end

---------------------------------------------------------------------------
-- Physics presets

local function axle(changes)
    return merge({
        tyreType = 0, tyreProfile = 0.45, tyreWidth = 0.225, tyreRadius = 0.5, tyreMass = 20.0,
        tyrePressure = 200000.0, frictionMultiplier = 1.0, noTCForwardsFricMult = 0.0, noTCSidewaysFricMult = 0.0,
        rollFrictionAdd = 0.0, squashSlip = 0.0, superSquashSlip = 0.0, rimStiffness = 0.0,
        normalForceLimit = 20000.0, tyreDampForceLimit = 2000.0, toeIn = 0.0, camber = 0.0, caster = 0.0,
        steerAngleAdd = 0.0, suspension = 0, suspensionCamberTop = 0.0, suspensionCamberBottom = 0.0,
        stabilizerSpringCoefficient = 20000.0, maxSpringLength = 0.2, springCoefficient = 10000.0,
        slowBump = 2000.0, fastBump = 1000.0, slowRebound = 4000.0, fastRebound = 2000.0, magLevRange = 1.0,
        magLevFade = 1.0, magLevForce = 0.0, magLevTouchMultiplier = 1.0, addSteeringAngle = 0.0,
        addAuxSteeringAngle = 0.0, frictionSteering = 0.0, engineSteering = 0.0, espSlipRatio = 0.0,
        espBleedFraction = 0.0, espMaxForce = 0.0, visualTyreWidth = 0.0, visualTyreRadius = 0.0,
        visualRimRadius = 0.0,
    }, changes)
end

-- The physics layer's own default car: two axles, front-wheel drive, six
-- forward gears shifted automatically, ABS on.
local function defaultPhysics()
    return {
        bodyMass = 1100.0,
        bodySize = { 2.27, 0.6575, 4.0665, 0.0 },
        bodyBalance = { 0.50, 0.220, 0.53, 0.0 },
        collision = { type = 0, size = { 0, 0, 0 }, offset = { 0, 0, 0 }, rotation = { 0, 0, 0 }, smoothing = 0.0 },
        maxSteering = 45.0, maxAuxSteering = 0.0, steerAssist = 1.0, auxSteerAssist = 1.0, steerSpeed = 1.0,
        auxSteerSpeed = 1.0, physicalWheelRange = 900.0, joystickAssistMultiplier = 0.0,
        joystickCenteredAssistMultiplier = 0.0, vibrationSpeed = 0.0, forceFeedbackSpeed = 0.0,
        forceFeedbackScale = 0.0,
        numAxles = 2,
        axles = { axle(), axle() },
        wheelTopPositions = {
            { 0.9345, -0.1747, 1.4955, 0.0 }, { -0.9345, -0.1747, 1.4955, 0.0 },
            { 0.9769, -0.1305, -1.7331, 0.0 }, { -0.9769, -0.1305, -1.7331, 0.0 },
        },
        engineCutRPM = 300.0, engineIdleRPM = 500.0, engineRPMLimiter = 8000.0, engineRPMLimiterPenalty = 0.02,
        starterMaxRPM = 800.0, engineBrakeTorqueRatio = 0.07, engineInertiaRatio = 1.0,
        numTorqueSamples = 4,
        torqueCurve = {
            { rpm = 1000.0, torque = 129.5 }, { rpm = 2000.0, torque = 222.00002 },
            { rpm = 4000.0, torque = 370.0 }, { rpm = 8000.0, torque = 259.0 },
        },
        maxTurboPressure = 0.0, clutchTorque = 555.0,
        numGears = 7, drivetrain = 1,
        gearRatios = { 3.9, 5.2, 3.9, 2.6, 1.3, 0.91, 0.65 },
        finalDrive = 5.42, automaticShifting = true, gearUpLimitRPM = 3500.0, gearDownLimitRPM = 2000.0,
        gearChangeTargetRPM = 3000.0, brakeTorque = 2000.0, brakeFrontBalance = 0.6,
        viscousDifferentialCoefficient = 10.0, ackerman = 0.0, tcSlipThreshold = 1.2, tcSlipScale = 0.5,
        tcMaxFuelRestriction = 0.3, tcKmhThreshold = 1.0, aeroCx = 0.35, aeroSx = 2.2, aeroFrontDownforce = 0.0,
        aeroRearDownforce = 0.0, aeroDownforceKmhLimit = 9000.0, drone = false, abs = true, absThreshold = 0.5,
        tractionControl = false, automaticClutch = 6.0,
    }
end

-- The road car: the default with a body to collide with and steered front
-- wheels. The tube variant grips harder.
local function roadPhysics()
    return merge(defaultPhysics(), {
        collision = { type = 1, size = { 2.0, 0.6, 4.0 }, offset = { 0.0, 0.3, 0.0 }, rotation = { 0, 0, 0 },
                      smoothing = 0.2 },
        axles = { axle({ addSteeringAngle = 1.0 }), axle() },
    })
end

local physicsPresets = {
    default = defaultPhysics,
    road = roadPhysics,
    road_tube = function()
        return merge(roadPhysics(), { axles = { axle({ addSteeringAngle = 1.0, frictionMultiplier = 1.2 }),
                                                axle({ frictionMultiplier = 1.2 }) } })
    end,
}

-- Presets sent in as code, kept under their generated names.
local customPresets = {}

function GetVehiclePhysics(preset, trackModification)
    local name = preset
    if trackModification ~= "" and physicsPresets[preset .. "_" .. trackModification] then
        name = preset .. "_" .. trackModification
    end
    local make = physicsPresets[name] or physicsPresets.default
    if not physicsPresets[name] then name = "default" end
    return name, make(), false
end

-- The code is a chunk returning a table of member changes over the default
-- preset; it runs with no globals. Anything else is not accepted.
function GetVehiclePhysicsFromCode(name, code)
    local chunk = loadstring(code, name)
    if not chunk then return "", defaultPhysics(), false end
    setfenv(chunk, {})
    local ok, changes = pcall(chunk)
    if not ok or type(changes) ~= "table" then return "", defaultPhysics(), false end
    local config = merge(defaultPhysics(), changes)
    customPresets[name] = config
    return name, config, false
end

function GetVehiclePhysicsAtSpeed(name, speed)
    if customPresets[name] then return copy(customPresets[name]) end
    return (physicsPresets[name] or physicsPresets.default)()
end

---------------------------------------------------------------------------
-- Car configurations

local function carConfig(changes)
    return merge({
        bodyAssets = {}, cornerAssets = {}, bodyItems = {}, cornerItems = {},
        make = "Korvo", model = "", name = "", raceName = "", raceNumber = 0,
        loadout = "standard", physics = "road", teamColour = "", teamIcon = "",
        paint = "street", lights = "standard", audio = "engine_v6", aero = "standard", booster = "standard",
        hud = "standard", trails = 1, cockpitFov = 70.0, trackPhysics = {}, hasSeparateCapacitor = false,
        firstPersonHudOffset = 0.0,
    }, changes)
end

-- The rally car's own corner parts and capacitor.
local function rallyConfig(changes)
    return carConfig(merge({ model = "Rally", audio = "engine_i4", hasSeparateCapacitor = true,
                             cornerItems = { [Corner.Hub] = 30, [Corner.Rim] = 31, [Corner.Tyre] = 32 } }, changes))
end

local carConfigs = {
    default = carConfig({ model = "GT", name = "Korvo GT", raceName = "GT", raceNumber = 1,
                          bodyAssets = { [Body.Chassis] = GcNew.AssetName("korvo_gt.mdl") },
                          cornerAssets = { [Corner.Tyre] = GcNew.AssetName("korvo_wheel.mdl") },
                          trackPhysics = { [Track.Tube] = "tube" } }),
    korvo_gt_blue = carConfig({ model = "GT", name = "Korvo GT Blue", raceName = "Blue", raceNumber = 7,
                                teamColour = "blue", paint = "blue",
                                bodyItems = { [Body.Chassis] = 1, [Body.Wings] = 10 } }),
    korvo_gt_red = carConfig({ model = "GT", name = "Korvo GT Red", raceName = "Red", raceNumber = 9,
                               teamColour = "red", paint = "red",
                               bodyItems = { [Body.Chassis] = 1, [Body.Wings] = 10 } }),
    korvo_rally = rallyConfig({ name = "Korvo Rally", raceName = "Rally", raceNumber = 3 }),
    korvo_rally_blue = rallyConfig({ name = "Korvo Rally Blue", raceName = "Blue Rally", raceNumber = 8,
                                     teamColour = "blue", paint = "blue" }),
    korvo_rally_red = rallyConfig({ name = "Korvo Rally Red", raceName = "Red Rally", raceNumber = 10,
                                    teamColour = "red", paint = "red" }),
    -- A car assembled from inventory parts: its parts come from the parts.
    assembled = carConfig({ model = "Custom", name = "Custom Vehicle", raceName = "Custom" }),
}

local vehicleSets = {
    all = { "default", "korvo_gt_blue", "korvo_gt_red", "korvo_rally" },
    gt = { "korvo_gt_blue", "korvo_gt_red" },
}
-- Each team has two cars to choose from before the start.
local teamCars = { blue = { "korvo_gt_blue", "korvo_rally_blue" }, red = { "korvo_gt_red", "korvo_rally_red" } }

local function names(list)
    local out = {}
    for i, name in ipairs(list or {}) do out[i] = name end
    return out
end

function GetCarConfigs(set)
    return names(vehicleSets[set or "all"] or (carConfigs[set] and { set }) or vehicleSets.all)
end

function GetTeamCarConfigs(team)
    return names(teamCars[team])
end

function GetCarConfig(name)
    return copy(carConfigs[name] or carConfigs.default)
end

---------------------------------------------------------------------------
-- Paints and lamps

local function flat(r, g, b)
    return { offset = { r, g, b }, amp = { 0, 0, 0 }, freq = { 0, 0, 0 }, phase = { 0, 0, 0 } }
end

local paints = {
    street = { [flat(0.8, 0.8, 0.8)] = 1, [flat(0.1, 0.1, 0.1)] = 1,
               [{ offset = { 0.5, 0.5, 0.5 }, amp = { 0.5, 0.5, 0.5 }, freq = { 1, 1, 1 }, phase = { 0, 0.33, 0.67 } }] = 2 },
    blue = { [flat(0.1, 0.2, 0.9)] = 1 },
    red = { [flat(0.9, 0.1, 0.1)] = 1 },
}

function GetVehiclePaints(name)
    local gradients = {}
    for gradient, chance in pairs(paints[name] or paints.street) do gradients[copy(gradient)] = chance end
    return { cosGradients = gradients }
end

local lamps = {
    standard = {
        brakeOn = { 1.0, 0.05, 0.05, 4.0 }, brakeOff = { 0.3, 0.0, 0.0, 0.5 },
        reverseOn = { 1.0, 1.0, 1.0, 2.0 }, reverseOff = { 0.2, 0.2, 0.2, 0.0 },
        indicatorOn = { 1.0, 0.6, 0.0, 3.0 }, indicatorOff = { 0.3, 0.2, 0.0, 0.0 },
        drivingLampOn = { 1.0, 1.0, 0.9, 2.0 }, drivingLampOff = { 0.2, 0.2, 0.2, 0.0 },
        headlightOn = { 1.0, 1.0, 0.95, 6.0 }, headlightOff = { 0.2, 0.2, 0.2, 0.0 },
        highBeamOn = { 0.9, 0.95, 1.0, 10.0 }, highBeamOff = { 0.2, 0.2, 0.2, 0.0 },
    },
}

function GetVehicleLights(name)
    return copy(lamps[name] or lamps.standard)
end

---------------------------------------------------------------------------
-- Settings every vehicle shares

function GetSpoilerRotation()
    return { innerAeroGroundRotation = 0.25, rearSpoilerGroundRotation = 0.25 }
end

RenderPipe = RenderPipe or {}
function RenderPipe.GetDisintegrate()
    return { disintegrate_end = 3.0, disintegrate_grid = 2.0, disintegrate_normal_detail = 3.0,
             disintegrate_speedA = 0.25, disintegrate_speedB = 0.25, disintegrate_speedC = 0.25,
             disintegrate_noise = 1.0, cameraDistance = 4.0 }
end

HubMenu = HubMenu or {}
function HubMenu.GetTutorialVehicle() return "default" end
function HubMenu.GetCompetitionVehicle() return "korvo_rally" end

---------------------------------------------------------------------------
-- Loadouts and abilities

local AbilityType = { None = 0, SectorEnergyGift = 1, VehicleEngine = 5, VehicleBoost = 8, TrackAbility = 9 }

local loadouts = {
    standard = { slot1 = "engine", slot2 = "boost", slot3 = "", slot4 = "", slotFusion = "",
                 infoRML = "LoadoutInfo_Track.rml", slotsRML = "LoadoutSlots.rml" },
    expomultiplayer = { slot1 = "engine", slot2 = "boost", slot3 = "gift", slot4 = "", slotFusion = "",
                        infoRML = "LoadoutInfo_Track.rml", slotsRML = "LoadoutSlots.rml" },
}

loadout = loadout or {}
function loadout.GetAllLoadouts() return { "standard", "expomultiplayer" } end
function loadout.GetLoadout(name)
    return copy(loadouts[name] or loadouts.standard)
end

local configs = {
    ["abilities/"] = {
        engine = { displayName = "Engine", hudIconTexture = "hud_engine", abilityType = AbilityType.VehicleEngine },
        boost = { displayName = "Boost", hudIconTexture = "hud_boost", abilityType = AbilityType.VehicleBoost },
        gift = { displayName = "Energy Gift", hudIconTexture = "hud_gift", abilityType = AbilityType.SectorEnergyGift },
    },
}

function GetConfig(folder, name)
    local found = configs[folder] and configs[folder][name]
    if found then return copy(found) end
    return { displayName = "", hudIconTexture = "", abilityType = AbilityType.None }
end

---------------------------------------------------------------------------
-- The audio script's vehicles: one object per vehicle, kept over
-- configuration changes.

GameAudio = GameAudio or {}
function GameAudio.New(self)
    return setmetatable({ vehicles = 0 }, { __index = GameAudio })
end

-- No sounds of its own: the world's start and end, music and events pass.
function GameAudio.InitWorld(self, rules) end
function GameAudio.Dispose(self) end
function GameAudio.SetMusic(self, track) end
function GameAudio.OnEvent(self, name) end
function GameAudio.OnVehicleEvent(self, vehicle, name) end

function GameAudio.NewVehicle(audio, vehicle, muted, audioName, freeDrive)
    if vehicle then
        vehicle.audioName = audioName
        return vehicle
    end
    audio.vehicles = audio.vehicles + 1
    return {
        audioName = audioName,
        bumps = 0,
        OnBump = function(self) self.bumps = self.bumps + 1 end,
        Dispose = function(self) audio.vehicles = audio.vehicles - 1 end,
    }
end
