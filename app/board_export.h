// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The board as a picture: the board's image as PNG or SVG, with the caption that says where the
// world came from below it and the same as metadata, from a menu on the board or a shortcut.
#pragma once

#include <QImage>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "charts/provenance.h"

class QPaintDevice;
class QWidget;

namespace quorvath {

// Draws the board as `board` shows it on a paint device of its size (an SVG generator), or is
// empty when it cannot (the picture no longer shows the world as it is).
using TBoardPainter = std::function<void(QPaintDevice&)>;

// Writes `board` with the caption of `provenance` below it to `path`, PNG or SVG by the name's
// suffix, atomically: the error text in Russian, or nothing when written. The SVG holds the board
// as shapes and text drawn by `paint`, or as an image when there is no `paint`.
std::optional<std::string> SaveBoardPicture(const QImage& board, const TProvenance& provenance, const QString& path,
                                            const TBoardPainter& paint = {});

// The shortcut that saves the board as a picture.
extern const char* const BoardExportShortcut;  // "Ctrl+Shift+S"

// Gives `board` a context menu "Сохранить поле как картинку…" and `window` the shortcut: both ask
// for a file and save `picture()` with `provenance()`; a failure gets a message box.
void AddBoardExport(QWidget* board, QWidget* window, std::function<QImage()> picture,
                    std::function<TProvenance()> provenance, std::function<TBoardPainter()> painter = {});

}  // namespace quorvath
