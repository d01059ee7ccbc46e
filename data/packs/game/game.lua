-- The game script: the program runs it from the "game" pack, then calls
-- main and GlobalGuiFonts.
function main()
end

function GlobalGuiFonts()
end
