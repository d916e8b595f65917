// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The main window run offscreen, driven as a user would: clicks, typing, pointer moves.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <cstring>
#include <functional>
#include <iostream>
#include <vector>

#include "app/batch_progress.h"
#include "app/dialogs.h"
#include "app/image.h"
#include "app/main_window.h"
#include "display/board.h"
#include "tests/window/form_fixture.h"
#include "display/inspect.h"
#include "display/qt_canvas.h"
#include "engine/engine.h"
#include "world/tables.h"

using namespace quorvath;

namespace {

// The object name, title and text of each message box that CloseBoxes closes, kept so tests can
// compare them.
struct TBox {
    QString Name;
    QString Title;
    QString Text;
};

// Runs `action` and clicks OK on every message box that opens meanwhile, `holdMs` after it
// opened; `whileOpen` runs just before the click.
std::vector<TBox> CloseBoxes(const std::function<void()>& action, int holdMs = 0,
                             const std::function<void()>& whileOpen = {}) {
    std::vector<TBox> boxes;
    // The poll timer keeps firing inside the nested event loop of each modal box. This is how it
    // reaches boxes that open while action() is still blocked.
    QTimer poll;
    poll.setInterval(5);
    // A QPointer becomes null once its box is deleted, so the next box is always seen as new and
    // restarts the hold clock.
    QPointer<QMessageBox> current;
    QElapsedTimer openFor;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        if (box != current) {
            current = box;
            openFor.start();
        }
        // holdMs keeps a box open for a while, so timers that fire during that time can be seen.
        if (openFor.elapsed() < holdMs) return;
        if (whileOpen) whileOpen();
        // The box's texts are copied before Ok is clicked, because the click may close and delete
        // the box.
        boxes.push_back({box->objectName(), box->windowTitle(), box->text()});
        box->button(QMessageBox::Ok)->click();
    });
    poll.start();
    action();
    QTest::qWait(50);  // activations that follow a closed box arrive now
    poll.stop();
    return boxes;
}

// A raw byte copy of the whole world. Two copies compare equal only if every counter and the
// generator state match, not just the fields a test names.
std::vector<char> Bytes(const TWorld& w) {
    std::vector<char> b(sizeof w);
    std::memcpy(b.data(), &w, sizeof w);
    return b;
}

class WindowTest : public TFormTest {
   protected:
    // The base SetUp moves into the temporary directory, so the TMP*.csv statistics files land
    // there. The window must be active before the tests send keys and focus changes.
    void SetUp() override {
        TFormTest::SetUp();
        // A failed ASSERT inside a helper returns only from that helper, so SetUp has to stop here
        // itself.
        if (HasFatalFailure()) return;
        OpenForm();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    }

    // The form's live world. Tests read it, and some change it directly between clicks.
    TWorld& W() { return *Form->World; }
    void Click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }

    // The file is read as Latin-1 and split on CRLF, so a header followed by two turns gives three
    // lines. A file that cannot be opened gives an empty list.
    QStringList FileLines(const QString& name) {
        QFile f(Dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList lines = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"));
        lines.removeLast();  // after the last line break
        return lines;
    }

    // Reads the picture the board widget holds, not what is on the screen.
    QColor Pixel(int x, int y) { return Form->boardImage->Picture.pixelColor(x, y); }
    // Table colours keep red in the low byte and blue in the third byte. They are unpacked into
    // QColor's red, green and blue order.
    static QColor Colour(std::uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

    // The board as a paint of the world as it is now would draw it (no labels, no histograms).
    QImage FreshPicture() {
        // A copy is painted, because PaintBoard writes cell positions and the cell size into the
        // world it paints. The live world stays untouched, and the result can be compared with the
        // form's own picture.
        TWorld copy = W();
        QImage picture(Form->boardImage->Picture.size(), QImage::Format_RGB32);
        TBoardView view;
        view.Width = picture.width();
        view.Height = picture.height();
        // The background comes from the window palette, so the two pictures can be equal pixel for
        // pixel.
        view.Background = FromQColor(Form->palette().color(QPalette::Window));
        TQtCanvas canvas(picture, Form->font());
        PaintBoard(canvas, copy, view);
        return picture;
    }

    // Moves the pointer to the corner first, so that the next move always refreshes the panel.
    QString HoverAt(int x, int y) {
        QTest::mouseMove(Form->boardImage, QPoint(1, 1));
        QTest::mouseMove(Form->boardImage, QPoint(x, y));
        // The panel's text after the move. It is empty when no cell is under the pointer.
        return Form->hoverPanel->text();
    }
};

TEST_F(WindowTest, StartsWithAPaintedWorld) {
    EXPECT_TRUE(Form->isMaximized());
    EXPECT_EQ(Form->windowTitle(), "b,");
    // The normal, unmaximised size is set even though the window starts maximised.
    EXPECT_EQ(Form->normalGeometry().size(), QSize(1047, 768));
    EXPECT_EQ(W().TurnCount, 0);
    EXPECT_EQ(Form->turnNumberLabel->text(), "0");
    EXPECT_FALSE(Form->autoRunTimer->isActive());
    EXPECT_EQ(Form->autoRunTimer->interval(), 1200);
    EXPECT_FALSE(Form->batchCheckBox->isChecked());
    // In a fresh world every cell is its own capital.
    for (int i = 1; i < CellSlots; ++i) EXPECT_EQ(W().Cells[i].Capital, i);
    const TParams& P = W().Params;
    EXPECT_EQ(P.CellSize, 50);
    EXPECT_EQ(P.ResourceMean, 7);
    EXPECT_EQ(P.AltruismSpread, 2);
    EXPECT_EQ(P.TributePercent, 10.0);

    // The board is drawn: cell 1 in its state's colour, the green frame round the image
    EXPECT_EQ(Pixel(197, 95), Colour(StateColours[1]));
    EXPECT_EQ(Pixel(0, 0), QColor(0, 128, 0));

    for (QWidget* hidden : {static_cast<QWidget*>(Form->writeStatsButton), static_cast<QWidget*>(Form->setParametersButton),
                            static_cast<QWidget*>(Form->cellSizeLabel), static_cast<QWidget*>(Form->cellSizeEdit)})
        EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
    EXPECT_TRUE(Form->turnButton->isVisible());
    EXPECT_EQ(Form->turnButton->text(), QStringLiteral("Ход"));
    EXPECT_EQ(Form->applyParametersButton->text(), QStringLiteral("Ок"));
    EXPECT_EQ(Form->depreciationEdit->text(), QStringLiteral("0,9"));
    // 38 items: the placeholder text first, then one per cell 1..37.
    EXPECT_EQ(Form->cellCombo->count(), 38);
    EXPECT_EQ(Form->cellCombo->currentText(), QStringLiteral("Выберите номер клетки"));
    EXPECT_EQ(Form->hoverPanel->text(), QStringLiteral("Параметры клетки"));
    // The hover panel is anchored 169 from the board panel's right edge and 42 from its top, with
    // a size of 166 × 220.
    EXPECT_EQ(Form->hoverPanel->geometry(), QRect(Form->boardPanel->width() - 169, 42, 166, 220));
    EXPECT_EQ(Form->sidePanel->width(), 240);
    EXPECT_EQ(Form->turnPanel->height(), 85);
    EXPECT_EQ(Form->boardImage->Picture.size(), Form->boardPanel->size());
    // Without a font that has Cyrillic, Qt would draw boxes and say nothing
    EXPECT_TRUE(QFontMetrics(Form->font()).inFont(QChar(0x0416)));
}

TEST_F(WindowTest, TabGoesThroughTheSidePanelBeforeTheTurnControls) {
    // The order in which the design made its controls, kept by the form's tab stops.
    const QStringList expected = {"writeStatsButton",
                                  "cellCombo",
                                  "altruismEdit",
                                  "crueltyEdit",
                                  "resourcesEdit",
                                  "reserveEdit",
                                  "populationEdit",
                                  "markerEdit",
                                  "gdpEdit",
                                  "welfareEdit",
                                  "influenceEdit",
                                  "setParametersButton",
                                  "resourceSpreadEdit",
                                  "altruismSpreadEdit",
                                  "resourceMeanEdit",
                                  "altruismMeanEdit",
                                  "tributeEdit",
                                  "depreciationEdit",
                                  "catastropheEdit",
                                  "gEdit",
                                  "lambda1Edit",
                                  "lambda2Edit",
                                  "applyParametersButton",
                                  "chartsButton",
                                  "experimentButton",
                                  "saveWorldButton",
                                  "openWorldButton",
                                  "historySpin",
                                  "latestTurnButton",
                                  "turnButton",
                                  "speedSlider",
                                  "autoRunButton",
                                  "batchCheckBox",
                                  "batchCountEdit",
                                  "cellLabelsCheckBox",
                                  "histogramsCheckBox",
                                  "newWorldButton",
                                  "cellSizeEdit"};
    // The walk follows Qt's focus chain from the first control. It keeps named widgets of this
    // window that accept Tab focus, and it drops Qt's internal viewport and spin-box line edit.
    // Visibility is not checked, so hidden controls such as writeStatsButton still count.
    QStringList chain;
    QWidget* w = Form->writeStatsButton;
    do {
        if ((w->focusPolicy() & Qt::TabFocus) && w->window() == Form.get() && !w->objectName().isEmpty() &&
            w->objectName() != "qt_scrollarea_viewport" && w->objectName() != "qt_spinbox_lineedit")
            chain << w->objectName();
        w = w->nextInFocusChain();
    } while (w != Form->writeStatsButton && chain.size() <= expected.size());
    EXPECT_EQ(chain, expected) << chain.join(' ').toStdString();
}

TEST_F(WindowTest, TextsFitTheirControlsOnA1024By768Screen) {
    // Maximised on 1024 x 768, less a window manager's borders and title
    Form->showNormal();
    Form->resize(1016, 738);
    // The side panel is 240 wide, so the layout is finished once the turn panel has the other 776.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->turnPanel->width() == 1016 - 240; }));
    // The widest progress text, with the largest counts, is shown, so the label is measured at its
    // longest.
    Form->batchProgressLabel->setText(BatchProgressText(0, 123456789, 2147483647, 10000));
    Form->batchProgressLabel->show();
    const QFontMetrics metrics(Form->font());
    for (QWidget* w : Form->findChildren<QWidget*>()) {
        // The hover panel is skipped; only visible widgets are measured.
        if (!w->isVisible() || w == Form->hoverPanel) continue;
        const std::string name = w->objectName().toStdString();
        int needed = 0;
        // A button needs its size-hint width. A word-wrapped label needs the height it asks for at
        // its width. Any other label needs its widest line, and a line height for each line.
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            needed = button->sizeHint().width();
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->wordWrap()) {
                EXPECT_LE(label->heightForWidth(label->width()), label->height()) << name;
                continue;
            }
            for (const QString& line : label->text().split('\n'))
                needed = std::max(needed, metrics.horizontalAdvance(line));
            EXPECT_LE(metrics.height() * (label->text().count('\n') + 1), label->height()) << name;
        } else {
            continue;
        }
        EXPECT_LE(needed, w->width()) << name << " is cut";
        // Each widget must also lie wholly inside its parent's contents rectangle.
        EXPECT_TRUE(w->parentWidget()->contentsRect().contains(w->geometry())) << name << " leaves its panel";
    }
}

// A new world would reset the turn count to 0. Its staying at 1 shows that neither event builds a
// world.
TEST_F(WindowTest, ActivationAfterStartBuildsNothing) {
    Click(Form->turnButton);
    ASSERT_EQ(W().TurnCount, 1);
    QEvent deactivate(QEvent::WindowDeactivate);
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(Form.get(), &deactivate);
    QApplication::sendEvent(Form.get(), &activate);
    EXPECT_EQ(W().TurnCount, 1);
}

// Each click plays one turn, writes one line to the statistics file and completes exactly one
// paint.
TEST_F(WindowTest, EachTurnWritesItsLineAndPaints) {
    const int paints = Form->CompletedPaints();
    Click(Form->turnButton);
    EXPECT_EQ(W().TurnCount, 1);
    EXPECT_EQ(Form->turnNumberLabel->text(), "1");
    EXPECT_EQ(Form->CompletedPaints(), paints + 1);
    Click(Form->turnButton);
    // The file holds a header and one line per turn, each starting with the turn number.
    QStringList lines = FileLines("TMP1.csv");
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith("kol-vo gosudarst;"));
    EXPECT_TRUE(lines[1].startsWith("1;"));
    EXPECT_TRUE(lines[2].startsWith("2;"));
    EXPECT_EQ(Form->CompletedPaints(), paints + 2);

    // A new world starts the next file
    Click(Form->newWorldButton);
    EXPECT_EQ(W().TurnCount, 0);
    Click(Form->turnButton);
    // A new world's first turn opens TMP2.csv, which then holds a header and one line.
    EXPECT_EQ(FileLines("TMP2.csv").size(), 2);
}

TEST_F(WindowTest, BatchOf300TurnsEndsPaintedOnItsLastTurn) {
    Form->batchCheckBox->setChecked(true);
    Form->batchCountEdit->setText("300");
    Click(Form->autoRunButton);  // auto-run on: the batch switches it off
    ASSERT_TRUE(Form->autoRunTimer->isActive());
    const int paints = Form->CompletedPaints();
    QElapsedTimer clock;
    clock.start();
    Click(Form->turnButton);
    const qint64 ms = clock.elapsed();
    EXPECT_EQ(W().TurnCount, 300);
    EXPECT_EQ(Form->turnNumberLabel->text(), "300");
    EXPECT_EQ(Form->PaintedTurn(), 300);
    // The paints are bounded by time, not by turns: at most two, plus one for each EventsEveryMs
    // that passed.
    EXPECT_LE(Form->CompletedPaints() - paints, 2 + ms / TBatchClock::EventsEveryMs)
        << "the board follows the batch at the window's pace, not turn by turn";
    EXPECT_FALSE(Form->autoRunTimer->isActive());
    const QStringList lines = FileLines("TMP1.csv");
    // The header plus 300 turn lines.
    ASSERT_EQ(lines.size(), 301);
    EXPECT_TRUE(lines[300].startsWith("300;"));
    std::cout << "[ batch    ] 300 turns in the window: " << ms << " ms\n";
}

struct TBatchCase {
    // Turns played one at a time, with the batch off, before the batch is armed.
    int TurnsBefore;
    // The text typed as the batch count.
    const char* Count;
    // Turns that one click of the turn button then plays.
    int TurnsPlayed;
};

TEST_F(WindowTest, BatchCountEdgeCases) {
    // The count is the turn to reach. At turn 3, "10" plays 7 turns. At turn 5 or 6, "5" is
    // already reached and plays one. Zero, negative or non-numeric counts play one turn. "12abc"
    // reads its leading digits as 12.
    const TBatchCase cases[] = {
        {0, "0", 1}, {0, "-5", 1}, {0, "abc", 1}, {0, "12abc", 12}, {5, "5", 1}, {6, "5", 1}, {3, "10", 7},
    };
    for (const TBatchCase& c : cases) {
        SCOPED_TRACE(c.Count);
        // The batch is switched off first, so the new world and the setup turns are plain single
        // turns.
        Form->batchCheckBox->setChecked(false);
        Click(Form->newWorldButton);
        for (int i = 0; i < c.TurnsBefore; ++i) Click(Form->turnButton);
        Form->batchCheckBox->setChecked(true);
        Form->batchCountEdit->setText(c.Count);
        const int paints = Form->CompletedPaints();
        const auto boxes = CloseBoxes([&] { Click(Form->turnButton); });
        EXPECT_TRUE(boxes.empty()) << "a count that is not a number never makes a paint fail";
        EXPECT_EQ(W().TurnCount, c.TurnsBefore + c.TurnsPlayed);
        // However many turns it plays, a click ends with exactly one paint.
        EXPECT_EQ(Form->CompletedPaints(), paints + 1);
    }
}

// While an armed batch has a count above the current turn, redraws are held back. Once the count
// is 0, the next change paints once.
TEST_F(WindowTest, BatchGuardKeepsThePictureUntilTheCountIsReached) {
    Form->batchCheckBox->setChecked(true);
    Form->batchCountEdit->setText("300");
    const QImage before = Form->boardImage->Picture;
    const int paints = Form->CompletedPaints();
    Form->cellLabelsCheckBox->setChecked(true);  // not drawn while the batch is armed
    EXPECT_EQ(Form->CompletedPaints(), paints);
    EXPECT_TRUE(Form->boardImage->Picture == before);
    Form->batchCountEdit->setText("0");
    Form->cellLabelsCheckBox->setChecked(false);
    EXPECT_EQ(Form->CompletedPaints(), paints + 1);
}

// Everything the window shows belongs to one world and one turn: a new world, an opened one and
// an earlier turn chosen are drawn at once, though a batch is armed.
TEST_F(WindowTest, ANewOpenedOrChosenWorldIsDrawnWhileABatchIsArmed) {
    for (int i = 0; i < 3; ++i) Click(Form->turnButton);
    const QString saved = Dir.filePath("three.qworld");
    // The world is saved at turn 3 to be opened again below.
    Form->SaveWorld(saved);
    Form->batchCheckBox->setChecked(true);
    Form->batchCountEdit->setText("300");
    Click(Form->newWorldButton);
    EXPECT_EQ(Form->turnNumberLabel->text(), "0");
    EXPECT_EQ(Form->PaintedTurn(), 0);
    EXPECT_TRUE(Form->boardImage->Picture == FreshPicture()) << "the picture is the new world's";

    Form->OpenWorld(saved);
    EXPECT_EQ(Form->turnNumberLabel->text(), "3");
    EXPECT_EQ(Form->PaintedTurn(), 3);
    EXPECT_TRUE(Form->boardImage->Picture == FreshPicture()) << "the picture is the opened world's";

    Form->batchCheckBox->setChecked(false);
    for (int i = 0; i < 2; ++i) Click(Form->turnButton);
    Form->batchCheckBox->setChecked(true);
    // With five turns played, choosing turn 4 in the history brings that turn's world back.
    Form->historySpin->setValue(4);
    EXPECT_EQ(Form->World->TurnCount, 4);
    EXPECT_EQ(Form->turnNumberLabel->text(), "4");
    EXPECT_TRUE(Form->boardImage->Picture == FreshPicture()) << "the picture is that of the turn chosen";
    // Going back to the latest turn shows turn 5 again.
    Click(Form->latestTurnButton);
    EXPECT_EQ(Form->turnNumberLabel->text(), "5");
    EXPECT_TRUE(Form->boardImage->Picture == FreshPicture());
}

TEST_F(WindowTest, PaintEventDrawsTheWorldOfNow) {
    for (int i = 0; i < 3; ++i) Click(Form->turnButton);
    // Labels are switched on while painting is allowed. After they are switched off under an armed
    // batch, the picture still shows them, so it differs from a fresh paint without labels.
    Form->cellLabelsCheckBox->setChecked(true);
    Form->batchCheckBox->setChecked(true);
    Form->batchCountEdit->setText("300");
    Form->cellLabelsCheckBox->setChecked(false);  // not drawn while the batch is armed
    EXPECT_FALSE(Form->boardImage->Picture == FreshPicture());
    Form->batchCheckBox->setChecked(false);  // no handler: nothing is drawn yet
    const int paints = Form->CompletedPaints();
    // Minimising and then maximising brings a paint event, which draws the world as it is now.
    Form->showMinimized();
    QTest::qWait(20);
    Form->showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->CompletedPaints() > paints; }));
    EXPECT_EQ(Form->turnNumberLabel->text(), "3");
    EXPECT_TRUE(Form->boardImage->Picture == FreshPicture()) << "the picture is the world's as it is now";
    // A paint event with nothing changed shows the picture as it is
    Form->boardImage->repaint();
    Click(Form->turnButton);
    QApplication::processEvents();
    // Two paints: the restore and the turn. The plain repaint adds none.
    EXPECT_EQ(Form->CompletedPaints(), paints + 2) << "one paint per turn, not one more for its paint event";
}

TEST_F(WindowTest, TimerIntervalAndSwitch) {
    EXPECT_EQ(Form->autoRunTimer->interval(), 1200);
    EXPECT_EQ(Form->speedSlider->toolTip(), QStringLiteral("Между ходами автохода: 1200 мс"));
    Click(Form->autoRunButton);
    EXPECT_TRUE(Form->autoRunTimer->isActive());
    Click(Form->autoRunButton);
    EXPECT_FALSE(Form->autoRunTimer->isActive());
    // Each pair fits interval = 20 × position + 1. For example, position 50 gives 1001 ms.
    const std::pair<int, int> positions[] = {{100, 2001}, {0, 1}, {50, 1001}, {1, 21}};
    for (const auto& [position, interval] : positions) {
        Form->speedSlider->setValue(position);
        EXPECT_EQ(Form->autoRunTimer->interval(), interval) << position;
        EXPECT_EQ(Form->speedSlider->toolTip(), QStringLiteral("Между ходами автохода: %1 мс").arg(interval));
    }
}

TEST_F(WindowTest, SeedAndStatisticsFileOfTheWorldAreShown) {
    EXPECT_TRUE(Form->seedLabel->text().startsWith(QStringLiteral("Зерно мира: ")));
    // The largest 32-bit seed must be shown in full, with no sign.
    Form->NextSeed = 4294967295u;
    Click(Form->newWorldButton);
    EXPECT_EQ(Form->seedLabel->text(), QStringLiteral("Зерно мира: 4294967295"));
    EXPECT_EQ(Form->statsFileLabel->text(), QStringLiteral("Статистика: новый файл с первого хода"));
    Click(Form->turnButton);
    EXPECT_EQ(Form->statsFileLabel->text(), QStringLiteral("Статистика: TMP1.csv"));
    // The label shows the bare file name, and its tool tip shows the full path.
    EXPECT_EQ(Form->statsFileLabel->toolTip(), Dir.filePath("TMP1.csv"));
    Click(Form->applyParametersButton);  // new altruism values: the seed no longer replays the world
    EXPECT_EQ(Form->seedLabel->text(), QStringLiteral("Зерно мира: 4294967295, изменён «Ок»"));
    Form->NextSeed = 7;
    Click(Form->newWorldButton);
    EXPECT_EQ(Form->seedLabel->text(), QStringLiteral("Зерно мира: 7"));
    EXPECT_EQ(Form->statsFileLabel->text(), QStringLiteral("Статистика: новый файл с первого хода"));
    Click(Form->turnButton);
    EXPECT_EQ(Form->statsFileLabel->text(), QStringLiteral("Статистика: TMP2.csv"));
    // Both stay inside the side panel, below everything of the design
    for (QLabel* label : {Form->seedLabel, Form->statsFileLabel}) {
        EXPECT_TRUE(label->isVisible());
        EXPECT_GE(label->y(), Form->chartsButton->geometry().bottom());
    }
}

TEST_F(WindowTest, QtsOwnTextsAreRussian) {
    // Qt's own button texts and the non-native file dialog are checked for the translation. The
    // native dialog is turned off so that its Qt widgets exist to be found.
    QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QStringLiteral("&Да"));
    EXPECT_EQ(box.button(QMessageBox::No)->text(), QStringLiteral("&Нет"));
    QFileDialog dialog;
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
}

TEST_F(WindowTest, FileDialogsOpenInTheFolderOfTheLastFileChosen) {
    // Each dialog is answered as it opens: the folder it shows is noted, then `answer` closes it.
    const auto ask = [](const std::function<QString()>& open, const std::function<void(QFileDialog&)>& answer) {
        QString shown;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            poll.stop();
            shown = dialog->directory().absolutePath();
            answer(*dialog);
        });
        poll.start();
        const QString chosen = open();
        return std::pair{shown, chosen};
    };
    // The stored folder is removed, so the first dialog does not begin in a folder left by an
    // earlier run.
    QSettings().remove("dialogs/lastFolder");
    ASSERT_TRUE(QDir(Dir.path()).mkpath("a/b"));
    const QString folder = Dir.filePath("a/b");
    const auto save = [&] {
        return AskSaveFileName(Form.get(), QStringLiteral("Сохранить"), QStringLiteral("x.png"), QStringLiteral("PNG (*.png)"));
    };
    const auto open = [&] { return AskOpenFileName(Form.get(), QStringLiteral("Открыть"), QStringLiteral("CSV (*.csv)")); };
    // Accepting a file in a/b records that folder.
    auto [first, chosen] = ask(save, [&](QFileDialog& d) {
        d.selectFile(folder + "/chart.png");
        static_cast<QDialog&>(d).accept();  // the file dialog's own accept, public in QDialog
    });
    EXPECT_EQ(chosen, folder + "/chart.png");
    // A cancelled open dialog still begins in a/b, and it returns an empty name.
    const auto [second, none] = ask(open, [](QFileDialog& d) { d.reject(); });
    EXPECT_EQ(second, folder) << "the folder of the file chosen, in another dialog";
    EXPECT_TRUE(none.isEmpty());
    const auto [third, again] = ask(save, [](QFileDialog& d) { d.reject(); });
    EXPECT_EQ(third, folder) << "a cancelled dialog leaves the folder as it was";
}

TEST_F(WindowTest, AutoRunPlaysTurnsAndATickRunsAWholeBatch) {
    // Position 0 sets a 1 ms interval.
    Form->speedSlider->setValue(0);
    Click(Form->autoRunButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return W().TurnCount >= 5; }, 2000));
    Form->batchCheckBox->setChecked(true);
    Form->batchCountEdit->setText("60");
    // Once the batch is armed, one tick plays the whole batch to 60 and switches the auto-run off.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Form->autoRunTimer->isActive(); }, 2000));
    EXPECT_EQ(W().TurnCount, 60);
    QTest::qWait(20);
    EXPECT_EQ(W().TurnCount, 60) << "the auto-run stays off after the batch";
}

struct TParamCase {
    // The edit being typed into, reached through a pointer to a member of the form.
    QLineEdit* TMainWindow::*Edit;
    const char* Typed;
    const char* Shown;  // the box after "Ок"
    // Exactly one of Real and Whole is set. It names the parameter checked against Value.
    double TParams::*Real;
    int TParams::*Whole;
    double Value;
};

TEST_F(WindowTest, OkAppliesGoodTextsAndRestoresBadOnes) {
    // A dot is accepted as well as a comma, and the box then shows a comma. Text that cannot be
    // read, or that overflows ("1e999"), puts back the value in force. An empty box puts back the
    // default. A whole-number box refuses "3,5" and keeps 7.
    const TParamCase cases[] = {
        {&TMainWindow::catastropheEdit, "0,7", "0,7", &TParams::CatastropheProbability, nullptr, 0.7},
        {&TMainWindow::catastropheEdit, "0.7", "0,7", &TParams::CatastropheProbability, nullptr, 0.7},
        {&TMainWindow::catastropheEdit, "abc", "0,4", &TParams::CatastropheProbability, nullptr, 0.4},
        {&TMainWindow::catastropheEdit, "1e999", "0,4", &TParams::CatastropheProbability, nullptr, 0.4},
        {&TMainWindow::tributeEdit, "12,5", "12,5", &TParams::TributePercent, nullptr, 12.5},
        {&TMainWindow::gEdit, "", "2", &TParams::G, nullptr, 2},
        {&TMainWindow::lambda2Edit, "1E-3", "0,001", &TParams::Lambda2, nullptr, 0.001},
        {&TMainWindow::resourceSpreadEdit, "x", "2", nullptr, &TParams::ResourceSpread, 2},
        {&TMainWindow::resourceMeanEdit, "4", "4", nullptr, &TParams::ResourceMean, 4},
        {&TMainWindow::altruismMeanEdit, "3,5", "7", nullptr, &TParams::AltruismMean, 7},
    };
    for (const TParamCase& c : cases) {
        SCOPED_TRACE(c.Typed);
        QDir::setCurrent(Dir.path());
        OpenForm();  // fresh parameters for every case
        if (HasFatalFailure()) return;
        // Applies the member pointer to the form to reach that case's edit.
        QLineEdit* edit = (*Form).*c.Edit;
        edit->setText(QString::fromUtf8(c.Typed));
        Click(Form->applyParametersButton);
        EXPECT_EQ(edit->text().toStdString(), c.Shown);
        if (c.Real) {
            EXPECT_EQ(W().Params.*c.Real, c.Value);
        } else {
            EXPECT_EQ(W().Params.*c.Whole, static_cast<int>(c.Value));
        }
        EXPECT_EQ(Form->depreciationEdit->text(), QStringLiteral("0,9")) << "the other boxes are rewritten as they were";
    }
}

TEST_F(WindowTest, OkKeepsTheWorldAndTheOldOutcomeTable) {
    Click(Form->turnButton);
    TWorld before = W();
    const int paints = Form->CompletedPaints();
    Form->catastropheEdit->setText("0,7");
    Click(Form->applyParametersButton);
    // The new probability is in force at once.
    EXPECT_EQ(W().Params.CatastropheProbability, 0.7);
    // Ок neither plays a turn nor repaints. The outcome table stays byte for byte as it was.
    EXPECT_EQ(std::memcmp(W().OutcomeProbability, before.OutcomeProbability, sizeof before.OutcomeProbability), 0)
        << "the table is built before the boxes are read";
    EXPECT_EQ(W().TurnCount, 1);
    EXPECT_EQ(Form->CompletedPaints(), paints);
    // Up to five cells of 1..35 get the altruism 9
    int changed = 0;
    for (int i = 1; i < CellSlots; ++i)
        if (W().Cells[i].Altruism != before.Cells[i].Altruism) {
            ++changed;
            EXPECT_LE(i, 35);
            EXPECT_EQ(W().Cells[i].Altruism, 9.0);
        }
    EXPECT_LE(changed, 5);
    Click(Form->newWorldButton);
    // Only a new world rebuilds the table. Its first entry then becomes 0.3 to the fifth power.
    EXPECT_NEAR(W().OutcomeProbability[0], 0.3 * 0.3 * 0.3 * 0.3 * 0.3, 1e-15);
}

TEST_F(WindowTest, ConstructionReadsTheTextsWithoutOk) {
    // The boxes are read when the world is built, without Ок. With both spreads at 0, every cell
    // gets exactly the mean. The altruism mean 15 ends up as 10 in every cell.
    Form->resourceSpreadEdit->setText("0");
    Form->resourceMeanEdit->setText("4");
    Form->altruismSpreadEdit->setText("0");
    Form->altruismMeanEdit->setText("15");
    Click(Form->newWorldButton);
    for (int i = 1; i < CellSlots; ++i) {
        EXPECT_EQ(W().Cells[i].Resources, 4);
        EXPECT_EQ(W().Cells[i].Altruism, 10.0);
    }
    EXPECT_EQ(W().Params.ResourceMean, 4);
}

TEST_F(WindowTest, BadTextAtConstructionChangesNothing) {
    // The hidden cell-size box and the four construction boxes are each given "abc" in turn.
    QLineEdit* TMainWindow::*const boxes[] = {&TMainWindow::cellSizeEdit, &TMainWindow::resourceSpreadEdit, &TMainWindow::resourceMeanEdit, &TMainWindow::altruismSpreadEdit,
                                         &TMainWindow::altruismMeanEdit};
    Click(Form->turnButton);
    Click(Form->turnButton);
    for (QLineEdit* TMainWindow::*box : boxes) {
        QLineEdit* edit = (*Form).*box;
        SCOPED_TRACE(edit->objectName().toStdString());
        const QString good = edit->text();
        const std::vector<char> world = Bytes(W());
        const QImage picture = Form->boardImage->Picture;
        edit->setText("abc");
        // Each bad box stops the new world with one error box. The world bytes, the picture and
        // the turn label stay at turn 2.
        const auto shown = CloseBoxes([&] { Click(Form->newWorldButton); });
        // The hidden cell-size box fails the board's paint events as well, once
        ASSERT_EQ(shown.size(), 1u + (edit == Form->cellSizeEdit && shown.size() == 2));
        for (const TBox& box : shown) {
            EXPECT_EQ(box.Name, "ErrorBox");
            EXPECT_EQ(box.Title, "Quorvath");
            EXPECT_EQ(box.Text, "'abc' is not a valid integer value");
        }
        EXPECT_TRUE(Bytes(W()) == world) << "world, turn counter and generator as they were";
        EXPECT_TRUE(Form->boardImage->Picture == picture);
        EXPECT_EQ(Form->turnNumberLabel->text(), "2");
        // The good text is restored, so the next box's failure is the only one.
        edit->setText(good);
    }
    // After the error box closed no world was built; the next construction works again
    Click(Form->newWorldButton);
    EXPECT_EQ(W().TurnCount, 0);
}

TEST_F(WindowTest, FloatingPointErrorKeepsTheWorldBeforeTheTurn) {
    // One turn first, so the state to keep is that of turn 1.
    Click(Form->turnButton);
    Form->lambda2Edit->setText("1e308");  // Lambda2: population ^ 1e308 overflows
    Click(Form->applyParametersButton);
    ASSERT_EQ(W().Params.Lambda2, 1e308);
    const std::vector<char> world = Bytes(W());
    const QImage picture = Form->boardImage->Picture;
    // The failing turn leaves one box, and the world, picture and label as they were after turn 1.
    const auto shown = CloseBoxes([&] { Click(Form->turnButton); });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Name, "ErrorBox");
    EXPECT_TRUE(shown[0].Text.contains("floating point", Qt::CaseInsensitive)) << shown[0].Text.toStdString();
    EXPECT_TRUE(Bytes(W()) == world);
    EXPECT_TRUE(Form->boardImage->Picture == picture);
    EXPECT_EQ(Form->turnNumberLabel->text(), "1");
}

TEST_F(WindowTest, FloatingPointErrorOnAutoRunStopsTheTimerWithOneBox) {
    Click(Form->turnButton);
    Form->lambda2Edit->setText("1e308");
    Click(Form->applyParametersButton);
    const std::vector<char> world = Bytes(W());
    Form->speedSlider->setValue(0);  // a tick every millisecond
    // Each box is held open for 100 ms while the timer would tick every millisecond. Still only
    // one box appears, because the first failure stops the timer.
    const auto shown = CloseBoxes(
        [&] {
            Click(Form->autoRunButton);
            QTest::qWait(100);
        },
        100);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Name, "ErrorBox");
    EXPECT_FALSE(Form->autoRunTimer->isActive());
    EXPECT_TRUE(Bytes(W()) == world);
    EXPECT_EQ(Form->turnNumberLabel->text(), "1");
}

TEST_F(WindowTest, FloatingPointErrorInABatchShowsTheWorldBeforeTheFailingTurn) {
    Form->batchCheckBox->setChecked(true);
    Form->batchCountEdit->setText("100000000");
    Click(Form->autoRunButton);
    // The window answers during the batch: the model breaks between two turns
    QTimer::singleShot(100, Form.get(), [&] { W().Params.Lambda2 = 1e308; });
    const int paints = Form->CompletedPaints();
    const auto shown = CloseBoxes([&] { Click(Form->turnButton); });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Name, "ErrorBox");
    const int turn = W().TurnCount;
    // The turns played before the failure stay played. The file, the label and the picture all end
    // on the same turn.
    EXPECT_GT(turn, 1);
    EXPECT_EQ(Form->turnNumberLabel->text(), QString::number(turn));
    EXPECT_EQ(FileLines("TMP1.csv").size(), turn + 1);
    EXPECT_GT(Form->CompletedPaints(), paints);
    EXPECT_EQ(Form->PaintedTurn(), turn);
    EXPECT_FALSE(Form->autoRunTimer->isActive());
    EXPECT_FALSE(Form->BatchRunning());
    const QImage picture = Form->boardImage->Picture;
    Form->batchCountEdit->setText("0");
    // Repainting with the batch disarmed gives the same picture, which shows that the picture was
    // already that of the last turn.
    Form->DrawBoard();
    EXPECT_TRUE(Form->boardImage->Picture == picture) << "the picture is the world of the last turn played";
}

struct TStopCase {
    const char* Name;
    bool ByEsc;  // else by unchecking "Просчитать ходов:"
};

TEST_F(WindowTest, LongBatchShowsProgressAndStopsAfterTheTurnInProgress) {
    for (const TStopCase& c : {TStopCase{"Esc", true}, TStopCase{"uncheck", false}}) {
        SCOPED_TRACE(c.Name);
        Form->batchCheckBox->setChecked(false);
        Click(Form->newWorldButton);
        Form->batchCheckBox->setChecked(true);
        Form->batchCountEdit->setText("100000000");
        const int paints = Form->CompletedPaints();
        QString progress;
        int labelDuring = 0;
        // After 700 ms the progress text and the turn label are read, then the batch is stopped.
        // In the Esc case a new-world click comes first, and it is held until the batch ends.
        QTimer::singleShot(700, Form.get(), [&] {
            progress = Form->batchProgressLabel->isVisible() ? Form->batchProgressLabel->text() : QString();
            labelDuring = Form->turnNumberLabel->text().toInt();
            if (c.ByEsc) {
                Click(Form->newWorldButton);  // a new world waits for the batch's end
                QTest::keyClick(Form->turnButton, Qt::Key_Escape);
            } else {
                Click(Form->batchCheckBox);
            }
        });
        Click(Form->turnButton);
        EXPECT_FALSE(Form->BatchRunning());
        EXPECT_FALSE(Form->batchProgressLabel->isVisible());
        EXPECT_TRUE(progress.startsWith(QStringLiteral("Ход "))) << progress.toStdString();
        // The progress shows the turn and the target on its first line, and the pace and time left
        // on its second.
        EXPECT_TRUE(progress.contains(QStringLiteral(" из 100000000\n"))) << progress.toStdString();
        EXPECT_TRUE(progress.contains(QStringLiteral(" ход/с, осталось "))) << progress.toStdString();
        EXPECT_GT(labelDuring, 1) << "the turn label moved during the batch";
        const int turn = W().TurnCount;
        EXPECT_GE(turn, labelDuring);
        EXPECT_LT(turn, 100000000);
        EXPECT_EQ(Form->turnNumberLabel->text(), QString::number(turn));
        EXPECT_GT(Form->CompletedPaints(), paints) << "the board followed the batch";
        EXPECT_EQ(Form->PaintedTurn(), turn) << "the board shows the last turn, as at a normal end";
        // The file currently in use is named by the form, so both cases check the right one.
        const QString name = QString::fromStdString(Form->StatsFile().FileName());
        const QStringList lines = FileLines(name);
        // The header plus one line per turn played: the turn in progress when the stop came was
        // finished and written.
        ASSERT_EQ(lines.size(), turn + 1);
        EXPECT_TRUE(lines.last().startsWith(QString::number(turn) + ";"));
        if (c.ByEsc) {
            // The held click builds its world once the batch is over
            EXPECT_TRUE(QTest::qWaitFor([&] { return W().TurnCount == 0; }, 1000));
            EXPECT_EQ(FileLines(name).size(), turn + 1);
        }
    }
}

TEST_F(WindowTest, DuringABatchEverythingShownBelongsToOneTurn) {
    // Looked at whenever the window answers during a batch: the board with its welfare headline,
    // the turn number, the progress and the hover panel all show the turn just played.
    Form->batchCheckBox->setChecked(true);
    Form->batchCountEdit->setText("100000000");
    // The pointer rests on cell 19, so the hover panel can be checked against that cell at every
    // look.
    const TCell& cell = W().Cells[19];
    HoverAt(cell.X, cell.Y);
    struct TLook {
        int Turn, Painted, Label, Progress;
        bool HoverCurrent, PictureCurrent;
    };
    std::vector<TLook> looks;
    QTimer look;
    // A look every 130 ms. The sixth look stops the batch, so the click returns.
    look.setInterval(130);
    QObject::connect(&look, &QTimer::timeout, [&] {
        // The progress's second word is the turn number. −1 marks a look where no progress was
        // shown.
        const QString progress = Form->batchProgressLabel->isVisible() ? Form->batchProgressLabel->text() : QString();
        looks.push_back({W().TurnCount, Form->PaintedTurn(), Form->turnNumberLabel->text().toInt(),
                         progress.isEmpty() ? -1 : progress.section(' ', 1, 1).toInt(),
                         Form->hoverPanel->text() == HoverText(W(), 19), Form->boardImage->Picture == FreshPicture()});
        if (looks.size() == 6) Form->StopBatch();
    });
    look.start();
    Click(Form->turnButton);
    look.stop();
    ASSERT_EQ(looks.size(), 6u);
    EXPECT_GT(looks.back().Turn, looks.front().Turn);
    for (const TLook& l : looks) {
        SCOPED_TRACE(l.Turn);
        EXPECT_EQ(l.Painted, l.Turn);
        EXPECT_EQ(l.Label, l.Turn);
        EXPECT_TRUE(l.HoverCurrent);
        EXPECT_TRUE(l.PictureCurrent);
    }
    // Six looks take 780 ms, by which time the progress is shown and follows the turn.
    EXPECT_EQ(looks.back().Progress, looks.back().Turn) << "shown after half a second";
}

TEST(BatchProgressTest, ACostlyShowingSpacesTheAnswers) {
    // Answers come every EventsEveryMs while showing is cheap; once a showing has cost 10 ms,
    // the next wait is 30 times that, so showing keeps to a thirtieth of the batch.
    TBatchClock clock(0);
    QElapsedTimer since;
    const auto waitForAnswer = [&] {
        since.start();
        while (!clock.EventsDue()) QThread::msleep(1);
        return since.elapsed();
    };
    // The waits are measured from just after the clock's own reading: up to 2 ms short.
    EXPECT_GE(waitForAnswer(), TBatchClock::EventsEveryMs - 2);
    // 10 000 000 stands for the 10 ms of the comment above, so the argument counts nanoseconds.
    clock.Shown(10 * 1000 * 1000);
    const qint64 cheapWait = waitForAnswer();  // set before the costly showing
    EXPECT_GE(cheapWait, TBatchClock::EventsEveryMs - 2);
    // The cheap wait stays below 30 × 10 = 300 ms, and the wait after the costly showing reaches
    // 300.
    EXPECT_LT(cheapWait, 300 - 2);
    EXPECT_GE(waitForAnswer(), 300 - 2);
}

TEST(BatchProgressTest, TurnsPaceAndTimeLeft) {
    struct TCase {
        int Start, Turn, Target;
        qint64 Ms;
        const char* Text;
    };
    // Traced from the cases. 1234 turns in 500 ms is 2468 a second, and the 98 766 left take 40 s,
    // shown "0:40". 36 000 turns in one second leaves 2 147 447 547, which is 59 651 s, shown
    // "16:34:11". 50 turns in 800 ms is 62.5, shown as 63.
    const TCase cases[] = {
        {0, 1234, 100000, 500, "Ход 1234 из 100000\n2468 ход/с, осталось 0:40"},
        {100, 36100, 2147483647, 1000, "Ход 36100 из 2147483647\n36000 ход/с, осталось 16:34:11"},
        {10, 10, 300, 600, "Ход 10 из 300"},  // nothing played yet: no pace
        {0, 50, 50, 800, "Ход 50 из 50\n63 ход/с, осталось 0:00"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(BatchProgressText(c.Start, c.Turn, c.Target, c.Ms).toStdString(), c.Text) << c.Turn;
}

TEST_F(WindowTest, BatchInTheWindowPlaysWhatTheEngineAlonePlays) {
    // A copy of the starting world, played by the engine alone for comparison.
    auto alone = std::make_unique<TWorld>(W());
    Form->batchCheckBox->setChecked(true);
    // Long enough for the window to answer at its pace (ten times a second) however fast the
    // engine plays.
    constexpr int Turns = 20000;
    Form->batchCountEdit->setText(QString::number(Turns));
    // Pointer moves and check box clicks are answered during the batch; they change nothing
    QTimer poke;
    poke.setInterval(10);
    int pokes = 0;
    // Every 10 ms the pointer moves 37 pixels one way or the other, and the histograms are
    // toggled.
    QObject::connect(&poke, &QTimer::timeout, [&] {
        QTest::mouseMove(Form->boardImage, QPoint(100 + 37 * (pokes % 2), 200));
        Form->histogramsCheckBox->setChecked(!Form->histogramsCheckBox->isChecked());
        ++pokes;
    });
    poke.start();
    Click(Form->turnButton);
    poke.stop();
    EXPECT_GT(pokes, 0) << "the window answered during the batch";
    ASSERT_EQ(W().TurnCount, Turns);
    // The header and one formatted line per turn, as the engine alone plays them.
    std::string expected = StatsHeader();
    for (int t = 0; t < Turns; ++t) expected += FormatStatsLine(PlayTurn(*alone));
    QFile f(Dir.filePath("TMP1.csv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().toStdString() == expected);
    for (int i = 1; i < CellSlots; ++i) {  // the positions come from the paints, the rest from the turns
        alone->Cells[i].X = W().Cells[i].X;
        alone->Cells[i].Y = W().Cells[i].Y;
    }
    // Once the painted positions are copied over, the two worlds must be equal byte for byte.
    EXPECT_TRUE(Bytes(W()) == Bytes(*alone));
}

TEST_F(WindowTest, MessageDialogDropsTicksAndActivations) {
    Click(Form->turnButton);
    ASSERT_EQ(W().TurnCount, 1);
    // A new world, so the next turn must open a new statistics file.
    Click(Form->newWorldButton);
    // The working directory disappears: the first turn cannot create its statistics file
    const QString gone = Dir.path() + "/gone";
    ASSERT_TRUE(QDir().mkdir(gone));
    QDir::setCurrent(gone);
    // The current directory no longer exists, so the file cannot be created.
    ASSERT_TRUE(QDir().rmdir(gone));

    Form->speedSlider->setValue(0);
    Click(Form->autoRunButton);  // ticks every millisecond while the dialog is open
    int turnWhileOpen = -1;
    // The box is held 150 ms. Just before Ok, the turn count is read and the 1 ms timer is
    // stopped.
    const auto shown = CloseBoxes([&] { Click(Form->turnButton); }, 150,
                                  [&] {
                                      turnWhileOpen = W().TurnCount;
                                      Form->autoRunTimer->stop();
                                  });
    ASSERT_GE(shown.size(), 1u);
    EXPECT_EQ(shown[0].Name, "MessageDialog");
    EXPECT_EQ(shown[0].Title, "Quorvath");
    EXPECT_EQ(shown[0].Text, QStringLiteral("Не могу открыть файл out.txt"));
    // The turn stays at 1, because the new world's first turn failed to write its line.
    EXPECT_EQ(turnWhileOpen, 1) << "ticks during the dialog play no turn";
    EXPECT_EQ(W().TurnCount, 1) << "the window's return from the dialog, during the turn, builds no world";
    QDir::setCurrent(Dir.path());
}

TEST_F(WindowTest, MessageDialogEndsABatch) {
    const QString gone = Dir.path() + "/gone";
    ASSERT_TRUE(QDir().mkdir(gone));
    QDir::setCurrent(gone);
    ASSERT_TRUE(QDir().rmdir(gone));
    Form->batchCheckBox->setChecked(true);
    Form->batchCountEdit->setText("300");
    // The first failed line ends the batch, with one dialog in all.
    const auto shown = CloseBoxes([&] { Click(Form->turnButton); });
    EXPECT_EQ(shown.size(), 1u) << "one dialog, not one per turn of the batch";
    EXPECT_EQ(W().TurnCount, 1) << "the batch stops after the turn whose line could not be written";
    EXPECT_EQ(Form->statsFileLabel->text(), QStringLiteral("Статистика не записана"));
    QDir::setCurrent(Dir.path());
}

TEST_F(WindowTest, HoverPanelShowsTheCellUnderThePointer) {
    // (369, 87) is 2 below cell 3's centre (197 + 2 × 86). (197, 134) and (197, 135) fall either
    // side of cell 1's bottom vertex, as in the hit-test cases.
    EXPECT_TRUE(HoverAt(197, 134).startsWith(QStringLiteral("Номер клетки1\n")));
    EXPECT_TRUE(HoverAt(197, 135).startsWith(QStringLiteral("Номер клетки5\n")));
    EXPECT_TRUE(HoverAt(240, 85).startsWith(QStringLiteral("Номер клетки1\n")));
    EXPECT_TRUE(HoverAt(369, 87).startsWith(QStringLiteral("Номер клетки3\n")));
    EXPECT_EQ(HoverAt(5, 5), QString());
    EXPECT_TRUE(Form->hoverPanel->isVisible());
    EXPECT_EQ(Form->hoverPanel->size(), QSize(166, 220));

    // The vassal line appears and disappears with VassalCount: 17 pieces with it, 16 without.
    W().Cells[7].VassalCount = 2;
    const QStringList lines = HoverAt(W().Cells[7].X, W().Cells[7].Y).split('\n');
    EXPECT_EQ(lines.size(), 17);
    EXPECT_EQ(lines[0], QStringLiteral("Номер клетки7"));
    EXPECT_EQ(lines[11], QStringLiteral("кол-во вассалов = 2"));
    W().Cells[7].VassalCount = 0;
    EXPECT_EQ(HoverAt(W().Cells[7].X, W().Cells[7].Y).split('\n').size(), 16);
}

TEST_F(WindowTest, HoverPanelFollowsTurnsAndNewWorlds) {
    EXPECT_EQ(Form->hoverPanel->text(), QStringLiteral("Параметры клетки"));
    Click(Form->turnButton);
    // No pointer move has happened yet, so the panel keeps its placeholder.
    EXPECT_EQ(Form->hoverPanel->text(), QStringLiteral("Параметры клетки")) << "no place shown yet";
    const QString before = HoverAt(369, 87);
    ASSERT_TRUE(before.startsWith(QStringLiteral("Номер клетки3\n")));
    for (QAbstractButton* b :
         {static_cast<QAbstractButton*>(Form->turnButton), static_cast<QAbstractButton*>(Form->newWorldButton)}) {
        SCOPED_TRACE(b->objectName().toStdString());
        // The pointer stays on cell 3. A turn or a new world refreshes the panel to that cell's
        // text in the current world.
        Click(b);
        EXPECT_EQ(Form->hoverPanel->text(), HoverText(W(), 3));
    }
    EXPECT_EQ(HoverAt(5, 5), QString());
    Click(Form->turnButton);
    // A turn refreshes nothing while no cell is under the pointer.
    EXPECT_EQ(Form->hoverPanel->text(), QString()) << "no cell under the pointer: the empty box stays";
}

TEST_F(WindowTest, HoverRefreshesOnlyAfterMoreThanTwoPixels) {
    HoverAt(197, 85);
    Form->hoverPanel->setText("unchanged");
    // A 2-pixel move on each axis keeps the panel text.
    QTest::mouseMove(Form->boardImage, QPoint(199, 87));
    EXPECT_EQ(Form->hoverPanel->text(), "unchanged");
    // A 3-pixel move from the last refresh point (197 to 200) refreshes it.
    QTest::mouseMove(Form->boardImage, QPoint(200, 85));
    EXPECT_TRUE(Form->hoverPanel->text().startsWith(QStringLiteral("Номер клетки1")));
}

TEST_F(WindowTest, DataViewFollowsTheCombo) {
    QComboBox* combo = Form->cellCombo;
    Form->resourceSpreadEdit->setText("99");  // not applied: the view puts the parameter in force back
    combo->lineEdit()->selectAll();
    // Typing "1" selects cell 1, whose own capital shows as "Да".
    QTest::keyClicks(combo->lineEdit(), "1");
    EXPECT_EQ(Form->resourcesEdit->text(), QString::number(W().Cells[1].Resources));
    EXPECT_EQ(Form->capitalLabel->text(), QStringLiteral("Да"));
    EXPECT_EQ(Form->resourceSpreadEdit->text(), "2");
    W().Cells[12].Capital = 11;
    W().Cells[12].InAlliance = true;
    // A second digit extends the text to "12". Cell 12 is then shown with its capital and alliance
    // just as they were set.
    QTest::keyClicks(combo->lineEdit(), "2");
    EXPECT_EQ(combo->currentText(), "12");
    EXPECT_EQ(Form->capitalLabel->text(), "11");
    EXPECT_EQ(Form->allianceLabel->text(), QStringLiteral("Да"));
    EXPECT_EQ(Form->altruismEdit->text(), QString::number(W().Cells[12].Altruism).replace('.', ','));

    // The first item, or a number outside 1..37: back to the first item, nothing else changes
    for (const char* text : {"38", "0", "-1", "abc"}) {
        Form->altruismEdit->setText("typed");
        combo->setEditText(text);
        EXPECT_EQ(combo->currentText(), QStringLiteral("Выберите номер клетки")) << text;
        EXPECT_EQ(Form->altruismEdit->text(), "typed") << text;
    }
    // Going back to the first item leaves the boxes showing the cell chosen before it.
    combo->setCurrentIndex(20);
    combo->setCurrentIndex(0);
    EXPECT_EQ(Form->altruismEdit->text(), QString::number(W().Cells[20].Altruism).replace('.', ','));
}

TEST_F(WindowTest, RingAndStateColoursOnThePicture) {
    TCell* c = W().Cells;
    c[1].Conquered = true;  // red ring, in state 2
    c[1].Capital = 2;
    c[5].Conquered = true;  // green ring
    c[5].InAlliance = true;
    c[6].InAlliance = true;  // no ring
    Form->DrawBoard();
    // Along cell 1's middle row, x = 197 − 43 = 154 is the outline. 155 and 156 are the red ring
    // (the size-49 edge at 197 − 42). 157 is the white line (the size-47 edge at 197 − 40). 158 is
    // the fill of state 2.
    const QColor red(255, 0, 0), green(0, 128, 0), white(255, 255, 255), black(0, 0, 0);
    // Along the middle row of cell 1 (197, 85): outline, ring, white line, fill
    EXPECT_EQ(Pixel(154, 85), black);
    EXPECT_EQ(Pixel(155, 85), red);
    EXPECT_EQ(Pixel(156, 85), red);
    EXPECT_EQ(Pixel(157, 85), white);
    EXPECT_EQ(Pixel(158, 85), Colour(StateColours[2]));
    EXPECT_EQ(Pixel(197, 95), Colour(StateColours[2]));
    // 37 lies between the ring's top at 85 − 49 = 36 and the white line at 85 − 47 = 38, so it is
    // red.
    EXPECT_EQ(Pixel(197, 37), red);  // top corner, above the crown's place
    // Cell 5's ring is green at 112 and 113 (154 − 42), with the white line at 114.
    EXPECT_EQ(Pixel(112, 160), green);
    EXPECT_EQ(Pixel(113, 160), green);
    EXPECT_EQ(Pixel(114, 160), white);
    // Cell 6 has no ring, so where a ring would start (240 − 42 = 198) the state's fill shows.
    EXPECT_EQ(Pixel(198, 160), Colour(StateColours[6]));
    EXPECT_EQ(Pixel(240, 170), Colour(StateColours[6]));
    // Every cell inside the picture shows its state's colour below its centre
    const QImage& picture = Form->boardImage->Picture;
    // Cells whose point 10 below centre falls outside the picture are skipped.
    for (int i = 1; i < CellSlots; ++i)
        if (c[i].X < picture.width() && c[i].Y + 10 < picture.height()) {
            EXPECT_EQ(Pixel(c[i].X, c[i].Y + 10), Colour(StateColours[c[i].Capital])) << i;
        }
    // The crown on cell 5, white inside, black outline at its top middle point
    EXPECT_EQ(Pixel(154, 160 - 25 - 17), black);
    EXPECT_EQ(Pixel(154, 160 - 25 - 13), white);
}

}  // namespace
