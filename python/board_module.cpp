// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// quorvath._board: a world's board as a PNG picture, painted by the window's own board code on an
// image without a display. Kept apart from quorvath._engine so that the engine's module needs no
// Qt: this one is loaded only when a picture is asked for.
#include <pybind11/pybind11.h>

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <algorithm>
#include <memory>
#include <string>

#include "display/board.h"
#include "display/qt_canvas.h"
#include "world/world_file.h"

namespace py = pybind11;
using namespace quorvath;

namespace {

QtMessageHandler QtDefaultHandler = nullptr;

// Qt's note about a missing runtime folder says nothing to a user of the module.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg || message.contains(QLatin1String("XDG_RUNTIME_DIR"))) return;
    if (QtDefaultHandler) QtDefaultHandler(type, context, message);
}

// Qt draws text only with an application; one without a display is made on first use and kept,
// unless the process already has one (a notebook that uses Qt itself).
void EnsureApplication() {
    if (QCoreApplication::instance()) return;
    QtDefaultHandler = qInstallMessageHandler(QuietHandler);
    static int argc = 3;
    static char name[] = "quorvath", option[] = "-platform", platform[] = "offscreen";
    static char* argv[] = {name, option, platform, nullptr};
    static std::unique_ptr<QGuiApplication> app = std::make_unique<QGuiApplication>(argc, argv);
}

// The smallest rectangle that holds every pixel not of `background`, with `margin` pixels round it.
QRect DrawnArea(const QImage& image, QRgb background, int margin) {
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (row[x] != background) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    if (right < 0) return image.rect();
    return QRect(QPoint(left, top), QPoint(right, bottom)).adjusted(-margin, -margin, margin, margin) & image.rect();
}

// The board of the world in `text` (a world file's text) as PNG bytes, cells labelled and
// histograms drawn as the window's two boxes ask. The picture is cut to what was drawn.
py::bytes BoardPng(const std::string& text, bool labels, bool histograms, const std::string& description) {
    auto world = std::make_unique<TWorld>();
    TWorldOrigin origin;
    if (const auto err = ParseWorldFile(text, *world, origin))
        throw py::value_error("not a world: " + (err->Line ? "line " + std::to_string(err->Line) + ": " : std::string()) +
                              err->Text);
    EnsureApplication();
    // Room for the board at the cell size and the overlay beside it; what stays blank is cut.
    const int cell = std::clamp(world->Params.CellSize, 10, 200);
    TBoardView view;
    view.Width = 22 * cell + 400;
    view.Height = 18 * cell + 300;
    view.Background = clWhite;
    view.CellSizeText = world->Params.CellSize;
    view.ShowLabels = labels;
    view.ShowHistograms = histograms;
    QImage image(view.Width, view.Height, QImage::Format_RGB32);
    {
        TQtCanvas canvas(image, QFont());
        PaintBoard(canvas, *world, view);
    }
    // The board's one-pixel frame round the whole image is left out of the cut.
    const QImage inner = image.copy(image.rect().adjusted(1, 1, -1, -1));
    QImage picture = inner.copy(DrawnArea(inner, inner.pixel(0, 0), 8));
    picture.setText(QStringLiteral("Description"), QString::fromStdString(description));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(picture)) throw std::runtime_error("cannot draw the board: " + writer.errorString().toStdString());
    return py::bytes(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

PYBIND11_MODULE(_board, m) {
    m.doc() = "The board of a world as a picture, drawn by the window's board code without a display.";
    m.def("png", &BoardPng, py::arg("text"), py::arg("labels") = false, py::arg("histograms") = false,
          py::arg("description") = "");
}
