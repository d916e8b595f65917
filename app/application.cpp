#include "app/application.h"

#include <QFont>

#include "app/dialogs.h"

namespace quorvath {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QString::fromUtf8(ApplicationTitle));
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
    QFont font(QStringLiteral("Sans Serif"), 8);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

}  // namespace quorvath
