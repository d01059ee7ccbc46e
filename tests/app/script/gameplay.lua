-- The game script the gameplay tests run: the tables "Scene" and "GameRules",
-- the objects their "New" makes, and the global functions the gameplay calls.
-- Every function logs its call in Calls ("name arg arg ...", self left out)
-- with its arguments in CallArgs (the same index), and answers from Answers[name] when a test set it (a function is called
-- with the arguments, any other value is returned as it is), else from
-- Defaults[name]. Tests and later scripts add their own functions here.

Calls = {}
CallArgs = {}
Answers = {}
Defaults = {}

local function CallText(name, ...)
  local parts = { name }
  for i = 1, select('#', ...) do
    parts[#parts + 1] = tostring((select(i, ...)))
  end
  return table.concat(parts, ' ')
end

local function Answer(name, ...)
  Calls[#Calls + 1] = CallText(name, ...)
  CallArgs[#Calls] = { n = select('#', ...), ... }
  local answer = Answers[name]
  if answer == nil then answer = Defaults[name] end
  if type(answer) == 'function' then return answer(...) end
  return answer
end

-- Whether calls i and j got equal arguments (objects compare by identity).
function SameArgs(i, j)
  local a, b = CallArgs[i], CallArgs[j]
  if a.n ~= b.n then return false end
  for k = 1, a.n do
    if a[k] ~= b[k] then return false end
  end
  return true
end

function CallsOf(name)
  local count = 0
  for _, text in ipairs(Calls) do
    if text == name or text:sub(1, #name + 1) == name .. ' ' then count = count + 1 end
  end
  return count
end

-- ---- Global functions ----------------------------------------------------------

-- The game's lookup of its global tables.
function TryGetGlobal(name)
  local value = rawget(_G, name)
  if type(value) == 'table' then return value end
end

function GetVehicleInputSettings(...) return Answer('GetVehicleInputSettings', ...) end
function GetVrMenuHeight(...) return Answer('GetVrMenuHeight', ...) end
function GetPhysicsMaterials(...) return Answer('GetPhysicsMaterials', ...) end
function GetVehicleBodyPhysicsMaterial(...) return Answer('GetVehicleBodyPhysicsMaterial', ...) end
function GetCarConfigs(...) return Answer('GetCarConfigs', ...) end
function GetHudConfig(...) return Answer('GetHudConfig', ...) end
function GetAofx(...) return Answer('GetAofx', ...) end
function GetCameraConfig(...) return Answer('GetCameraConfig', ...) end

loadout = {}
function loadout.GetAllAbilities(...) return Answer('GetAllAbilities', ...) end

Defaults.GetVehicleInputSettings = function() return { steerSpeed = 7.0, steerAssist = 0.9 } end
Defaults.GetVrMenuHeight = 1.25
Defaults.GetPhysicsMaterials = function() return {} end
Defaults.GetCarConfigs = function() return { 'red1', 'red2' } end
Defaults.GetAllAbilities = function() return {} end
Defaults.GetCameraConfig = function() return {} end

-- ---- The scene ---------------------------------------------------------------

Scene = {}
SceneObject = {}
SceneObject.__index = SceneObject

function Scene:New(name, models, assets)
  local made = Answer('Scene.New', name, models, assets)
  if made ~= nil then return made end
  return setmetatable({ name = name }, SceneObject)
end

for _, method in ipairs({ 'HasActivities', 'InitModule', 'OnLoaded', 'PreUpdate', 'PreTick', 'PostTick', 'PostUpdate',
                          'DeveloperDraw', 'Dispose' }) do
  SceneObject[method] = function(self, ...) return Answer(method, ...) end
end

Defaults.HasActivities = false

-- ---- The race rules ------------------------------------------------------------

GameRules = {}
RulesObject = {}
RulesObject.__index = RulesObject

function GameRules:New(scene, world)
  local made = Answer('GameRules.New', scene, world)
  if made ~= nil then return made end
  return setmetatable({ scene = scene }, RulesObject)
end

for _, method in ipairs({ 'GetJumpZones', 'IsPointToPoint', 'GetFinishPoint', 'GetSpawnPoints', 'GetCheckpoints',
                          'GetDeathTooHigh', 'GetDeathTooLow', 'GetSeaLevel' }) do
  RulesObject[method] = function(self, ...) return Answer(method, ...) end
end

-- The results screen's layouts, read every frame: not recorded.
function GameRules.ResultsData() return GcNew.ResultsData() end
function GameRules.ResultsDataTimeTrial() return GcNew.ResultsDataTimeTrial() end
function GameRules.ResultsDataCapture() return GcNew.ResultsDataCapture() end

Defaults.GetJumpZones = function() return {} end
Defaults.IsPointToPoint = false
Defaults.GetSpawnPoints = function() return {} end
Defaults.GetCheckpoints = function() return {} end
Defaults.GetDeathTooHigh = 100000.0
Defaults.GetDeathTooLow = -100000.0
Defaults.GetSeaLevel = 0.0
