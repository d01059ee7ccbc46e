"""The material pack of a sample menu model, on the sample shader pack: every
material in the main and the motion pass (the scene's opaque pass is the one
without motion blur and the other with it), but the menu pages' unlit
techniques, which draw over the tonemapped frame (the LDR pass, or the LDR
pass on an HDR display) at the brightness their texture has.

The solid hologram technique samples a picture, which the game gives the
materials it knows; the rest show the holographic screen's background.
"""

PASS_MASK = 3
LDR_PASS_MASK = (1 << 4) | (1 << 13)
HOLOGRAM_PICTURE = "rgb=holo_screen_bkg_c.png.rgb&a=holo_screen_bkg_a.png.r&dxt5.tex"


def Material(name, technique, picture=True):
    passes = LDR_PASS_MASK if technique.startswith("hologram_menu_unlit") else PASS_MASK
    material = {"name": name, "technique": technique, "shaderPack": 0, "passMask": passes}
    if technique == "hologram_menu_solid" and picture:
        material["state"] = {"resourceLists": [{"slot": 0, "index": 0}]}
    return material


def MaterialPack(name, materials):
    """materials: (name, technique) pairs; a solid hologram whose name ends
    in "_rml" shows the markup texture the game binds, not the background."""
    pack = {"name": name, "shaderPacks": ["material.fxp"],
            "materials": [Material(n, technique, not n.endswith("_rml")) for n, technique in materials]}
    if any(technique == "hologram_menu_solid" for _, technique in materials):
        pack["textures"] = [HOLOGRAM_PICTURE]
        pack["resourceLists"] = [[0]]
    return pack
