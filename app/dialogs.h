// SPDX-License-Identifier: GPL-3.0-or-later
// The application's two boxes, both titled with the application's title: the error box for an
// error that ended a handler, and the modal message dialog.
#pragma once

#include <QString>
#include <exception>

class QWidget;

namespace quorvath {

inline constexpr const char* ApplicationTitle = "Quorvath";

// The message of an error; an error of another kind than std::exception has an empty one.
QString ExceptionMessage(std::exception_ptr error);

// Modal; object name "ErrorBox".
void ShowErrorBox(QWidget* parent, const QString& message);

// Modal, one text and an OK button; object name "MessageDialog".
void ShowMessage(QWidget* parent, const QString& text);

}  // namespace quorvath
