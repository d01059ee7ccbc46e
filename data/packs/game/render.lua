-- Settings of the render pipeline: the pipeline reads the RenderPipe getters
-- when it loads its Lua data, and the scene asks GetAofx every frame. Each
-- returns every member of its record.

local function bloomLayer(repeats, widthCutoff, width68Percent, thresholdHi, thresholdLo, alpha)
    return { repeats = repeats, widthCutoff = widthCutoff, width68Percent = width68Percent,
             thresholdHi = thresholdHi, thresholdLo = thresholdLo, alpha = alpha }
end

RenderPipe = RenderPipe or {}

function RenderPipe.GetBloom()
    return {
        layerFull = bloomLayer(1, 4, 1.5, 8.0, 1.0, 0.2),
        layerHalf = bloomLayer(2, 8, 3.0, 8.0, 1.0, 0.3),
        layerQuarter = bloomLayer(2, 12, 6.0, 8.0, 1.0, 0.4),
        blurryFlares = 0.2, blurryRing = 0.1, sharpRing = 0.05, flaresIntensity = 0.5,
        debugView = false,
    }
end

local function sCurve() return { whiteBoost = 2.5, shoulder = 3.0, slope = 1.5, exposureBias = 1.0 } end
local function twisterCurve() return { key = 0.05, slope = 0.5, bias = 0.95, white = 100.0, exposureBias = 1.0 } end

function RenderPipe.GetTonemap()
    return {
        curveType = 3, -- Log
        doSaturation = true, doLevels = true, doVignette = true,
        vividness = 0.7, exposure = 2.37, gamma = 2.2, saturation = -0.22, hdrSaturation = 0.0,
        vignetteA = 2.0, vignetteB = 0.8,
        inBlack = 19 / 255, inWhite = 227 / 255, inGrey = 1.25, outBlack = 0.0, outWhite = 1.0,
        hdrGamma = 0.75, edrGamma = 1.0, hdrExposure = 1.0, hdrScale = 12.5, edrScale = 1.0, hdrOffset = 0.0,
        linearCurve = { white = 50.0, exposureBias = 1.0 },
        reinhardCurve = { white = 50.0, offset = 1.0, exposureBias = 1.0 },
        logCurve = { crush = 0.0625, fstops = 8.0, exposureBias = 1.0 },
        filmicCurve = { A = 0.22, B = 0.2, C = 0.1, D = 0.2, E = 0.01, F = 0.3, W = 10000.0, exposureBias = 1.0 },
        sCurve = sCurve(),
        s2Curve = { whiteBoost = 1.0, shoulder = 1.9, slope = 3.0, bias = 9.0, white = 65.0, exposureBias = 1.0 },
        sLogCurve = sCurve(),
        twisterCurve = twisterCurve(),
        twisterLogCurve = twisterCurve(),
    }
end

function RenderPipe.GetMotionBlur()
    return { shutterTime = 100.0, allowExtrapolate = false, blurScale = 1.0, blurScaleMode = true,
             enable = true, debugView = false, quality = 2 } -- High
end

local function aoLayer(process, blur, samples, pixelScale, maxRadius, far, farCut)
    return { layerProcess = process, bilateralBlurRadius = blur, sampleCount = samples, pixelScale = pixelScale,
             maxRadius = maxRadius, minRadius = 0.0, distanceFade = 0.5, intensity = 0.6, curve = 1.0,
             nearCut = 0.0, near = 0.01, far = far, farCut = farCut, blurThreshold = 0.03,
             upsampleThreshold = 0.01, normalScale = 0.34, useNormals = false, randomTaps = true }
end

-- Layer process, blur radius and sample count by value: Deinterleave_4 2,
-- Disabled -1; Radius_8 2, None -1; Ultra 3, Medium 1.
function GetAofx()
    return {
        m_enabled = true,
        m_layers = {
            [0] = aoLayer(2, 2, 3, 1.0, 20.0, 900.0, 1000.0),
            aoLayer(-1, -1, 1, 0.5, 0.8, 150.0, 300.0),
            aoLayer(-1, -1, 1, 0.25, 0.8, 150.0, 300.0),
        },
    }
end
