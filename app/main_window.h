// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The main window: the board, the data view and parameters on the right, the turn controls at
// the bottom, and the handlers that tie them to the model. The controls and their fixed places
// come from main_window.ui; docs/form-names.md maps each one to its name in the original design.
#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "display/board.h"
#include "stats/stats.h"
#include "ui_main_window.h"
#include "world/world.h"
#include "world/world_file.h"
#include "app/world_timeline.h"

class QShortcut;
class QTimer;

namespace quorvath {

class TChartsWindow;
class TBatchClock;

class TMainWindow : public QMainWindow, public Ui::MainWindow {
   public:
    explicit TMainWindow(QWidget* parent = nullptr);
    ~TMainWindow() override;

    // Opens the window as the program does: normal size 1047 x 768 centred, shown maximised.
    void ShowOnStart();

    // Plays the turns of the auto-run; starts switched off with an interval of 1200 ms.
    QTimer* autoRunTimer;
    // Esc while a batch runs: the batch stops after the turn in progress.
    QShortcut* stopShortcut;

    // The charts of the world on the board; told of every new world, turn and change by "Ок".
    TChartsWindow* Charts;

    // The model shown by the window.
    std::unique_ptr<TWorld> World;
    int LastMouseX = 0;
    int LastMouseY = 0;
    // The seed of the next world built, when the command line gave one; then the time again.
    std::optional<std::uint32_t> NextSeed;

    // Handlers. Called directly they raise their errors; bound to events they show them.
    void NewWorld();                    // "Задать нач. условия", and the first activation
    void PlayTurn();                    // "Ход": one turn, or a batch when one is armed, then paint
    void AutoRunTick();                 // a tick of the auto-run timer
    void ToggleAutoRun();               // "Автоход вкл/выкл"
    void SetAutoRunSpeed();             // the speed slider moved
    void ApplyParameters();             // "Ок"
    void DrawBoard();                   // paints the board unless a batch is armed and unfinished
    void ShowHoverPanel(int x, int y);  // the pointer moved over the board
    void ShowCellData();                // the data view's cell number changed
    void WriteStatsLine();              // the statistics line of the turn just played
    void SaveWorld(const QString& path);  // "Сохранить мир…" to the chosen file
    void OpenWorld(const QString& path);  // "Открыть мир…": the world of the file, at its turn
    void ShowTurn(int turn);              // "К ходу:": the board, hover panel and data view at that turn
    void ShowLatestTurn();                // "Последний": back to the world's latest turn

    // The turn on the board when an earlier one is shown, else nothing.
    std::optional<int> ShownEarlierTurn() const { return Latest_ ? std::optional<int>(World->TurnCount) : std::nullopt; }
    const TWorldTimeline& Timeline() const { return Timeline_; }

    // Where the world on the board came from: its seed and parameters and every "Ок" since.
    const TWorldOrigin& Origin() const { return Origin_; }

    // True while a batch of turns is under way.
    bool BatchRunning() const { return BatchRunning_; }
    // Ends a running batch after the turn in progress; its turns and lines stay.
    void StopBatch();

    // Paints that got past the batch guard since the window was made.
    int CompletedPaints() const { return CompletedPaints_; }
    // The turn the board shows: that of its last completed paint, or -1 before the first.
    int PaintedTurn() const;
    // The statistics file of the worlds of this window.
    const TStatsFile& StatsFile() const { return Stats_; }

   protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

   private:
    bool Busy_ = false;              // a turn, or an error box, is in progress
    bool FirstWorldBuilt_ = false;   // the first activation has built a world
    bool StatsFailed_ = false;       // the statistics line of this turn could not be written
    bool BatchRunning_ = false;      // turns follow one another until the batch count
    bool StopAsked_ = false;         // Esc or closing: the batch ends after the turn in progress
    bool HoverShown_ = false;        // the hover panel has shown the place under the pointer
    bool PaintEventFailed_ = false;  // a paint event's DrawBoard raised an error, not yet shown again
    bool WorldEdited_ = false;       // "Ок" has changed the world since it was built
    std::uint32_t WorldSeed_ = 0;    // the seed the world on the board was built from
    TWorldOrigin Origin_;            // kept in the world file, with every "Ок"
    TWorldTimeline Timeline_;        // the turns of this world, to show earlier ones again
    std::unique_ptr<TWorld> Latest_;  // while an earlier turn is shown in World: the latest world
    void ShowHistoryRange();
    void RefreshCellData();  // the data view again, when it shows a cell

    std::string ShownStatsFile_;     // the statistics file the window names
    int CompletedPaints_ = 0;
    TStatsLine TurnLine_;
    TStatsFile Stats_;
    std::vector<std::function<void()>> Held_;  // world-changing clicks made during a batch
    // What the last completed paint drew from: the same inputs draw the same picture.
    struct TPaintInputs {
        TBoardView View;
        QFont Font;
        int CellSize = 0;
        int TurnCount = 0;
        TCell Cells[CellSlots];
    };
    std::unique_ptr<TPaintInputs> Painted_;
    bool PictureIsCurrent() const;

    void PrepareControls();
    void BindEvents();

    // Runs a handler bound to an event; an error it raises goes to the error box.
    void Run(const std::function<void()>& handler);
    // As Run; during a batch the handler waits for the batch's end, as it did when a batch
    // held the window (it changes the world, which must stay the batch's own).
    void RunAfterBatch(const std::function<void()>& handler);
    void RunHeld();
    void ShowError(std::exception_ptr error);

    void PlaceHoverPanel();
    // Every turn played by the window passes here: the turn, its number and its statistics line.
    void PlayOneTurn();
    // The window shows a new state of the world: after a turn or a batch is painted, after a new
    // world, and during a batch at most about ten times a second.
    void ShowNewState();
    void RefreshHoverPanel();
    // The seed of the world and the statistics file its turns go to, below "Графики".
    void ShowWorldOrigin();
    void ShowStatsFile(const QString& text, const QString& toolTip = {});
    void ShowAutoRunInterval();
    bool BatchGoesOn() const;
    void PlayBatch();
    void AnswerDuringBatch(TBatchClock& clock);
    bool BatchGuardHolds() const;
    void PaintPicture();
    // The paint event of the board: DrawBoard, unless the picture already shows what it would draw.
    void BoardPaintEvent();
    TBoardView CurrentView(int cellSizeText) const;
};

}  // namespace quorvath
