#!/usr/bin/python3
"""One end-to-end export through the real plug-in library under Wine.

Makes a small RGBA clip with the ffmpeg tool, has wine_host load Vantrel.auf
and export it, and checks what the plug-in asked of the host, the message it
showed, and the GIF it wrote: its structure as giflib decodes it (each image
on its own), as Pillow reads it, and every image's indices against the same
export run natively by native_reference over the same frames.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys

WIDTH, HEIGHT = 32, 24
RATE, SCALE = 30000, 1001
FRAMES = 6  # in the clip, unless the case says otherwise


def delay(k):
    """Frame k's delay at RATE / SCALE in hundredths: the differences of the
    cumulative times rounded down (3, 3, 4, 3, 3, 4, ...)."""
    return (k + 1) * 100 * SCALE // RATE - k * 100 * SCALE // RATE

# testsrc2's moving pattern with an alpha ramp that slides every frame, so
# each frame has transparent and opaque pixels in other places.
ALPHA = "mod(X*9+Y*5+N*37\\,256)"
CLIP_FILTER = f"format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='{ALPHA}'"

CASES = {
    # name: settings, and how much of each frame is transparent.
    "plain": dict(first=0, last=2, threshold=127, loop=0, diffuse=0, light=0,
                  transparent="some"),
    "light_loop256_frames1to4": dict(first=1, last=4, threshold=127, loop=256, diffuse=1,
                                     light=1, transparent="some"),
    "full_opaque": dict(first=0, last=5, threshold=-1, loop=0, diffuse=1, light=0,
                        transparent="none"),
    "all_transparent": dict(first=0, last=2, threshold=255, loop=3, diffuse=0, light=0,
                            transparent="all"),
    # The selection runs past the clip's end: the host has no frame 6, so the
    # export stops there and keeps the six frames before it.
    "past_the_end": dict(first=0, last=7, threshold=127, loop=0, diffuse=0, light=0,
                         transparent="some", fails_at=6),
    # A 24-bit source is refused before the save dialog.
    "not_32bit": dict(first=0, last=2, threshold=127, loop=0, diffuse=0, light=0,
                      pix_fmt="bgr24"),
    # The output is written beside and put in place at the end: an old file
    # is replaced by a whole GIF, or stays as it was.
    "replaces_an_old_file": dict(first=0, last=2, threshold=127, loop=0, diffuse=0, light=0,
                                 transparent="some", old=True),
    "first_frame_fails_over_an_old_file": dict(first=6, last=7, threshold=127, loop=0,
                                               diffuse=0, light=0, fails_at=6, old=True),
    "replace_fails": dict(first=0, last=2, threshold=127, loop=0, diffuse=0, light=0,
                          old=True, fail_replace=True),
    # The edited file named as the output is refused before anything is
    # opened for writing.
    "output_is_the_source": dict(first=0, last=2, threshold=127, loop=0, diffuse=0, light=0,
                                 output="source"),
    # A code page 932 name whose last byte is 0x5C, the folder separator's
    # value: written, and removed when broken, like any other name.
    "cp932_name": dict(first=0, last=2, threshold=127, loop=0, diffuse=0, light=0,
                       transparent="some", output="cp932"),
    "cp932_name_first_frame_fails": dict(first=6, last=7, threshold=127, loop=0, diffuse=0,
                                         light=0, fails_at=6, output="cp932"),
    # Written as only what changed: the frames, composed as a decoder shows
    # them, must be those of the native export written whole. The first
    # clears pixels every frame; the second is opaque, so frames stay on the
    # canvas and only their changed rectangles are written.
    "optimize_plain": dict(first=0, last=5, threshold=127, loop=0, diffuse=0, light=0,
                           optimize=1, transparent="some"),
    "optimize_light_opaque": dict(first=0, last=5, threshold=-1, loop=2, diffuse=1, light=1,
                                  optimize=1, transparent="none"),
    # Each picture held for three frames: the file has a frame for each
    # picture, with the three delays summed.
    "optimize_held": dict(first=0, last=5, threshold=127, loop=0, diffuse=0, light=0,
                          optimize=1, transparent="some", held=True),
    # Still areas keeping their dither while a small part moves, written
    # whole (the same indices as the native export) and as only what changed
    # (the same pictures).
    "stable_full": dict(first=0, last=5, threshold=127, loop=0, diffuse=1, light=0, stable=1,
                        transparent="some", partly=True),
    "optimize_stable_light": dict(first=0, last=5, threshold=-1, loop=0, diffuse=1, light=1,
                                  optimize=1, stable=1, transparent="none", partly=True),
    # A long export from a slow reader (10 ms a frame) shows the progress
    # window, which advances and closes before the final message; the GIF is
    # the same as without it.
    "progress_completes": dict(first=0, last=299, threshold=127, loop=0, diffuse=0, light=0,
                               transparent="some", frames=300, frame_ms=10, window=True),
    # The button pressed part way: the export stops before the next frame,
    # and the output is as it was.
    "stop_keeps_the_old_file": dict(first=0, last=299, threshold=127, loop=0, diffuse=0,
                                    light=0, frames=300, frame_ms=10, window=True, stop=True,
                                    old=True),
    "stop_leaves_nothing": dict(first=0, last=299, threshold=127, loop=0, diffuse=0, light=0,
                                frames=300, frame_ms=10, window=True, stop=True),
    # Done in a fraction of a second even with the slow reader: no window.
    "short_selection_shows_no_window": dict(first=0, last=19, threshold=127, loop=0, diffuse=0,
                                            light=0, transparent="some", frames=20,
                                            frame_ms=10),
}

# A still picture with alpha that stays, and a small square moving over it.
PARTLY_FILTER = (f"testsrc2=size={WIDTH}x{HEIGHT}:rate={RATE}/{SCALE},trim=end_frame=1,"
                 f"loop=loop=-1:size=1,format=rgba[bg];"
                 f"color=c=0xff3060:s=6x6:r={RATE}/{SCALE},format=rgba[fg];"
                 f"[bg][fg]overlay=x='mod(n*3\\,26)':y=9,"
                 f"geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='mod(X*9+Y*5\\,256)'")

# Settings in the order the hosts take them.
SETTINGS = ("first", "last", "threshold", "loop", "diffuse", "light", "optimize", "stable")

# 出力表: its last character's second byte is 0x5C.
CP932_NAME = "出力表"
OLD_BYTES = b"GIF89a, an earlier export\n"

# Besides the plug-in's own choice (VANTREL_THREADS unset).
WORKERS = (1, 2)

CAPTION = "Vantrel"
STYLE_WARNING = 0x30  # MB_OK | MB_ICONEXCLAMATION
STYLE_DONE = 0x0      # MB_OK
STYLE_NOTE = 0x40     # MB_OK | MB_ICONINFORMATION
# The progress window's texts, as it shows them.
STOP_BUTTON = "中止"
FRAMES_TEXT = re.compile(r"(\d+) / (\d+) フレーム")
TIME_TEXT = re.compile(r"残り時間 (?:--:--|\d+:[0-5]\d)")
CLOSING_BLOCKS = bytes([0x21, 0xFE, 0x08]) + b"U" * 8 + bytes([0x00, 0x3B])


def expected_messages():
    """The export's messages by name, as the tests' one list of them
    (tests/support/export_messages.h) has them: (text, English) pairs."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support",
                        "export_messages.h")
    with open(path, encoding="utf-8") as header:
        source = header.read()
    literal = r'"((?:[^"\\]|\\.)*)"'
    entries = re.findall(r"inline constexpr Message (k\w+) = \{\s*" + literal + r",\s*" + literal +
                         r"\};", source)
    if not entries:
        raise SystemExit(f"no messages in {path}")
    return {name: (text.replace("\\n", "\n"), english) for name, text, english in entries}


MESSAGES = expected_messages()


def message(name, **numbers):
    """The message's text, its numbers in place, as the editor's code page has
    it; U+FF5E is the wave dash 0x81 0x60."""
    text = MESSAGES[name][0]
    for place, value in numbers.items():
        text = text.replace("{" + place + "}", str(value))
    return text.encode("cp932")


def written(case):
    """How many frames the file holds; a stopped export writes none."""
    if case.get("stop"):
        return 0
    return case.get("fails_at", case["last"] + 1) - case["first"]


def host_options(case):
    """The host's options after the report for the case."""
    options = ["fail-replace"] if case.get("fail_replace") else []
    if case.get("frame_ms"):
        options.append(f"frame-ms={case['frame_ms']}")
    if case.get("stop"):
        options.append("stop")
    return options


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def run(command, what, env=None):
    result = subprocess.run(command, capture_output=True, text=True, env=env)
    if result.returncode != 0:
        raise Failure(f"{what} failed ({result.returncode}): {' '.join(command)}\n"
                      f"{result.stdout}{result.stderr}")
    return result


def windows_path(path):
    """The path as a Windows program under Wine sees it, through drive Z:."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def expected_report(case, stopped_at=None):
    """Every call the export makes into the host, in order, and its message;
    a stopped export asks for no frame after the one before which the button
    was pressed."""
    lines = ["is_editing", "sys_info", "open flag=16 file=edit_name"]
    if case.get("pix_fmt") == "bgr24":
        text, style = message("kNot32Bit"), STYLE_WARNING
    elif case.get("output") == "source":
        lines += ["save_name filter=ok def=null", "select"]
        text, style = message("kOpenOutputFailed"), STYLE_WARNING
    else:
        lines += ["save_name filter=ok def=null", "select"]
        last_asked = case.get("fails_at", case["last"]) if stopped_at is None else stopped_at
        lines += [f"frame {f}" for f in range(case["first"], last_asked + 1)]
        if case.get("stop"):
            text, style = message("kStopped"), STYLE_NOTE
        elif case.get("fail_replace"):
            text, style = message("kWriteFailed"), STYLE_WARNING
        elif "fails_at" in case:
            text, style = message("kFrameFailed", frame=case["fails_at"]), STYLE_WARNING
        else:
            text, style = message("kCompleted", first=case["first"], last=case["last"]), STYLE_DONE
    lines += ["close",
              f"message owner=host caption={CAPTION} style=0x{style:x} text={text.hex()}",
              "returned 0 guard=intact"]
    return lines


def read_report(path):
    with open(path, encoding="ascii") as f:
        return f.read().splitlines()


def split_progress(lines):
    """The host's own lines about the progress window, by their first words
    after "progress", and the rest of the report."""
    progress = {}
    rest = []
    for line in lines:
        if line.startswith("progress "):
            words = line.split(" ", 2)
            progress[words[1]] = words[2] if len(words) > 2 else ""
        else:
            rest.append(line)
    return progress, rest


def fields(text):
    return dict(word.split("=", 1) for word in text.split())


def cp932_hex(text):
    return text.encode("cp932").hex()


def check_progress(progress, case, gif):
    """What the host saw of the progress window: none for an export that is
    soon done; for a long one, a window owned by the editor's, with the
    editor's windows disabled under it, the output's name, frames written of
    the selection and the time left, a bar over the selection that advanced,
    a button reading 中止, and, when the final message came, the window gone
    and the editor's windows enabled again. The frame before which the
    button was pressed, or None."""
    if not case.get("window"):
        check(progress == {"window": "none"}, f"a progress window for a short export: {progress}")
        return None
    check(progress.get("window") not in (None, "none"), "no progress window for a long export")
    window = fields(progress["window"])
    check(window["owner"] == "editor", "the progress window is not owned by the editor's window")
    check(bytes.fromhex(window["caption"]).decode("cp932") == CAPTION,
          f"the window's caption {window['caption']}")
    check(window["editor"] == "disabled" and window["plugin"] == "disabled",
          f"the editor's windows are not disabled under the progress window: {window}")
    names = fields(progress["labels"])
    check(names["name"] == cp932_hex(windows_path(gif)), f"the window names {names['name']}")
    check(names["button"] == cp932_hex(STOP_BUTTON), f"the button reads {names['button']}")
    total = case["last"] - case["first"] + 1
    seen = [bytes.fromhex(t).decode("cp932") for t in progress["frames"].split()]
    counts = []
    for text in seen:
        match = FRAMES_TEXT.fullmatch(text)
        check(match and int(match.group(2)) == total, f"the frames text {text!r}")
        counts.append(int(match.group(1)))
    check(0 < counts[0] < counts[1] < total, f"the frames written did not advance: {seen}")
    for text in (bytes.fromhex(t).decode("cp932") for t in progress["time"].split()):
        check(TIME_TEXT.fullmatch(text), f"the time text {text!r}")
    bar_range, first_bar, last_bar = progress["bar"].split()
    check(bar_range == f"0-{total}", f"the bar's range {bar_range}")
    check(int(first_bar) == counts[0] and int(last_bar) == counts[1],
          f"the bar at {first_bar} and {last_bar}, the texts at {counts}")
    check(progress.get("at") == "the message closed enabled",
          f"when the final message came: {progress.get('at')}")
    if not case.get("stop"):
        check("pressed" not in progress, "the button was pressed")
        return None
    pressed = progress.get("pressed", "")
    check(pressed.startswith("before frame "), f"the button was not pressed: {progress}")
    stopped_at = int(pressed.split()[-1])
    check(stopped_at < case["last"], f"pressed only before frame {stopped_at}")
    return stopped_at


def dump(reference, gif):
    return json.loads(run([reference, "dump", gif], f"decoding {gif}").stdout)


def check_structure(name, decoded, raw, case):
    """What the file format fixes, for the GIF `name` decoded by giflib. Written
    as only what changed, a file has a frame for each picture shown, its own
    colour tables and delays that add up to the whole export's."""
    count = written(case)
    check(raw[:6] == b"GIF89a", f"{name}: signature {raw[:6]!r}")
    check(raw.endswith(CLOSING_BLOCKS), f"{name}: does not end in the comment block and trailer")
    check(decoded["trailing_comments"] == [b"UUUUUUUU".hex()],
          f"{name}: trailing comments {decoded['trailing_comments']}")
    check(decoded["screen"] == [WIDTH, HEIGHT], f"{name}: screen {decoded['screen']}")
    check(decoded["loop"] == case["loop"], f"{name}: loop count {decoded['loop']}")
    images = decoded["images"]
    whole = not case.get("optimize") or name == "native.gif"
    if whole:
        check(len(images) == count, f"{name}: {len(images)} images, expected {count}")
    else:
        check(0 < len(images) <= count, f"{name}: {len(images)} images for {count} frames")
        delays = sum(image["delay"] for image in images)
        check(delays == sum(delay(k) for k in range(count)), f"{name}: delays add up to {delays}")
    for k, image in enumerate(images):
        where = f"{name} image {k}"
        if whole or k == 0:
            check(image["rect"] == [0, 0, WIDTH, HEIGHT], f"{where}: rect {image['rect']}")
        check(not image["interlace"], f"{where}: interlaced")
        check(image["controls"] == 1, f"{where}: {image['controls']} control blocks")
        if whole or k == len(images) - 1:
            check(image["disposal"] == 2, f"{where}: disposal {image['disposal']}")
        else:
            check(image["disposal"] in (1, 2), f"{where}: disposal {image['disposal']}")
        check(not image["user_input"], f"{where}: user input flag set")
        table = image["local_table"] or decoded["global_table"]
        if not whole:
            # Any entry may be the transparent one, but a frame disposed to
            # the background names one, or some decoders clear it opaque.
            if image["disposal"] == 2:
                check(image["transparent"] >= 0, f"{where}: disposed without a transparent index")
            continue  # what is written of a frame is only what changed
        check(image["transparent"] == 0, f"{where}: transparent index {image['transparent']}")
        check(image["delay"] == delay(k), f"{where}: delay {image['delay']}, expected {delay(k)}")
        check(table and len(table) == 256 * 6, f"{where}: no 256-entry colour table")
        indices = bytes.fromhex(image["indices"])
        zeros = indices.count(0)
        expected = {"none": zeros == 0, "all": zeros == len(indices),
                    "some": 0 < zeros < len(indices)}[case["transparent"]]
        check(expected, f"{where}: {zeros} of {len(indices)} pixels transparent, "
                        f"expected {case['transparent']}")


def check_with_pillow(gif, case):
    """A widely used reader sees the same animation."""
    from PIL import Image
    with Image.open(gif) as im:
        count = written(case)
        check(im.info.get("loop") == case["loop"], f"Pillow: loop {im.info.get('loop')}")
        if case.get("optimize"):
            return  # its pictures are compared with the whole export's, below
        check(im.info.get("transparency") == 0,
              f"Pillow: transparency {im.info.get('transparency')}")
        check(im.n_frames == count, f"Pillow: {im.n_frames} frames")
        for k in range(count):
            im.seek(k)
            check(im.info.get("duration") == delay(k) * 10,
                  f"Pillow frame {k}: duration {im.info.get('duration')} ms")
            check(im.disposal_method == 2, f"Pillow frame {k}: disposal {im.disposal_method}")


def timeline(frames):
    """The picture on screen at each hundredth: each frame's for its delay."""
    shown = []
    for picture, delay in frames:
        shown += [picture] * delay
    return shown


def pillow_timeline(gif):
    """What Pillow shows at each hundredth, as RGBA bytes."""
    from PIL import Image
    frames = []
    with Image.open(gif) as im:
        for k in range(im.n_frames):
            im.seek(k)
            frames.append((im.convert("RGBA").tobytes(), im.info.get("duration", 0) // 10))
    return timeline(frames)


def first_difference(got, want, who):
    """Raises at the first hundredth the two timelines show otherwise."""
    check(len(got) == len(want), f"{who}: {len(got)} and {len(want)} hundredths")
    for t, (a, b) in enumerate(zip(got, want)):
        if a != b:
            raise Failure(f"{who}: at {t} hundredths the file shows otherwise than the native "
                          f"export written whole")


def compose(reference, gif):
    return json.loads(run([reference, "compose", gif], f"composing {gif}").stdout)


def compare_composed(optimized, whole):
    """The pictures our compositor shows of the two files at every hundredth
    of a second are the same."""
    check(optimized["screen"] == whole["screen"] and optimized["loop"] == whole["loop"],
          "screens or loop counts differ")
    got = timeline((f["pixels"], f["delay"]) for f in optimized["frames"])
    want = timeline((f["pixels"], f["delay"]) for f in whole["frames"])
    check(len(got) == len(want), f"{len(got)} and {len(want)} hundredths")
    for t, (o, w) in enumerate(zip(got, want)):
        if o != w:
            a, b = bytes.fromhex(o), bytes.fromhex(w)
            differ = [i // 4 for i in range(0, len(a), 4) if a[i:i + 4] != b[i:i + 4]]
            raise Failure(f"at {t} hundredths: {len(differ)} pixels show otherwise than in the "
                          f"native export written whole, first at x={differ[0] % WIDTH} "
                          f"y={differ[0] // WIDTH}")


def compare_images(wine, native):
    for k, (w, n) in enumerate(zip(wine["images"], native["images"])):
        w_table = w["local_table"] or wine["global_table"]
        n_table = n["local_table"] or native["global_table"]
        check(w_table == n_table, f"image {k}: colour tables differ")
        if w["indices"] != n["indices"]:
            a, b = bytes.fromhex(w["indices"]), bytes.fromhex(n["indices"])
            first = next(i for i in range(len(a)) if a[i] != b[i])
            raise Failure(f"image {k}: indices differ from the native export, first at "
                          f"x={first % WIDTH} y={first // WIDTH}: {a[first]} vs {b[first]}; "
                          f"{sum(x != y for x, y in zip(a, b))} pixels differ")


def check_workers(args, case, avi, work, settings, raw):
    """The plug-in chooses its workers by itself; on one worker and on two
    it must write the very same bytes. A name in code page 932 and a failing
    replacement are the default run's concern alone."""
    if case.get("output") or case.get("fail_replace"):
        return
    for workers in WORKERS:
        gif = os.path.join(work, f"wine_{workers}.gif")
        report = os.path.join(work, f"wine_report_{workers}.txt")
        run([args.wine_run, args.prefix, args.host, windows_path(args.plugin), windows_path(avi),
             windows_path(gif), *settings, windows_path(report), *host_options(case)],
            f"wine_host on {workers}", dict(os.environ, VANTREL_THREADS=str(workers)))
        check(read_report(report)[-1:] == ["resources balanced"],
              f"on {workers} workers the plug-in did not release everything")
        with open(gif, "rb") as f:
            check(f.read() == raw, f"on {workers} workers the plug-in wrote other bytes")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    for tool in ("wine-run", "prefix", "host", "plugin", "reference", "ffmpeg", "workdir"):
        parser.add_argument("--" + tool, required=True)
    args = parser.parse_args()
    case = CASES[args.case]

    if not os.access(args.reference, os.X_OK):
        raise Failure(f"the native reference program {args.reference} is missing: build the "
                      "native tree first (`make native`), or point VANTREL_NATIVE_REFERENCE "
                      "at native_reference in a native build")
    if not os.access(args.ffmpeg, os.X_OK):
        raise Failure(f"the ffmpeg tool was not found ({args.ffmpeg})")

    work = os.path.join(args.workdir, args.case)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    avi = os.path.join(work, "clip.avi")
    # Held pictures: a third of the rate, each picture on three frames.
    source_rate, clip_filter = f"{RATE}/{SCALE}", CLIP_FILTER
    if case.get("held"):
        source_rate, clip_filter = f"{RATE}/{SCALE * 3}", f"{CLIP_FILTER},fps={RATE}/{SCALE}"
    if case.get("partly"):
        source = ["-filter_complex", PARTLY_FILTER]
    else:
        source = ["-f", "lavfi", "-i", f"testsrc2=size={WIDTH}x{HEIGHT}:rate={source_rate}",
                  "-vf", clip_filter]
    run([args.ffmpeg, "-v", "error", "-y", *source, "-frames:v", str(case.get("frames", FRAMES)),
         "-c:v", "rawvideo", "-pix_fmt", case.get("pix_fmt", "bgra"), avi], "making the clip")

    output = case.get("output")
    gif = {"source": avi, "cp932": os.path.join(work, CP932_NAME)}.get(
        output, os.path.join(work, "wine.gif"))
    gif_argument = windows_path(gif)
    env = None
    if output == "cp932":
        # The plug-in gets the name as code page 932 bytes, under a Japanese
        # Windows locale.
        gif_argument = "hex:" + gif_argument.encode("cp932").hex()
        env = dict(os.environ, LC_ALL="ja_JP.UTF-8")
    if case.get("old"):
        with open(gif, "wb") as f:
            f.write(OLD_BYTES)
    with open(avi, "rb") as f:
        source_bytes = f.read()
    report = os.path.join(work, "wine_report.txt")
    settings = [str(case.get(k, 0)) for k in SETTINGS]
    host = run([args.wine_run, args.prefix, args.host, windows_path(args.plugin),
                windows_path(avi), gif_argument, *settings, windows_path(report),
                *host_options(case)], "wine_host", env)
    sys.stderr.write(host.stderr)

    got = read_report(report)
    # Under Wine the host also counts what the plug-in took from the platform
    # (GDI+ start-ups, bitmaps, GDI+ memory, global blocks, streams, windows,
    # window classes, libraries, the editor's windows enabled again).
    check(got[-1:] == ["resources balanced"], f"the plug-in did not release everything: {got[-1:]}")
    progress, got = split_progress(got[:-1])
    stopped_at = check_progress(progress, case, gif)
    expected = expected_report(case, stopped_at)
    check(got == expected, "the plug-in's calls into the host differ:\n  got      "
          + "\n           ".join(got) + "\n  expected " + "\n           ".join(expected))
    if case.get("pix_fmt") == "bgr24":
        check(not os.path.exists(gif), "a refused export left an output file")
        return
    left = sorted(name for name in os.listdir(work) if name.lower().endswith(".tmp"))
    check(not left, f"temporary files left beside the output: {left}")
    with open(avi, "rb") as f:
        check(f.read() == source_bytes, "the source changed")
    if output == "source":
        return
    if case.get("fail_replace") or written(case) == 0:
        if case.get("old"):
            with open(gif, "rb") as f:
                check(f.read() == OLD_BYTES, "the old output file changed")
        else:
            check(not os.path.exists(gif), f"{gif} was left behind")
        return

    with open(gif, "rb") as f:
        raw = f.read()
    check_workers(args, case, avi, work, settings, raw)
    wine = dump(args.reference, gif)
    check_structure(os.path.basename(gif), wine, raw, case)
    check_with_pillow(gif, case)

    frames = os.path.join(work, "clip.bgra")
    run([args.ffmpeg, "-v", "error", "-y", "-i", avi, "-f", "rawvideo", "-pix_fmt", "bgra",
         frames], "extracting the frames")
    native_gif = os.path.join(work, "native.gif")
    native_report = os.path.join(work, "native_report.txt")
    # The reference is always the export written whole, with the same
    # settings otherwise.
    native_settings = [("0" if k == "optimize" else v) for k, v in zip(SETTINGS, settings)]
    run([args.reference, "export", frames, str(WIDTH), str(HEIGHT), str(RATE), str(SCALE),
         native_gif, *native_settings, native_report], "the native export")
    check(read_report(native_report) == expected, "the native export's calls differ")
    with open(native_gif, "rb") as f:
        native_raw = f.read()
    native = dump(args.reference, native_gif)
    check_structure("native.gif", native, native_raw, case)
    if case.get("optimize"):
        compare_composed(compose(args.reference, gif), compose(args.reference, native_gif))
        first_difference(pillow_timeline(gif), pillow_timeline(native_gif), "Pillow")
        written_parts = sum(1 for image in wine["images"] if image["rect"] != [0, 0, WIDTH, HEIGHT])
        print(f"{args.case}: {len(wine['images'])} frames show what the native export written "
              f"whole shows, in our compositor and Pillow; {written_parts} written as a part of "
              f"the screen")
        return
    compare_images(wine, native)
    print(f"{args.case}: {len(wine['images'])} images agree with the native export; "
          f"Wine's layout: global table {'yes' if wine['global_table'] else 'no'}, "
          f"local tables {'yes' if wine['images'][0]['local_table'] else 'no'}")


if __name__ == "__main__":
    try:
        main()
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        sys.exit(1)
