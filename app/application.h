// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The application object: an error that reaches the event loop is shown in the error box and
// the program goes on. It loads Qt's Russian texts and names the place of the settings.
#pragma once

#include <QApplication>

namespace quorvath {

class TApplication : public QApplication {
   public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

// The window's font: Liberation Sans Narrow at 8 points, installed by setup (it has Cyrillic).
QFont WindowFont();

}  // namespace quorvath
