#!/usr/bin/env python3
"""Writes hub_platform.model.json, the source of the sample hub platform: a
root, the turntable's deck with a flat quad, and the physics box the hub's
kinematic body is built from, placed on the deck's node.

    python3 data/src/make_hub_platform.py > data/src/hub_platform.model.json
"""
import json

from material_pack import MaterialPack


QUAD = [-1.5, 0.0, -1.5, 0, 1, 1.5, 0.0, -1.5, 1, 1, 1.5, 0.0, 1.5, 1, 0, -1.5, 0.0, 1.5, 0, 0]
MATERIALS = [("platform", "hologram_menu_solid")]

model = {
    "model": {
        "name": "hub_platform.mdl",
        "materialPack": "hub_platform.mat",
        "geometries": ["hub_platform.geo"],
        "materials": [{"name": name, "technique": technique} for name, technique in MATERIALS],
        "nodes": [{"name": "HubPlatform"}, {"name": "platform_deck", "parent": 0}],
        "lods": [{"lodSize": 0.1, "meshes": [{"name": "platform_deck", "node": 1, "material": 0,
                                              "draw": {"count": 2, "type": 1}}]}],
    },
    "geometries": [{
        "name": "hub_platform.geo",
        "streamFormats": [{"name": "pos3_uv2", "streams": [{"stride": 20, "vertices": QUAD}]}],
        "indices": [0, 1, 2, 0, 2, 3],
        "physicsMaterials": ["default"],
        "physicsBoxes": [{"name": "platform_deck", "flag": False, "material": 0,
                          "min": [-1.5, -0.2, -1.5], "max": [1.5, 0.0, 1.5]}],
    }],
    "materialPack": MaterialPack("hub_platform.mat", MATERIALS),
}

print(json.dumps(model, indent=1))
