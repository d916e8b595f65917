// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dialogs.h"

#include <QMessageBox>
#include <stdexcept>

namespace quorvath {

QString ExceptionMessage(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QString();
    }
}

void ShowErrorBox(QWidget* parent, const QString& message) {
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(ApplicationTitle), message, QMessageBox::Ok, parent);
    box.setObjectName("ErrorBox");
    box.exec();
}

void ShowMessage(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(ApplicationTitle), text, QMessageBox::Ok, parent);
    box.setObjectName("MessageDialog");
    box.exec();
}

}  // namespace quorvath
