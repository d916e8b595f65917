// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The natural logarithm of a double rounded to double, as the extended logarithm rounded to double
// gives it, without the x87 instruction's cost where that can be shown.
#pragma once

namespace quorvath {

// Sets out to the logarithm of x rounded to the nearest double and returns true, where x is a
// positive normal double and the logarithm lies far enough from a halfway point between two
// doubles that the extended logarithm (within 2^-62 of the true one) rounds to the same double;
// returns false otherwise (about one time in fifty), and where the processor lacks FMA.
bool RoundedLog(double x, double& out);

// Whether the processor has FMA.
bool HaveFma();

// The double logarithms of x[0..n) to out[0..n), each within 2 units in the last place of the
// true one, with the conventions of the war ratings' quick logarithm: -1000 for 0 and below.
// Four at a time with AVX2 and FMA where the processor has them, else the C library's log.
void QuickLogs(const double* x, int n, double* out);

// The C library's variant, and the vector one (only where HaveQuickLogLanes), for the tests.
void QuickLogsLibrary(const double* x, int n, double* out);
void QuickLogsLanes(const double* x, int n, double* out);
bool HaveQuickLogLanes();

}  // namespace quorvath
