// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "version/version.h"

namespace quorvath {

std::string VersionText(const std::string& program) {
    // Two lines, each ending in a newline; the version ends the first.
    return program + " (Quorvath) " + ProjectVersion + "\nSource revision: " + SourceRevision + "\n";
}

std::string VersionLine(const std::string& program) {
    // A single line without a newline.
    return program + ' ' + ProjectVersion + ", revision " + SourceRevision;
}

}  // namespace quorvath
