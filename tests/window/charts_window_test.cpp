// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The charts window following the world on the board, offscreen: a point per turn played, new
// series for a new world, none for a rolled-back turn; the replay command; hover; export.
#include "app/charts_window.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <csignal>
#include <functional>

#include "app/board_export.h"
#include "app/chart_view.h"
#include "app/image.h"
#include "app/main_window.h"
#include "batch/trace.h"
#include "charts/chart_builder.h"
#include "engine/engine.h"
#include "tests/window/form_fixture.h"
#include "text/number_text.h"

using namespace quorvath;

namespace {

class ChartsWindowTest : public TFormTest {
   protected:
    TChartsWindow* Charts = nullptr;

    void SetUp() override {
        TFormTest::SetUp();
        if (HasFatalFailure()) return;
        // The window's remembered size and place go to a test folder, and every test starts
        // without them.
        QStandardPaths::setTestModeEnabled(true);
        QSettings().remove(QStringLiteral("charts/geometry"));  // the application's own settings
        OpenForm();
        if (HasFatalFailure()) return;
        Charts = Form->Charts;
    }

    void Turn() { QTest::mouseClick(Form->turnButton, Qt::LeftButton); }

    // Writes `stem`.png, .svg and .csv through `write` (ExportWorld or ExportSweep), checks that
    // each is written and the picture reads back, and returns the CSV's text.
    QString ExportThree(std::optional<std::string> (TChartsWindow::*write)(const QString&) const, const QString& stem) {
        for (const char* suffix : {".png", ".svg", ".csv"}) {
            const auto err = (Charts->*write)(Dir.filePath(stem + suffix));
            EXPECT_FALSE(err.has_value()) << suffix << ": " << err.value_or("");
        }
        EXPECT_FALSE(QImage(Dir.filePath(stem + ".png")).isNull());
        QFile csv(Dir.filePath(stem + ".csv"));
        EXPECT_TRUE(csv.open(QIODevice::ReadOnly));
        return QString::fromUtf8(csv.readAll());
    }

    // The points drawn by chart `column`, once the window has caught up.
    QList<QPointF> Drawn(int column) {
        QTest::qWait(1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Charts->UpToDate(); }, 10000));
        const QList<QLineSeries*> lines = ChartLines(Charts->WorldChart(column)->chart());
        return lines.size() == 1 ? lines.front()->points() : QList<QPointF>();
    }
};

// Opened the first time, the charts leave the turn controls in reach.
TEST_F(ChartsWindowTest, OpensAboveTheTurnControls) {
    QTest::mouseClick(Form->chartsButton, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Charts->isVisible(); }));
    const QRect turnButton(Form->turnButton->mapToGlobal(QPoint(0, 0)), Form->turnButton->size());
    EXPECT_FALSE(Charts->frameGeometry().intersects(turnButton))
        << "charts " << Charts->frameGeometry().top() << "…" << Charts->frameGeometry().bottom() << ", Ход at "
        << turnButton.top();
    EXPECT_LT(Charts->frameGeometry().bottom(), Form->turnPanel->mapToGlobal(QPoint(0, 0)).y());
}

TEST_F(ChartsWindowTest, FollowsTurnsNewWorldsAndRolledBackTurns) {
    QTest::keyClick(Form.get(), Qt::Key_G, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Charts->isVisible(); }));
    EXPECT_EQ(Charts->windowTitle(), QStringLiteral("Графики"));
    EXPECT_TRUE(Drawn(0).isEmpty());

    for (int t = 0; t < 3; ++t) Turn();
    const QList<QPointF> gdp = Drawn(0), states = Drawn(5);
    ASSERT_EQ(gdp.size(), 3);
    ASSERT_EQ(states.size(), 3);
    const std::vector<TStatsLine>& lines = Charts->History().Lines;
    for (int t = 0; t < 3; ++t) {
        EXPECT_EQ(gdp[t], QPointF(t + 1, lines[t].MeanGdp));
        EXPECT_EQ(states[t], QPointF(t + 1, lines[t].States));
    }

    // A turn rolled back by a floating-point error adds no point.
    const double lambda2 = Form->World->Params.Lambda2;
    Form->World->Params.Lambda2 = 1e308;
    EXPECT_THROW(Form->PlayTurn(), EFloatingPointError);
    Form->World->Params.Lambda2 = lambda2;
    EXPECT_EQ(Form->World->TurnCount, 3);
    EXPECT_EQ(Drawn(0).size(), 3);
    Turn();
    EXPECT_EQ(Drawn(0).size(), 4);
    EXPECT_EQ(Drawn(0).back().x(), 4);

    // A new world starts new series; a batch shows all its turns at its end.
    QTest::mouseClick(Form->newWorldButton, Qt::LeftButton);
    EXPECT_TRUE(Drawn(0).isEmpty());
    Form->batchCheckBox->setChecked(true);
    Form->batchCountEdit->setText("120");
    Turn();
    ASSERT_EQ(Form->World->TurnCount, 120);
    EXPECT_EQ(Drawn(3).size(), 120);
    EXPECT_EQ(Drawn(3).back(), QPointF(120, Charts->History().Lines.back().Population));
}

TEST_F(ChartsWindowTest, ChartsOutOfSightWaitAndARefreshPaintsEachChartOnce) {
    Charts->Open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Charts->Painted(); }));
    auto* tabs = Charts->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);

    // Behind the "Серия" tab, and minimised: the turns wait; shown again, the charts catch up.
    tabs->setCurrentIndex(1);
    for (int t = 0; t < 5; ++t) Turn();
    QTest::qWait(3 * TChartsWindow::RefreshMs);
    EXPECT_FALSE(Charts->UpToDate());
    EXPECT_TRUE(ChartLines(Charts->WorldChart(0)->chart()).front()->points().isEmpty());
    tabs->setCurrentIndex(0);
    EXPECT_TRUE(Charts->UpToDate());
    EXPECT_EQ(Drawn(0).size(), 5);
    Charts->setWindowState(Qt::WindowMinimized);
    Turn();
    QTest::qWait(3 * TChartsWindow::RefreshMs);
    EXPECT_FALSE(Charts->UpToDate());
    Charts->setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Charts->UpToDate(); }));
    EXPECT_EQ(Drawn(0).size(), 6);

    // A refresh lays each chart out before its scene draws it: one paint per chart, of the end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Charts->Painted(); }));
    QTest::qWait(50);
    std::vector<int> before;
    for (int k = 0; k < StatColumnCount; ++k) before.push_back(Charts->WorldChart(k)->Paints());
    // The end of a batch is on the board before the charts take it in.
    int boardPaints = 0;
    bool chartsFirst = false;
    const std::function<void()> paint = Form->boardImage->OnPaint;
    Form->boardImage->OnPaint = [&] {
        paint();
        if (Form->World->TurnCount == 150 && boardPaints++ == 0) chartsFirst = Charts->UpToDate();
    };
    Form->batchCheckBox->setChecked(true);
    Form->batchCountEdit->setText("150");
    Turn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Charts->Painted(); }));
    Form->boardImage->OnPaint = paint;
    EXPECT_GT(boardPaints, 0);
    EXPECT_FALSE(chartsFirst);
    QTest::qWait(50);
    for (int k = 0; k < StatColumnCount; ++k) {
        EXPECT_EQ(Charts->WorldChart(k)->Paints() - before[k], 1) << StatColumns[k].Name;
        EXPECT_EQ(Drawn(k).size(), 150);
    }
}

TEST_F(ChartsWindowTest, TheReplayCommandPlaysTheSameLinesWithEveryOk) {
    Form->tributeEdit->setText("15");  // a parameter of the next world, through "Ок"
    QTest::mouseClick(Form->applyParametersButton, Qt::LeftButton);
    QTest::mouseClick(Form->newWorldButton, Qt::LeftButton);
    for (int t = 0; t < 10; ++t) Turn();
    // Two presses between turns, one of them with a value typed with a decimal comma.
    Form->gEdit->setText("1,5");
    QTest::mouseClick(Form->applyParametersButton, Qt::LeftButton);
    for (int t = 0; t < 8; ++t) Turn();
    Form->catastropheEdit->setText("0,25");
    Form->tributeEdit->setText("30");
    QTest::mouseClick(Form->applyParametersButton, Qt::LeftButton);
    for (int t = 0; t < 7; ++t) Turn();
    Charts->Open();
    Charts->RefreshNow();
    const QString text = Charts->WorldText();
    const QString command = text.section('\n', -1);
    ASSERT_TRUE(command.startsWith("quorvath-batch --seed ")) << text.toStdString();
    EXPECT_TRUE(command.contains(" --turns 25 --tribute 15 ")) << command.toStdString();
    EXPECT_TRUE(command.contains(" --ok 10:seed=")) << command.toStdString();
    EXPECT_TRUE(command.contains(",g=1.5,")) << command.toStdString();
    EXPECT_TRUE(command.contains(" --ok 18:seed=")) << command.toStdString();
    // The text names the values in force, not those the world was built with.
    EXPECT_TRUE(text.contains("(--g): 1,5")) << text.toStdString();
    EXPECT_TRUE(text.contains("(--tribute): 30")) << text.toStdString();
    EXPECT_TRUE(Charts->findChild<QPushButton*>("CopyCommand")->isEnabled());
    // The exports too: the table's provenance file names the G typed before "Ок".
    ASSERT_FALSE(Charts->ExportWorld(Dir.filePath("world.csv")).has_value());
    QFile worldJson(Dir.filePath("world.json"));
    ASSERT_TRUE(worldJson.open(QIODevice::ReadOnly));
    EXPECT_TRUE(
        QJsonDocument::fromJson(worldJson.readAll()).object().value("parameters").toString().contains(" g=1.5 "));
    bool provenanceG = false;
    for (const TProvenanceField& f : Charts->WorldSource().Fields)
        provenanceG |= f.Value.find(" g=1.5 ") != std::string::npos;
    EXPECT_TRUE(provenanceG) << "the exports name the G in force";

    QProcess batch;
    batch.start(QStringLiteral(QUORVATH_BATCH),
                command.section(' ', 1).split(' ') + QStringList{"--stats", Dir.filePath("replay.csv")});
    ASSERT_TRUE(batch.waitForFinished(60000));
    ASSERT_EQ(batch.exitCode(), 0) << batch.readAllStandardError().toStdString();
    QFile window(Dir.filePath("TMP1.csv")), replay(Dir.filePath("replay.csv"));
    ASSERT_TRUE(window.open(QIODevice::ReadOnly) && replay.open(QIODevice::ReadOnly));
    EXPECT_TRUE(window.readAll() == replay.readAll());
}

// The replay command shown folds only before an option, and its lines paste back into the command.
TEST(FoldedCommandTest, BreaksOnlyBeforeAnOptionAndPastesBackWhole) {
    const QString command = "quorvath-batch --seed 5 --turns 3 --resource-spread 2 --ok 1:seed=7,g=1.5";
    const QFontMetrics metrics{QFont()};
    const struct {
        int Width;
        int Lines;  // -1: any number
    } cases[] = {{1, 5}, {metrics.horizontalAdvance(command.left(40)), -1}, {100000, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Width);
        const QString folded = FoldedCommand(command, metrics, c.Width);
        const QStringList lines = folded.split('\n');
        if (c.Lines >= 0) {
            EXPECT_EQ(lines.size(), c.Lines) << folded.toStdString();
        }
        for (qsizetype i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].endsWith(" \\"), i + 1 < lines.size()) << lines[i].toStdString();
            EXPECT_EQ(lines[i].startsWith("    --"), i > 0) << lines[i].toStdString();
            // A line holding more than one option fits.
            if (lines[i].count(" --") > 1) {
                EXPECT_LE(metrics.horizontalAdvance(lines[i]), c.Width) << lines[i].toStdString();
            }
        }
        EXPECT_EQ(QString(folded).replace(" \\\n    ", " "), command);
    }
}

// A world saved from the window and opened again plays on to the same lines, into a statistics
// file of its own, its charts rebuilt from the statistics kept beside it (or starting at its turn
// when those do not end there); a damaged file changes nothing.
TEST_F(ChartsWindowTest, AWorldSavedAndOpenedPlaysOnAsIfItHadNotStopped) {
    QTest::mouseClick(Form->newWorldButton, Qt::LeftButton);
    for (int t = 0; t < 12; ++t) Turn();
    Form->gEdit->setText("2,5");
    QTest::mouseClick(Form->applyParametersButton, Qt::LeftButton);
    const QString path = Dir.filePath("w.qworld");
    Form->SaveWorld(path);
    for (int t = 0; t < 9; ++t) Turn();
    QFile first(Dir.filePath("TMP1.csv"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    const QList<QByteArray> played = first.readAll().split('\n');
    QFile kept(Dir.filePath("w.stats.csv"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const QList<QByteArray> keptLines = kept.readAll().split('\n');
    kept.close();
    ASSERT_EQ(keptLines.size(), 14);  // header, turns 1 to 12, the empty rest
    for (int k = 0; k <= 12; ++k) EXPECT_EQ(keptLines[k], played[k]) << "kept line " << k;

    // The same window opens it again: the board at turn 12, a new statistics file from turn 13.
    Form->OpenWorld(path);
    EXPECT_EQ(Form->World->TurnCount, 12);
    EXPECT_EQ(Form->turnNumberLabel->text(), QStringLiteral("12"));
    EXPECT_EQ(Form->Origin().Presses.size(), 1u);
    for (int t = 0; t < 9; ++t) Turn();
    QFile second(Dir.filePath("TMP2.csv"));
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    const QList<QByteArray> replayed = second.readAll().split('\n');
    ASSERT_EQ(replayed.size(), 11);  // header, 9 lines, the empty rest after the last line end
    for (int k = 1; k <= 9; ++k) EXPECT_EQ(replayed[k], played[12 + k]) << "line " << k;
    Charts->RefreshNow();
    EXPECT_FALSE(Charts->WorldText().contains(QStringLiteral("открыт из файла"))) << Charts->WorldText().toStdString();
    EXPECT_TRUE(Charts->WorldText().contains(" --turns 21 ")) << Charts->WorldText().toStdString();
    ASSERT_EQ(Charts->History().Lines.size(), 21u);
    EXPECT_EQ(Charts->History().Lines.front().Turn, 1);
    EXPECT_EQ(FormatStatsLine(Charts->History().Lines[20]), (replayed[9] + '\n').toStdString());

    // Statistics that stop short of the world's turn are not taken: the charts start at it.
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly | QIODevice::Truncate));
    kept.write(keptLines.mid(0, 12).join('\n') + '\n');
    kept.close();
    Form->OpenWorld(path);
    Charts->RefreshNow();
    EXPECT_TRUE(Charts->History().Lines.empty());
    EXPECT_TRUE(Charts->WorldText().contains(QStringLiteral("графики начинаются после хода 12")))
        << Charts->WorldText().toStdString();

    QFile damaged(Dir.filePath("bad.qworld"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("format = 1\n");
    damaged.close();
    const int turn = Form->World->TurnCount;
    try {
        Form->OpenWorld(damaged.fileName());
        ADD_FAILURE() << "a damaged file was opened";
    } catch (const std::exception& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("Не могу открыть мир"))) << e.what();
    }
    EXPECT_EQ(Form->World->TurnCount, turn);
}

TEST_F(ChartsWindowTest, HoverShowsTheTurnAndTheValueThere) {
    for (int t = 0; t < 10; ++t) Turn();
    Charts->Open();
    Charts->RefreshNow();
    TChartView* view = Charts->WorldChart(0);
    QChart* chart = view->chart();
    const QPointF at = view->mapFromScene(chart->mapToScene(chart->mapToPosition(QPointF(6.2, 0))));
    const QString text = view->HoverText(QPointF(at.x(), chart->plotArea().center().y()));
    const QString gdp = ChartNumberText(Charts->History().Lines[5].MeanGdp);
    EXPECT_TRUE(gdp.contains(',') || !gdp.contains('.')) << "the window's decimal sign: " << gdp.toStdString();
    EXPECT_EQ(text, QStringLiteral("Ход: 6\nСредний ВВП: ") + gdp);
    EXPECT_TRUE(view->HoverText(QPointF(1, 1)).isEmpty()) << "outside the plot area";
}

TEST_F(ChartsWindowTest, ExportWritesWholeFilesOrNone) {
    for (int t = 0; t < 30; ++t) Turn();
    EXPECT_EQ(ExportThree(&TChartsWindow::ExportWorld, "w").count('\n'), 31);

    // A write that fails half way (a file size limit) and a folder that does not exist: a message
    // naming the file, and nothing left behind.
    QDir out(Dir.filePath("out"));
    ASSERT_TRUE(out.mkpath("."));
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 200;
    setrlimit(RLIMIT_FSIZE, &small);
    std::vector<std::optional<std::string>> errors;
    for (const char* name : {"w.png", "w.svg", "w.csv"}) errors.push_back(Charts->ExportWorld(out.filePath(name)));
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    errors.push_back(Charts->ExportWorld(out.filePath("missing/w.csv")));
    errors.push_back(Charts->ExportWorld(out.filePath("w.txt")));
    for (const auto& err : errors) {
        ASSERT_TRUE(err.has_value());
        EXPECT_NE(err->find(out.path().toStdString()), std::string::npos) << *err;
        // One language: nothing but the file's name, in «», and suffixes are in Latin letters.
        const QString words =
            QString::fromStdString(*err).remove(QRegularExpression(QStringLiteral("«[^»]*»|\\.[a-z]+")));
        EXPECT_FALSE(words.contains(QRegularExpression("[A-Za-z]{3,}"))) << *err;
    }
    EXPECT_TRUE(out.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        << out.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(' ').toStdString();
}

TEST_F(ChartsWindowTest, OpensASweepAgainstTheTurnOrAVaryingParameter) {
    QProcess batch;
    const QString sweep = Dir.filePath("sweep.csv");
    batch.start(QStringLiteral(QUORVATH_BATCH),
                {"--seeds", "1-3", "--g", "1,2", "--catastrophe", "0.3", "--turns", "6", "--out", sweep});
    ASSERT_TRUE(batch.waitForFinished(60000));
    ASSERT_EQ(batch.exitCode(), 0);

    EXPECT_TRUE(Charts->OpenSweep(Dir.filePath("missing.csv")).has_value());
    const auto err = Charts->OpenSweep(sweep);
    ASSERT_FALSE(err.has_value()) << *err;
    QComboBox* axis = Charts->SweepAxis();
    ASSERT_EQ(axis->count(), 2) << "the turn and the one parameter that varies";
    EXPECT_EQ(axis->itemText(1), "g");
    const TChartData& byTurn = Charts->SweepChart(5)->Data();
    ASSERT_EQ(byTurn.Lines.size(), 2u) << "one line per value of g";
    EXPECT_EQ(byTurn.Lines[0].Name, "g = 1");
    EXPECT_EQ(byTurn.Lines[0].X.size(), 6u);

    axis->setCurrentIndex(1);
    const TChartData& byG = Charts->SweepChart(5)->Data();
    ASSERT_EQ(byG.Lines.size(), 1u);
    EXPECT_EQ(byG.Lines[0].X, (std::vector<double>{1, 2}));
    EXPECT_EQ(ChartLines(Charts->SweepChart(5)->chart()).size(), 1);

    // The window's own statistics file is one world: its six charts, as quorvath-plot draws them.
    for (int t = 0; t < 2; ++t) Turn();
    ASSERT_FALSE(Charts->OpenSweep(Dir.filePath("TMP1.csv")).has_value());
    EXPECT_TRUE(Charts->SeriesIsWorld());
    const TChartData& world = Charts->SweepChart(5)->Data();
    ASSERT_EQ(world.Lines.size(), 1u);
    EXPECT_EQ(world.Lines[0].X, (std::vector<double>{1, 2}));
    EXPECT_EQ(world.Lines[0].Y[1], Charts->History().Lines[1].States);
    EXPECT_FALSE(axis->isEnabled()) << "one world has nothing to stand against but the turn";
    EXPECT_EQ(ExportThree(&TChartsWindow::ExportSweep, "one").count('\n'), 3);
}

// What is wrong with a file opened in "Серия" is told in Russian, with its line; only the file's
// name and the quoted text from the file stay as they are.
TEST_F(ChartsWindowTest, AFileThatCannotBeShownIsToldInRussian) {
    QProcess batch;
    batch.start(QStringLiteral(QUORVATH_BATCH), {"--seeds", "1-2", "--turns", "3", "--out", Dir.filePath("s.csv")});
    ASSERT_TRUE(batch.waitForFinished(60000));
    QFile good(Dir.filePath("s.csv"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(good.readAll());
    const struct {
        const char* Name;
        QString Content;
        const char* Told;
    } cases[] = {
        {"empty.csv", "", "файл пуст"},
        {"hello.csv", QString(text).replace("states_after", "hello"), "строка 1: неизвестный столбец 'hello'"},
        {"number.csv",
         text.section('\n', 0, 1) + "\n" + text.section('\n', 2, 2).replace(QRegularExpression(",[^,]*$"), ",abc") +
             "\n",
         "строка 3: столбец 'states_after': 'abc' — не"},
        {"summary.txt", "run,seed,turns\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile f(Dir.filePath(c.Name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.Content.toUtf8());
        f.close();
        const auto err = Charts->OpenSweep(Dir.filePath(c.Name));
        ASSERT_TRUE(err.has_value());
        const QString told = QString::fromStdString(*err);
        EXPECT_TRUE(told.contains(QString::fromUtf8(c.Told))) << *err;
        const QString words = QString(told).remove(QRegularExpression(QStringLiteral("«[^»]*»|'[^']*'|\\([^)]*\\)")));
        EXPECT_FALSE(words.contains(QRegularExpression("[A-Za-z]{3,}"))) << *err;
    }
}

// The pointer over a chart of `view` at value `x` and at the height of value `y`.
QString HoverAt(TChartView* view, double x, double y) {
    QChart* chart = view->chart();
    const QPointF at = view->mapFromScene(chart->mapToScene(chart->mapToPosition(QPointF(x, y))));
    return view->HoverText(at);
}

// Beyond 50 lines the chart paints its lines itself, with no line series: the hover still names
// the line under the pointer, read from the axes and the data.
TEST(ChartViewTest, HoverNamesAPaintedLine) {
    TChartData d;
    d.XTitle = "Ход";
    for (int i = 0; i < 60; ++i) {
        TChartLine& line = d.Lines.emplace_back();
        line.Name = "g = " + std::to_string(i);
        line.X = {1, 2, 3, 4, 5};
        line.Y = std::vector<double>(5, 10.0 * i);
    }
    TChartView view;
    view.resize(700, 500);
    view.show();
    view.SetData(d);
    QCoreApplication::processEvents();
    ASSERT_TRUE(ChartLines(view.chart()).isEmpty()) << "painted, not a series per line";
    QChart* chart = view.chart();
    const QRectF plot = chart->plotArea();
    const TAxisScale x = AxisScale(chart->axes(Qt::Horizontal).front());
    const TAxisScale y = AxisScale(chart->axes(Qt::Vertical).front());
    const auto pointer = [&](double vx, double vy) {
        const QPointF inChart(plot.left() + x.Fraction(vx) * plot.width(),
                              plot.bottom() - y.Fraction(vy) * plot.height());
        return view.mapFromScene(chart->mapToScene(inChart));
    };
    EXPECT_EQ(view.HoverText(pointer(3, 372)), QStringLiteral("Ход: 3\ng = 37: 370"));
    EXPECT_EQ(view.HoverText(pointer(4.8, 3)), QStringLiteral("Ход: 5\ng = 0: 0"));
}

// On logarithmic axes the hover reads the value under the pointer on them: the pointer on the
// line at 20 (of 2, 20 and 200; nearer 200 on a linear reading of the axis) names it, at g = 1 of
// 0.1 to 100. A wheel zoom keeps that value under the pointer and stays while new data comes; a
// reset shows the whole decades again.
TEST(ChartViewTest, HoverAndZoomReadLogarithmicAxes) {
    TChartData d;
    d.XTitle = "g";
    d.YTitle = "Население";
    d.Markers = true;
    d.LogX = d.LogY = true;
    for (const auto& [name, y] : {std::pair{"a", 2.0}, std::pair{"b", 20.0}, std::pair{"c", 200.0}}) {
        TChartLine& line = d.Lines.emplace_back();
        line.Name = name;
        line.X = {0.1, 1, 10, 100};
        line.Y = {y, y, y, y};
    }
    TChartView view;
    view.resize(700, 500);
    view.show();
    view.SetData(d);
    QCoreApplication::processEvents();
    const TAxisScale x0 = AxisScale(view.chart()->axes(Qt::Horizontal).front());
    const TAxisScale y0 = AxisScale(view.chart()->axes(Qt::Vertical).front());
    ASSERT_TRUE(x0.Log && y0.Log);
    EXPECT_NEAR(y0.Min, 1, 1e-6);
    EXPECT_NEAR(y0.Max, 1000, 1e-4);
    EXPECT_EQ(HoverAt(&view, 1, 20), QStringLiteral("g: 1\nb: 20"));
    EXPECT_EQ(HoverAt(&view, 10, 190), QStringLiteral("g: 10\nc: 200"));

    QChart* chart = view.chart();
    const QPointF at = view.mapFromScene(chart->mapToScene(chart->mapToPosition(QPointF(1, 20))));
    QWheelEvent wheel(at, view.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view.viewport(), &wheel);
    ASSERT_TRUE(view.Zoomed());
    const TAxisScale y1 = AxisScale(chart->axes(Qt::Vertical).front());
    EXPECT_NEAR(std::log10(y1.Max / y1.Min), 0.8 * 3, 0.01) << "a fifth of the decades fewer";
    const QRectF plot = chart->plotArea();
    const double place = (plot.bottom() - chart->mapFromScene(view.mapToScene(at.toPoint())).y()) / plot.height();
    EXPECT_NEAR(y0.Value(place), 20, 0.2);
    EXPECT_NEAR(y1.Value(place), 20, 0.2) << "the value under the pointer stays";
    EXPECT_EQ(view.HoverText(at), QStringLiteral("g: 1\nb: 20"));
    view.SetData(d);
    EXPECT_EQ(AxisScale(chart->axes(Qt::Vertical).front()).Min, y1.Min) << "the zoom stays";
    view.ResetZoom();
    const TAxisScale y2 = AxisScale(view.chart()->axes(Qt::Vertical).front());
    EXPECT_EQ(y2.Min, y0.Min);
    EXPECT_EQ(y2.Max, y0.Max);
}

TEST_F(ChartsWindowTest, SweepChartsHoverChooseTheTurnAndExport) {
    EXPECT_TRUE(Charts->ExportSweep(Dir.filePath("none.png")).has_value()) << "no sweep open yet";
    QProcess batch;
    const QString sweep = Dir.filePath("sweep.csv");
    batch.start(QStringLiteral(QUORVATH_BATCH), {"--seeds", "1-3", "--g", "1,2", "--turns", "6", "--out", sweep});
    ASSERT_TRUE(batch.waitForFinished(60000));
    ASSERT_EQ(batch.exitCode(), 0);
    ASSERT_FALSE(Charts->OpenSweep(sweep).has_value());
    Charts->Open();
    // Charts large enough that the two lines at turn 3 lie pixels apart, whatever size the window
    // first takes on this screen.
    Charts->resize(1200, 1000);
    QSpinBox* turn = Charts->SweepTurn();
    EXPECT_EQ(turn->value(), 6) << "the last turn";
    EXPECT_FALSE(turn->isEnabled()) << "the charts against the turn have no turn to choose";

    // Hover against the turn: the turn and the line nearest the pointer, by its name.
    TChartView* gdp = Charts->SweepChart(0);
    const TChartLine &g1 = gdp->Data().Lines[0], &g2 = gdp->Data().Lines[1];
    ASSERT_EQ(g2.Y.size(), 6u);
    ASSERT_NE(g1.Y[2], g2.Y[2]);
    // The six charts share one legend below them: every line's whole name, the full names as
    // its tooltip.
    QLabel* legend = Charts->SweepLegend();
    EXPECT_TRUE(legend->isVisible());
    EXPECT_TRUE(legend->text().contains("g = 1") && legend->text().contains("g = 2")) << legend->text().toStdString();
    EXPECT_TRUE(legend->toolTip().contains(QStringLiteral("G (g) = 2"))) << legend->toolTip().toStdString();

    // Hover against the turn: the turn, the line nearest the pointer by its name with its mean,
    // the 10th and 90th percentiles and the runs behind them.
    EXPECT_EQ(HoverAt(gdp, 3.2, g2.Y[2]), QStringLiteral("Ход: 3\ng = 2: ") + ChartNumberText(g2.Y[2]) +
                                              "\n10–90%: " + ChartNumberText(g2.Low[2]) + " … " +
                                              ChartNumberText(g2.High[2]) + QStringLiteral("\nпрогонов: 3"));
    const QString nearG1 = HoverAt(gdp, 2.9, g1.Y[2]);
    EXPECT_TRUE(nearG1.startsWith(QStringLiteral("Ход: 3\ng = 1: ") + ChartNumberText(g1.Y[2])))
        << nearG1.toStdString();

    // Against g at a chosen turn; hover names the statistic, the only line having no name.
    TChartView* states = Charts->SweepChart(5);
    Charts->SweepAxis()->setCurrentIndex(1);
    EXPECT_TRUE(turn->isEnabled());
    turn->setValue(3);
    const TChartData& at3 = states->Data();
    EXPECT_NE(at3.Title.find("на ходу 3"), std::string::npos) << at3.Title;
    ASSERT_EQ(at3.Lines.size(), 1u);
    const QString statesAt2 = QStringLiteral("g: 2\nЧисло государств: ") + ChartNumberText(at3.Lines[0].Y[1]) +
                              "\n95% интервал: " + ChartNumberText(at3.Lines[0].Low[1]) + " … " +
                              ChartNumberText(at3.Lines[0].High[1]) + QStringLiteral("\nпрогонов: 3");
    EXPECT_EQ(HoverAt(states, 2, at3.Lines[0].Y[1]), statesAt2);

    // "Лог. шкала": logarithmic axes where the values allow them, g's among them; the hover reads
    // them. The export below draws as shown.
    QCheckBox* log = Charts->SweepLogScale();
    EXPECT_FALSE(log->isChecked());
    ASSERT_TRUE(log->isEnabled());
    log->setChecked(true);
    for (int k = 0; k < StatColumnCount; ++k) {
        SCOPED_TRACE(k);
        const TChartData& c = Charts->SweepChart(k)->Data();
        QChart* chart = Charts->SweepChart(k)->chart();
        EXPECT_TRUE(c.LogX && c.LogY);
        EXPECT_EQ(AxisScale(chart->axes(Qt::Horizontal).front()).Log, LogXFits(c));
        EXPECT_EQ(AxisScale(chart->axes(Qt::Vertical).front()).Log, LogYFits(c));
    }
    EXPECT_TRUE(AxisScale(states->chart()->axes(Qt::Horizontal).front()).Log) << "g = 1, 2";
    EXPECT_EQ(HoverAt(states, 2, at3.Lines[0].Y[1]), statesAt2);

    // Export what is shown: the pictures, and the six tables as one naming the statistic.
    const QStringList rows = ExportThree(&TChartsWindow::ExportSweep, "s").split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 1 + 6 * 2);
    EXPECT_EQ(rows[0], "statistic,g,runs,mean,ci_low,ci_high");
    EXPECT_TRUE(rows[1].startsWith("mean_gdp,1,3,")) << rows[1].toStdString();
    EXPECT_TRUE(rows[12].startsWith("states,2,3,")) << rows[12].toStdString();
    EXPECT_TRUE(rows[12].contains(',' + QString::fromStdString(ShortestDouble(at3.Lines[0].Y[1])) + ','))
        << rows[12].toStdString();

    // Every export says where it came from: the table in a JSON file beside it, the pictures in
    // their metadata.
    QFile sidecar(Dir.filePath("s.json"));
    ASSERT_TRUE(sidecar.open(QIODevice::ReadOnly));
    const QJsonObject source = QJsonDocument::fromJson(sidecar.readAll()).object();
    EXPECT_EQ(source.value("table").toString(), "s.csv");
    EXPECT_EQ(source.value("sweep").toString(), QStringLiteral("sweep.csv, прогонов 6, комбинаций 2"));
    EXPECT_EQ(source.value("turn").toString(), "3");
    EXPECT_TRUE(source.value("parameters").toString().contains(" g=1,2 "))
        << source.value("parameters").toString().toStdString();
    EXPECT_EQ(QImage(Dir.filePath("s.png")).text("sweep"), source.value("sweep").toString());
    QFile svg(Dir.filePath("s.svg"));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    const QByteArray svgText = svg.readAll();
    EXPECT_TRUE(svgText.contains("<field key=\"turn\">3</field>"));
    // The data's own provenance file, beside the sweep: the command and the program that made it,
    // not the viewer.
    EXPECT_EQ(source.value("command").toString(), "quorvath-batch --seeds 1-3 --g 1,2 --turns 6 --out " + sweep);
    EXPECT_TRUE(source.value("software").toString().startsWith("quorvath-batch "));
    EXPECT_EQ(source.value("runs").toString(), "6");
    EXPECT_FALSE(source.contains("provenance"));
    EXPECT_TRUE(svgText.contains("<field key=\"command\">quorvath-batch --seeds 1-3 "));
    EXPECT_TRUE(QImage(Dir.filePath("s.png")).text("command").startsWith("quorvath-batch --seeds 1-3 "));

    // A sweep file without one: the exports say its origin is unknown, and name no program.
    ASSERT_TRUE(QFile::copy(sweep, Dir.filePath("elsewhere.csv")));
    ASSERT_FALSE(Charts->OpenSweep(Dir.filePath("elsewhere.csv")).has_value());
    ASSERT_FALSE(Charts->ExportSweep(Dir.filePath("e.csv")).has_value());
    QFile unknown(Dir.filePath("e.json"));
    ASSERT_TRUE(unknown.open(QIODevice::ReadOnly));
    const QJsonObject none = QJsonDocument::fromJson(unknown.readAll()).object();
    EXPECT_TRUE(none.value("provenance").toString().startsWith(QStringLiteral("неизвестно: рядом нет elsewhere.json")))
        << none.value("provenance").toString().toStdString();
    EXPECT_FALSE(none.contains("software") || none.contains("command"));

    // A folder that does not exist: a message naming the file, and nothing written.
    const auto err = Charts->ExportSweep(Dir.filePath("missing/s.svg"));
    ASSERT_TRUE(err.has_value());
    EXPECT_NE(err->find("missing/s.svg"), std::string::npos) << *err;
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath("missing")));
}

// A file read on its own thread while the window answers; each file's charts start on fresh
// axes; many values of one parameter are coloured on a scale, without bands; a click on a legend
// entry hides its line.
TEST_F(ChartsWindowTest, ASweepIsReadOnAThreadAndEachFileStartsOnFreshAxes) {
    const QString many = Dir.filePath("many.csv"), few = Dir.filePath("few.csv");
    for (const auto& [file, args] :
         {std::pair{many, QStringList{"--seeds", "1-2", "--g", "1:12:1", "--turns", "5"}},
          std::pair{few, QStringList{"--seeds", "1-2", "--g", "1,2", "--catastrophe", "0.1,0.2", "--turns", "40"}}}) {
        QProcess batch;
        batch.start(QStringLiteral(QUORVATH_BATCH), args + QStringList{"--out", file});
        ASSERT_TRUE(batch.waitForFinished(60000));
        ASSERT_EQ(batch.exitCode(), 0);
    }
    Charts->Open();
    const auto load = [this](const QString& file) {
        Charts->StartOpenSweep(file);
        EXPECT_TRUE(Charts->Loading());
        QElapsedTimer time;
        time.start();
        while (Charts->Loading() && time.elapsed() < 30000) QApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_FALSE(Charts->Loading());
    };
    load(few);
    TChartView* states = Charts->SweepChart(5);
    ASSERT_EQ(states->Data().Lines.size(), 4u);
    EXPECT_TRUE(Charts->SweepBands()->isEnabled());
    // A zoom into the first file's charts does not carry over to the next file.
    states->chart()->zoomIn();
    states->ResetZoom();
    states->chart()->zoomIn();
    auto* ay = static_cast<QValueAxis*>(states->chart()->axes(Qt::Vertical).front());
    const double zoomedMax = ay->max();
    QMetaObject::invokeMethod(Charts->SweepLegend(), "linkActivated", Q_ARG(QString, QStringLiteral("1")));
    EXPECT_TRUE(states->Data().Lines[1].Hidden) << "a click on its entry hides the line";
    EXPECT_FALSE(states->Data().Lines[0].Hidden);

    load(many);
    ASSERT_EQ(states->Data().Lines.size(), 12u);
    EXPECT_EQ(states->Data().ShadeTitle, "g") << "twelve values of g: a colour scale";
    EXPECT_EQ(states->Data().Spread, TSpread::None) << "no bands for twelve lines";
    EXPECT_FALSE(Charts->SweepBands()->isEnabled()) << "\"Полосы\" does nothing here";
    EXPECT_FALSE(states->Data().Lines[1].Hidden) << "a new file shows every line";
    EXPECT_FALSE(states->Zoomed());
    ay = static_cast<QValueAxis*>(states->chart()->axes(Qt::Vertical).front());
    auto* ax = static_cast<QValueAxis*>(states->chart()->axes(Qt::Horizontal).front());
    EXPECT_EQ(ax->min(), 1);
    EXPECT_EQ(ax->max(), 5) << "the turn axis of five turns, not the forty of the last file";
    EXPECT_NE(ay->max(), zoomedMax);
    EXPECT_TRUE(Charts->SweepLegend()->text().contains("g:")) << Charts->SweepLegend()->text().toStdString();
    // The six charts share that legend: none has its own, on the fresh charts of a new file too.
    for (int k = 0; k < StatColumnCount; ++k) EXPECT_FALSE(LegendShown(Charts->SweepChart(k)->chart())) << k;
    // Its controls leave the window room on a screen 1024 pixels wide, whatever the file's name.
    EXPECT_LE(Charts->minimumSizeHint().width(), 1024 - 2 * TChartsWindow::TitleBarAllowance);

    // "Показать:" draws the combinations it chooses: three values of g get their bands back.
    QLineEdit* filter = Charts->SweepFilter();
    EXPECT_TRUE(filter->isVisible());
    const auto apply = [filter](const QString& text) {
        filter->setText(text);
        QMetaObject::invokeMethod(filter, "editingFinished");
    };
    apply("g=3:5");
    ASSERT_EQ(states->Data().Lines.size(), 3u);
    EXPECT_EQ(states->Data().Lines[0].Name, "g = 3");
    EXPECT_EQ(states->Data().Spread, TSpread::Band) << "three lines have room for their bands";
    EXPECT_TRUE(Charts->SweepBands()->isEnabled());
    EXPECT_EQ(Charts->SweepFilterState()->text(), QStringLiteral("показано 3 из 12 комбинаций"));
    ASSERT_FALSE(Charts->ExportSweep(Dir.filePath("chosen.csv")).has_value());
    QFile chosen(Dir.filePath("chosen.json"));
    ASSERT_TRUE(chosen.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(chosen.readAll()).object().value("shown").toString(),
              QStringLiteral("g=3:5 (3 из 12 комбинаций)"));
    QFile table(Dir.filePath("chosen.csv"));
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    EXPECT_EQ(table.readAll().count('\n'), 1 + 6 * 3 * 5) << "six statistics, three lines of five turns";
    // A filter that is wrong, or that chooses nothing, leaves the charts as they were and says why.
    for (const auto& [text, says] :
         {std::pair{"g=5:3", QStringLiteral("кончается раньше")}, std::pair{"gg=1", QStringLiteral("не параметр")},
          std::pair{"g=100", QStringLiteral("ни одна из 12")}}) {
        apply(text);
        EXPECT_EQ(states->Data().Lines.size(), 3u) << text;
        EXPECT_TRUE(Charts->SweepFilterState()->text().contains(says))
            << text << ": " << Charts->SweepFilterState()->text().toStdString();
    }
    // The clear button shows them all again, and the next file starts without a filter.
    apply("g=2");
    EXPECT_EQ(states->Data().Lines.size(), 1u);
    filter->clear();
    EXPECT_EQ(states->Data().Lines.size(), 12u);
    apply("g=2");
    load(few);
    EXPECT_TRUE(filter->text().isEmpty());
    EXPECT_EQ(states->Data().Lines.size(), 4u);

    // Twelve values of g by colour and two of catastrophe by line style: the legend names each
    // catastrophe's style, and no style that no line has.
    const QString styled = Dir.filePath("styled.csv");
    QProcess batch;
    batch.start(QStringLiteral(QUORVATH_BATCH),
                {"--seeds", "1", "--g", "1:12:1", "--catastrophe", "0.1,0.2", "--turns", "3", "--out", styled});
    ASSERT_TRUE(batch.waitForFinished(60000));
    ASSERT_EQ(batch.exitCode(), 0);
    load(styled);
    ASSERT_EQ(states->Data().DashNames.size(), 2u);
    const QString text = Charts->SweepLegend()->text();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("catastrophe = 0.1 \\(сплошная\\)"))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("catastrophe = 0.2 \\(штрих\\)"))))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("точки"))) << text.toStdString();
}

TEST_F(ChartsWindowTest, StaysAtHandAboveTheMainWindowAndWhereItWasPut) {
    EXPECT_EQ(Charts->windowType(), Qt::Tool) << "a tool window stays above the main window";
    Charts->Open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Charts->isVisible(); }));
    Charts->showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Charts->isMinimized(); }));
    QTest::keyClick(Form.get(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Charts->isMinimized(); })) << "Ctrl+G brings it back";

    // Its size and place outlive it.
    Charts->setGeometry(QRect(QPoint(40, 50), QSize(900, 640)));
    Charts->hide();
    TChartsWindow again(Form.get());
    EXPECT_EQ(again.size(), QSize(900, 640));

    // "Копировать команду" says it copied.
    for (int t = 0; t < 2; ++t) Turn();
    Charts->Open();
    Charts->RefreshNow();
    auto* copy = Charts->findChild<QPushButton*>("CopyCommand");
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith("quorvath-batch --seed "));
    EXPECT_EQ(copy->text(), QStringLiteral("Команда скопирована"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return copy->text() == QStringLiteral("Копировать команду"); }, 5000));
}

TEST_F(ChartsWindowTest, TheBoardAndTheWorldsChartsSayWhereTheyCameFrom) {
    for (int t = 0; t < 4; ++t) Turn();
    const TProvenance source = Charts->WorldSource();
    const QString seed = QString::number(Charts->History().Seed);

    // The board as a picture: the board above its caption, the fields as PNG text chunks or in
    // the SVG's metadata; from the board's menu or its shortcut.
    ASSERT_FALSE(SaveBoardPicture(Form->boardImage->Picture, source, Dir.filePath("board.png")).has_value());
    const QImage board(Dir.filePath("board.png"));
    EXPECT_EQ(board.width(), Form->boardImage->Picture.width());
    EXPECT_GT(board.height(), Form->boardImage->Picture.height()) << "room for the caption";
    EXPECT_EQ(board.copy(0, 0, board.width(), Form->boardImage->Picture.height()),
              Form->boardImage->Picture.convertToFormat(board.format()));
    EXPECT_EQ(board.text("seed"), seed);
    EXPECT_EQ(board.text("turn"), "4");
    EXPECT_TRUE(board.text("command").startsWith("quorvath-batch --seed " + seed + " --turns 4 "));
    ASSERT_FALSE(SaveBoardPicture(Form->boardImage->Picture, source, Dir.filePath("board.svg")).has_value());
    QFile svg(Dir.filePath("board.svg"));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    const QByteArray svgText = svg.readAll();
    EXPECT_TRUE(svgText.contains("<field key=\"seed\">" + seed.toUtf8() + "</field>"));
    EXPECT_TRUE(svgText.contains("<image")) << "the board itself, as an image without a painter";
    // From the window: the board in shapes and text, with the same caption.
    ASSERT_FALSE(SaveBoardPicture(Form->boardImage->Picture, source, Dir.filePath("vectors.svg"), Form->BoardPainter())
                     .has_value());
    QFile vectors(Dir.filePath("vectors.svg"));
    ASSERT_TRUE(vectors.open(QIODevice::ReadOnly));
    const QByteArray vectorText = vectors.readAll();
    EXPECT_FALSE(vectorText.contains("<image"));
    EXPECT_GE(vectorText.count("<polygon") + vectorText.count("<path"), 37) << "a shape per cell at least";
    EXPECT_TRUE(vectorText.contains("<text"));
    EXPECT_TRUE(vectorText.contains("<field key=\"seed\">" + seed.toUtf8() + "</field>"));
    const auto wrong = SaveBoardPicture(Form->boardImage->Picture, source, Dir.filePath("board.txt"));
    ASSERT_TRUE(wrong.has_value());
    EXPECT_NE(wrong->find("board.txt"), std::string::npos);
    const auto* save = Form->boardImage->findChild<QAction*>("SaveBoardPicture");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->shortcut(), QKeySequence(QString::fromLatin1(BoardExportShortcut)));
    EXPECT_TRUE(Form->boardImage->actions().contains(save)) << "in the board's context menu";

    // The world's charts and table carry the same fields.
    ASSERT_FALSE(Charts->ExportWorld(Dir.filePath("world.png")).has_value());
    EXPECT_EQ(QImage(Dir.filePath("world.png")).text("command"), board.text("command"));
    ASSERT_FALSE(Charts->ExportWorld(Dir.filePath("world.csv")).has_value());
    QFile sidecar(Dir.filePath("world.json"));
    ASSERT_TRUE(sidecar.open(QIODevice::ReadOnly));
    const QJsonObject fields = QJsonDocument::fromJson(sidecar.readAll()).object();
    EXPECT_EQ(fields.value("seed").toString(), seed);
    EXPECT_EQ(fields.value("table").toString(), "world.csv");
}

TEST_F(ChartsWindowTest, AnEmptySeriesPageSaysWhatToOpen) {
    QLabel* hint = Charts->SeriesHint();
    EXPECT_TRUE(hint->text().contains("--out")) << hint->text().toStdString();
    EXPECT_TRUE(hint->text().contains("TMP1.csv"));
    EXPECT_TRUE(hint->text().contains("--stats"));
    Charts->Open();
    Charts->findChild<QTabWidget*>()->setCurrentIndex(1);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_FALSE(Charts->SweepChart(0)->isVisible());
    const auto err = Charts->OpenSweep(Dir.filePath("missing.csv"));
    ASSERT_TRUE(err.has_value());
    EXPECT_TRUE(QString::fromStdString(*err).startsWith(QStringLiteral("не удалось открыть «"))) << *err;
    EXPECT_TRUE(hint->isVisible());
}

TEST_F(ChartsWindowTest, ChartsZoomPanAndComeBackOnADoubleClick) {
    for (int t = 0; t < 40; ++t) Turn();
    Charts->Open();
    Charts->RefreshNow();
    TChartView* view = Charts->WorldChart(0);
    auto* ax = static_cast<QValueAxis*>(view->chart()->axes(Qt::Horizontal).front());
    const double whole = ax->max() - ax->min();
    const QPoint centre = view->mapFromScene(view->chart()->mapToScene(view->chart()->plotArea().center()));

    QWheelEvent wheel(centre, view->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &wheel);
    EXPECT_TRUE(view->Zoomed());
    EXPECT_NEAR(ax->max() - ax->min(), 0.8 * whole, 1e-9 * whole);
    const double zoomedMin = ax->min();

    // The zoom stays while turns come.
    for (int t = 0; t < 3; ++t) Turn();
    Charts->RefreshNow();
    EXPECT_EQ(ax->min(), zoomedMin);

    // A drag with the right button moves the view; a double click shows the whole chart again.
    QTest::mousePress(view->viewport(), Qt::RightButton, Qt::NoModifier, centre);
    QMouseEvent move(QEvent::MouseMove, centre + QPoint(40, 0), view->mapToGlobal(centre + QPoint(40, 0)), Qt::NoButton,
                     Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    QTest::mouseRelease(view->viewport(), Qt::RightButton, Qt::NoModifier, centre + QPoint(40, 0));
    EXPECT_LT(ax->min(), zoomedMin) << "dragged to the right, the view shows earlier turns";
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_FALSE(view->Zoomed());
    ax = static_cast<QValueAxis*>(view->chart()->axes(Qt::Horizontal).front());
    EXPECT_LE(ax->min(), 1);
    EXPECT_GE(ax->max(), 43);
}

}  // namespace

namespace {

TEST(ThinnedForScreen, KeepsTheEndsAndEachRunsExtremesInOrder) {
    TChartData data;
    data.Title = "t";
    TChartLine line;
    line.X = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    line.Y = {5, 1, 9, 3, 4, 2, 8, 7, 0, 6};
    TChartLine banded = line;
    banded.Low = banded.Y, banded.High = banded.Y;
    data.Lines = {line, banded};

    const TChartData thin = ThinnedForScreen(data, 4);  // two runs: points 0-4 and 5-9
    EXPECT_EQ(thin.Title, "t");
    ASSERT_EQ(thin.Lines.size(), 2u);
    EXPECT_EQ(thin.Lines[0].X, (std::vector<double>{0, 1, 2, 6, 8, 9}));
    EXPECT_EQ(thin.Lines[0].Y, (std::vector<double>{5, 1, 9, 8, 0, 6}));
    EXPECT_EQ(thin.Lines[1].X.size(), 10u) << "a line with a spread stays whole";
    EXPECT_EQ(ThinnedForScreen(data, 10).Lines[0].Y, line.Y) << "short enough already";
}

}  // namespace
