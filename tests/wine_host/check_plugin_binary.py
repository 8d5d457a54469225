#!/usr/bin/python3
"""The shipped plug-in library as the editor's loader sees it.

Usage: check_plugin_binary.py OBJDUMP Vantrel.auf

Exactly one export, named GetFilterTable with no decoration, and imports
from system DLLs only, since the editor cannot load a plug-in that needs a
DLL the system does not have; and the texts of its table, in the editor's
code page: the settings window's trackbars and checkboxes by name.
"""

import re
import subprocess
import sys

SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdiplus.dll", "ole32.dll", "msvcrt.dll"}

# The table's texts: the plug-in's name, the trackbars, the checkboxes.
TABLE_TEXTS = ["Vantrel", "透明閾値", "繰り返し回数", "誤差拡散を使用する", "└ 軽いフィルタを使う",
               "差分のみ書き出す", "静止部分のディザを保つ"]


def main():
    objdump, plugin = sys.argv[1:3]
    headers = subprocess.run([objdump, "-p", plugin], capture_output=True, text=True,
                             check=True).stdout
    failures = []

    table = re.search(r"\[Ordinal/Name Pointer\] Table\n((?:\s+\[\s*\d+\] \S+\n)*)", headers)
    names = re.findall(r"\]\s+(\S+)", table.group(1)) if table else []
    if names != ["GetFilterTable"]:
        failures.append(f"exported names {names}, expected only GetFilterTable")
    address_entries = re.search(r"Export Address Table\s+([0-9a-fA-F]+)\n", headers)
    if not address_entries or int(address_entries.group(1), 16) != 1:
        failures.append("the export address table does not hold exactly one entry")

    dlls = re.findall(r"DLL Name: (\S+)", headers)
    if not dlls:
        failures.append("no imports found")
    foreign = [dll for dll in dlls if dll.lower() not in SYSTEM_DLLS]
    if foreign:
        failures.append(f"imports from non-system DLLs: {foreign}")

    with open(plugin, "rb") as f:
        image = f.read()
    missing = [text for text in TABLE_TEXTS if text.encode("cp932") + b"\0" not in image]
    if missing:
        failures.append(f"texts not in the plug-in as code page 932 strings: {missing}")

    for failure in failures:
        print(f"FAILED: {failure}", file=sys.stderr)
    if not failures:
        print(f"one export, GetFilterTable; imports: {', '.join(dlls)}; "
              f"{len(TABLE_TEXTS)} texts of the table")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
