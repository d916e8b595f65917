// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "app/board_export.h"

#include <QAction>
#include <QBuffer>
#include <QFileInfo>
#include <QMessageBox>
#include <QPainter>
#include <QShortcut>
#include <QSvgGenerator>
#include <QWidget>

#include "app/charts_window.h"
#include "app/dialogs.h"
#include "batch/atomic_file.h"

namespace quorvath {

namespace {

// The board above its caption, on `device` of `size`: drawn by `paint` when there is one, else
// as the image.
void Draw(QPaintDevice* device, const QImage& board, const TProvenance& provenance, QSize size,
          const TBoardPainter& paint = {}) {
    {
        // This painter lives in its own scope so it has ended before `paint` draws on the same
        // device; a device takes one active painter at a time.
        QPainter background(device);
        background.fillRect(QRect(QPoint(0, 0), size), Qt::white);
        // When there is a painter, it draws the board as shapes instead of this raster image.
        if (!paint) background.drawImage(0, 0, board);
    }
    if (paint) paint(*device);
    QPainter painter(device);
    // The caption spans the board's width, from the board's bottom edge down to the bottom of
    // `size`.
    DrawCaption(painter, provenance, QRect(0, board.height(), board.width(), size.height() - board.height()));
}

// The copy takes exactly size() bytes, so zero bytes inside PNG data are kept.
std::string Bytes(const QByteArray& a) { return std::string(a.constData(), static_cast<std::size_t>(a.size())); }

}  // namespace

const char* const BoardExportShortcut = "Ctrl+Shift+S";

std::optional<std::string> SaveBoardPicture(const QImage& board, const TProvenance& provenance, const QString& path,
                                            const TBoardPainter& paint) {
    const std::string file = path.toStdString();
    const QString suffix = QFileInfo(path).suffix().toLower();
    // The suffix is lowercased, so "Board.PNG" passes.
    if (suffix != "png" && suffix != "svg") return "«" + file + "»: имя файла должно оканчиваться на .png или .svg";
    if (board.isNull()) return "«" + file + "»: поле ещё не нарисовано";
    // The picture is the board plus a caption measured at the board's width.
    const QSize size(board.width(), board.height() + CaptionHeight(provenance, board.width()));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    std::string out;
    if (suffix == "png") {
        QImage image(size, QImage::Format_RGB32);
        Draw(&image, board, provenance, size);
        // The text is set before saving, so it goes into the PNG file.
        SetImageText(image, provenance);
        image.save(&buffer, "PNG");
        out = Bytes(bytes);
    } else {
        {
            QSvgGenerator svg;
            svg.setOutputDevice(&buffer);
            svg.setSize(size);
            svg.setViewBox(QRect(QPoint(0, 0), size));
            svg.setTitle(QStringLiteral("Поле"));
            svg.setDescription(CaptionText(provenance));
            Draw(&svg, board, provenance, size, paint);
        }
        out = WithSvgMetadata(Bytes(bytes), provenance);
    }
    // WriteFileAtomically writes the file, and any error it returns is given to the caller in
    // Russian.
    if (auto err = WriteFileAtomically(file, out)) return FileErrorInRussian(*err);
    return std::nullopt;
}

void AddBoardExport(QWidget* board, QWidget* window, std::function<QImage()> picture,
                    std::function<TProvenance()> provenance, std::function<TBoardPainter()> painter) {
    auto* save = new QAction(QStringLiteral("Сохранить поле как картинку…"), board);
    save->setObjectName("SaveBoardPicture");
    save->setShortcut(QKeySequence(QString::fromLatin1(BoardExportShortcut)));
    save->setShortcutContext(Qt::WindowShortcut);
    // picture and provenance are called when the action fires, so what is saved is the board at
    // that moment.
    QObject::connect(save, &QAction::triggered, window, [window, picture, provenance, painter] {
        QString filter;
        QString path = AskSaveFileName(window, QStringLiteral("Сохранить поле"), QStringLiteral("board.png"),
                                       QStringLiteral("PNG (*.png);;SVG (*.svg)"), &filter);
        if (path.isEmpty()) return;
        // With no suffix typed, the filter's first three letters ("PNG" or "SVG") become the
        // suffix.
        if (QFileInfo(path).suffix().isEmpty()) path += "." + filter.left(3).toLower();
        // painter() is called only when one was given; an empty TBoardPainter makes the SVG hold
        // the raster image.
        if (auto err = SaveBoardPicture(picture(), provenance(), path, painter ? painter() : TBoardPainter()))
            QMessageBox::warning(window, window->windowTitle(),
                                 QStringLiteral("Картинка не сохранена:\n") + QString::fromStdString(*err));
    });
    board->addAction(save);
    // The board's actions, this one included, become its right-click menu.
    board->setContextMenuPolicy(Qt::ActionsContextMenu);
    window->addAction(save);  // the shortcut works wherever the focus is in the window
}

}  // namespace quorvath
