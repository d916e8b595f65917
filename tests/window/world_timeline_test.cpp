// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// Going back in a world: every earlier turn shown again to the same bits, "Ок" presses included,
// whether its world was kept or is played again from the one before; in the window, the board and
// its turn at the chosen turn, turns played on from the latest, and the board over a range of
// turns as an animation.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <functional>
#include <random>

#include "app/board_animation.h"
#include "app/main_window.h"
#include "app/world_timeline.h"
#include "batch/parameters.h"
#include "engine/engine.h"
#include "form_fixture.h"
#include "world/world_file.h"

using namespace quorvath;

namespace {

// The world's whole state as text: equal texts are equal worlds, bit for bit.
std::size_t StateOf(const TWorld& w) { return std::hash<std::string>()(WorldFileText(w, TWorldOrigin(), "")); }

}  // namespace

// More turns than the kept worlds can hold, so that they are thinned out (twice), with presses of
// "Ок" on kept turns and between them.
TEST(WorldTimeline, EveryTurnIsShownAgainToTheSameBits) {
    const int turns = static_cast<int>(TWorldTimeline::MaxKept) * 3 + 17;
    auto w = std::make_unique<TWorld>();
    ClearWorld(*w);
    w->Params = DefaultParams();
    BuildWorld(*w, 11, SetupOf(w->Params));
    TWorldTimeline timeline;
    timeline.Start(*w);
    std::vector<std::size_t> states{StateOf(*w)};
    std::mt19937 rng(5);
    for (int t = 1; t <= turns; ++t) {
        PlayTurn(*w);
        timeline.TurnPlayed(*w);
        if (t % 97 == 0 || t % 256 == 0) {  // between kept turns and on them
            TOkPress press{t, static_cast<std::uint32_t>(rng()), w->Params};
            press.Params.TributePercent = 5 + t % 20;
            ApplyOk(*w, press);
            timeline.OkPressed(press, *w);
        }
        states.push_back(StateOf(*w));
    }
    EXPECT_EQ(timeline.Step(), 4);
    EXPECT_LE(timeline.Kept() * sizeof(TWorld), TWorldTimeline::MemoryBound);
    auto shown = std::make_unique<TWorld>();
    for (int t : {0, 1, 96, 97, 98, 255, 256, 257, 1000, turns - 1, turns}) {
        timeline.WorldAt(t, *shown);
        EXPECT_EQ(StateOf(*shown), states[t]) << "turn " << t;
    }
    for (int k = 0; k < 200; ++k) {
        const int t = static_cast<int>(rng() % (turns + 1));
        timeline.WorldAt(t, *shown);
        ASSERT_EQ(StateOf(*shown), states[t]) << "turn " << t;
    }
}

class WorldHistoryTest : public TFormTest {
   protected:
    void SetUp() override {
        TFormTest::SetUp();
        if (HasFatalFailure()) return;
        OpenForm();
    }
    void Turn() { QTest::mouseClick(Form->turnButton, Qt::LeftButton); }
};

TEST_F(WorldHistoryTest, AnEarlierTurnIsShownAndTurnsGoOnFromTheLatest) {
    for (int t = 0; t < 20; ++t) Turn();
    Form->gEdit->setText("1,5");
    QTest::mouseClick(Form->applyParametersButton, Qt::LeftButton);
    for (int t = 0; t < 10; ++t) Turn();
    const std::string latest = WorldFileText(*Form->World, Form->Origin(), "");
    EXPECT_EQ(Form->historySpin->maximum(), 30);
    EXPECT_FALSE(Form->latestTurnButton->isEnabled());

    Form->historySpin->setValue(12);
    EXPECT_EQ(Form->World->TurnCount, 12);
    EXPECT_EQ(Form->PaintedTurn(), 12);
    EXPECT_EQ(Form->turnNumberLabel->text(), QStringLiteral("12"));
    EXPECT_EQ(Form->ShownEarlierTurn(), 12);
    EXPECT_TRUE(Form->latestTurnButton->isEnabled());
    EXPECT_EQ(Form->World->Params.G, 2.0) << "turn 12 came before the press";

    // Saved there, it is a branch: the world of turn 12 without the later press.
    Form->SaveWorld(Dir.filePath("branch.qworld"));
    TWorld branch;
    TWorldOrigin origin;
    ASSERT_FALSE(LoadWorldFile(Dir.filePath("branch.qworld").toStdString(), branch, origin));
    EXPECT_EQ(branch.TurnCount, 12);
    EXPECT_TRUE(origin.Presses.empty());

    QTest::mouseClick(Form->latestTurnButton, Qt::LeftButton);
    EXPECT_EQ(WorldFileText(*Form->World, Form->Origin(), ""), latest);
    EXPECT_FALSE(Form->ShownEarlierTurn());

    // "Ход" while an earlier turn is shown plays on from the latest.
    Form->historySpin->setValue(5);
    Turn();
    EXPECT_EQ(Form->World->TurnCount, 31);
    EXPECT_EQ(Form->historySpin->maximum(), 31);
    EXPECT_EQ(Form->historySpin->value(), 31);
}

// "Экспорт анимации…": a frame per turn, each the board the window shows at that turn, encoded by
// ffmpeg into each kind of file; a cancelled or failed export leaves the earlier file as it was.
TEST_F(WorldHistoryTest, AnAnimationHasTheBoardOfEveryTurnOfItsRange) {
    for (int t = 0; t < 12; ++t) Turn();
    Form->historySpin->setValue(5);
    const TAnimationFrame five = Form->AnimationFrame(5);
    EXPECT_TRUE(five.Board == Form->boardImage->Picture) << "the frame is the board the window shows";
    QTest::mouseClick(Form->latestTurnButton, Qt::LeftButton);
    EXPECT_TRUE(Form->AnimationFrame(5).Board == five.Board);
    bool namesTurn = false;
    for (const TProvenanceField& f : five.Provenance.Fields) namesTurn |= f.Key == "turn" && f.Value == "5";
    EXPECT_TRUE(namesTurn) << "its caption names its turn";

    const QString encoder = FindAnimationEncoder();
    ASSERT_FALSE(encoder.isEmpty()) << "ffmpeg, one of the test packages, is not on PATH";
    const auto frame = [this](int turn) { return Form->AnimationFrame(turn); };
    const auto on = [](int, int) { return true; };
    const mode_t mask = umask(022);
    for (const char* suffix : {"gif", "mp4", "webm"}) {
        const QString path = Dir.filePath(QStringLiteral("board.%1").arg(suffix));
        const auto err = ExportAnimation({3, 10, 5, path}, encoder, frame, on);
        ASSERT_FALSE(err) << suffix << ": " << *err;
        QProcess probe;
        probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-count_frames", "-select_streams", "v:0",
                                                "-show_entries", "stream=width,height,nb_read_frames", "-of",
                                                "default=noprint_wrappers=1", path});
        ASSERT_TRUE(probe.waitForFinished(30000));
        const QString info = QString::fromUtf8(probe.readAllStandardOutput());
        EXPECT_TRUE(info.contains("nb_read_frames=8\n")) << suffix << ":\n" << info.toStdString();
        EXPECT_TRUE(info.contains(QStringLiteral("width=%1\n").arg((five.Board.width() + 1) & ~1)))
            << suffix << ":\n" << info.toStdString();
        EXPECT_TRUE(QFileInfo(path).permissions() & QFileDevice::ReadOther) << suffix << ": the mode of a new file";
    }

    // What cannot be written leaves the earlier file and no hidden file.
    const QString kept = Dir.filePath("board.gif");
    QFile before(kept);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray earlier = before.readAll();
    before.close();
    struct TCase {
        const char* Name;
        TAnimation Animation;
        QString Encoder;
        std::function<bool(int, int)> Progress;
        const char* Says;
    };
    const TCase cases[] = {
        {"cancelled at the third frame", {0, 12, 5, kept}, encoder, [](int done, int) { return done < 3; }, "отменён"},
        {"an encoder that fails", {0, 12, 5, kept}, QStringLiteral("/bin/false"), on, "ffmpeg не записал"},
        {"no encoder", {0, 12, 5, kept}, QString(), on, "установите пакет ffmpeg"},
        {"an unknown kind of file", {0, 12, 5, Dir.filePath("board.avi")}, encoder, on, ".mp4, .webm или .gif"},
    };
    for (const TCase& c : cases) {
        const auto err = ExportAnimation(c.Animation, c.Encoder, frame, c.Progress);
        ASSERT_TRUE(err) << c.Name;
        EXPECT_NE(err->find(c.Says), std::string::npos) << c.Name << ": " << *err;
        QFile after(kept);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_TRUE(after.readAll() == earlier) << c.Name;
        EXPECT_TRUE(QDir(Dir.path()).entryList({".board*"}, QDir::Hidden | QDir::Files).isEmpty()) << c.Name;
    }
    umask(mask);
}
