#!/usr/bin/env python3
"""The brand mark's images, looked at as a user sees them: every committed icon, the tray image,
both page logos and the setup program's side picture are what tools/make_icons draws now, and all of them show one shape.

Usage: icon_marks.py <source folder>. Needs ImageMagick's `convert` and `compare`.
"""
import os
import struct
import subprocess
import sys
import tempfile

ICON_FILES = ["16x16", "24x24", "32x32", "48x48", "64x64", "256x256", "128x128", "128x128@2x", "tray"]
LOGOS = ["logomark-light", "logomark-dark"]
ICO_SIZES = [32, 16, 24, 48, 64, 256]
DARK = (0x14, 0x13, 0x12)

failures = []


def fail(message):
    failures.append(message)


def rgba(path):
    """Width, height and the RGBA bytes of an image."""
    size = subprocess.run(["identify", "-format", "%w %h", path], check=True, capture_output=True, text=True)
    w, h = map(int, size.stdout.split())
    data = subprocess.run(["convert", path, "-alpha", "on", "-depth", "8", "rgba:-"],
                          check=True, capture_output=True).stdout
    return w, h, data


def mask_of_alpha(w, h, data):
    return [[data[(y * w + x) * 4 + 3] > 127 for x in range(w)] for y in range(h)]


def mask_on_dark(w, h, data):
    """Pixels of an app icon that stand out from its dark square."""
    def marked(i):
        r, g, b, a = data[i:i + 4]
        # Half-way from the square's colour to the ring's or the dot's.
        return a > 127 and max(abs(r - DARK[0]), abs(g - DARK[1]), abs(b - DARK[2])) > 107
    return [[marked((y * w + x) * 4) for x in range(w)] for y in range(h)]


def normalised(mask, n=48):
    """The mask cut to the box of its set pixels and sampled onto an n x n grid."""
    ys = [y for y, row in enumerate(mask) if any(row)]
    xs = [x for x in range(len(mask[0])) if any(row[x] for row in mask)]
    if not ys:
        return None
    y0, y1, x0, x1 = ys[0], ys[-1] + 1, xs[0], xs[-1] + 1
    return [[mask[y0 + int((j + 0.5) * (y1 - y0) / n)][x0 + int((i + 0.5) * (x1 - x0) / n)]
             for i in range(n)] for j in range(n)]


def overlap(a, b):
    both = sum(p and q for ra, rb in zip(a, b) for p, q in zip(ra, rb))
    either = sum(p or q for ra, rb in zip(a, b) for p, q in zip(ra, rb))
    return both / either if either else 0.0


def same_pixels(a, b):
    run = subprocess.run(["compare", "-metric", "AE", "-fuzz", "2%", a, b, "null:"],
                         capture_output=True, text=True)
    return run.returncode == 0 and run.stderr.strip() in ("0", "0 (0)")


def main():
    src = sys.argv[1]
    icons = os.path.join(src, "icons")
    assets = os.path.join(src, "ui", "src", "assets")
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([sys.executable, os.path.join(src, "tools", "make_icons"), "--out", tmp], check=True)
        committed = [os.path.join(icons, f + ".png") for f in ICON_FILES] + \
                    [os.path.join(assets, f + ".png") for f in LOGOS] + \
                    [os.path.join(icons, "setup-side.bmp")]
        for path in committed:
            fresh = os.path.join(tmp, os.path.relpath(path, src))
            if not same_pixels(path, fresh):
                fail(f"{os.path.relpath(path, src)} is not what tools/make_icons draws")

    # The icon group holds exactly the committed PNG of each size.
    with open(os.path.join(icons, "icon.ico"), "rb") as f:
        ico = f.read()
    count = struct.unpack_from("<H", ico, 4)[0]
    for i in range(count):
        _, _, _, _, _, _, length, offset = struct.unpack_from("<BBBBHHII", ico, 6 + 16 * i)
        with open(os.path.join(icons, f"{ICO_SIZES[i]}x{ICO_SIZES[i]}.png"), "rb") as f:
            if ico[offset:offset + length] != f.read():
                fail(f"image {i} of icon.ico differs from {ICO_SIZES[i]}x{ICO_SIZES[i]}.png")

    # One shape: the light logo's, at 500 pixels the finest drawing, compared with the dark logo,
    # the tray image and each size of the application icon. Pixel rounding at 16 to 48 pixels
    # costs up to a fifth of the overlap; another mark keeps well under half of it.
    reference = normalised(mask_of_alpha(*rgba(os.path.join(assets, "logomark-light.png"))))
    shapes = {
        "logomark-dark.png": normalised(mask_of_alpha(*rgba(os.path.join(assets, "logomark-dark.png")))),
        "tray.png": normalised(mask_of_alpha(*rgba(os.path.join(icons, "tray.png")))),
        "setup-side.bmp": normalised(mask_on_dark(*rgba(os.path.join(icons, "setup-side.bmp")))),
    }
    for size in ICO_SIZES:
        shapes[f"{size}x{size}.png"] = normalised(mask_on_dark(*rgba(os.path.join(icons, f"{size}x{size}.png"))))
    for name, shape in shapes.items():
        score = 0.0 if shape is None else overlap(reference, shape)
        if score < 0.75:
            fail(f"{name} does not show the logo's mark (overlap {score:.2f} of at least 0.75)")

    for message in failures:
        print("FAIL:", message)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
