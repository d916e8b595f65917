// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "app/board_animation.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QProgressDialog>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/dialogs.h"

namespace quorvath {

namespace {

// ffmpeg's options for each kind of file: the codec, and pixels in the form its players expect.
std::optional<QStringList> FormatOptions(const QString& suffix) {
    // The caller lowercases the suffix, so "Film.MP4" matches too.
    if (suffix == "mp4")
        return QStringList{"-c:v", "libx264", "-pix_fmt", "yuv420p", "-crf", "18", "-movflags", "+faststart", "-f", "mp4"};
    if (suffix == "webm")
        return QStringList{"-c:v",      "libvpx-vp9", "-pix_fmt", "yuv420p", "-crf", "30", "-b:v", "0",
                           "-deadline", "realtime",   "-cpu-used", "8",      "-f",   "webm"};
    // One palette made from all the frames, so the state colours stay true.
    if (suffix == "gif")
        return QStringList{"-filter_complex", "split[a][b];[a]palettegen=stats_mode=diff[p];[b][p]paletteuse", "-f",
                           "gif"};
    // Any other suffix has no options, and ExportAnimation turns that into the error that names
    // the three accepted suffixes.
    return std::nullopt;
}

// The board above its caption on an image of `size` (the first frame's, so that every frame has it).
QImage Compose(const TAnimationFrame& f, QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    // White first, so the pixels that pad the frame to an even size are white.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawImage(0, 0, f.Board);
    DrawCaption(painter, f.Provenance, QRect(0, f.Board.height(), size.width(), size.height() - f.Board.height()));
    return image;
}

// The last line ffmpeg wrote on its standard error, which names what went wrong.
QString LastLine(const QByteArray& text) {
    // SkipEmptyParts drops the trailing newline's empty piece, so the last element is the last
    // real line.
    const QStringList lines = QString::fromLocal8Bit(text).split('\n', Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.back().trimmed();
}

}  // namespace

QString FindAnimationEncoder() { return QStandardPaths::findExecutable(QStringLiteral("ffmpeg")); }

std::optional<std::string> ExportAnimation(const TAnimation& a, const QString& encoder,
                                           const std::function<TAnimationFrame(int turn)>& frame,
                                           const std::function<bool(int done, int total)>& progress) {
    const std::string file = a.Path.toStdString();
    const QFileInfo target(a.Path);
    const std::optional<QStringList> format = FormatOptions(target.suffix().toLower());
    // The checks (suffix, encoder, range) all come before any file is created, so a rejected
    // request leaves nothing behind.
    if (!format) return "«" + file + "»: имя файла должно оканчиваться на .mp4, .webm или .gif";
    if (encoder.isEmpty())
        return std::string("Не найдена программа ffmpeg, которая кодирует анимацию: установите пакет ffmpeg");
    if (a.From > a.To) return "ход " + std::to_string(a.From) + " позже хода " + std::to_string(a.To);

    // The file is written beside its target under a hidden name and renamed over it at the end.
    QTemporaryFile temp(target.absoluteDir().filePath("." + target.fileName() + ".XXXXXX"));
    temp.setAutoRemove(true);
    if (!temp.open()) return "«" + file + "»: " + temp.errorString().toStdString();
    // The mode of any new file (the temporary one is private).
    const mode_t mask = umask(0);
    umask(mask);
    // The new file gets the mode a plain new file would have, e.g. umask 022 gives 0644.
    fchmod(temp.handle(), 0666 & ~mask);
    // The file is closed so that ffmpeg can write it by name. Auto-removal still deletes it on
    // every early return below.
    temp.close();

    // The first frame is fetched once: its size fixes every frame's size, its provenance gives the
    // caption and metadata, and the loop reuses it for turn From.
    const TAnimationFrame first = frame(a.From);
    // The file's own description names its range of turns.
    TProvenance whole = first.Provenance;
    for (TProvenanceField& f : whole.Fields)
        if (f.Key == "turn") f.Value = std::to_string(a.From) + "–" + std::to_string(a.To);
    // Video codecs take whole pairs of pixels.
    const int width = (first.Board.width() + 1) & ~1;
    // The caption's height is measured at the padded width, the same width Compose draws it at.
    const int height = (first.Board.height() + CaptionHeight(first.Provenance, width) + 1) & ~1;
    // "-i -" reads the raw frames from standard input. "-y" is needed because the temporary file
    // already exists.
    QStringList args{"-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-s",
                     QStringLiteral("%1x%2").arg(width).arg(height), "-framerate", QString::number(a.FramesPerSecond),
                     "-i", "-", "-metadata", "title=Quorvath", "-metadata", "comment=" + CaptionText(whole)};
    args += *format;
    // The hidden name ends in random characters, not .mp4, so ffmpeg cannot guess the container;
    // this is why each option list ends with "-f".
    args += temp.fileName();
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::SeparateChannels);
    // Standard output is thrown away; standard error is kept for the failure message.
    ffmpeg.setStandardOutputFile(QProcess::nullDevice());
    ffmpeg.start(encoder, args);
    if (!ffmpeg.waitForStarted(10000)) return "Не могу запустить ffmpeg: " + ffmpeg.errorString().toStdString();

    const int total = a.To - a.From + 1;
    bool cancelled = false;
    for (int turn = a.From; turn <= a.To && !cancelled; ++turn) {
        const QImage image = Compose(turn == a.From ? first : frame(turn), QSize(width, height));
        // The rows without padding, as rawvideo reads them; the writes wait for the encoder so
        // that memory holds one frame, not the whole film.
        const char* bits = reinterpret_cast<const char*>(image.constBits());
        // On a short write the loop stops without cancelling, so the exit check below reports
        // ffmpeg's own error.
        if (ffmpeg.write(bits, image.sizeInBytes()) != image.sizeInBytes()) break;
        while (ffmpeg.bytesToWrite() > 0 && ffmpeg.state() == QProcess::Running) ffmpeg.waitForBytesWritten(1000);
        // If ffmpeg has already exited, feeding stops here, and its failure is reported after the
        // loop.
        if (ffmpeg.state() != QProcess::Running) break;
        // done runs 1..total: From 5 and To 14 give calls (1,10) through (10,10).
        cancelled = !progress(turn - a.From + 1, total);
    }
    if (cancelled) {
        // The partial temporary file is removed by auto-removal when temp goes out of scope.
        ffmpeg.kill();
        ffmpeg.waitForFinished(-1);
        return std::string("Экспорт анимации отменён");
    }
    // Closing standard input tells ffmpeg the frames have ended. Without it, waitForFinished(-1)
    // would wait forever.
    ffmpeg.closeWriteChannel();
    ffmpeg.waitForFinished(-1);
    if (ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        const QString why = LastLine(ffmpeg.readAllStandardError());
        return "ffmpeg не записал «" + file + "»" + (why.isEmpty() ? std::string() : ": " + why.toStdString());
    }
    // rename replaces an existing target. If it fails, the temporary file is still auto-removed.
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(a.Path).constData()) != 0)
        return "«" + file + "»: " + std::strerror(errno);
    // The file now lives under the target's name, so nothing is left to remove.
    temp.setAutoRemove(false);
    return std::nullopt;
}

void AskAnimationExport(QWidget* window, int first, int last, const std::function<TAnimationFrame(int turn)>& frame) {
    QDialog dialog(window);
    dialog.setObjectName("animationDialog");
    dialog.setWindowTitle(QStringLiteral("Экспорт анимации"));
    dialog.setMinimumWidth(360);  // the title whole
    auto* from = new QSpinBox(&dialog);
    auto* to = new QSpinBox(&dialog);
    auto* rate = new QSpinBox(&dialog);
    from->setObjectName("animationFromSpin");
    to->setObjectName("animationToSpin");
    rate->setObjectName("animationRateSpin");
    // Both ends are held to first..last, so any range chosen lies within the turns available.
    from->setRange(first, last);
    to->setRange(first, last);
    from->setValue(first);
    to->setValue(last);
    rate->setRange(1, 60);
    rate->setValue(10);
    auto* form = new QFormLayout(&dialog);
    form->addRow(QStringLiteral("С хода:"), from);
    form->addRow(QStringLiteral("По ход:"), to);
    form->addRow(QStringLiteral("Кадров в секунду:"), rate);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted) return;

    TAnimation a;
    // The user may set "from" after "to"; min and max swap them, so 20 and 5 export turns 5..20.
    a.From = std::min(from->value(), to->value());
    a.To = std::max(from->value(), to->value());
    a.FramesPerSecond = rate->value();
    QString filter;
    a.Path = AskSaveFileName(window, QStringLiteral("Экспорт анимации"),
                             QStringLiteral("поле-%1-%2.mp4").arg(a.From).arg(a.To),
                             QStringLiteral("MP4 (*.mp4);;WebM (*.webm);;GIF (*.gif)"), &filter);
    if (a.Path.isEmpty()) return;
    // With no suffix typed, the chosen filter's first word supplies it, e.g. "WebM (*.webm)" adds
    // ".webm".
    if (QFileInfo(a.Path).suffix().isEmpty()) a.Path += "." + filter.section(' ', 0, 0).toLower();

    QProgressDialog box(QStringLiteral("Кадры анимации…"), QStringLiteral("Отменить"), 0, a.To - a.From + 1, window);
    box.setWindowModality(Qt::WindowModal);
    // Exports shorter than 300 ms never show the box.
    box.setMinimumDuration(300);
    // The lambda returns false once Cancel is pressed, which stops the export after the current
    // frame.
    const auto err = ExportAnimation(a, FindAnimationEncoder(), frame, [&box](int done, int) {
        box.setValue(done);
        return !box.wasCanceled();
    });
    // A cancel also returns an error text, but it is shown only when the box was not cancelled, so
    // a cancel gives no message.
    if (err && !box.wasCanceled())
        QMessageBox::warning(window, window->windowTitle(),
                             QStringLiteral("Анимация не сохранена:\n") + QString::fromStdString(*err));
}

}  // namespace quorvath
