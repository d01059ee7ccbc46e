"""Packs drawn pictures into the content's unnamed layer with the content
tool, each as "rgba=NAME.png.rgba.tex" (RGBA8), for the scripts that draw
them: "SCRIPT CONTENTPACK ASSETS"."""
import os
import subprocess
import sys
import tempfile


def PackPictures(pictures):
    """pictures: name -> function returning a PIL image, or a pair of that
    function and the source extension the asset's name keeps (".png" when
    not given, ".tga" for the names the scripts give as TGA files)."""
    if len(sys.argv) != 3:
        sys.exit("usage: %s CONTENTPACK ASSETS" % os.path.basename(sys.argv[0]))
    contentpack, assets = sys.argv[1:]
    with tempfile.TemporaryDirectory() as folder:
        for name, entry in pictures.items():
            draw, extension = entry if isinstance(entry, tuple) else (entry, ".png")
            png = os.path.join(folder, name + ".png")
            draw().save(png)
            subprocess.run([contentpack, "--tex", png, os.path.join(assets, "rgba=%s%s.rgba.tex" % (name, extension))],
                           check=True)
