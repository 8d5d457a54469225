#!/usr/bin/python3
"""The release archive, packed as make dist packs it, read back.

Usage: release_archive_check.py PLUGIN VERSION WORKDIR

Runs scripts/dist.sh on the built plug-in and checks what the editor's users
get: the archive's name and its three files at its root, each with mode 0644
and the time SOURCE_DATE_EPOCH names; the plug-in as it was built, with a
version resource that carries the project's version, which is also the one
its information string names;
readme.txt in code page 932 with CRLF line ends, reading as its source
docs/readme-ja.txt is written and naming every setting of the plug-in's
table and every message of the export; LICENSE with CRLF line ends. Then
that a readme source with a character code page 932 lacks stops the packing
with no archive left.
"""

import codecs
import os
import re
import shutil
import subprocess
import sys
import zipfile

import pefile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DIST = os.path.join(ROOT, "scripts", "dist.sh")
ENTRIES = ["Vantrel.auf", "readme.txt", "LICENSE"]
# 2023-11-14 22:13:20 UTC.
EPOCH, EPOCH_DATE = 1700000000, (2023, 11, 14, 22, 13, 20)

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
    return condition


def c_strings(path, declaration):
    """Name -> bytes of each C string array whose declaration matches, as the
    compiler sees it: adjacent literals joined, escapes decoded."""
    with open(path, encoding="utf-8") as f:
        source = f.read()
    found = {}
    for name, body in re.findall(declaration + r"\s*=(.*?);", source, re.S):
        body = re.sub(r"//[^\n]*", "", body)
        pieces = re.findall(r'"((?:[^"\\]|\\.)*)"', body)
        found[name] = b"".join(codecs.escape_decode(p.encode("ascii"))[0] for p in pieces)
    return found


def line_pattern(line):
    """A message line as the readme lists it: %d (or %02d) stands for a
    number, such as a frame number."""
    return "^" + r"\S+".join(re.escape(part) for part in re.split(r"%0?\d*d", line)) + "$"


def check_crlf(data, name):
    check(data.endswith(b"\r\n"), f"{name} does not end in CRLF")
    check(data.count(b"\n") == data.count(b"\r\n") == data.count(b"\r"),
          f"{name} has a line end that is not CRLF")


def check_readme(data, version):
    try:
        text = data.decode("cp932")
    except UnicodeDecodeError as e:
        check(False, f"readme.txt is not code page 932: {e}")
        return
    check_crlf(data, "readme.txt")
    text = text.replace("\r\n", "\n")
    with open(os.path.join(ROOT, "docs", "readme-ja.txt"), encoding="utf-8") as f:
        source = "".join(line for line in f if not line.startswith("#"))
    check(text == source.replace("@VERSION@", version),
          "readme.txt does not read as docs/readme-ja.txt is written")
    check(version in text, f"readme.txt does not name version {version}")

    settings = c_strings(os.path.join(ROOT, "plugin", "plugin.cpp"), r"char (k\w+Name)\[\]")
    check(len(settings) == 6, f"found {len(settings)} setting names in plugin.cpp, expected 6")
    for name, raw in settings.items():
        setting = raw.decode("cp932")
        check(re.search("^" + re.escape(setting), text, re.M),
              f"readme.txt has no entry for the setting {setting} ({name})")

    messages = c_strings(os.path.join(ROOT, "export", "messages.h"), r"constexpr char (k\w+)\[\]")
    check(len(messages) >= 11, f"found {len(messages)} messages in messages.h")
    for name, raw in messages.items():
        for line in raw.decode("cp932").split("\n"):
            check(re.search(line_pattern(line), text, re.M),
                  f"readme.txt has no entry for the message line {line!r} ({name})")


def check_version_resource(data, version):
    pe = pefile.PE(data=data)
    numbers = [int(n) for n in version.split(".")] + [0, 0, 0]
    fixed = pe.VS_FIXEDFILEINFO[0] if hasattr(pe, "VS_FIXEDFILEINFO") else None
    if not check(fixed is not None, "Vantrel.auf has no version resource"):
        return
    expected_ms = numbers[0] << 16 | numbers[1]
    expected_ls = numbers[2] << 16 | numbers[3]
    check((fixed.FileVersionMS, fixed.FileVersionLS) == (expected_ms, expected_ls),
          f"FILEVERSION {fixed.FileVersionMS:#x} {fixed.FileVersionLS:#x}")
    check((fixed.ProductVersionMS, fixed.ProductVersionLS) == (expected_ms, expected_ls),
          f"PRODUCTVERSION {fixed.ProductVersionMS:#x} {fixed.ProductVersionLS:#x}")
    check(fixed.FileType == 2, f"file type {fixed.FileType}, expected VFT_DLL")

    # The headers name Vista, the oldest Windows the plug-in loads on.
    header = pe.OPTIONAL_HEADER
    check((header.MajorSubsystemVersion, header.MinorSubsystemVersion) == (6, 0),
          f"subsystem version {header.MajorSubsystemVersion}.{header.MinorSubsystemVersion}")
    check((header.MajorOperatingSystemVersion, header.MinorOperatingSystemVersion) == (6, 0),
          f"OS version {header.MajorOperatingSystemVersion}.{header.MinorOperatingSystemVersion}")

    tables = {}
    translations = []
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                tables[table.LangID.decode().lower()] = {
                    k.decode(): v.decode() for k, v in table.entries.items()}
        elif info.Key == b"VarFileInfo":
            translations += [v.entry.get(b"Translation") for v in info.Var]
    check(sorted(tables) == ["040904b0", "041104b0"],
          f"string tables {sorted(tables)}, expected English and Japanese (040904b0, 041104b0)")
    expected = {
        "CompanyName": "Tamrin",
        "FileVersion": version,
        "ProductVersion": version,
        "ProductName": "Vantrel",
        "OriginalFilename": "Vantrel.auf",
        "InternalName": "Vantrel",
    }
    descriptions = {
        "040904b0": "Vantrel: transparent animated GIF export for AviUtl",
        "041104b0": "Vantrel: AviUtl 用 透過アニメーション GIF 出力プラグイン",
    }
    for language, strings in tables.items():
        for key, value in expected.items():
            check(strings.get(key) == value,
                  f"{language}: {key} is {strings.get(key)!r}, expected {value!r}")
        check(strings.get("FileDescription") == descriptions.get(language),
              f"{language}: FileDescription is {strings.get('FileDescription')!r}")
        check("MIT" in strings.get("LegalCopyright", ""), f"{language}: LegalCopyright names no MIT")
    check(any(translations), "no VarFileInfo translation")


def check_information(version):
    information = c_strings(os.path.join(ROOT, "plugin", "plugin.cpp"), r"char (kInformation)\[\]")
    text = information.get("kInformation", b"").decode("ascii")
    check(f" version {version} " in text, f"the information string {text!r} names another version")


def check_archive(plugin, version, workdir):
    out = os.path.join(workdir, "dist")
    run = subprocess.run([DIST, plugin, version, out], capture_output=True, text=True,
                         env=dict(os.environ, SOURCE_DATE_EPOCH=str(EPOCH)))
    if not check(run.returncode == 0, f"dist.sh failed: {run.stderr}"):
        return
    name = f"Vantrel-{version}.zip"
    check(os.listdir(out) == [name], f"dist.sh left {os.listdir(out)}, expected [{name}]")
    with zipfile.ZipFile(os.path.join(out, name)) as archive:
        check(archive.testzip() is None, "a member of the archive is corrupt")
        names = archive.namelist()
        check(sorted(names) == sorted(ENTRIES), f"archive holds {names}, expected {ENTRIES}")
        for entry in archive.infolist():
            check(entry.date_time == EPOCH_DATE and entry.external_attr >> 16 == 0o100644,
                  f"{entry.filename}: {entry.date_time}, mode {entry.external_attr >> 16:o}")
        contents = {n: archive.read(n) for n in ENTRIES if n in names}
    with open(plugin, "rb") as f:
        check(contents.get("Vantrel.auf") == f.read(), "Vantrel.auf is not the built plug-in")
    if "Vantrel.auf" in contents:
        check_version_resource(contents["Vantrel.auf"], version)
    if "readme.txt" in contents:
        check_readme(contents["readme.txt"], version)
    if "LICENSE" in contents:
        check_crlf(contents["LICENSE"], "LICENSE")
        with open(os.path.join(ROOT, "LICENSE"), "rb") as f:
            check(contents["LICENSE"] == f.read().replace(b"\n", b"\r\n"),
                  "LICENSE is not the repository's")


def check_refused_characters(plugin, workdir):
    """A look-alike that reads back as another character (the wave dash,
    U+301C, reads back as U+FF5E) and a character the code page lacks."""
    for label, character in [("wave dash", "\u301c"), ("emoji", "\U0001f600")]:
        root = os.path.join(workdir, "refused", label.replace(" ", "_"))
        os.makedirs(os.path.join(root, "scripts"))
        os.makedirs(os.path.join(root, "docs"))
        shutil.copy(DIST, os.path.join(root, "scripts"))
        shutil.copy(os.path.join(ROOT, "LICENSE"), root)
        with open(os.path.join(root, "docs", "readme-ja.txt"), "w", encoding="utf-8") as f:
            f.write(f"no.1{character}no.2\n")
        out = os.path.join(root, "dist")
        run = subprocess.run([os.path.join(root, "scripts", "dist.sh"), plugin, "0.0.0", out],
                             capture_output=True, text=True)
        check(run.returncode != 0, f"dist.sh packed a readme holding a {label}")
        check(not os.listdir(out), f"dist.sh left {os.listdir(out)} after a {label}")


def main():
    plugin, version, workdir = sys.argv[1:4]
    shutil.rmtree(workdir, ignore_errors=True)
    os.makedirs(workdir)
    check_archive(plugin, version, workdir)
    check_information(version)
    check_refused_characters(plugin, workdir)
    for failure in failures:
        print(f"FAILED: {failure}", file=sys.stderr)
    if not failures:
        print(f"Vantrel-{version}.zip: {', '.join(ENTRIES)}; version resource {version}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
