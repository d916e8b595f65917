#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
"""Checks CITATION.cff against the Citation File Format 1.2.0: its required keys and their types,
the keys the format allows at the top level, the authors, and that the version is the project's.

Usage: citation_check.py CITATION.cff PROJECT_VERSION [NEWS.md]; with NEWS.md it also checks the
licence and that date-released is the date of this version there. Debian ships no copy of the
format's JSON schema, so the rules used here are written out from it."""
import re
import sys

import yaml

TOP_LEVEL_KEYS = {
    "abstract", "authors", "cff-version", "commit", "contact", "date-released", "doi", "identifiers",
    "keywords", "license", "license-url", "message", "preferred-citation", "references", "repository",
    "repository-artifact", "repository-code", "title", "type", "url", "version",
}
PERSON_KEYS = {
    "address", "affiliation", "alias", "city", "country", "email", "family-names", "fax", "given-names",
    "name-particle", "name-suffix", "orcid", "post-code", "region", "tel", "website",
}
ENTITY_KEYS = {
    "address", "alias", "city", "country", "date-end", "date-start", "email", "fax", "location", "name",
    "orcid", "post-code", "region", "tel", "website",
}


def non_empty_text(value):
    return isinstance(value, str) and value.strip() != ""


def author_errors(i, author):
    if not isinstance(author, dict) or not author:
        return [f"authors[{i}] is not a mapping"]
    keys = set(author)
    # An entity has a name; a person has no "name" and only a person's keys.
    allowed = ENTITY_KEYS if "name" in keys else PERSON_KEYS
    errors = [f"authors[{i}] has the unknown key '{k}'" for k in sorted(keys - allowed)]
    errors += [f"authors[{i}].{k} is not a non-empty text" for k in sorted(keys) if not non_empty_text(author[k])]
    return errors


def citation_errors(cff, version):
    if not isinstance(cff, dict):
        return ["the file is not a mapping"]
    errors = [f"unknown top-level key '{k}'" for k in sorted(set(cff) - TOP_LEVEL_KEYS)]
    if cff.get("cff-version") != "1.2.0":
        errors.append("cff-version is not the text 1.2.0")
    for key in ("message", "title"):
        if not non_empty_text(cff.get(key)):
            errors.append(f"{key} is missing or not a non-empty text")
    authors = cff.get("authors")
    if not isinstance(authors, list) or not authors:
        errors.append("authors is missing or empty")
    else:
        for i, author in enumerate(authors):
            errors += author_errors(i, author)
    if cff.get("type", "software") not in ("software", "dataset"):
        errors.append("type is neither software nor dataset")
    if "version" in cff and str(cff["version"]) != version:
        errors.append(f"version {cff['version']!r} is not the project's version {version}")
    keywords = cff.get("keywords", [])
    if not isinstance(keywords, list) or not all(non_empty_text(k) for k in keywords):
        errors.append("keywords is not a list of texts")
    if "date-released" in cff and not re.fullmatch(r"\d{4}-\d{2}-\d{2}", str(cff["date-released"])):
        errors.append("date-released is not a date YYYY-MM-DD")
    return errors


def release_errors(cff, version, news):
    """The citation names the licence, the project's version and that version's release date as
    NEWS.md gives it, so a new version cannot be released with an old citation."""
    errors = []
    if cff.get("license") != "GPL-3.0-or-later":
        errors.append("license is not GPL-3.0-or-later")
    if "version" not in cff:
        errors.append("version is missing")
    dates = dict(re.findall(r"^## (\S+) \((\d{4}-\d{2}-\d{2})\)$", news, re.M))
    if version not in dates:
        errors.append(f"NEWS.md has no entry for version {version}")
    elif str(cff.get("date-released")) != dates[version]:
        errors.append(f"date-released {cff.get('date-released')} is not the date of version {version} "
                      f"in NEWS.md, {dates[version]}")
    return errors


def main():
    path, version = sys.argv[1], sys.argv[2]
    news_path = sys.argv[3] if len(sys.argv) > 3 else None
    with open(path, encoding="utf-8") as f:
        try:
            cff = yaml.safe_load(f)
        except yaml.YAMLError as e:
            print(f"{path}: not valid YAML: {e}")
            return 1
    errors = citation_errors(cff, version)
    if news_path and isinstance(cff, dict):
        with open(news_path, encoding="utf-8") as f:
            errors += release_errors(cff, version, f.read())
    for e in errors:
        print(f"{path}: {e}")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
