#!/usr/bin/env python3
"""Fails when an #include runs against the direction of the layers (docs/code_style.md).

Every top folder that holds program sources belongs to one layer; a file may include only headers
of its own layer and of the layers that layer stands on. A top folder with sources that is in no
layer fails too, so that a new folder is placed before it is used. Each folder's CMakeLists.txt
must add its sources to its layer's library and to no other.

Usage: check_layers.py [SOURCE_ROOT]
"""
import pathlib
import re
import sys

# layer: (its folders, the layers it may include besides itself, the library its sources go to)
LAYERS = {
    "platform": (["platform"], [], "tolmak_platform"),
    "sim": (["sim"], ["platform"], "tolmak_sim"),
    "tui": (["tui"], ["platform"], "tolmak_tui"),
    "core": (["link", "catalogue", "image", "operations", "shell_core"], ["sim", "platform"],
             "tolmak_core"),
    "fullscreen": (["fullscreen"], ["core", "tui", "sim", "platform"], "tolmak_app"),
    "batch": (["batch"], ["core", "sim", "platform"], "tolmak_batch"),
    "program": (["program"], ["fullscreen", "batch", "core", "tui", "sim", "platform"], None),
}
# Each tool stands alone: it includes only its own folder's headers (and the standard library).
TOOLS = "tools"
# Folders that use every layer and belong to none.
OUTSIDE = {"tests", "bench", "fuzz", "data", "docs", "packaging", "scripts", "build"}

# Folders of the core that decide and never show: they return what the user is to be told and what
# must be redrawn (boxes, redraws, dialogs, the front end itself), and their callers show it.
DECIDE_ONLY = {"link", "catalogue", "image"}
SHOWING_CALL = re.compile(
    r"\b(MessageBox|ProgressBox|ProgressValue|ShowProgramView|ShowDataView|StatusPanel|"
    r"FileNameDialog|FileListDialog|InsertPrompt|CodeProtectWarning|DeviceChooser|frontEnd)\s*\(")

SOURCE_SUFFIXES = {".cpp", ".h"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
TARGET_SOURCES = re.compile(r"target_sources\(\s*(\w+)")


def layer_of_folder():
    folders = {}
    for layer, (names, _, _) in LAYERS.items():
        for name in names:
            folders[name] = layer
    return folders


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    folders = layer_of_folder()
    faults = []
    checked = 0

    for top in sorted(p for p in root.iterdir() if p.is_dir() and not p.name.startswith(".")):
        name = top.name
        if name in OUTSIDE or name.startswith("build"):
            continue
        sources = sorted(p for p in top.rglob("*") if p.suffix in SOURCE_SUFFIXES)
        if name == TOOLS:
            for source in sources:
                tool = source.relative_to(top).parts[0]
                for line_no, target in includes(source):
                    checked += 1
                    if "/" in target or not (source.parent / target).exists():
                        faults.append(f"{rel(source, root)}:{line_no}: tool {tool} includes "
                                      f'"{target}"; a tool includes only its own headers')
            continue
        if name not in folders:
            if sources:
                faults.append(f"{name}/: holds sources but is in no layer (scripts/check_layers.py)")
            continue
        layer = folders[name]
        allowed = {layer, *LAYERS[layer][1]}
        for source in sources:
            for line_no, target in includes(source):
                checked += 1
                first = target.split("/")[0]
                if "/" not in target:
                    if not (source.parent / target).exists():
                        faults.append(f'{rel(source, root)}:{line_no}: "{target}" names no '
                                      "folder; includes are written from the source root")
                    continue
                target_layer = folders.get(first)
                if target_layer is None:
                    faults.append(f'{rel(source, root)}:{line_no}: "{target}" is in no layer')
                elif target_layer not in allowed:
                    faults.append(f'{rel(source, root)}:{line_no}: {layer} includes "{target}" '
                                  f"of {target_layer}; {layer} stands on "
                                  f"{', '.join(LAYERS[layer][1]) or 'nothing'}")
        if name in DECIDE_ONLY:
            for source in sources:
                for line_no, call in showing_calls(source):
                    faults.append(f"{rel(source, root)}:{line_no}: {name} calls {call}; "
                                  f"{name} returns what to show and its caller shows it")
        check_library(top, LAYERS[layer][2], root, faults)

    for fault in faults:
        print(fault)
    print(f"check_layers: {checked} includes checked, {len(faults)} against the layers")
    return 1 if faults else 0


def includes(source):
    with open(source, encoding="utf-8", errors="replace") as text:
        for line_no, line in enumerate(text, 1):
            match = INCLUDE.match(line)
            if match:
                yield line_no, match.group(1)


def showing_calls(source):
    """The calls that show or redraw, outside comments."""
    with open(source, encoding="utf-8", errors="replace") as text:
        for line_no, line in enumerate(text, 1):
            code = line.split("//", 1)[0]
            match = SHOWING_CALL.search(code)
            if match:
                yield line_no, match.group(1)


def check_library(top, library, root, faults):
    lists = top / "CMakeLists.txt"
    if not lists.exists():
        return
    for line_no, line in enumerate(lists.read_text(encoding="utf-8").splitlines(), 1):
        match = TARGET_SOURCES.search(line)
        if match and library is not None and match.group(1) != library:
            faults.append(f"{rel(lists, root)}:{line_no}: sources go to {match.group(1)}; "
                          f"this folder's layer builds {library}")


def rel(path, root):
    return path.relative_to(root).as_posix()


if __name__ == "__main__":
    sys.exit(main())
