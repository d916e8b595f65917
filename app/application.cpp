// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "app/application.h"

#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "app/dialogs.h"

namespace quorvath {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QString::fromUtf8(ApplicationTitle));
    setOrganizationName(QString::fromUtf8(ApplicationTitle));  // where the settings are kept
    // The window speaks Russian in any locale; so do Qt's own texts (file dialogs, Yes and No).
    auto* qtTexts = new QTranslator(this);
    if (qtTexts->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(qtTexts);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    // The window's handlers catch their own errors; this is the last line for anything else.
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowErrorBox(activeWindow(), ExceptionMessage(std::current_exception()));
        return true;
    }
}

QFont WindowFont() {
    // A narrow sans (metric-compatible with a common narrow face) keeps every cell's labels off
    // its number and the texts inside their controls on a 1024 x 768 screen; the system's sans
    // is too wide for the layout.
    QFont font(QStringLiteral("Liberation Sans Narrow"), 8);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

}  // namespace quorvath
