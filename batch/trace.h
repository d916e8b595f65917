// SPDX-License-Identifier: GPL-3.0-or-later
// The per-cell trace of a batch run: CSV, one row per cell for turn 0 and after every turn.
#pragma once

#include <string>

#include "world/world.h"

namespace quorvath {

std::string TraceHeader();

// The 37 rows of the world as it stands, for the given turn number.
std::string TraceRows(const TWorld& w);

// The shortest text that reads back to the same double, as std::to_chars writes it.
std::string ShortestDouble(double v);
// The same written at out (room for 32 characters); returns its end.
char* ShortestDoubleTo(char* out, double v);

}  // namespace quorvath
