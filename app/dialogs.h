// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The application's two boxes, both titled with the application's title: the error box for an
// error that ended a handler, and the modal message dialog; and its file dialogs.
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

// The file dialogs of the window: they open in the folder of the file last chosen in any of them
// (kept in the settings, so from one run to the next) and remember the folder of the file chosen.
// An empty result means the dialog was cancelled.
QString AskOpenFileName(QWidget* parent, const QString& caption, const QString& filter);
// `name` is the suggested file name, placed in the remembered folder; `chosenFilter` receives
// the filter the user picked.
QString AskSaveFileName(QWidget* parent, const QString& caption, const QString& name, const QString& filter,
                        QString* chosenFilter = nullptr);

}  // namespace quorvath
