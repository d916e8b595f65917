// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The double logarithm of floats, several at a time, within 0.6 of a unit in the last place of
// the true one (see float_log.cpp), so that the lottery's margin checks, which take the double
// logarithm to lie within a unit of it, hold for it.
#pragma once

namespace quorvath {

// The logarithm of each of the floats x[0..n) to out[0..n), with the lottery's conventions for
// the rest: -1000 for 0 and below (not a number included), 0 for infinity. n is rounded up to a
// multiple of 4 and x must hold that many floats. Uses AVX2 where the processor has it, SSE2
// otherwise; both give the same bits.
void FloatLogs(const float* x, int n, double* out);

// The two variants themselves, for the tests; FloatLogsAvx2 only where the processor has AVX2.
void FloatLogsSse2(const float* x, int n, double* out);
void FloatLogsAvx2(const float* x, int n, double* out);
bool HaveAvx2();

}  // namespace quorvath
