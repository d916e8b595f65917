// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The per-cell trace of a batch run: CSV, one row per cell for turn 0 and after every turn.
#pragma once

#include <string>

#include "world/world.h"

namespace quorvath {

std::string TraceHeader();

// The 37 rows of the world as it stands, for the given turn number.
std::string TraceRows(const TWorld& w);

// What the rows show of every cell, taken from the world so that they can be written later, or
// on another thread.
struct TTraceCell {
    int Capital, Resources, Cruelty, Marker;
    double Reserve, Altruism, Influence, Population, Gdp;
    bool InAlliance, IsVassal, HasVassals, Conquered, AtWar;
    int VassalCount, AllyCount, Action, WarTarget, AllianceTarget;
    double WarUtility, AllianceUtility, IdleUtility, Discontent;
};
struct TTraceCells {
    int Turn;
    TTraceCell Cell[CellSlots];
};
void TakeTraceCells(const TWorld& w, TTraceCells& cells);
std::string TraceRows(const TTraceCells& cells);
// The same rows added at the end of text.
void AppendTraceRows(const TTraceCells& cells, std::string& text);

// The shortest text that reads back to the same double, as std::to_chars writes it.
std::string ShortestDouble(double v);
// The same written at out (room for 32 characters); returns its end.
char* ShortestDoubleTo(char* out, double v);

}  // namespace quorvath
