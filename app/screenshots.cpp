// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// Renders the window after a few turns into PNG files: the plain board, and the board with the
// cells' parameters, the histograms and the hover panel. Usage: quorvath-screenshots OUTDIR
// (run it with QT_QPA_PLATFORM=offscreen where there is no display).
#include <QCheckBox>
#include <QDir>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

#include "app/application.h"
#include "app/charts_window.h"
#include "app/image.h"
#include "app/main_window.h"

using namespace quorvath;

namespace {

bool Save(QWidget& window, const QString& path) {
    QApplication::processEvents();
    const bool ok = window.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    TMainWindow form;
    // The world of the pictures in docs/: a fixed seed makes every regeneration draw them again.
    form.NextSeed = 1797473620;
    form.resize(1047, 768);
    form.show();
    int status = 1;
    QTimer::singleShot(100, &form, [&] {
        for (int turn = 0; turn < 8; ++turn) form.PlayTurn();
        form.turnButton->setFocus();
        bool ok = Save(form, out.filePath("window.png"));
        form.cellLabelsCheckBox->setChecked(true);
        form.histogramsCheckBox->setChecked(true);
        const TCell& cell = form.World->Cells[10];
        form.ShowHoverPanel(cell.X + 5, cell.Y + 5);
        ok = Save(form, out.filePath("window-labels.png")) && ok;

        // The charts of a world of a fixed seed over 200 turns.
        form.cellLabelsCheckBox->setChecked(false);
        form.histogramsCheckBox->setChecked(false);
        form.NextSeed = 42;
        form.NewWorld();
        for (int turn = 0; turn < 200; ++turn) form.PlayTurn();
        form.Charts->resize(1100, 760);
        form.Charts->Open();
        form.Charts->RefreshNow();
        ok = Save(*form.Charts, out.filePath("charts.png")) && ok;
        status = ok ? 0 : 1;
        app.quit();
    });
    app.exec();
    return status;
}
