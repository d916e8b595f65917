// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The project's version and the source revision the programs were built from, so that a result can
// be traced to the code that made it.
#pragma once

#include <string>

namespace quorvath {

extern const char* const ProjectVersion;  // "0.2"
// The git commit of the sources, with "-modified" when tracked files differed from it; "unknown"
// for a build outside a git checkout.
extern const char* const SourceRevision;

// The answer to --version: the program, the package and the version on the first line (the
// version after its last space), then the source revision.
std::string VersionText(const std::string& program);

// One line for messages: "quorvath-batch 0.2, revision <commit>".
std::string VersionLine(const std::string& program);

}  // namespace quorvath
