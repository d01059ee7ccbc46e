"""reads_upright.py FRAME FACE TEXT: whether the frame's largest white glyph
(in the band between the developer GUI's header and the horizon) reads the
right way round: the glyph TEXT drawn in the face FACE and fitted to its box
matches it better than that drawing mirrored. Prints
"glyph X Y W H upright U mirrored M" (normalised correlations, -1 to 1), or
"glyph none" when no white glyph shows.

A race frame at the start shows the first sector screen's number ahead of
the grid, white over the sky; a view that mirrors it swaps its flag side."""
import sys

from PIL import Image, ImageDraw, ImageFont, ImageOps


def white(p):
    # A lit text stroke: bright and untinted, where the sky near the
    # horizon and the barriers' light panels are tinted.
    return min(p) > 215 and max(p) - min(p) < 28


def largest_white_blob(image, box):
    px = image.load()
    left, top, right, bottom = box
    seen, best = set(), []
    for y in range(top, bottom):
        for x in range(left, right):
            if (x, y) in seen or not white(px[x, y]):
                continue
            seen.add((x, y))
            stack, blob = [(x, y)], []
            while stack:
                cx, cy = stack.pop()
                blob.append((cx, cy))
                for nx, ny in ((cx + 1, cy), (cx - 1, cy), (cx, cy + 1), (cx, cy - 1)):
                    if left <= nx < right and top <= ny < bottom and (nx, ny) not in seen and white(px[nx, ny]):
                        seen.add((nx, ny))
                        stack.append((nx, ny))
            if len(blob) > len(best):
                best = blob
    return best


def correlation(a, b):
    n = len(a)
    ma, mb = sum(a) / n, sum(b) / n
    da, db = [v - ma for v in a], [v - mb for v in b]
    num = sum(x * y for x, y in zip(da, db))
    den = (sum(x * x for x in da) * sum(y * y for y in db)) ** 0.5
    return num / den if den else 0.0


def main():
    frame, face, text = sys.argv[1], sys.argv[2], sys.argv[3]
    image = Image.open(frame).convert("RGB")
    w, h = image.size
    blob = largest_white_blob(image, (0, max(h // 10, 24), w, h * 3 // 5))
    if len(blob) < 12:
        print("glyph none")
        return
    xs, ys = [p[0] for p in blob], [p[1] for p in blob]
    # The blob's box with a pixel of background around it.
    left, top, right, bottom = min(xs) - 1, min(ys) - 1, max(xs) + 2, max(ys) + 2
    drawn = Image.new("L", (400, 300))
    ImageDraw.Draw(drawn).text((50, 20), text, fill=255, font=ImageFont.truetype(face, 200))
    drawn = drawn.crop(drawn.getbbox())
    template = Image.new("L", (right - left, bottom - top))
    template.paste(drawn.resize((right - left - 2, bottom - top - 2), Image.BILINEAR), (1, 1))
    seen = list(image.crop((left, top, right, bottom)).convert("L").getdata())
    upright = correlation(seen, list(template.getdata()))
    mirrored = correlation(seen, list(ImageOps.mirror(template).getdata()))
    print("glyph %d %d %d %d upright %.3f mirrored %.3f" % (left, top, right - left, bottom - top, upright, mirrored))


main()
