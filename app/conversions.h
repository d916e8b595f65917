// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// Text conversions of the window: strict and lenient text-to-number conversions, and the
// numbers' texts shared with the board.
#pragma once

#include <QString>
#include <stdexcept>

#include "text/number_text.h"

namespace quorvath {

// A text that is not a whole number where one is required.
class EConvertError : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
};

// Decimal digits with an optional sign, within the range of int; otherwise EConvertError.
int StrToInt(const QString& text);

// As StrToInt, but reports failure and leaves `value` unchanged.
bool TryStrToInt(const QString& text, int& value);

// A real number written with ',' or '.' as the decimal separator, with an optional exponent.
// Surrounding blanks are allowed. A text that is not a finite number leaves `value` unchanged.
bool TryStrToFloat(const QString& text, double& value);

// The value of the leading whole number of a text (optional sign, then digits), or 0 when the
// text does not begin with one. Never fails; saturates at the limits of int.
int LeadingInt(const QString& text);

}  // namespace quorvath
