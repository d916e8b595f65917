// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The bridge from a sweep to the window: `quorvath --seed N` with the batch tool's parameter
// options opens the window on the world quorvath-batch plays, line for line.
#include "app/world_options.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/main_window.h"
#include "tests/window/form_fixture.h"

using namespace quorvath;

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The statistics file of quorvath-batch for the arguments, or "" if it failed.
QByteArray BatchStats(const QStringList& args, const QString& path) {
    QProcess batch;
    batch.start(QStringLiteral(QUORVATH_BATCH), args + QStringList{"--stats", path});
    if (!batch.waitForFinished(60000) || batch.exitCode() != 0) return {};
    return ReadAll(path);
}

class WorldOptionsTest : public TFormTest {
   protected:
    // Starts the window as main() does with these arguments.
    void Open(const QStringList& args) {
        std::vector<std::string> argv;
        for (const QString& a : args) argv.push_back(a.toStdString());
        TBatchOptions opt;
        ASSERT_EQ(ReadWorldOptions(argv, opt), 0);
        OpenForm([&](TMainWindow& form) { ApplyWorldOptions(form, opt); });
    }
};

TEST_F(WorldOptionsTest, TurnByTurnTheWindowWritesTheBatchToolsStatistics) {
    const QStringList args = {
        "--seed",          "3141592", "--tribute",         "12.5", "--g", "1.5", "--catastrophe", "0.3",
        "--altruism-mean", "6",       "--resource-spread", "3"};
    Open(args);
    EXPECT_EQ(Form->tributeEdit->text(), QStringLiteral("12,5"));
    EXPECT_EQ(Form->gEdit->text(), QStringLiteral("1,5"));
    EXPECT_EQ(Form->altruismMeanEdit->text(), QStringLiteral("6"));
    EXPECT_EQ(Form->resourceSpreadEdit->text(), QStringLiteral("3"));
    EXPECT_EQ(Form->depreciationEdit->text(), QStringLiteral("0,9")) << "a box the options leave alone";
    const int turns = 40;
    for (int t = 0; t < turns; ++t) QTest::mouseClick(Form->turnButton, Qt::LeftButton);
    ASSERT_EQ(Form->World->TurnCount, turns);

    const QByteArray window = ReadAll(Dir.filePath("TMP1.csv"));
    const QByteArray batch = BatchStats(args + QStringList{"--turns", QString::number(turns)}, Dir.filePath("b.csv"));
    ASSERT_FALSE(batch.isEmpty());
    EXPECT_EQ(window.count("\r\n"), turns + 1);
    EXPECT_TRUE(window == batch) << "the window's file differs from quorvath-batch's";

    // The seed serves the first world only. A later world of the same seed and parameters, built
    // over the played one, is the same world again: nothing of the old one carries over.
    EXPECT_FALSE(Form->NextSeed.has_value());
    Form->NextSeed = 3141592;
    QTest::mouseClick(Form->newWorldButton, Qt::LeftButton);
    for (int t = 0; t < turns; ++t) QTest::mouseClick(Form->turnButton, Qt::LeftButton);
    EXPECT_TRUE(ReadAll(Dir.filePath("TMP2.csv")) == batch);
}

TEST_F(WorldOptionsTest, WithoutOptionsTheWindowIsAsDesigned) {
    Open({});
    EXPECT_FALSE(Form->NextSeed.has_value());
    EXPECT_EQ(Form->tributeEdit->text(), QStringLiteral("10"));
    EXPECT_EQ(Form->depreciationEdit->text(), QStringLiteral("0,9"));
    EXPECT_EQ(Form->resourceMeanEdit->text(), QStringLiteral("7"));
    EXPECT_EQ(Form->batchCountEdit->text(), QStringLiteral("300"));
    EXPECT_EQ(Form->World->Params.CatastropheProbability, 0.4);
}

}  // namespace
