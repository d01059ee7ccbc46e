-- The audio script's sound: the banks of the pack "audio_data", music and
-- the game's events as FMOD events, and each car's engine loop driven by its
-- revolutions. Extends the GameAudio of vehicles.lua (its New and NewVehicle).

GameAudio = GameAudio or {}

local music = {
    CalmReprise = "event:/music/calmreprise",
    Gameplay = "event:/music/gameplay",
    MainTitle = "event:/music/maintitle",
}
local events = {
    menuConfirm = "event:/ui/menuconfirm",
    menuCancel = "event:/ui/menucancel",
    menuScroll = "event:/ui/menuscroll",
    menuVehicleChange = "event:/ui/menuvehiclechange",
    countdown = "event:/race/countdown",
    racestarted = "event:/race/racestarted",
    checkpoint = "event:/race/checkpoint",
    finishline = "event:/race/finishline",
    success = "event:/race/success",
    fail = "event:/race/fail",
}
local vehicleEvents = {
    fusionIgnitionSuccess = "event:/vehicle/fusion",
    fusionIgnitionFail = "event:/vehicle/fusion",
}

-- Without FMOD (nil systems) every call below does nothing.
function GameAudio.PreCache(self, studio, system)
    self.studio = studio
    self.system = system
    if not studio then return end
    -- Each nil when the data has no such bank; its events are then left out.
    self.masterBank = studio:LoadBankFile("master.bank", 0)
    self.vehiclesBank = studio:LoadBankFile("vehicles.bank", 0)
    -- Left at the volume it has: the stand-in may start it at another.
    self.master = studio:GetMasterBus()
end

-- One instance per one-shot event, started again each time: "Release"
-- would stop it at once.
local function OneShot(self, path)
    if not self.masterBank or not path then return end
    self.shots = self.shots or {}
    local e = self.shots[path]
    if not e then
        e = self.studio:CreateEventInstance(path)
        self.shots[path] = e
    end
    if e then e:Start() end
end

function GameAudio.OnEvent(self, name) OneShot(self, events[name]) end
function GameAudio.OnVehicleEvent(self, vehicle, name)
    if self.vehiclesBank then OneShot(self, vehicleEvents[name]) end
end

function GameAudio.SetMusic(self, track)
    if not self.masterBank then return end
    if self.music then
        self.music:Stop(0)
        self.music:Release()
        self.music = nil
    end
    local path = music[track]
    if not path then return end
    self.music = self.studio:CreateEventInstance(path)
    if self.music then self.music:Start() end
end

-- The engine's arguments, in the game's order: revolutions per minute, load
-- (0..1), wind, speed in km/h, then the checkpoint time, gliding, two
-- engine-state values, booster, fusion, the car's place and the local players.
function GameAudio.UpdateVehicle(self, vehicle, dt, time, rpm, load, wind, speed, checkpoint, gliding, a, b,
                                 boosting, fusion, attributes, players)
    if not self.vehiclesBank then return end
    if not vehicle.engine then
        vehicle.engine = self.studio:CreateEventInstance("event:/vehicle/engine")
        if not vehicle.engine then return end
        vehicle.rpm = vehicle.engine:GetParameter("rpm")
        vehicle.load = vehicle.engine:GetParameter("load")
        vehicle.speed = vehicle.engine:GetParameter("speed")
        vehicle.engine:Start()
    end
    vehicle.engine:SetVolume(1)
    -- Heard from where the car is: the bank's distances fade it with the
    -- listener's distance, and its side pans it.
    vehicle.engine:Set3DAttributes(attributes)
    if vehicle.rpm then vehicle.rpm:SetValue(rpm) end
    if vehicle.load then vehicle.load:SetValue(load) end
    if vehicle.speed then vehicle.speed:SetValue(speed) end
end

function GameAudio.MuteVehicle(self, vehicle)
    if vehicle.engine then vehicle.engine:SetVolume(0) end
end

function GameAudio.Dispose(self)
    if self.music then
        self.music:Release()
        self.music = nil
    end
end

function GameAudio.Update(self, listeners) end
