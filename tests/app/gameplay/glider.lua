-- The "physics" table the glider tests run against. Configs[name] is the
-- aero configuration GetVehicleAeroConfig hands out: its four effect lists
-- (jumpDrag, jumpWings, groundDrag, groundWings; a function is called with
-- the frame's scope), hop and jump (records or nil). Seen keeps what the
-- last calls were given; Fail[name] makes that function raise instead.

Configs = {}
Seen = {}
Fail = {}

local function Enter(name)
  Seen[name] = (Seen[name] or 0) + 1
  if Fail[name] then error(Fail[name]) end
end

local function List(value, scope)
  if type(value) == 'function' then return value(scope) end
  return value
end

physics = {}

function physics.GetVehicleAeroConfig(name)
  Enter('GetVehicleAeroConfig')
  Seen.configName = name
  return Configs[name]
end

function physics.DoJumpAero(config, scope, input, speed, row, dt)
  Enter('DoJumpAero')
  Seen.jump = { axis0 = input:GetAxis(0), axis2 = input:GetAxis(2), downforce = input:Downforce(),
                speed = speed, row = row, dt = dt }
  return List(config.jumpDrag, scope), List(config.jumpWings, scope)
end

function physics.DoGroundAero(config, scope, ground, speed, row, dt, blend)
  Enter('DoGroundAero')
  Seen.ground = { ground = ground, speed = speed, row = row, dt = dt, blend = blend }
  return List(config.groundDrag, scope), List(config.groundWings, scope)
end

function physics.GetHopConfig(config, scope, speed)
  Enter('GetHopConfig')
  return config.hop
end

function physics.GetJumpConfig(config, scope)
  Enter('GetJumpConfig')
  return config.jump
end

-- ---- Builders the tests use ---------------------------------------------------

-- A drag box with all four coefficients cd.
function Drag(cd)
  return GcNew.DragEffect(GcNew.Vec4(cd, cd, cd, cd), GcNew.Vec4(0, 0, 1, 0), GcNew.Vec4(2, 1, 4, 0))
end

-- The same, in the frame's scope.
function ScopeDrag(scope, cd)
  return Scope.DragEffect(scope, GcNew.Vec4(cd, cd, cd, cd), GcNew.Vec4(0, 0, 1, 0), GcNew.Vec4(2, 1, 4, 0))
end

function Wing(cl, cd)
  local zero = GcNew.Vec4(0, 0, 0, 0)
  return GcNew.WingEffect(cl, cd, 0, zero, 0, 0, zero, zero, 0, 0)
end

function Hop(members)
  local h = GcNew.HopConfig()
  if members then SetMembers.HopConfig(h, members) end
  return h
end

function Jump(members)
  local j = GcNew.JumpConfig()
  if members then SetMembers.JumpConfig(j, members) end
  return j
end

-- A configuration with one effect of each kind and default tuning.
function Plain()
  return { jumpDrag = { Drag(1) }, jumpWings = { Wing(2, 0.5) }, groundDrag = { Drag(3) },
           groundWings = { Wing(4, 0.25) }, hop = Hop(), jump = Jump() }
end
