#!/usr/bin/env python3
"""Writes menu_vehicle_select.model.json, the source of the sample vehicle
select info model: the root "menu_vehicle_select" and under it the info
panel's nodes. The two background screens carry hologram quads; the text and
graphics plates and the two detail-panel spots carry nothing to draw.

    python3 data/src/make_menu_vehicle_select.py > data/src/menu_vehicle_select.model.json
"""
import json

from material_pack import MaterialPack


ROOT = "menu_vehicle_select"
SCREENS = ["screen_bkg_01", "screen_bkg_02"]
PLATES = (["pos1_text_%d" % i for i in range(1, 11)] + ["pos1_graphics_%d" % i for i in range(1, 11)] +
          ["pos2_text_%d" % i for i in range(1, 6)] + ["pos2_graphics_%d" % i for i in range(1, 6)] +
          ["text_vehicle_details_01", "text_vehicle_details_02"])

QUAD = [-0.5, -0.3, 0.0, 0, 1, 0.5, -0.3, 0.0, 1, 1, 0.5, 0.3, 0.0, 1, 0, -0.5, 0.3, 0.0, 0, 0]
MATERIALS = [("hologram_screen", "hologram_menu_solid")]


def translation(x, y, z=0.0):
    return [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1]


# Beside the vehicle's spawn point of the hub model.
nodes = [{"name": ROOT, "local": translation(5.5, 1.0, 0.0)}]
meshes = []
for i, name in enumerate(SCREENS):
    nodes.append({"name": name, "parent": 0, "local": translation(0.0, 0.0, 0.1 * i)})
    meshes.append({"name": name, "node": len(nodes) - 1, "material": 0, "draw": {"count": 2, "type": 1}})
for i, name in enumerate(PLATES):
    nodes.append({"name": name, "parent": 0, "local": translation(0.0, 0.6 - 0.04 * i)})

model = {
    "model": {
        "name": "menu_vehicle_select.mdl",
        "materialPack": "menu_vehicle_select.mat",
        "geometries": ["menu_vehicle_select.geo"],
        "materials": [{"name": name, "technique": technique} for name, technique in MATERIALS],
        "nodes": nodes,
        "lods": [{"lodSize": 0.1, "meshes": meshes}],
    },
    "geometries": [{
        "name": "menu_vehicle_select.geo",
        "streamFormats": [{"name": "pos3_uv2", "streams": [{"stride": 20, "vertices": QUAD}]}],
        "indices": [0, 1, 2, 0, 2, 3],
    }],
    "materialPack": MaterialPack("menu_vehicle_select.mat", MATERIALS),
}

print(json.dumps(model, indent=1))
