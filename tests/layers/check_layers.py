#!/usr/bin/env python3
"""Every include of src/ points down the layers, and Widgets and WebEngine stay in app and page.
Prints each include that does not and exits 1; exits 0 when there is none."""
import pathlib
import re
import sys

# Each layer and the layers it may include, itself among them.
ALLOWED = {
    "text": {"text"},
    "core": {"core", "text"},
    "http": {"http", "core", "text"},
    "draw": {"draw", "http", "core", "text"},
    "redeem": {"redeem", "draw", "http", "core", "text"},
    "record": {"record", "redeem", "draw", "http", "core", "text"},
    "page": {"page", "core", "text"},
    "app": {"app", "page", "record", "redeem", "draw", "http", "core", "text"},
}
WINDOW_LAYERS = {"app", "page"}
PROJECT = re.compile(r'^\s*#\s*include\s+"([a-z-]+)/')
WINDOW_HEADER = re.compile(r"^\s*#\s*include\s+<(QtWidgets|QtWebEngine\w*|QWidget|QWebEngine\w*|"
                           r"QApplication|QMainWindow|QDialog|QMessageBox|QFileDialog)\b")


def faults(src):
    found = []
    for layer in sorted(p for p in src.iterdir() if p.is_dir()):
        allowed = ALLOWED.get(layer.name)
        if allowed is None:
            found.append(f"{layer}: a folder with no place among the layers")
            continue
        for path in sorted(layer.rglob("*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
                included = PROJECT.match(line)
                if included and included.group(1) not in allowed:
                    found.append(f"{path}:{number}: {layer.name} includes {included.group(1)}")
                if layer.name not in WINDOW_LAYERS and WINDOW_HEADER.match(line):
                    found.append(f"{path}:{number}: {layer.name} includes a window header")
    return found


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parents[2] / "src")
    found = faults(src)
    for fault in found:
        print(fault)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
