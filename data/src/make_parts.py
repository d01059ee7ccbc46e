#!/usr/bin/env python3
"""Writes the JSON sources of the small part models the game loads by name:
the car's upgrade models, each a root node carrying a small quad and the
stage and effect nodes the upgrades system looks up, the four models that
stand on a track's sector checkpoints once the sector is upgraded, and one
model for each part of the parts catalogue (assets/vehicleparts.json), which
the car streams as "<model_asset>.lua.mdl".

    python3 data/src/make_parts.py data/src
"""
import json
import sys

PARTS = {
    "vehicle_upgrade_boost_01.dae": ["boost_upgrade_stage_1", "boost_upgrade_stage_2", "boost_upgrade_stage_3",
                                     "effect_boost_stage_0", "effect_boost_stage_1", "effect_boost_stage_2",
                                     "effect_boost_stage_3"],
    "vehicle_upgrade_tyre_02.dae": ["tyre_upgrades", "tyre_rr_upgrade_stage1", "tyre_rr_upgrade_stage2",
                                    "tyre_rr_upgrade_stage3"],
    "vehicle_upgrade_capacitor_01.dae": ["capacitor_stage_0", "capacitor_stage_1", "capacitor_stage_2",
                                         "capacitor_stage_3"],
    "track_upgrade_gift_01.dae": [],
    "track_upgrade_give_01.dae": [],
    "track_upgrade_steal_01.dae": [],
    "track_upgrade_take_01.dae": [],
}

with open("%s/../assets/vehicleparts.json" % sys.argv[1]) as catalogue:
    for item in json.load(catalogue):
        PARTS[item["model_asset"] + ".lua"] = []


def part(name, nodes):
    quad = [-0.2, 0.0, -0.2, 0, 0, 0.2, 0.0, -0.2, 1, 0, 0.2, 0.0, 0.2, 1, 1, -0.2, 0.0, 0.2, 0, 1]
    return {
        "model": {
            "name": name + ".mdl",
            "materialPack": name + ".mat",
            "geometries": [name + ".geo"],
            "materials": [{"name": "part", "technique": "standard"}],
            "nodes": [{"name": "root"}] + [{"name": n, "parent": 0} for n in nodes],
            "lods": [{"lodSize": 0.1, "meshes": [{"name": "part", "node": 0, "draw": {"count": 2, "type": 1}}]}],
        },
        "geometries": [{
            "name": name + ".geo",
            "streamFormats": [{"name": "pos3_uv2", "streams": [{"stride": 20, "vertices": quad}]}],
            "indices": [0, 2, 1, 0, 3, 2],
        }],
        "materialPack": {
            "name": name + ".mat",
            "shaderPacks": ["material.fxp"],
            "materials": [{"name": "part", "technique": "standard", "shaderPack": 0, "passMask": 515}],
        },
    }


for name, nodes in PARTS.items():
    with open("%s/%s.model.json" % (sys.argv[1], name), "w") as f:
        json.dump(part(name, nodes), f, indent=1)
        f.write("\n")
