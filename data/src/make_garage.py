#!/usr/bin/env python3
"""Writes pits_garage_01.model.json, the source of the sample hub's world: the
garage's back and side walls around the hub (the hub model has the floor).

    python3 data/src/make_garage.py > data/src/pits_garage_01.model.json
"""
import json

HALF = 12.0    # half the garage's width and depth, metres
HEIGHT = 6.0   # the walls' height

# Quads as four corners (x, y, z); uvs follow the corners' order.
QUADS = [
    ("garage_wall_back", [(-HALF, 0.0, HALF), (HALF, 0.0, HALF), (HALF, HEIGHT, HALF), (-HALF, HEIGHT, HALF)]),
    ("garage_wall_left", [(-HALF, 0.0, -HALF), (-HALF, 0.0, HALF), (-HALF, HEIGHT, HALF), (-HALF, HEIGHT, -HALF)]),
    ("garage_wall_right", [(HALF, 0.0, HALF), (HALF, 0.0, -HALF), (HALF, HEIGHT, -HALF), (HALF, HEIGHT, HALF)]),
]
UVS = [(0, 1), (1, 1), (1, 0), (0, 0)]

vertices, indices = [], []
nodes = [{"name": "PitsGarage"}]
meshes = []
for i, (name, corners) in enumerate(QUADS):
    base = len(vertices) // 5
    for (x, y, z), (u, v) in zip(corners, UVS):
        vertices += [x, y, z, u, v]
    first = len(indices)
    indices += [base, base + 1, base + 2, base, base + 2, base + 3]
    nodes.append({"name": name, "parent": 0})
    meshes.append({"name": name, "node": len(nodes) - 1, "material": 0,
                   "draw": {"count": 2, "ibOffset": first, "type": 1}})

model = {
    "model": {
        "name": "pits_garage_01.mdl",
        "materialPack": "pits_garage_01.mat",
        "geometries": ["pits_garage_01.geo"],
        "materials": [{"name": "garage", "technique": "standard"}],
        "nodes": nodes,
        "lods": [{"lodSize": 0.1, "meshes": meshes}],
    },
    "geometries": [{
        "name": "pits_garage_01.geo",
        "streamFormats": [{"name": "pos3_uv2", "streams": [{"stride": 20, "vertices": vertices}]}],
        "indices": indices,
    }],
    "materialPack": {
        "name": "pits_garage_01.mat",
        "shaderPacks": ["material.fxp"],
        "materials": [{"name": "garage", "technique": "standard", "shaderPack": 0, "passMask": 515}],
    },
}

print(json.dumps(model, indent=1))
