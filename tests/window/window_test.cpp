// SPDX-License-Identifier: GPL-3.0-or-later
// The main window run offscreen, driven as a user would: clicks, typing, pointer moves.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <functional>
#include <iostream>
#include <vector>

#include "app/batch_progress.h"
#include "app/image.h"
#include "app/unit1.h"
#include "display/board.h"
#include "tests/window/form_fixture.h"
#include "display/inspect.h"
#include "display/qt_canvas.h"
#include "engine/engine.h"
#include "world/tables.h"

using namespace quorvath;

namespace {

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
    QTimer poll;
    poll.setInterval(5);
    QPointer<QMessageBox> current;
    QElapsedTimer openFor;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        if (box != current) {
            current = box;
            openFor.start();
        }
        if (openFor.elapsed() < holdMs) return;
        if (whileOpen) whileOpen();
        boxes.push_back({box->objectName(), box->windowTitle(), box->text()});
        box->button(QMessageBox::Ok)->click();
    });
    poll.start();
    action();
    QTest::qWait(50);  // activations that follow a closed box arrive now
    poll.stop();
    return boxes;
}

std::vector<char> Bytes(const TWorld& w) {
    std::vector<char> b(sizeof w);
    std::memcpy(b.data(), &w, sizeof w);
    return b;
}

class WindowTest : public TFormTest {
   protected:
    void SetUp() override {
        TFormTest::SetUp();
        if (HasFatalFailure()) return;
        OpenForm();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    }

    TWorld& W() { return *Form->World; }
    void Click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }

    QStringList FileLines(const QString& name) {
        QFile f(Dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList lines = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"));
        lines.removeLast();  // after the last line break
        return lines;
    }

    QColor Pixel(int x, int y) { return Form->Image1->Picture.pixelColor(x, y); }
    static QColor Colour(std::uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

    // Moves the pointer to the corner first, so that the next move always refreshes the panel.
    QString HoverAt(int x, int y) {
        QTest::mouseMove(Form->Image1, QPoint(1, 1));
        QTest::mouseMove(Form->Image1, QPoint(x, y));
        return Form->Label17->text();
    }
};

TEST_F(WindowTest, StartsWithAPaintedWorld) {
    EXPECT_TRUE(Form->isMaximized());
    EXPECT_EQ(Form->windowTitle(), "b,");
    EXPECT_EQ(Form->normalGeometry().size(), QSize(1047, 768));
    EXPECT_EQ(W().TurnCount, 0);
    EXPECT_EQ(Form->Label12->text(), "0");
    EXPECT_FALSE(Form->Timer1->isActive());
    EXPECT_EQ(Form->Timer1->interval(), 1200);
    EXPECT_FALSE(Form->CheckBox5->isChecked());
    for (int i = 1; i < CellSlots; ++i) EXPECT_EQ(W().Cells[i].Capital, i);
    const TParams& P = W().Params;
    EXPECT_EQ(P.CellSize, 50);
    EXPECT_EQ(P.ResourceMean, 7);
    EXPECT_EQ(P.AltruismSpread, 2);
    EXPECT_EQ(P.TributePercent, 10.0);

    // The board is drawn: cell 1 in its state's colour, the green frame round the image
    EXPECT_EQ(Pixel(197, 95), Colour(StateColours[1]));
    EXPECT_EQ(Pixel(0, 0), QColor(0, 128, 0));

    for (QWidget* hidden : {static_cast<QWidget*>(Form->Button6), static_cast<QWidget*>(Form->Button3),
                            static_cast<QWidget*>(Form->Label1), static_cast<QWidget*>(Form->Edit1)})
        EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
    EXPECT_TRUE(Form->BitBtn1->isVisible());
    EXPECT_EQ(Form->BitBtn1->text(), QStringLiteral("Ход"));
    EXPECT_EQ(Form->Button4->text(), QStringLiteral("Ок"));
    EXPECT_EQ(Form->Edit14->text(), QStringLiteral("0,9"));
    EXPECT_EQ(Form->ComboBox1->count(), 38);
    EXPECT_EQ(Form->ComboBox1->currentText(), QStringLiteral("Выберите номер клетки"));
    EXPECT_EQ(Form->Label17->text(), QStringLiteral("Параметры клетки"));
    EXPECT_EQ(Form->Label17->geometry(), QRect(Form->Panel3->width() - 169, 42, 166, 220));
    EXPECT_EQ(Form->Panel1->width(), 240);
    EXPECT_EQ(Form->Panel2->height(), 85);
    EXPECT_EQ(Form->Image1->Picture.size(), Form->Panel3->size());
    // Without a font that has Cyrillic, Qt would draw boxes and say nothing
    EXPECT_TRUE(QFontMetrics(Form->font()).inFont(QChar(0x0416)));
}

TEST_F(WindowTest, TextsFitTheirControlsOnA1024By768Screen) {
    // Maximised on 1024 x 768, less a window manager's borders and title
    Form->showNormal();
    Form->resize(1016, 738);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->Panel2->width() == 1016 - 240; }));
    Form->BatchProgress->setText(BatchProgressText(0, 123456789, 2147483647, 10000));
    Form->BatchProgress->show();
    const QFontMetrics metrics(Form->font());
    for (QWidget* w : Form->findChildren<QWidget*>()) {
        if (!w->isVisible() || w == Form->Label17) continue;
        const std::string name = w->objectName().toStdString();
        int needed = 0;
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
        EXPECT_TRUE(w->parentWidget()->contentsRect().contains(w->geometry())) << name << " leaves its panel";
    }
}

TEST_F(WindowTest, ActivationAfterStartBuildsNothing) {
    Click(Form->BitBtn1);
    ASSERT_EQ(W().TurnCount, 1);
    QEvent deactivate(QEvent::WindowDeactivate);
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(Form.get(), &deactivate);
    QApplication::sendEvent(Form.get(), &activate);
    EXPECT_EQ(W().TurnCount, 1);
}

TEST_F(WindowTest, EachTurnWritesItsLineAndPaints) {
    const int paints = Form->CompletedPaints();
    Click(Form->BitBtn1);
    EXPECT_EQ(W().TurnCount, 1);
    EXPECT_EQ(Form->Label12->text(), "1");
    EXPECT_EQ(Form->CompletedPaints(), paints + 1);
    Click(Form->BitBtn1);
    QStringList lines = FileLines("TMP1.csv");
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith("kol-vo gosudarst;"));
    EXPECT_TRUE(lines[1].startsWith("1;"));
    EXPECT_TRUE(lines[2].startsWith("2;"));
    EXPECT_EQ(Form->CompletedPaints(), paints + 2);

    // A new world starts the next file
    Click(Form->Button1);
    EXPECT_EQ(W().TurnCount, 0);
    Click(Form->BitBtn1);
    EXPECT_EQ(FileLines("TMP2.csv").size(), 2);
}

TEST_F(WindowTest, BatchOf300TurnsPaintsOnce) {
    Form->CheckBox5->setChecked(true);
    Form->Edit24->setText("300");
    Click(Form->Button2);  // auto-run on: the batch switches it off
    ASSERT_TRUE(Form->Timer1->isActive());
    const int paints = Form->CompletedPaints();
    QElapsedTimer clock;
    clock.start();
    Click(Form->BitBtn1);
    const qint64 ms = clock.elapsed();
    EXPECT_EQ(W().TurnCount, 300);
    EXPECT_EQ(Form->Label12->text(), "300");
    EXPECT_EQ(Form->CompletedPaints(), paints + 1);
    EXPECT_FALSE(Form->Timer1->isActive());
    const QStringList lines = FileLines("TMP1.csv");
    ASSERT_EQ(lines.size(), 301);
    EXPECT_TRUE(lines[300].startsWith("300;"));
    std::cout << "[ batch    ] 300 turns in the window: " << ms << " ms\n";
}

struct TBatchCase {
    int TurnsBefore;
    const char* Count;
    int TurnsPlayed;
};

TEST_F(WindowTest, BatchCountEdgeCases) {
    const TBatchCase cases[] = {
        {0, "0", 1}, {0, "-5", 1}, {0, "abc", 1}, {0, "12abc", 12}, {5, "5", 1}, {6, "5", 1}, {3, "10", 7},
    };
    for (const TBatchCase& c : cases) {
        SCOPED_TRACE(c.Count);
        Form->CheckBox5->setChecked(false);
        Click(Form->Button1);
        for (int i = 0; i < c.TurnsBefore; ++i) Click(Form->BitBtn1);
        Form->CheckBox5->setChecked(true);
        Form->Edit24->setText(c.Count);
        const int paints = Form->CompletedPaints();
        const auto boxes = CloseBoxes([&] { Click(Form->BitBtn1); });
        EXPECT_TRUE(boxes.empty()) << "a count that is not a number never makes a paint fail";
        EXPECT_EQ(W().TurnCount, c.TurnsBefore + c.TurnsPlayed);
        EXPECT_EQ(Form->CompletedPaints(), paints + 1);
    }
}

TEST_F(WindowTest, BatchGuardKeepsThePictureUntilTheCountIsReached) {
    const QImage before = Form->Image1->Picture;
    const int paints = Form->CompletedPaints();
    Form->CheckBox5->setChecked(true);
    Form->Edit24->setText("300");
    Click(Form->Button1);               // a new world, not drawn
    Form->CheckBox1->setChecked(true);  // nor is this paint
    EXPECT_EQ(Form->CompletedPaints(), paints);
    EXPECT_EQ(W().Cells[1].Conquered, false);
    EXPECT_TRUE(Form->Image1->Picture == before);
    Form->Edit24->setText("0");
    Form->CheckBox1->setChecked(false);
    EXPECT_EQ(Form->CompletedPaints(), paints + 1);
}

TEST_F(WindowTest, PaintEventDrawsTheWorldOfNow) {
    for (int i = 0; i < 3; ++i) Click(Form->BitBtn1);
    Form->CheckBox5->setChecked(true);
    Form->Edit24->setText("300");
    Click(Form->Button1);  // a new world, not drawn while the batch is armed
    EXPECT_EQ(Form->Label12->text(), "3");
    Form->CheckBox5->setChecked(false);  // no handler: nothing is drawn yet
    const int paints = Form->CompletedPaints();
    EXPECT_EQ(Form->Label12->text(), "3");
    Form->showMinimized();
    QTest::qWait(20);
    Form->showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->CompletedPaints() > paints; }));
    EXPECT_EQ(Form->Label12->text(), "0");
    TWorld copy = W();
    QImage expected(Form->Image1->Picture.size(), QImage::Format_RGB32);
    TBoardView view;
    view.Width = expected.width();
    view.Height = expected.height();
    view.Background = FromQColor(Form->palette().color(QPalette::Window));
    {
        TQtCanvas canvas(expected, Form->font());
        PaintBoard(canvas, copy, view);
    }
    EXPECT_TRUE(Form->Image1->Picture == expected) << "the picture is the new world's";
    // A paint event with nothing changed shows the picture as it is
    Form->Image1->repaint();
    Click(Form->BitBtn1);
    QApplication::processEvents();
    EXPECT_EQ(Form->CompletedPaints(), paints + 2) << "one paint per turn, not one more for its paint event";
}

TEST_F(WindowTest, TimerIntervalAndSwitch) {
    EXPECT_EQ(Form->Timer1->interval(), 1200);
    Click(Form->Button2);
    EXPECT_TRUE(Form->Timer1->isActive());
    Click(Form->Button2);
    EXPECT_FALSE(Form->Timer1->isActive());
    const std::pair<int, int> positions[] = {{100, 2001}, {0, 1}, {50, 1001}, {1, 21}};
    for (const auto& [position, interval] : positions) {
        Form->TrackBar1->setValue(position);
        EXPECT_EQ(Form->Timer1->interval(), interval) << position;
    }
}

TEST_F(WindowTest, AutoRunPlaysTurnsAndATickRunsAWholeBatch) {
    Form->TrackBar1->setValue(0);
    Click(Form->Button2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return W().TurnCount >= 5; }, 2000));
    Form->CheckBox5->setChecked(true);
    Form->Edit24->setText("60");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Form->Timer1->isActive(); }, 2000));
    EXPECT_EQ(W().TurnCount, 60);
    QTest::qWait(20);
    EXPECT_EQ(W().TurnCount, 60) << "the auto-run stays off after the batch";
}

struct TParamCase {
    QLineEdit* TForm1::*Edit;
    const char* Typed;
    const char* Shown;  // the box after "Ок"
    double TParams::*Real;
    int TParams::*Whole;
    double Value;
};

TEST_F(WindowTest, OkAppliesGoodTextsAndRestoresBadOnes) {
    const TParamCase cases[] = {
        {&TForm1::Edit15, "0,7", "0,7", &TParams::CatastropheProbability, nullptr, 0.7},
        {&TForm1::Edit15, "0.7", "0,7", &TParams::CatastropheProbability, nullptr, 0.7},
        {&TForm1::Edit15, "abc", "0,4", &TParams::CatastropheProbability, nullptr, 0.4},
        {&TForm1::Edit15, "1e999", "0,4", &TParams::CatastropheProbability, nullptr, 0.4},
        {&TForm1::Edit9, "12,5", "12,5", &TParams::TributePercent, nullptr, 12.5},
        {&TForm1::Edit25, "", "2", &TParams::G, nullptr, 2},
        {&TForm1::Edit20, "1E-3", "0,001", &TParams::Lambda2, nullptr, 0.001},
        {&TForm1::Edit2, "x", "2", nullptr, &TParams::ResourceSpread, 2},
        {&TForm1::Edit3, "4", "4", nullptr, &TParams::ResourceMean, 4},
        {&TForm1::Edit16, "3,5", "7", nullptr, &TParams::AltruismMean, 7},
    };
    for (const TParamCase& c : cases) {
        SCOPED_TRACE(c.Typed);
        QDir::setCurrent(Dir.path());
        OpenForm();  // fresh parameters for every case
        if (HasFatalFailure()) return;
        QLineEdit* edit = (*Form).*c.Edit;
        edit->setText(QString::fromUtf8(c.Typed));
        Click(Form->Button4);
        EXPECT_EQ(edit->text().toStdString(), c.Shown);
        if (c.Real) {
            EXPECT_EQ(W().Params.*c.Real, c.Value);
        } else {
            EXPECT_EQ(W().Params.*c.Whole, static_cast<int>(c.Value));
        }
        EXPECT_EQ(Form->Edit14->text(), QStringLiteral("0,9")) << "the other boxes are rewritten as they were";
    }
}

TEST_F(WindowTest, OkKeepsTheWorldAndTheOldOutcomeTable) {
    Click(Form->BitBtn1);
    TWorld before = W();
    const int paints = Form->CompletedPaints();
    Form->Edit15->setText("0,7");
    Click(Form->Button4);
    EXPECT_EQ(W().Params.CatastropheProbability, 0.7);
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
    Click(Form->Button1);
    EXPECT_NEAR(W().OutcomeProbability[0], 0.3 * 0.3 * 0.3 * 0.3 * 0.3, 1e-15);
}

TEST_F(WindowTest, ConstructionReadsTheTextsWithoutOk) {
    Form->Edit2->setText("0");
    Form->Edit3->setText("4");
    Form->Edit17->setText("0");
    Form->Edit16->setText("15");
    Click(Form->Button1);
    for (int i = 1; i < CellSlots; ++i) {
        EXPECT_EQ(W().Cells[i].Resources, 4);
        EXPECT_EQ(W().Cells[i].Altruism, 10.0);
    }
    EXPECT_EQ(W().Params.ResourceMean, 4);
}

TEST_F(WindowTest, BadTextAtConstructionChangesNothing) {
    QLineEdit* TForm1::*const boxes[] = {&TForm1::Edit1, &TForm1::Edit2, &TForm1::Edit3, &TForm1::Edit17,
                                         &TForm1::Edit16};
    Click(Form->BitBtn1);
    Click(Form->BitBtn1);
    for (QLineEdit* TForm1::*box : boxes) {
        QLineEdit* edit = (*Form).*box;
        SCOPED_TRACE(edit->objectName().toStdString());
        const QString good = edit->text();
        const std::vector<char> world = Bytes(W());
        const QImage picture = Form->Image1->Picture;
        edit->setText("abc");
        const auto shown = CloseBoxes([&] { Click(Form->Button1); });
        // The hidden cell-size box fails the board's paint events as well, once
        ASSERT_EQ(shown.size(), 1u + (edit == Form->Edit1 && shown.size() == 2));
        for (const TBox& box : shown) {
            EXPECT_EQ(box.Name, "ErrorBox");
            EXPECT_EQ(box.Title, "Quorvath");
            EXPECT_EQ(box.Text, "'abc' is not a valid integer value");
        }
        EXPECT_TRUE(Bytes(W()) == world) << "world, turn counter and generator as they were";
        EXPECT_TRUE(Form->Image1->Picture == picture);
        EXPECT_EQ(Form->Label12->text(), "2");
        edit->setText(good);
    }
    // After the error box closed no world was built; the next construction works again
    Click(Form->Button1);
    EXPECT_EQ(W().TurnCount, 0);
}

TEST_F(WindowTest, FloatingPointErrorKeepsTheWorldBeforeTheTurn) {
    Click(Form->BitBtn1);
    Form->Edit20->setText("1e308");  // Lambda2: population ^ 1e308 overflows
    Click(Form->Button4);
    ASSERT_EQ(W().Params.Lambda2, 1e308);
    const std::vector<char> world = Bytes(W());
    const QImage picture = Form->Image1->Picture;
    const auto shown = CloseBoxes([&] { Click(Form->BitBtn1); });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Name, "ErrorBox");
    EXPECT_TRUE(shown[0].Text.contains("floating point", Qt::CaseInsensitive)) << shown[0].Text.toStdString();
    EXPECT_TRUE(Bytes(W()) == world);
    EXPECT_TRUE(Form->Image1->Picture == picture);
    EXPECT_EQ(Form->Label12->text(), "1");
}

TEST_F(WindowTest, FloatingPointErrorOnAutoRunStopsTheTimerWithOneBox) {
    Click(Form->BitBtn1);
    Form->Edit20->setText("1e308");
    Click(Form->Button4);
    const std::vector<char> world = Bytes(W());
    Form->TrackBar1->setValue(0);  // a tick every millisecond
    const auto shown = CloseBoxes(
        [&] {
            Click(Form->Button2);
            QTest::qWait(100);
        },
        100);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Name, "ErrorBox");
    EXPECT_FALSE(Form->Timer1->isActive());
    EXPECT_TRUE(Bytes(W()) == world);
    EXPECT_EQ(Form->Label12->text(), "1");
}

TEST_F(WindowTest, FloatingPointErrorInABatchShowsTheWorldBeforeTheFailingTurn) {
    Form->CheckBox5->setChecked(true);
    Form->Edit24->setText("100000000");
    Click(Form->Button2);
    // The window answers during the batch: the model breaks between two turns
    QTimer::singleShot(100, Form.get(), [&] { W().Params.Lambda2 = 1e308; });
    const int paints = Form->CompletedPaints();
    const auto shown = CloseBoxes([&] { Click(Form->BitBtn1); });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Name, "ErrorBox");
    const int turn = W().TurnCount;
    EXPECT_GT(turn, 1);
    EXPECT_EQ(Form->Label12->text(), QString::number(turn));
    EXPECT_EQ(FileLines("TMP1.csv").size(), turn + 1);
    EXPECT_EQ(Form->CompletedPaints(), paints + 1);
    EXPECT_FALSE(Form->Timer1->isActive());
    EXPECT_FALSE(Form->BatchRunning());
    const QImage picture = Form->Image1->Picture;
    Form->Edit24->setText("0");
    Form->FormPaint(Form.get());
    EXPECT_TRUE(Form->Image1->Picture == picture) << "the picture is the world of the last turn played";
}

struct TStopCase {
    const char* Name;
    bool ByEsc;  // else by unchecking "Просчитать ходов:"
};

TEST_F(WindowTest, LongBatchShowsProgressAndStopsAfterTheTurnInProgress) {
    for (const TStopCase& c : {TStopCase{"Esc", true}, TStopCase{"uncheck", false}}) {
        SCOPED_TRACE(c.Name);
        Form->CheckBox5->setChecked(false);
        Click(Form->Button1);
        Form->CheckBox5->setChecked(true);
        Form->Edit24->setText("100000000");
        const int paints = Form->CompletedPaints();
        QString progress;
        int labelDuring = 0;
        QTimer::singleShot(700, Form.get(), [&] {
            progress = Form->BatchProgress->isVisible() ? Form->BatchProgress->text() : QString();
            labelDuring = Form->Label12->text().toInt();
            if (c.ByEsc) {
                Click(Form->Button1);  // a new world waits for the batch's end
                QTest::keyClick(Form->BitBtn1, Qt::Key_Escape);
            } else {
                Click(Form->CheckBox5);
            }
        });
        Click(Form->BitBtn1);
        EXPECT_FALSE(Form->BatchRunning());
        EXPECT_FALSE(Form->BatchProgress->isVisible());
        EXPECT_TRUE(progress.startsWith(QStringLiteral("Ход "))) << progress.toStdString();
        EXPECT_TRUE(progress.contains(QStringLiteral(" из 100000000\n"))) << progress.toStdString();
        EXPECT_TRUE(progress.contains(QStringLiteral(" ход/с, осталось "))) << progress.toStdString();
        EXPECT_GT(labelDuring, 1) << "the turn label moved during the batch";
        const int turn = W().TurnCount;
        EXPECT_GE(turn, labelDuring);
        EXPECT_LT(turn, 100000000);
        EXPECT_EQ(Form->Label12->text(), QString::number(turn));
        EXPECT_EQ(Form->CompletedPaints(), paints + 1) << "painted once, as at a normal end";
        const QString name = QString::fromStdString(Form->StatsFile().FileName());
        const QStringList lines = FileLines(name);
        ASSERT_EQ(lines.size(), turn + 1);
        EXPECT_TRUE(lines.last().startsWith(QString::number(turn) + ";"));
        if (c.ByEsc) {
            // The held click builds its world once the batch is over
            EXPECT_TRUE(QTest::qWaitFor([&] { return W().TurnCount == 0; }, 1000));
            EXPECT_EQ(FileLines(name).size(), turn + 1);
        }
    }
}

TEST(BatchProgressTest, TurnsPaceAndTimeLeft) {
    struct TCase {
        int Start, Turn, Target;
        qint64 Ms;
        const char* Text;
    };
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
    auto alone = std::make_unique<TWorld>(W());
    Form->CheckBox5->setChecked(true);
    Form->Edit24->setText("3000");
    // Pointer moves and check box clicks are answered during the batch; they change nothing
    QTimer poke;
    poke.setInterval(10);
    int pokes = 0;
    QObject::connect(&poke, &QTimer::timeout, [&] {
        QTest::mouseMove(Form->Image1, QPoint(100 + 37 * (pokes % 2), 200));
        Form->CheckBox4->setChecked(!Form->CheckBox4->isChecked());
        ++pokes;
    });
    poke.start();
    Click(Form->BitBtn1);
    poke.stop();
    EXPECT_GT(pokes, 0) << "the window answered during the batch";
    ASSERT_EQ(W().TurnCount, 3000);
    std::string expected = StatsHeader();
    for (int t = 0; t < 3000; ++t) expected += FormatStatsLine(PlayTurn(*alone));
    QFile f(Dir.filePath("TMP1.csv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().toStdString() == expected);
    for (int i = 1; i < CellSlots; ++i) {  // the positions come from the paints, the rest from the turns
        alone->Cells[i].X = W().Cells[i].X;
        alone->Cells[i].Y = W().Cells[i].Y;
    }
    EXPECT_TRUE(Bytes(W()) == Bytes(*alone));
}

TEST_F(WindowTest, MessageDialogDropsTicksAndActivations) {
    Click(Form->BitBtn1);
    ASSERT_EQ(W().TurnCount, 1);
    Click(Form->Button1);
    // The working directory disappears: the first turn cannot create its statistics file
    const QString gone = Dir.path() + "/gone";
    ASSERT_TRUE(QDir().mkdir(gone));
    QDir::setCurrent(gone);
    ASSERT_TRUE(QDir().rmdir(gone));

    Form->TrackBar1->setValue(0);
    Click(Form->Button2);  // ticks every millisecond while the dialog is open
    int turnWhileOpen = -1;
    const auto shown = CloseBoxes([&] { Click(Form->BitBtn1); }, 150,
                                  [&] {
                                      turnWhileOpen = W().TurnCount;
                                      Form->Timer1->stop();
                                  });
    ASSERT_GE(shown.size(), 1u);
    EXPECT_EQ(shown[0].Name, "MessageDialog");
    EXPECT_EQ(shown[0].Title, "Quorvath");
    EXPECT_EQ(shown[0].Text, QStringLiteral("Не могу открыть файл out.txt"));
    EXPECT_EQ(turnWhileOpen, 1) << "ticks during the dialog play no turn";
    EXPECT_EQ(W().TurnCount, 1) << "the window's return from the dialog, during the turn, builds no world";
    QDir::setCurrent(Dir.path());
}

TEST_F(WindowTest, MessageDialogEndsABatch) {
    const QString gone = Dir.path() + "/gone";
    ASSERT_TRUE(QDir().mkdir(gone));
    QDir::setCurrent(gone);
    ASSERT_TRUE(QDir().rmdir(gone));
    Form->CheckBox5->setChecked(true);
    Form->Edit24->setText("300");
    const auto shown = CloseBoxes([&] { Click(Form->BitBtn1); });
    EXPECT_EQ(shown.size(), 1u) << "one dialog, not one per turn of the batch";
    EXPECT_EQ(W().TurnCount, 1) << "the batch stops after the turn whose line could not be written";
    QDir::setCurrent(Dir.path());
}

TEST_F(WindowTest, HoverPanelShowsTheCellUnderThePointer) {
    EXPECT_TRUE(HoverAt(197, 134).startsWith(QStringLiteral("Номер клетки1\n")));
    EXPECT_TRUE(HoverAt(197, 135).startsWith(QStringLiteral("Номер клетки5\n")));
    EXPECT_TRUE(HoverAt(240, 85).startsWith(QStringLiteral("Номер клетки1\n")));
    EXPECT_TRUE(HoverAt(369, 87).startsWith(QStringLiteral("Номер клетки3\n")));
    EXPECT_EQ(HoverAt(5, 5), QString());
    EXPECT_TRUE(Form->Label17->isVisible());
    EXPECT_EQ(Form->Label17->size(), QSize(166, 220));

    W().Cells[7].VassalCount = 2;
    const QStringList lines = HoverAt(W().Cells[7].X, W().Cells[7].Y).split('\n');
    EXPECT_EQ(lines.size(), 17);
    EXPECT_EQ(lines[0], QStringLiteral("Номер клетки7"));
    EXPECT_EQ(lines[11], QStringLiteral("кол-во вассалов = 2"));
    W().Cells[7].VassalCount = 0;
    EXPECT_EQ(HoverAt(W().Cells[7].X, W().Cells[7].Y).split('\n').size(), 16);
}

TEST_F(WindowTest, HoverPanelFollowsTurnsAndNewWorlds) {
    EXPECT_EQ(Form->Label17->text(), QStringLiteral("Параметры клетки"));
    Click(Form->BitBtn1);
    EXPECT_EQ(Form->Label17->text(), QStringLiteral("Параметры клетки")) << "no place shown yet";
    const QString before = HoverAt(369, 87);
    ASSERT_TRUE(before.startsWith(QStringLiteral("Номер клетки3\n")));
    for (QAbstractButton* b :
         {static_cast<QAbstractButton*>(Form->BitBtn1), static_cast<QAbstractButton*>(Form->Button1)}) {
        SCOPED_TRACE(b->objectName().toStdString());
        Click(b);
        EXPECT_EQ(Form->Label17->text(), HoverText(W(), 3));
    }
    EXPECT_EQ(HoverAt(5, 5), QString());
    Click(Form->BitBtn1);
    EXPECT_EQ(Form->Label17->text(), QString()) << "no cell under the pointer: the empty box stays";
}

TEST_F(WindowTest, HoverRefreshesOnlyAfterMoreThanTwoPixels) {
    HoverAt(197, 85);
    Form->Label17->setText("unchanged");
    QTest::mouseMove(Form->Image1, QPoint(199, 87));
    EXPECT_EQ(Form->Label17->text(), "unchanged");
    QTest::mouseMove(Form->Image1, QPoint(200, 85));
    EXPECT_TRUE(Form->Label17->text().startsWith(QStringLiteral("Номер клетки1")));
}

TEST_F(WindowTest, DataViewFollowsTheCombo) {
    QComboBox* combo = Form->ComboBox1;
    Form->Edit2->setText("99");  // not applied: the view puts the parameter in force back
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), "1");
    EXPECT_EQ(Form->Edit6->text(), QString::number(W().Cells[1].Resources));
    EXPECT_EQ(Form->Label14->text(), QStringLiteral("Да"));
    EXPECT_EQ(Form->Edit2->text(), "2");
    W().Cells[12].Capital = 11;
    W().Cells[12].InAlliance = true;
    QTest::keyClicks(combo->lineEdit(), "2");
    EXPECT_EQ(combo->currentText(), "12");
    EXPECT_EQ(Form->Label14->text(), "11");
    EXPECT_EQ(Form->Label16->text(), QStringLiteral("Да"));
    EXPECT_EQ(Form->Edit4->text(), QString::number(W().Cells[12].Altruism).replace('.', ','));

    // The first item, or a number outside 1..37: back to the first item, nothing else changes
    for (const char* text : {"38", "0", "-1", "abc"}) {
        Form->Edit4->setText("typed");
        combo->setEditText(text);
        EXPECT_EQ(combo->currentText(), QStringLiteral("Выберите номер клетки")) << text;
        EXPECT_EQ(Form->Edit4->text(), "typed") << text;
    }
    combo->setCurrentIndex(20);
    combo->setCurrentIndex(0);
    EXPECT_EQ(Form->Edit4->text(), QString::number(W().Cells[20].Altruism).replace('.', ','));
}

TEST_F(WindowTest, RingAndStateColoursOnThePicture) {
    TCell* c = W().Cells;
    c[1].Conquered = true;  // red ring, in state 2
    c[1].Capital = 2;
    c[5].Conquered = true;  // green ring
    c[5].InAlliance = true;
    c[6].InAlliance = true;  // no ring
    Form->FormPaint(Form.get());
    const QColor red(255, 0, 0), green(0, 128, 0), white(255, 255, 255), black(0, 0, 0);
    // Along the middle row of cell 1 (197, 85): outline, ring, white line, fill
    EXPECT_EQ(Pixel(154, 85), black);
    EXPECT_EQ(Pixel(155, 85), red);
    EXPECT_EQ(Pixel(156, 85), red);
    EXPECT_EQ(Pixel(157, 85), white);
    EXPECT_EQ(Pixel(158, 85), Colour(StateColours[2]));
    EXPECT_EQ(Pixel(197, 95), Colour(StateColours[2]));
    EXPECT_EQ(Pixel(197, 37), red);  // top corner, above the crown's place
    EXPECT_EQ(Pixel(112, 160), green);
    EXPECT_EQ(Pixel(113, 160), green);
    EXPECT_EQ(Pixel(114, 160), white);
    EXPECT_EQ(Pixel(198, 160), Colour(StateColours[6]));
    EXPECT_EQ(Pixel(240, 170), Colour(StateColours[6]));
    // Every cell inside the picture shows its state's colour below its centre
    const QImage& picture = Form->Image1->Picture;
    for (int i = 1; i < CellSlots; ++i)
        if (c[i].X < picture.width() && c[i].Y + 10 < picture.height()) {
            EXPECT_EQ(Pixel(c[i].X, c[i].Y + 10), Colour(StateColours[c[i].Capital])) << i;
        }
    // The crown on cell 5, white inside, black outline at its top middle point
    EXPECT_EQ(Pixel(154, 160 - 25 - 17), black);
    EXPECT_EQ(Pixel(154, 160 - 25 - 13), white);
}

}  // namespace
