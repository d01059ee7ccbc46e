#!/usr/bin/env python3
"""Draws the start-up splash images (the studio's card, then the game's
name, which the hub's first-run page shows too) and the track carousel's
pictures of the sample tracks, and packs each into the content's unnamed
layer with the content tool:

    python3 data/src/make_menu_pictures.py CONTENTPACK data/assets

The splash images sit on black, as the sequence fades them in from black.
"""
import math

from PIL import Image, ImageDraw, ImageFont

from picture_pack import PackPictures

BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
PLAIN = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
WHITE = (235, 245, 255, 255)
BLUE = (60, 150, 230, 255)
RED = (220, 50, 40, 255)


def centred(d, xy, text, font, fill):
    d.text(xy, text, font=font, fill=fill, anchor="mm")


def studio():
    image = Image.new("RGBA", (320, 128), (0, 0, 0, 255))
    d = ImageDraw.Draw(image)
    d.ellipse((24, 34, 84, 94), outline=BLUE, width=6)
    d.ellipse((40, 50, 68, 78), fill=RED)
    centred(d, (190, 56), "TAVIK", ImageFont.truetype(BOLD, 44), WHITE)
    centred(d, (190, 94), "an engine of its own", ImageFont.truetype(PLAIN, 14), BLUE)
    return image


def title():
    width, height = 480, 270
    image = Image.new("RGBA", (width, height), (0, 0, 0, 255))
    d = ImageDraw.Draw(image)
    # Two racing stripes across, under the name.
    for offset, colour in ((0, RED), (10, BLUE)):
        y = 168 + offset
        d.polygon([(40, y), (width - 40, y - 24), (width - 40, y - 18), (40, y + 6)], fill=colour)
    centred(d, (width // 2, 96), "KORVO", ImageFont.truetype(BOLD, 72), WHITE)
    centred(d, (width // 2, 150), "VIRAZE ZERERA", ImageFont.truetype(BOLD, 30), WHITE)
    centred(d, (width // 2, 222), "a racing game", ImageFont.truetype(PLAIN, 16), BLUE)
    return image


def track(name, detail, clockwise):
    """The track's name over its oval, start line and way round. The hub's
    menu ring passes in front of a panel's lower quarter, so that stays
    clear."""
    width, height = 256, 144
    image = Image.new("RGBA", (width, height), (8, 24, 40, 255))
    d = ImageDraw.Draw(image)
    d.text((12, 4), name, font=ImageFont.truetype(BOLD, 20), fill=WHITE)
    d.text((12, 28), detail, font=ImageFont.truetype(PLAIN, 11), fill=(140, 210, 255, 255))
    box = (56, 50, 200, 102)
    d.rounded_rectangle(box, radius=26, outline=(150, 160, 170, 255), width=10)
    d.rounded_rectangle(box, radius=26, outline=WHITE, width=2)
    for i in range(4):
        d.rectangle((124 + 4 * (i % 2), 90 + 3 * i, 128 + 4 * (i % 2), 92 + 3 * i), fill=(0, 0, 0, 255))
    # The way round, along the top straight.
    y, tip = 55, (148 if clockwise else 108)
    d.line((108 if clockwise else 148, y, tip, y), fill=RED, width=3)
    back = -8 if clockwise else 8
    d.polygon([(tip, y), (tip + back, y - 5), (tip + back, y + 5)], fill=RED)
    return image


PICTURES = {
    "Korvo_studio": (studio, ".tga"),
    "Korvo_title": (title, ".tga"),
    "track_ring": (lambda: track("RING", "Test Circuit  -  Easy", True), ".png"),
    "track_ring_reverse": (lambda: track("RING REVERSE", "Test Circuit  -  Easy", False), ".png"),
}

PackPictures(PICTURES)
