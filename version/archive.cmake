# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
# The commit of a source archive and its time, written in by `git archive` (export-subst in
# .gitattributes): an archive has no git history to ask. In a git checkout the placeholders stay
# as they are, and revision.cmake asks git instead.
set(ARCHIVE_REVISION "$Format:%H$")
set(ARCHIVE_COMMIT_TIME "$Format:%ct$")
