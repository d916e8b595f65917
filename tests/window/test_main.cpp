// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The window tests run under a Russian locale, so real numbers are written with a comma, and
// with the application object the window needs (QT_QPA_PLATFORM=offscreen in CI).
#include <gtest/gtest.h>

#include <QLocale>
#include <QStandardPaths>
#include <QtGlobal>

#include "app/application.h"

namespace {

QtMessageHandler QtDefaultHandler = nullptr;

// The offscreen platform warns on every window about a feature it lacks; nothing else is dropped.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("propagateSizeHints"))) return;
    QtDefaultHandler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
    QtDefaultHandler = qInstallMessageHandler(QuietHandler);
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();  // listing needs no display
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QStandardPaths::setTestModeEnabled(true);  // the settings of the tests stay out of the user's
    quorvath::TApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
