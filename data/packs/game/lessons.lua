-- The sample lesson on "ring": a scene of its own ("ring_lesson", the ring's
-- model) whose module drives the car through steps that end by themselves,
-- so it runs to its end with nobody at the controls. Started by naming its
-- race table as the track: -track ring_lesson. It shows no instructions
-- screen: that waits for the player's brake press.

-- One exercise per objective: each logs its own result as it ends. No
-- results screen: a passed exercise goes on without a confirm press.
local function Exercise(scope, id, name, objective)
    return Scope.SimulationActivity(scope, scope, id, name, nil, nil, nil, 1, 1,
        { GcNew.ObjectiveTrack({ objective }) }, {}, nil, false)
end

function Lessons.ring_lesson(scope, vehicle, billboards)
    local car = vehicle:Id()
    -- Gates are counted as the car's checkpoint record counts them: the grid
    -- is past the line, which counts from the start.
    local steps = {
        -- At once: no countdown to sit through.
        { "Start", Scope.StartRaceObjective(scope) },
        { "Up to speed", Scope.SetSpeedObjective(scope, car, 60) },
        { "Throttle", Scope.SetRangeInputObjective(scope, "accel", 1) },
        { "Roll on", Scope.TimeoutObjective(scope, 2) },
        { "Next gate", Scope.PastTrackPointObjective(scope, car, 2, "respawn_02", false, 0) },
        { "Last sector", Scope.TeleportToTrackPointObjective(scope, car, "respawn_04", 80) },
        { "Finish the lap", Scope.FinishLapObjective(scope, car, 4, 60) },
    }
    local activities = {}
    for i, step in ipairs(steps) do activities[i] = Exercise(scope, i, step[1], step[2]) end
    return Scope.TutorialModule(scope, scope, activities, "Driving", billboards, nil)
end

ring_lesson = {}
function ring_lesson.Scene() return "ring_lesson" end
-- One car, the local player's, on one lap: no car choice, no rivals.
function ring_lesson.ModifyRaceRules(rules)
    SetMembers.RaceRules(rules, { numRacers = 1, numLaps = 1, winCondition = GameRules.TimeTrial,
                                  inGameVehicleSelect = false })
    return rules, 1
end

-- The hub's tutorial page starts the sample lesson through this table.
charge_tutorial = ring_lesson
