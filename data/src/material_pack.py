"""The material pack of a sample menu model: every material in the main and
the motion pass (the scene's opaque pass is the one without motion blur and
the other with it), on the sample shader pack.

The solid hologram technique samples a picture, which the game gives the
materials it knows; the rest show the holographic screen's background.
"""

PASS_MASK = 3
HOLOGRAM_PICTURE = "rgb=holo_screen_bkg_c.png.rgb&a=holo_screen_bkg_a.png.r&dxt5.tex"


def Material(name, technique):
    material = {"name": name, "technique": technique, "shaderPack": 0, "passMask": PASS_MASK}
    if technique == "hologram_menu_solid":
        material["state"] = {"resourceLists": [{"slot": 0, "index": 0}]}
    return material


def MaterialPack(name, materials):
    pack = {"name": name, "shaderPacks": ["material.fxp"],
            "materials": [Material(n, technique) for n, technique in materials]}
    if any(technique == "hologram_menu_solid" for _, technique in materials):
        pack["textures"] = [HOLOGRAM_PICTURE]
        pack["resourceLists"] = [[0]]
    return pack
