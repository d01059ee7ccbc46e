"""Packs drawn pictures into the content's unnamed layer with the content
tool, each as "rgba=NAME.png.rgba.tex" (RGBA8), for the scripts that draw
them: "SCRIPT CONTENTPACK ASSETS"."""
import os
import subprocess
import sys
import tempfile


def PackPictures(pictures):
    """pictures: name -> function returning a PIL image."""
    if len(sys.argv) != 3:
        sys.exit("usage: %s CONTENTPACK ASSETS" % os.path.basename(sys.argv[0]))
    contentpack, assets = sys.argv[1:]
    with tempfile.TemporaryDirectory() as folder:
        for name, draw in pictures.items():
            png = os.path.join(folder, name + ".png")
            draw().save(png)
            subprocess.run([contentpack, "--tex", png, os.path.join(assets, "rgba=%s.png.rgba.tex" % name)],
                           check=True)
