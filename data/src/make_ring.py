#!/usr/bin/env python3
"""Writes ring.model.json, the source of the track "ring" that the content
tool builds: an oval of 300 x 160 m split into four sectors, its spline, road,
barriers, sea, triggers, point clouds and the nodes the game looks up, and
the grass and the start line it is drawn with (textures by make_textures.py).

    python3 data/src/make_ring.py > data/src/ring.model.json
"""
import json
import math

A, B = 150.0, 80.0       # half axes of the centre line, m
HALF_WIDTH = 7.0         # half the road's width
WALL = 1.5               # barrier height
SAMPLES = 96             # spline points
SEGMENTS = 96            # road and barrier quads round the loop
GRID_SLOTS = 20          # starting places
GRID_FRONT = 0.082       # the pole's place on the loop (0 the line, 1 a lap)
GRID_ROW = 0.012         # between rows, 6 m or more
ROAD_REPEAT = 14.0       # the asphalt texture's length along the road, m
BARRIER_REPEAT = 6.0     # the barrier texture's, m
GRASS_REPEAT = 8.0       # the grass texture's, m
GROUND = (250.0, 160.0)  # half sides of the grass


def centre(t):
    a = 2.0 * math.pi * t
    return A * math.cos(a), B * math.sin(a)


def edge(t, offset):
    # Offset along the in-plane normal of the ellipse.
    a = 2.0 * math.pi * t
    x, z = A * math.cos(a), B * math.sin(a)
    nx, nz = B * math.cos(a), A * math.sin(a)
    n = math.hypot(nx, nz)
    return x + offset * nx / n, z + offset * nz / n


def r(v):
    return round(v, 3)


def repeats(length):
    """Whole texture repeats round the loop for a texture of that length, so
    the texture meets itself at the line."""
    a, b = A, B
    h = ((a - b) / (a + b)) ** 2
    perimeter = math.pi * (a + b) * (1 + 3 * h / (10 + math.sqrt(4 - 3 * h)))
    return max(1, round(perimeter / length))


def strip(t0, t1, steps, inner, outer, y0, y1, uvs=None):
    """A quad strip between two offsets (x, y, z each) and its triangles;
    with uvs, their texture coordinates: u across from inner to outer, v
    along, one texture repeat every ROAD_REPEAT metres."""
    verts, idx = [], []
    along = repeats(ROAD_REPEAT)
    for i in range(steps + 1):
        t = t0 + (t1 - t0) * i / steps
        xi, zi = edge(t, inner)
        xo, zo = edge(t, outer)
        verts += [r(xi), y0, r(zi), r(xo), y1, r(zo)]
        if uvs is not None:
            uvs += [0.0, r(t * along), 1.0, r(t * along)]
    for i in range(steps):
        a, b, c, d = 2 * i, 2 * i + 1, 2 * i + 2, 2 * i + 3
        idx += [a, c, b, b, c, d]
    return verts, idx


def wall(t0, t1, steps, offset, uvs=None):
    """A barrier; with uvs, u along it (a repeat every BARRIER_REPEAT
    metres) and v down from its top."""
    verts, idx = [], []
    along = repeats(BARRIER_REPEAT)
    for i in range(steps + 1):
        t = t0 + (t1 - t0) * i / steps
        x, z = edge(t, offset)
        verts += [r(x), 0.0, r(z), r(x), WALL, r(z)]
        if uvs is not None:
            uvs += [r(t * along), 1.0, r(t * along), 0.0]
    for i in range(steps):
        a, b, c, d = 2 * i, 2 * i + 1, 2 * i + 2, 2 * i + 3
        idx += [a, b, c, b, d, c]
    return verts, idx


# The textures the track's materials sample, by material name (as made by
# make_textures.py).
def texture(name):
    return "rgba=%s.png.rgba.tex" % name


TEXTURES = [texture("track_asphalt"), texture("track_barrier"), texture("track_grass"),
            texture("track_start_line")]
ROAD, BARRIER, GRASS, START_LINE = range(4)


def translate(x, y, z):
    return [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, r(x), r(y), r(z), 1]


def facing_back(t, offset, y):
    """facing's frame turned to look back against the driving direction."""
    m = facing(t, offset, y)
    for i in (0, 2, 8, 10):
        m[i] = -m[i] + 0.0
    return m


def facing(t, offset, y):
    """A frame on the road at t, z along the driving direction, x to its right."""
    a = 2.0 * math.pi * t
    fx, fz = -A * math.sin(a), B * math.cos(a)
    n = math.hypot(fx, fz)
    fx, fz = fx / n, fz / n
    x, z = edge(t, offset)
    # The axes keep six places: rounded to three they are no longer unit
    # length, and the physics refuses such a pose.
    return [round(fz, 6), 0, round(-fx, 6), 0, 0, 1, 0, 0, round(fx, 6), 0, round(fz, 6), 0, r(x), y, r(z), 1]


def main():
    per_sector = SEGMENTS // 4
    physics_materials = ["default"]
    meshes = []
    clouds = []
    render_vertices, render_indices = [], []
    lod_meshes = []
    materials = []
    material_textures = []
    nodes = [{"name": "ring"}]

    def node(name, matrix=None):
        nodes.append({"name": name, "parent": 0, "local": matrix or translate(0, 0, 0)})
        return len(nodes) - 1

    def render_mesh(name, verts, uvs, idx, material, tex):
        base = len(render_vertices) // 5
        first = len(render_indices)
        for i in range(len(verts) // 3):
            render_vertices.extend(verts[3 * i:3 * i + 3] + uvs[2 * i:2 * i + 2])
        render_indices.extend(base + i for i in idx)
        materials.append({"name": material, "technique": "textured"})
        material_textures.append(tex)
        lod_meshes.append({"name": name, "node": node(name), "material": len(materials) - 1,
                           "draw": {"count": len(idx) // 3, "ibOffset": first, "type": 1}})

    for s in range(1, 5):
        t0, t1 = (s - 1) / 4.0, s / 4.0
        road_uvs, inner_uvs, outer_uvs = [], [], []
        road, road_idx = strip(t0, t1, per_sector, -HALF_WIDTH, HALF_WIDTH, 0.0, 0.0, road_uvs)
        physics_materials.append("road_s%d_track_top" % s)
        meshes.append({"name": "road_s%d" % s, "material": len(physics_materials) - 1,
                       "vertices": road, "indices": road_idx})
        inner, inner_idx = wall(t0, t1, per_sector, -HALF_WIDTH, inner_uvs)
        outer, outer_idx = wall(t0, t1, per_sector, HALF_WIDTH, outer_uvs)
        n = len(inner) // 3
        physics_materials.append("wall_s%d_barrier" % s)
        meshes.append({"name": "barrier_s%d" % s, "material": len(physics_materials) - 1,
                       "vertices": inner + outer, "indices": inner_idx + [i + n for i in outer_idx]})
        # Render meshes: the road top and barrier of each sector on their nodes.
        render_mesh("track_s%d_top" % s, road, road_uvs, road_idx, "road_s%d_track_top" % s, ROAD)
        render_mesh("barrier_s%d" % s, inner + outer, inner_uvs + outer_uvs,
                    inner_idx + [i + n for i in outer_idx], "wall_s%d_barrier" % s, BARRIER)
        # Points along the sector's road for the sector's colouring.
        pts = []
        for i in range(per_sector):
            x, z = centre(t0 + (t1 - t0) * (i + 0.5) / per_sector)
            pts.append([r(x), 0.1, r(z)])
        clouds.append({"name": "track_s%d_top" % s, "clusters": [{"points": pts}]})

    # Drawn only: the start line's chequers just over the road, and the grass
    # a little under it.
    half = 1.75 / (repeats(ROAD_REPEAT) * ROAD_REPEAT)
    line, line_idx = strip(-half, half, 1, -HALF_WIDTH, HALF_WIDTH, 0.01, 0.01)
    render_mesh("start_line", line, [0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 1.0, 1.0], line_idx, "start_line", START_LINE)
    gx, gz = GROUND
    ground = [-gx, -0.05, -gz, gx, -0.05, -gz, -gx, -0.05, gz, gx, -0.05, gz]
    ground_uvs = [r(v / GRASS_REPEAT) for v in (-gx, -gz, gx, -gz, -gx, gz, gx, gz)]
    render_mesh("ground", ground, ground_uvs, [0, 2, 1, 1, 2, 3], "ground_grass", GRASS)

    # A patch of ice under sector 2's road: the table key is all after "physics_".
    ice, ice_idx = strip(0.3, 0.45, 6, -HALF_WIDTH, HALF_WIDTH, -2.0, -2.0)
    physics_materials.append("physics_ice_s2_track_bottom")
    meshes.append({"name": "ice_s2", "material": len(physics_materials) - 1, "vertices": ice, "indices": ice_idx})
    # The sea: a car that leaves the world falls into it.
    sea = [-400.0, -30.0, -300.0, 400.0, -30.0, -300.0, -400.0, -30.0, 300.0, 400.0, -30.0, 300.0]
    physics_materials.append("sea_deathtrigger")
    meshes.append({"name": "sea", "material": len(physics_materials) - 1, "vertices": sea,
                   "indices": [0, 2, 1, 1, 2, 3]})

    # Boxes on nodes of their own names.
    px, pz = centre(0.1)
    lx, lz = centre(0.6)
    cx, cz = edge(0.8, HALF_WIDTH + 6.0)
    boxes = [
        {"name": "phys_upgrade_pad_s1_1", "flag": True, "min": [-3, 0, -3], "max": [3, 2, 3], "at": (px, 0, pz)},
        {"name": "lesson_zone_1", "flag": True, "min": [-8, 0, -8], "max": [8, 4, 8], "at": (lx, 0, lz)},
        {"name": "crate_01", "flag": False, "min": [-1, 0, -1], "max": [1, 2, 1], "at": (cx, 0, cz)},
    ]
    for b in boxes:
        node(b["name"], translate(*b.pop("at")))

    # The sector screens face the cars coming toward them (their z looks
    # back along the road), so the text they show reads left to right.
    for s in range(1, 5):
        node("screen_sector_%d" % s, facing_back((s - 0.5) / 4.0, HALF_WIDTH + 12.0, 4.0))
    node("TRACK_UPGRADE_S1_1", translate(px, 0.0, pz))
    node("upgrade_pad_s1_charge_01", translate(px, 0.0, pz))
    ox, oz = edge(0.0, HALF_WIDTH + 20.0)
    node("outro_camera_01", translate(ox, 6.0, oz))
    node("outro_camera_vr_01", translate(ox, 2.0, oz))

    # The grid just past the line, where the race's first result places every
    # car (a car behind it would lose a lap of track distance on crossing it),
    # a gate at each sector's start, and a respawn point a little past each
    # gate (one equal to its gate is none): the rules script reads these nodes.
    # Rows of three, pole first, the last row still past the line and the
    # first short of the upgrade pad.
    for i in range(GRID_SLOTS):
        row, column = divmod(i, 3)
        node("spawn_%02d" % (i + 1), facing(GRID_FRONT - GRID_ROW * row, (-4.5, 0.0, 4.5)[column], 0.8))
    for s in range(4):
        node("checkpoint_%02d" % (s + 1), facing(s / 4.0, 0.0, 0.0))
        node("respawn_%02d" % (s + 1), facing(s / 4.0 + 0.01, 0.0, 0.8))

    # The upgrade markers over each sector's gate, one column per sector:
    # the race shows those of the sector's first upgraded slot.
    kinds = ("UPGRADED", "GIFT", "GIVE", "STEAL", "TAKE", "STAGE1", "STAGE2", "STAGE3")
    for k, kind in enumerate(kinds):
        for s in range(4):
            x, z = edge(s / 4.0, -HALF_WIDTH - 2.0)
            node("TRACK_UPGRADE_%s_S%d" % (kind, s + 1), translate(x, 3.0 + 0.6 * k, z))

    # The centre line, w rising round the loop, for the track-spline camera.
    spline = []
    for i in range(SAMPLES):
        x, z = centre(i / SAMPLES)
        spline.append([r(x), 0.5, r(z), r(i / SAMPLES)])

    description = {
        "model": {
            "name": "ring.mdl",
            "materialPack": "ring.mat",
            "geometries": ["ring.geo"],
            "materials": [{"name": m["name"], "technique": m["technique"]} for m in materials],
            "nodes": nodes,
            "lods": [{"lodSize": 0.1, "meshes": lod_meshes}],
        },
        "geometries": [{
            "name": "ring.geo",
            "streamFormats": [{"name": "pos3_uv2", "streams": [{"stride": 20, "vertices": render_vertices}]}],
            "indices": render_indices,
            "indices32": False,
            "physicsMaterials": physics_materials,
            "physicsMeshes": meshes,
            "physicsBoxes": boxes,
            "curvedPaths": [{"name": "track", "points": spline}],
            "pointClouds": clouds,
        }],
        "materialPack": {
            "name": "ring.mat",
            "shaderPacks": ["material.fxp"],
            "textures": TEXTURES,
            "resourceLists": [[t] for t in range(len(TEXTURES))],
            # The main and motion passes, and the depth pass (shader pass 9)
            # that the depth pre-pass and the shadows draw: the ambient
            # occlusion reads the pre-pass's depth, and without the road and
            # the grass in it saw no ground at a car's or a barrier's foot.
            "materials": [{"name": m["name"], "technique": "textured", "shaderPack": 0,
                           "passMask": 3 | 1 << 9,
                           "state": {"resourceLists": [{"slot": 0, "index": t}]}}
                          for m, t in zip(materials, material_textures)],
        },
    }
    print(json.dumps(description, separators=(",", ":")))


main()
