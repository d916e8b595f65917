// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "app/dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <stdexcept>

namespace quorvath {

QString ExceptionMessage(std::exception_ptr error) {
    try {
        // Rethrowing recovers the object behind the pointer. Anything not derived from
        // std::exception falls to the last handler and yields an empty message.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QString();
    }
}

void ShowErrorBox(QWidget* parent, const QString& message) {
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(ApplicationTitle), message, QMessageBox::Ok, parent);
    // The object name lets the box be found among the parent's children.
    box.setObjectName("ErrorBox");
    box.exec();
}

void ShowMessage(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(ApplicationTitle), text, QMessageBox::Ok, parent);
    box.setObjectName("MessageDialog");
    box.exec();
}

namespace {

// This one settings key is shared by the open and the save dialogs, so either one starts where the
// other left off.
constexpr const char* LastFolderKey = "dialogs/lastFolder";

QString LastFolder() { return QSettings().value(QLatin1String(LastFolderKey)).toString(); }

QString Remember(const QString& path) {
    // A cancelled dialog returns an empty path and leaves the remembered folder as it was. The
    // folder is stored, not the file.
    if (!path.isEmpty()) QSettings().setValue(QLatin1String(LastFolderKey), QFileInfo(path).absolutePath());
    return path;
}

}  // namespace

QString AskOpenFileName(QWidget* parent, const QString& caption, const QString& filter) {
    return Remember(QFileDialog::getOpenFileName(parent, caption, LastFolder(), filter));
}

QString AskSaveFileName(QWidget* parent, const QString& caption, const QString& name, const QString& filter,
                        QString* chosenFilter) {
    const QString folder = LastFolder();
    // With no folder remembered, the bare name is passed and QFileDialog picks the starting
    // folder.
    const QString suggested = folder.isEmpty() ? name : QDir(folder).filePath(name);
    return Remember(QFileDialog::getSaveFileName(parent, caption, suggested, filter, chosenFilter));
}

}  // namespace quorvath
