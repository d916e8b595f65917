// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// "Эксперимент…": the command it shows is the sweep it plays, byte for byte as quorvath-batch
// plays it; it runs in the background with progress, can be cancelled, and opens its file in
// "Серия".
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "app/chart_view.h"
#include "app/charts_window.h"
#include "app/experiment_dialog.h"
#include "tests/window/form_fixture.h"

using namespace quorvath;

namespace {

class ExperimentTest : public TFormTest {
   protected:
    TExperimentDialog* Dialog = nullptr;

    void SetUp() override {
        TFormTest::SetUp();
        OpenForm();
        if (HasFatalFailure()) return;
        QTest::mouseClick(Form->experimentButton, Qt::LeftButton);
        Dialog = Form->Experiment;
    }

    QLineEdit* Values(const char* column) const {
        return Dialog->findChild<QLineEdit*>(QString::fromLatin1(column) + "ValuesEdit");
    }

    // Runs quorvath-batch with the command's words after its name (they hold no quoted word).
    void RunBatch(const QString& command) {
        QProcess batch;
        batch.start(QStringLiteral(QUORVATH_BATCH), command.section(' ', 1).split(' '));
        ASSERT_TRUE(batch.waitForFinished(120000));
        ASSERT_EQ(batch.exitCode(), 0) << batch.readAllStandardError().toStdString();
    }

    static QByteArray Bytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

TEST_F(ExperimentTest, ThePlayedSweepIsTheCommandsFileByteForByteAndOpensInTheSeriesPage) {
    ASSERT_NE(Dialog, nullptr);
    EXPECT_TRUE(Dialog->isVisible());
    // The values in force in the window: G typed and applied with "Ок" stands in the dialog.
    Form->gEdit->setText("1,5");
    QTest::mouseClick(Form->applyParametersButton, Qt::LeftButton);
    QTest::mouseClick(Form->experimentButton, Qt::LeftButton);
    EXPECT_EQ(Values("g")->text(), "1.5");
    EXPECT_EQ(Values("tribute")->text(), "10");

    Dialog->seedsEdit->setText("1-3");
    Dialog->turnsEdit->setText("12");
    Values("g")->setText("1:2:0.5");
    Values("catastrophe")->setText("0.2,0.4");
    Dialog->outputEdit->setText("window.csv");
    const QString command = Dialog->commandText->toPlainText();
    EXPECT_EQ(command, "quorvath-batch --seeds 1-3 --turns 12 --catastrophe 0.2,0.4 --g 1:2:0.5 --out window.csv")
        << "the parameters left at their defaults are not named";
    EXPECT_TRUE(Dialog->runButton->isEnabled());

    ASSERT_TRUE(Dialog->StartSweep());
    EXPECT_TRUE(Dialog->cancelButton->isEnabled());
    EXPECT_TRUE(Dialog->progressBar->isVisible());
    EXPECT_EQ(Dialog->Run().Total(), 18u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Dialog->SweepRunning(); }, 120000));
    EXPECT_TRUE(Dialog->messageLabel->text().startsWith(QStringLiteral("Готово: 18 прогонов")))
        << Dialog->messageLabel->text().toStdString();

    // The same command, run by quorvath-batch, writes the same bytes.
    RunBatch(QString(command).replace("window.csv", "batch.csv"));
    const QByteArray played = Bytes(Dir.filePath("window.csv"));
    EXPECT_GT(played.count('\n'), 18 * 12);
    EXPECT_TRUE(played == Bytes(Dir.filePath("batch.csv"))) << "the window's sweep is the batch tool's";
    // With its provenance file, naming that command.
    const QJsonObject provenance = QJsonDocument::fromJson(Bytes(Dir.filePath("window.json"))).object();
    EXPECT_EQ(provenance.value("command").toString(), command);
    EXPECT_EQ(provenance.value("runs").toString(), "18");

    // The file is open in "Серия", against the turn or either parameter.
    EXPECT_TRUE(Form->Charts->isVisible());
    EXPECT_FALSE(Form->Charts->SeriesIsWorld());
    EXPECT_EQ(Form->Charts->SweepAxis()->count(), 3);
    EXPECT_EQ(Form->Charts->SweepChart(0)->Data().Lines.size(), 6u);
}

TEST_F(ExperimentTest, RefusedOptionsAreToldInTheBatchToolsWordsAndRunNothing) {
    const struct {
        const char* Seeds;
        const char* Turns;
        const char* G;
        const char* Out;
        const char* Told;  // a part of the batch tool's message
    } cases[] = {
        {"1-3", "12", "1:2:0", "a.csv", "--g"},
        {"", "12", "2", "a.csv", "--seeds"},
        {"1-3", "-4", "2", "a.csv", "--turns"},
        {"1-3", "12", "2", "", "--out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Seeds) + " " + c.Turns + " " + c.G + " " + c.Out);
        Dialog->seedsEdit->setText(c.Seeds);
        Dialog->turnsEdit->setText(c.Turns);
        Values("g")->setText(c.G);
        Dialog->outputEdit->setText(c.Out);
        EXPECT_FALSE(Dialog->runButton->isEnabled());
        EXPECT_TRUE(Dialog->messageLabel->text().contains(c.Told)) << Dialog->messageLabel->text().toStdString();
        EXPECT_FALSE(Dialog->StartSweep());
    }
    EXPECT_FALSE(QFile::exists(Dir.filePath("a.csv")));
}

TEST_F(ExperimentTest, ACancelledSweepKeepsWholeRunsAndSaysHowMany) {
    Dialog->seedsEdit->setText("1-400");
    Dialog->turnsEdit->setText("3000");
    Dialog->outputEdit->setText("long.csv");
    ASSERT_TRUE(Dialog->StartSweep());
    QTest::qWait(300);
    EXPECT_TRUE(Dialog->SweepRunning()) << "the window answers while the sweep plays";
    QTest::mouseClick(Dialog->cancelButton, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Dialog->SweepRunning(); }, 60000));
    EXPECT_TRUE(Dialog->messageLabel->text().startsWith(QStringLiteral("Прервано: в «long.csv» ")))
        << Dialog->messageLabel->text().toStdString();
    const QJsonObject provenance = QJsonDocument::fromJson(Bytes(Dir.filePath("long.json"))).object();
    const int written = provenance.value("runs").toString().toInt();
    EXPECT_LT(written, 400);
    // The file ends on the last whole run: its last row is that run's last turn.
    const QList<QByteArray> rows = Bytes(Dir.filePath("long.csv")).trimmed().split('\n');
    if (written > 0) {
        const QList<QByteArray> last = rows.back().split(',');
        ASSERT_GT(last.size(), 12);
        EXPECT_EQ(last[0], QByteArray::number(written - 1)) << rows.back().toStdString();
        EXPECT_EQ(last[12], "3000") << "run, seed, ten parameters, then the turn";
    } else {
        EXPECT_EQ(rows.size(), 1);
    }
    EXPECT_TRUE(Dialog->runButton->isEnabled()) << "a new sweep can start";
}

}  // namespace
