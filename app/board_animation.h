// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// "Экспорт анимации…": the board over a range of turns as a video (MP4, WebM) or an animated GIF,
// every frame with the caption of the board's picture, encoded by the ffmpeg program, which is
// looked for at run time.
#pragma once

#include <QImage>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "charts/provenance.h"

class QWidget;

namespace quorvath {

// The encoder: the path of ffmpeg on PATH, or "" when it is not installed.
QString FindAnimationEncoder();

struct TAnimation {
    int From = 0;  // the first and last turn shown, From <= To
    int To = 0;
    int FramesPerSecond = 10;
    QString Path;  // .mp4, .webm or .gif
};

// The picture of one turn: the board, and the caption that names it.
struct TAnimationFrame {
    QImage Board;
    TProvenance Provenance;
};

// Encodes frame(turn) for every turn From..To into `a.Path` with `encoder`, written whole: to a
// hidden file beside it, renamed over it once the encoder has finished. `progress(done, total)` is
// called after every frame and cancels the export by returning false. The error text in Russian,
// or nothing when written.
std::optional<std::string> ExportAnimation(const TAnimation& a, const QString& encoder,
                                           const std::function<TAnimationFrame(int turn)>& frame,
                                           const std::function<bool(int done, int total)>& progress);

// Asks for the range of turns (within first..last), the frame rate and the file, then exports
// with a progress box that can cancel; a failure gets a message box.
void AskAnimationExport(QWidget* window, int first, int last, const std::function<TAnimationFrame(int turn)>& frame);

}  // namespace quorvath
