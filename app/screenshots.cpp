// SPDX-License-Identifier: GPL-3.0-or-later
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
#include "app/unit1.h"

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
    TForm1 form;
    Form1 = &form;
    form.resize(1047, 768);
    form.show();
    int status = 1;
    QTimer::singleShot(100, &form, [&] {
        for (int turn = 0; turn < 8; ++turn) form.BitBtn1Click(&form);
        form.BitBtn1->setFocus();
        bool ok = Save(form, out.filePath("window.png"));
        form.CheckBox1->setChecked(true);
        form.CheckBox4->setChecked(true);
        const TCell& cell = form.World->Cells[10];
        form.Image1MouseMove(form.Image1, Qt::NoModifier, cell.X + 5, cell.Y + 5);
        ok = Save(form, out.filePath("window-labels.png")) && ok;

        // The charts of a world of a fixed seed over 200 turns.
        form.CheckBox1->setChecked(false);
        form.CheckBox4->setChecked(false);
        form.NextSeed = 42;
        form.Button1Click(&form);
        for (int turn = 0; turn < 200; ++turn) form.BitBtn1Click(&form);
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
