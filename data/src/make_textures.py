#!/usr/bin/env python3
"""Draws the sample track's and car's textures as PNG images and packs each
into the content's unnamed layer with the content tool: asphalt with its
lane lines and kerbs, the start line's chequers, grass, the barrier panels
and the car's paint with its number.

    python3 data/src/make_textures.py CONTENTPACK data/assets

Each image becomes "rgba=NAME.png.rgba.tex" (RGBA8). The noise is seeded, so
a second run writes the same files.
"""
import random

from PIL import Image, ImageDraw, ImageFilter, ImageFont

from picture_pack import PackPictures

SIZE = 256


def noise(size, seed, low, high, blur):
    """Grey speckle of the given range, softened so it tiles without edges
    that would shimmer at a distance (the textures have no mip levels)."""
    rng = random.Random(seed)
    image = Image.new("L", (size, size))
    image.putdata([rng.randint(low, high) for _ in range(size * size)])
    # Blur a tiled copy so the edges wrap.
    tiled = Image.new("L", (size * 3, size * 3))
    for x in range(3):
        for y in range(3):
            tiled.paste(image, (x * size, y * size))
    return tiled.filter(ImageFilter.GaussianBlur(blur)).crop((size, size, size * 2, size * 2))


def tinted(grey, colour):
    """A grey image as shades of a colour (grey 128 gives the colour)."""
    bands = [grey.point(lambda v, c=c: min(255, v * c // 128)) for c in colour]
    return Image.merge("RGB", bands).convert("RGBA")


def asphalt():
    """Across the road (u) from the inner edge to the outer, 14 m; along it
    (v) one repeat every 14 m: the kerbs' blocks, the edge lines and one
    dash of the centre line with its gap."""
    image = tinted(noise(SIZE, 1, 80, 176, 0.8), (150, 150, 154))
    draw = ImageDraw.Draw(image)
    kerb = SIZE * 3 // 100
    for block in range(8):
        colour = (200, 30, 30, 255) if block % 2 == 0 else (235, 235, 235, 255)
        y0, y1 = block * SIZE // 8, (block + 1) * SIZE // 8 - 1
        draw.rectangle((0, y0, kerb - 1, y1), fill=colour)
        draw.rectangle((SIZE - kerb, y0, SIZE - 1, y1), fill=colour)
    line = SIZE // 64
    for x in (kerb + line, SIZE - kerb - 2 * line):
        draw.rectangle((x, 0, x + line - 1, SIZE - 1), fill=(225, 225, 215, 255))
    centre = SIZE // 2 - line // 2
    draw.rectangle((centre, 0, centre + line - 1, SIZE // 2 - 1), fill=(225, 225, 215, 255))
    return image


def start_line():
    """Two rows of chequers across the road."""
    image = Image.new("RGBA", (SIZE, SIZE // 4))
    draw = ImageDraw.Draw(image)
    square = SIZE // 16
    for x in range(16):
        for y in range(4):
            colour = (240, 240, 240, 255) if (x + y) % 2 == 0 else (20, 20, 20, 255)
            draw.rectangle((x * square, y * square, (x + 1) * square - 1, (y + 1) * square - 1), fill=colour)
    return image


def grass():
    return tinted(noise(SIZE, 2, 70, 190, 1.5), (70, 110, 45))


def barrier():
    """Along the barrier (u) one repeat every 6 m, red and white panels; up
    it (v, 0 at the top) a dark rail over the panels."""
    image = Image.new("RGBA", (SIZE, SIZE))
    draw = ImageDraw.Draw(image)
    draw.rectangle((0, 0, SIZE // 2 - 1, SIZE - 1), fill=(190, 35, 35, 255))
    draw.rectangle((SIZE // 2, 0, SIZE - 1, SIZE - 1), fill=(230, 230, 230, 255))
    draw.rectangle((0, 0, SIZE - 1, SIZE // 8), fill=(50, 50, 55, 255))
    for x in (0, SIZE // 2):
        draw.rectangle((x, 0, x + 3, SIZE - 1), fill=(60, 60, 60, 255))
    # A little weathering over the paint.
    shade = noise(SIZE, 3, 110, 146, 1.0)
    r, g, b, a = image.split()
    return Image.merge("RGBA", [Image.blend(c, shade, 0.15) for c in (r, g, b)] + [a])


def paint():
    """The car's paint: blue, a white stripe and a roundel with its number,
    which every face of the car shows whole."""
    image = Image.new("RGBA", (SIZE, SIZE), (30, 70, 190, 255))
    draw = ImageDraw.Draw(image)
    draw.rectangle((0, SIZE * 7 // 16, SIZE - 1, SIZE * 9 // 16), fill=(235, 235, 235, 255))
    r = SIZE * 5 // 16
    draw.ellipse((SIZE // 2 - r, SIZE // 2 - r, SIZE // 2 + r, SIZE // 2 + r), fill=(240, 240, 240, 255))
    # The number drawn small in the bitmap font and scaled up.
    glyph = Image.new("L", (12, 12))
    ImageDraw.Draw(glyph).text((3, 0), "7", fill=255, font=ImageFont.load_default())
    glyph = glyph.crop(glyph.getbbox()).resize((SIZE * 5 // 16, SIZE * 7 // 16), Image.NEAREST)
    at = ((SIZE - glyph.width) // 2, (SIZE - glyph.height) // 2)
    image.paste((20, 20, 20, 255), at, glyph)
    return image


TEXTURES = {"track_asphalt": asphalt, "track_start_line": start_line, "track_grass": grass,
            "track_barrier": barrier, "korvo_paint": paint}


PackPictures(TEXTURES)
