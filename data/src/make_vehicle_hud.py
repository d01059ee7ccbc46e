#!/usr/bin/env python3
"""Writes vehicle_hud.model.json, the source of the sample 3D vehicle HUD:
a root that is no HUD part and, under it, a node for each HUD part the sample
race shows, each carrying a small quad. Text parts use the "_rml" material,
which samples the HUD's markup texture; the rest a plain hologram material.

    python3 data/src/make_vehicle_hud.py > data/src/vehicle_hud.model.json
"""
import json

from material_pack import MaterialPack

# Part nodes: name, x (to the driver's right), y (metres, in the HUD's own
# space), markup text or not.
PARTS = [
    ("SPEED_TEXT", -0.30, 0.20, True), ("SPEED_NUMBER", -0.30, 0.14, True),
    ("LAP_TEXT", 0.30, 0.20, True), ("LAP_NUMBER", 0.30, 0.14, True),
    ("POSITION_TEXT", 0.30, 0.08, True), ("POSITION_NUMBER", 0.30, 0.02, True),
    ("ENERGY_TEXT", -0.30, 0.02, True), ("ENERGY_METER_TEXT", -0.30, -0.04, True),
    ("ENERGY_FULL_TEXT", -0.30, -0.04, True), ("ENERGY_UNITS", -0.20, -0.10, False),
    ("ENERGY_UNITS_SECTOR_BONUS", -0.20, -0.14, False),
    ("METER_STORAGE_STAGE_0", -0.15, -0.18, False), ("METER_STORAGE_STAGE_1", -0.05, -0.18, False),
    ("METER_STORAGE_STAGE_2", 0.05, -0.18, False), ("METER_STORAGE_STAGE_3", 0.15, -0.18, False),
    ("FRAME_LEFT", -0.40, 0.0, False), ("FRAME_RIGHT", 0.40, 0.0, False),
    ("GRAVITY_TEXT", 0.0, 0.26, True), ("GRAVITY_ARROW", 0.0, 0.30, False), ("GRAVITY_ARROW_3D", 0.0, 0.30, False),
    ("SECTOR", 0.0, 0.36, False), ("SECTOR_END_LEFT", -0.12, 0.36, False), ("SECTOR_END_RIGHT", 0.12, 0.36, False),
    ("SECTOR_01", -0.09, 0.40, False), ("SECTOR_02", -0.03, 0.40, False),
    ("SECTOR_03", 0.03, 0.40, False), ("SECTOR_04", 0.09, 0.40, False),
    ("WRONGWAY_TEXT", 0.0, 0.10, True), ("RESET_TEXT", 0.0, 0.04, True), ("RESET_XBOX360", 0.0, -0.02, False),
    ("TYRE_HEAT_RL", -0.35, -0.25, False), ("TYRE_HEAT_RR", 0.35, -0.25, False),
    ("ENGINE_HEAT", 0.0, -0.25, False), ("STEERING_WHEEL", 0.0, -0.32, False),
    ("VEHICLE_POSITION_MARKER_1", 0.0, 0.46, False),
    ("VU_TOP_LEFT_ATTACH", -0.45, 0.15, False), ("VU_BOTTOM_LEFT_ATTACH", -0.45, -0.15, False),
    ("VU_TOP_RIGHT_ATTACH", 0.45, 0.15, False), ("VU_BOTTOM_RIGHT_ATTACH", 0.45, -0.15, False),
    ("SU_SECTORS", 0.0, 0.0, False),
]

# The car's frame is right-handed with its x axis to the car's left (the
# left wheels sit at +x) and the game's view mirrors x, so the driver's right
# is -x: the parts above are listed as the driver sees them and placed at -x,
# and each quad's texture runs toward -x, so its text reads left to right.
QUAD = [-0.02, -0.02, 0.0, 1, 1, 0.02, -0.02, 0.0, 0, 1, 0.02, 0.02, 0.0, 0, 0, -0.02, 0.02, 0.0, 1, 0]


def translation(x, y):
    return [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -x, y, 0, 1]


nodes = [{"name": "VehicleHud"}]
meshes = []
for i, (name, x, y, text) in enumerate(PARTS):
    nodes.append({"name": name, "parent": 0, "local": translation(x, y)})
    meshes.append({"name": name.lower(), "node": i + 1, "material": 1 if text else 0,
                   "draw": {"count": 2, "type": 1}})

model = {
    "model": {
        "name": "vehicle_hud.mdl",
        "materialPack": "vehicle_hud.mat",
        "geometries": ["vehicle_hud.geo"],
        "materials": [{"name": "hud_glow", "technique": "hologram_menu_solid"},
                      {"name": "hud_text_rml", "technique": "hologram_menu_solid"}],
        "nodes": nodes,
        "lods": [{"lodSize": 0.1, "meshes": meshes}],
    },
    "geometries": [{
        "name": "vehicle_hud.geo",
        "streamFormats": [{"name": "pos3_uv2", "streams": [{"stride": 20, "vertices": QUAD}]}],
        "indices": [0, 1, 2, 0, 2, 3],
    }],
    "materialPack": MaterialPack("vehicle_hud.mat", [("hud_glow", "hologram_menu_solid"),
                                                     ("hud_text_rml", "hologram_menu_solid")]),
}

print(json.dumps(model, indent=1))
