#!/usr/bin/env python3
"""Draws the controls pictures of the hub and of the pause menu, the
keyboard's and the gamepad's, each as a full-screen page (the keys or
buttons the game binds, with what they do) and as the hub's prompts panel's
smaller layout, and packs each into the
content's unnamed layer with the content tool:

    python3 data/src/make_controls_pictures.py CONTENTPACK data/assets

Each image becomes "rgba=NAME.png.rgba.tex" (RGBA8). The pages are
opaque; the bottom strip of a full page is left dark for the page's prompts.
"""

from PIL import Image, ImageDraw, ImageFont

from picture_pack import PackPictures

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
BACKGROUND = (8, 24, 40, 255)
KEY = (40, 110, 160, 255)
TEXT = (230, 245, 255, 255)
LABEL = (140, 210, 255, 255)

# (keys, what they do), as the built-in bindings and the gamepad's
# controller file have them.
KEYBOARD = [
    ("Up / W", "accelerate"), ("Down / S", "brake"), ("Left, Right / A, D", "steer"), ("Enter", "accept"),
    ("Escape", "back, pause"), ("Space", "hand brake"), ("Left Shift", "boost"), ("F, G", "plasma, glider"),
    ("1 to 4", "abilities"), ("R (held)", "reset"), ("V, B", "camera, look behind"), ("C", "customise"),
]
GAMEPAD = [
    ("Right trigger", "accelerate"), ("Left trigger", "brake"), ("Left stick", "steer"), ("A", "accept"),
    ("B", "back"),
]


def draw(rows, title, width, height, strip):
    """Two columns of keys (caps) and what they do, under the title."""
    image = Image.new("RGBA", (width, height), BACKGROUND)
    d = ImageDraw.Draw(image)
    line = (height - strip) / 8.5
    d.text((width * 0.04, line * 0.25), title, font=ImageFont.truetype(FONT, int(line * 0.8)), fill=TEXT)
    font = ImageFont.truetype(FONT, max(7, int(line * 0.5)))
    per_column = (len(rows) + 1) // 2
    for i, (keys, action) in enumerate(rows):
        x = width * (0.04 + 0.5 * (i // per_column))
        y = line * (1.5 + i % per_column)
        cap = d.textbbox((0, 0), keys, font=font)
        d.rounded_rectangle((x, y, x + cap[2] + line * 0.4, y + line * 0.8), radius=max(2, int(line * 0.15)),
                            fill=KEY)
        d.text((x + line * 0.2, y + line * 0.4), keys, font=font, fill=TEXT, anchor="lm")
        d.text((x + cap[2] + line * 0.6, y + line * 0.4), action, font=font, fill=LABEL, anchor="lm")
    if strip:
        d.rectangle((0, height - strip, width, height), fill=(0, 0, 0, 255))
    return image


PICTURES = {
    "controls_Keyboard_full": lambda: draw(KEYBOARD, "KEYBOARD", 320, 180, 17),
    "controls_Keyboard": lambda: draw(KEYBOARD, "KEYBOARD", 160, 96, 0),
    "controls_Gamepad_full": lambda: draw(GAMEPAD, "GAMEPAD", 320, 180, 17),
    "controls_Gamepad": lambda: draw(GAMEPAD, "GAMEPAD", 160, 96, 0),
    # The pause menu's controls page for a gamepad (the keyboard's is the
    # hub's full page).
    "Korvo_control_layout_xboxone": lambda: draw(GAMEPAD, "GAMEPAD", 320, 180, 17),
}


PackPictures(PICTURES)
