-- The track visuals' settings: the sector screens' width and the hologram
-- cells' look, which the renderer asks for as
-- GetConfig("config/", "TrackEffectsVisual").

uidata = uidata or {}
function uidata.TrackSectorBillboardWidth() return 12.0 end

local trackEffectsVisual = {
    cellUvScaleX = 0.8, cellUvScaleY = 1.2, cellDirectionGamma = 100.0,
    cellShrinkThreshold = 0.33, cellShrinkVelocity = 4.695, cellEdgeHardness = 2.0,
    cellEdgeShift = 0.5, cellEmissive = 100.0, cellOpacity = 0.5,
}

local configOf = GetConfig
function GetConfig(folder, name)
    if folder == "config/" and name == "TrackEffectsVisual" then
        local t = {}
        for k, v in pairs(trackEffectsVisual) do t[k] = v end
        return t
    end
    return configOf(folder, name)
end
