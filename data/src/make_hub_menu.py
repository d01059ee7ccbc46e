#!/usr/bin/env python3
"""Writes hub_menu.model.json, the source of the sample hub model: a root,
under it the hub's seventeen slot nodes, each carrying a small quad in a
hologram material, but for the six menu faces: each a ring round the hub's
upright axis in the material that samples the menu texture, its u once round
and its v over its height, so the part of the texture the hub gives it (one
menu level's row, 60 times as wide as high) shows at its own proportions,
a floor in a plain material, the camera spots with nothing to draw, the
vehicle's turntable and spawn point, and the vehicle select's scanner (a
hinge over the vehicle carrying an arm, the scanner head and its lens, with
hologram quads on the lens and the two lens arms).

    python3 data/src/make_hub_menu.py > data/src/hub_menu.model.json
"""
import json
import math

from material_pack import MaterialPack


# Slot nodes in slot order: name, x, y (metres, in the hub's own space).
SLOTS = [
    ("Holo_01", -3.0, 2.0), ("Holo_02", 0.0, 2.5), ("Holo_03", 3.0, 2.0),
    ("Menu_Main", 0.0, 1.6), ("Menu_Race", -1.0, 1.6), ("Menu_Quick_Race", 1.0, 1.6),
    # The hub stacks the rings above this, one level apart.
    ("Menu_1", 0.0, -1.0), ("Menu_2", 0.0, -1.0), ("Menu_3", 0.0, -1.0),
    ("Menu_4", 0.0, -1.0), ("Menu_5", 0.0, -1.0), ("Menu_6", 0.0, -1.0),
    ("Menu_0-11", 0.0, 0.6), ("Menu_Template", 0.0, 0.4), ("Menu_Events", 2.0, 0.4),
    ("Menu_Not_Available", 0.0, 0.2), ("Menu_Confirm", 0.0, 0.0),
]
MENU_FACES = {"Menu_1", "Menu_2", "Menu_3", "Menu_4", "Menu_5", "Menu_6"}

# Camera spots: name, x, y, z.
CAMERAS = [
    ("Camera_Main_Menu", 0.0, 1.5, -6.0), ("Camera_Pits_Interest", 0.0, 1.0, 0.0),
    ("Camera_Vehicle", 4.0, 1.2, -4.0), ("Camera_Vehicle_Interest", 4.0, 0.5, 0.0),
    ("Camera_Vehicle_Customise", 5.0, 1.0, -3.0), ("Camera_Vehicle_Customise_Interest", 4.5, 0.5, 0.5),
    ("Camera_Home_Menu", -4.0, 1.5, -5.0), ("Camera_Home_Interest", -4.0, 1.0, 0.0),
    ("Camera_Vehicle_Look", 4.0, 0.6, 0.2),
]

# The turntable and the vehicle's spawn point on it, under Camera_Vehicle_Interest.
PLATFORM = [("pit_changer", 4.0, 0.0, 0.0), ("start_spawn_1", 4.0, 0.3, 0.0)]
# The scanner: name, parent name, x, y, z relative to the parent, and whether
# it carries a hologram quad.
SCANNER = [
    ("Hinge", None, 4.0, 2.5, 0.0, False), ("Arm", "Hinge", 0.0, 0.0, 0.5, False),
    ("Scanner", "Arm", 0.0, -0.3, 0.5, False), ("Lens", "Scanner", 0.0, -0.1, 0.0, False),
    ("Lens_Holo", "Lens", 0.0, -0.05, 0.0, True),
    ("lens_arm_left", "Scanner", -0.2, 0.0, 0.0, False), ("lens_arm_holo_left", "lens_arm_left", 0.0, -0.05, 0.0, True),
    ("lens_arm_right", "Scanner", 0.2, 0.0, 0.0, False), ("lens_arm_holo_right", "lens_arm_right", 0.0, -0.05, 0.0, True),
]

QUAD = [-0.2, -0.2, 0.0, 0, 1, 0.2, -0.2, 0.0, 1, 1, 0.2, 0.2, 0.0, 1, 0, -0.2, 0.2, 0.0, 0, 0]
QUAD_INDICES = [0, 1, 2, 0, 2, 3]

# A menu face: a ring of RING_SEGMENTS quads, its circumference 60 times its
# height as a level's row of the menu texture is, each quad wound as QUAD is.
# u = 0 lies at +z, across the hub from the menu camera (at -z), and grows
# toward -x there. The game's view mirrors x, and the hub turns each ring so
# that its current item stands 25 degrees past u's start: that item, across
# the hub, reads left to right, its neighbours after it.
RING_RADIUS = 3.0
RING_HEIGHT = 2 * math.pi * RING_RADIUS / 60
RING_SEGMENTS = 48


def ring():
    vertices, indices = [], []
    for i in range(RING_SEGMENTS + 1):
        a = 2 * math.pi * i / RING_SEGMENTS
        x, z = -RING_RADIUS * math.sin(a), RING_RADIUS * math.cos(a)
        u = i / RING_SEGMENTS
        vertices += [round(x, 6), -RING_HEIGHT / 2, round(z, 6), u, 1, round(x, 6), RING_HEIGHT / 2, round(z, 6), u, 0]
    for i in range(RING_SEGMENTS):
        b, t, nb, nt = 2 * i, 2 * i + 1, 2 * i + 2, 2 * i + 3
        indices += [b, nb, nt, b, nt, t]
    return vertices, indices


RING, RING_INDICES = ring()

# Material indices.
HOLO, MENU, FLOOR = 0, 1, 2
MATERIALS = [("hologram_glow", "hologram_menu_solid"), ("hologram_menu", "hologram_menu_unlit_strip"),
             ("floor", "hologram_menu_solid")]


def translation(x, y, z=0.0):
    return [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1]


nodes = [{"name": "HubMenu"}]
meshes = []
for name, x, y in SLOTS:
    nodes.append({"name": name, "parent": 0, "local": translation(x, y)})
    if name in MENU_FACES:
        draw = {"count": 2 * RING_SEGMENTS, "type": 1, "vbOffset": len(QUAD) // 5, "ibOffset": len(QUAD_INDICES)}
    else:
        draw = {"count": 2, "type": 1}
    meshes.append({"name": name.lower(), "node": len(nodes) - 1, "material": MENU if name in MENU_FACES else HOLO,
                   "draw": draw})
nodes.append({"name": "Floor", "parent": 0})
meshes.append({"name": "floor", "node": len(nodes) - 1, "material": FLOOR, "draw": {"count": 2, "type": 1}})
for name, x, y, z in CAMERAS:
    nodes.append({"name": name, "parent": 0, "local": translation(x, y, z)})
for name, x, y, z in PLATFORM:
    nodes.append({"name": name, "parent": 0, "local": translation(x, y, z)})
for name, parent, x, y, z, holo in SCANNER:
    at = 0 if parent is None else next(i for i, n in enumerate(nodes) if n["name"] == parent)
    nodes.append({"name": name, "parent": at, "local": translation(x, y, z)})
    if holo:
        meshes.append({"name": name.lower(), "node": len(nodes) - 1, "material": HOLO, "draw": {"count": 2, "type": 1}})

model = {
    "model": {
        "name": "hub_menu.mdl",
        "materialPack": "hub_menu.mat",
        "geometries": ["hub_menu.geo"],
        "materials": [{"name": name, "technique": technique} for name, technique in MATERIALS],
        "nodes": nodes,
        "lods": [{"lodSize": 0.1, "meshes": meshes}],
    },
    "geometries": [{
        "name": "hub_menu.geo",
        "streamFormats": [{"name": "pos3_uv2", "streams": [{"stride": 20, "vertices": QUAD + RING}]}],
        "indices": QUAD_INDICES + RING_INDICES,
    }],
    "materialPack": MaterialPack("hub_menu.mat", MATERIALS),
}

print(json.dumps(model, indent=1))
