// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// Numbers as the window and the board show them: integers in plain decimal, reals in the general
// form with the user's decimal separator. Below both the drawing and the window, which share it.
#pragma once

#include <QString>

namespace quorvath {

QString IntToStr(int value);

// The general form: up to 15 significant digits, no trailing zeros, the locale's decimal
// separator, an exponent only when the number is too large or too small for fixed notation.
QString FloatToStr(long double value);

}  // namespace quorvath
