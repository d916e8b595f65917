#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
"""The installation of the module quorvath (python/CMakeLists.txt runs it at install time).

    install_module.py dir PREFIX
        prints the folder, relative to PREFIX, from which this interpreter imports modules
        installed under PREFIX: Debian's own (lib/python3/dist-packages) for the interpreter's
        prefix, the local one (lib/python3.X/dist-packages) for PREFIX/local, else the standard
        scheme's (lib/python3.X/site-packages), which a PYTHONPATH names.
    install_module.py dist-info SITE VERSION
        writes SITE/quorvath-VERSION.dist-info (METADATA, INSTALLER, RECORD) for the package
        SITE/quorvath, so that importlib.metadata and pip see it.
"""
import base64
import hashlib
import os
import sys
import sysconfig

SUMMARY = "Simulation of how states form and fall apart on a board of hexagonal cells"


def module_dir(prefix):
    prefix = os.path.normpath(prefix)
    schemes = sysconfig.get_scheme_names()
    if prefix == os.path.normpath(sys.prefix) and "deb_system" in schemes:
        path = sysconfig.get_path("purelib", "deb_system")
    elif prefix == os.path.join(os.path.normpath(sys.prefix), "local") and "posix_local" in schemes:
        path = sysconfig.get_path("purelib", "posix_local")
    else:
        path = sysconfig.get_path("purelib", "posix_prefix", {"base": prefix, "platbase": prefix})
    return os.path.relpath(path, prefix)


def record_line(site, path):
    with open(os.path.join(site, path), "rb") as f:
        data = f.read()
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{path},sha256={digest},{len(data)}\n"


def write_dist_info(site, version):
    info = f"quorvath-{version}.dist-info"
    os.makedirs(os.path.join(site, info), exist_ok=True)
    python = f"{sys.version_info.major}.{sys.version_info.minor}"
    metadata = (
        "Metadata-Version: 2.1\n"
        "Name: quorvath\n"
        f"Version: {version}\n"
        f"Summary: {SUMMARY}\n"
        "License: GPL-3.0-or-later\n"
        "Classifier: License :: OSI Approved :: GNU General Public License v3 or later (GPLv3+)\n"
        # The extension is built for this interpreter's version alone.
        f"Requires-Python: =={python}.*\n"
        "Requires-Dist: numpy\n"
        "Requires-Dist: pandas\n"
        "Requires-Dist: tqdm\n")
    for name, text in (("METADATA", metadata), ("INSTALLER", "cmake\n")):
        with open(os.path.join(site, info, name), "w", encoding="utf-8") as f:
            f.write(text)
    files = sorted(os.path.join("quorvath", name) for name in os.listdir(os.path.join(site, "quorvath"))
                   if os.path.isfile(os.path.join(site, "quorvath", name)))
    files += [f"{info}/INSTALLER", f"{info}/METADATA"]
    with open(os.path.join(site, info, "RECORD"), "w", encoding="utf-8") as f:
        f.writelines(record_line(site, path) for path in files)
        f.write(f"{info}/RECORD,,\n")


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "dir":
        print(module_dir(sys.argv[2]))
    elif len(sys.argv) == 4 and sys.argv[1] == "dist-info":
        write_dist_info(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
