#!/usr/bin/python3
"""The shipped plug-in library as the editor's loader sees it.

Usage: check_plugin_binary.py OBJDUMP Vantrel.auf

Exactly one export, named GetFilterTable with no decoration, and imports
from system DLLs only, since the editor cannot load a plug-in that needs a
DLL the system does not have.
"""

import re
import subprocess
import sys

SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdiplus.dll", "ole32.dll", "msvcrt.dll"}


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

    for failure in failures:
        print(f"FAILED: {failure}", file=sys.stderr)
    if not failures:
        print(f"one export, GetFilterTable; imports: {', '.join(dlls)}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
