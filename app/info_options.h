// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The options that only print something (--help, --version): answered before the application
// object exists, so they work without a display.
#pragma once

#include <optional>

namespace quorvath {

// Prints the usage or the version when the arguments ask for it and returns the exit code;
// nothing when the window is to open. An option whose value is missing ("--seed --help") is
// refused there and then, with exit code 2, so that no window opens for it.
std::optional<int> AnswerInfoOptions(int argc, char** argv);

}  // namespace quorvath
