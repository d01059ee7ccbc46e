-- The game script: the program runs it from the "game" pack, then calls
-- main(scope, 1) and GlobalGuiFonts().

-- The cars, their configurations, physics and loadouts.
require "vehicles.lua"

-- The hub's menu tree, pages and cameras.
require "hub.lua"

-- The audio script's sound (after the vehicles' GameAudio, which it extends).
require "game_audio.lua"

-- The render pipeline's settings.
require "render.lua"

-- The scene and race-rules classes and the gameplay's settings.
require "gameplay.lua"

-- The sample lesson (after the scene class, whose lesson table it fills).
require "lessons.lua"

-- The track visuals' settings (after the vehicles' GetConfig, which it extends).
require "track_visuals.lua"

-- Splash screens the start-up state shows while the game loads.
uidata = uidata or {}
function uidata.SplashScreens()
    local fade = { ["in"] = 0, out = 0, inDuration = 0.25, holdDuration = 0.5, outDuration = 0.25 }
    return {
        { texture = GcNew.AssetName("rgba=Korvo_studio.tga.rgba.tex"), effect = fade },
        { texture = GcNew.AssetName("rgba=Korvo_title.tga.rgba.tex"), effect = fade },
    }
end

function main(scope, mode)
end

-- Fonts of the script GUI: { name = ..., sizes = { ... } } per font.
function GlobalGuiFonts()
    return {}
end
