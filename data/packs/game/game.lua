-- The game script: the program runs it from the "game" pack, then calls
-- main(scope, 1) and GlobalGuiFonts().

-- Splash screens the start-up state shows while the game loads.
uidata = uidata or {}
uidata.SplashScreens = {}

function main(scope, mode)
end

-- Fonts of the script GUI: { name = ..., sizes = { ... } } per font.
function GlobalGuiFonts()
    return {}
end
