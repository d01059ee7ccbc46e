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

function GetPhysicsMaterials()
    return {}
end

-- A zero record, whole: the cameras keep their own settings.
function GetCameraConfig()
    return GcNew.CameraConfig()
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

---------------------------------------------------------------------------
-- Interface settings

uidata = uidata or {}
function uidata.GetUIInputDeadzone() return 0.0 end
function uidata.CaptureEndsFlashTime() return 0.0 end
-- Seconds a button is held to restart a lap, and the upgrade menu's time out.
function uidata.RestartLapHoldTime() return 1.0 end
function uidata.AbilityUpgradeMenuTimeout() return 5.0 end

-- Team colours: none beyond the defaults.
sectorupgrades = sectorupgrades or {}
function sectorupgrades.SectorBarrierColours() return {} end
function sectorupgrades.SectorHUDColours() return {} end
function sectorupgrades.NameHUDColours() return {} end
function sectorupgrades.SectorTrackColours() return {} end
function sectorupgrades.TeamColourNames() return {} end

vehicleupgrades = vehicleupgrades or {}

---------------------------------------------------------------------------
-- The scene: one object per loaded scene, told about each frame and tick.

Scene = Scene or {}
local SceneObject = {}
SceneObject.__index = SceneObject

function Scene:New(name, models, assets)
    return setmetatable({ name = name }, SceneObject)
end

function SceneObject:HasActivities() return false end
function SceneObject:OnLoaded() end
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

function GameRules:New(scene, world)
    return setmetatable({ scene = scene }, RulesObject)
end

function RulesObject:GetJumpZones() return {} end
function RulesObject:IsPointToPoint() return false end
function RulesObject:GetSpawnPoints() return {} end
function RulesObject:GetCheckpoints() return {} end
function RulesObject:GetDeathTooHigh() return 100000.0 end
function RulesObject:GetDeathTooLow() return -100000.0 end
function RulesObject:GetSeaLevel() return 0.0 end
