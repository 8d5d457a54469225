#!/usr/bin/python3
"""Whether pairs of animated GIFs show the same pictures in Pillow.

Usage: pillow_timeline.py A.gif B.gif [A2.gif B2.gif ...]

Each file is decoded frame by frame by Pillow, as a program using it shows
the animation, and the two of each pair are compared at every hundredth of a
second: the screen, the loop count, the length and the picture on screen
(a frame is on screen from the sum of the delays before it, for its own
delay), pixels that are transparent in both counting as equal whatever their
colour. Prints one line for each pair that differs, naming the first
difference, and exits with 1 if any does.
"""
import sys

from PIL import Image


def frames(path):
    """The screen size, loop count and (delay in hundredths, RGBA bytes) of each frame."""
    with Image.open(path) as im:
        shown = []
        for k in range(getattr(im, "n_frames", 1)):
            im.seek(k)
            rgba = im.convert("RGBA")
            pixels = bytearray(rgba.tobytes())
            for i in range(3, len(pixels), 4):  # transparent pixels: colour does not matter
                if pixels[i] == 0:
                    pixels[i - 3:i] = b"\0\0\0"
            shown.append((im.info.get("duration", 0) // 10, bytes(pixels)))
        return im.size, im.info.get("loop"), shown


def first_difference(a_path, b_path):
    a_size, a_loop, a = frames(a_path)
    b_size, b_loop, b = frames(b_path)
    if a_size != b_size:
        return f"screens {a_size} and {b_size}"
    if a_loop != b_loop:
        return f"loop counts {a_loop} and {b_loop}"
    a_length, b_length = sum(d for d, _ in a), sum(d for d, _ in b)
    if a_length != b_length:
        return f"lengths {a_length} and {b_length} hundredths"
    i = j = 0
    end_a = end_b = t = 0
    while t < a_length:
        while end_a <= t:
            end_a += a[i][0]
            i += 1
        while end_b <= t:
            end_b += b[j][0]
            j += 1
        pa, pb = a[i - 1][1], b[j - 1][1]
        if pa != pb:
            at = next(k for k in range(0, len(pa), 4) if pa[k:k + 4] != pb[k:k + 4]) // 4
            width = a_size[0]
            return (f"at {t} hundredths (frames {i - 1} and {j - 1}): pixel "
                    f"({at % width}, {at // width}) shows {pa[4 * at:4 * at + 4].hex()} and "
                    f"{pb[4 * at:4 * at + 4].hex()}")
        t = min(end_a, end_b)
    return ""


def main(paths):
    if not paths or len(paths) % 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    differ = False
    for a, b in zip(paths[::2], paths[1::2]):
        text = first_difference(a, b)
        if text:
            print(f"{a} and {b}: {text}")
            differ = True
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
