// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: the board, the data view and parameters on the right, the turn controls at
// the bottom, and the handlers that tie them to the model.
#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "display/board.h"
#include "stats/stats.h"
#include "world/world.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QShortcut;
class QSlider;
class QTimer;

namespace quorvath {

class TChartsWindow;
class TImage;
class TBatchClock;

class TForm1 : public QMainWindow {
   public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Opens the window as the program does: normal size 1047 x 768 centred, shown maximised.
    void ShowOnStart();

    // Panels
    QFrame* Panel1;  // right: data view and parameters
    QFrame* Panel2;  // bottom: turn controls
    QFrame* Panel3;  // the board

    // Panel3
    TImage* Image1;
    QLabel* Label17;
    QPushButton* Button6;

    // Panel1: data view
    QLabel* Label19;
    QComboBox* ComboBox1;
    QLabel *Label13, *Label14, *Label15, *Label16;
    QLabel *Label4, *Label5, *Label6, *Label7, *Label28, *Label8, *Label29, *Label25, *Label30;
    QLineEdit *Edit4, *Edit5, *Edit6, *Edit7, *Edit21, *Edit8, *Edit22, *Edit18, *Edit23;

    // Panel1: parameters
    QLabel* Label18;
    QPushButton* Button3;
    QLabel *Label2, *Label24, *Label3, *Label23, *Label9, *Label21, *Label22, *Label31, *Label26, *Label27;
    QLineEdit *Edit2, *Edit17, *Edit3, *Edit16, *Edit9, *Edit14, *Edit15, *Edit25, *Edit19, *Edit20;
    QPushButton* Button4;
    QPushButton* Button7;  // "Графики": opens the charts window (also Ctrl+G)

    // Panel2
    QLabel *Label11, *Label12;
    QPushButton* BitBtn1;
    QLabel* Label10;
    QSlider* TrackBar1;
    QPushButton* Button2;
    QCheckBox* CheckBox5;
    QLineEdit* Edit24;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox4;
    QPushButton* Button1;
    QLabel* Label1;
    QLineEdit* Edit1;
    // Not of the design: the progress of a batch that runs longer than half a second, in the
    // free space of the bottom panel; hidden otherwise.
    QLabel* BatchProgress;

    QTimer* Timer1;
    // Esc while a batch runs: the batch stops after the turn in progress.
    QShortcut* StopShortcut;

    // The charts of the world on the board; told of every new world, turn and change by "Ок".
    TChartsWindow* Charts;

    // The model shown by the window.
    std::unique_ptr<TWorld> World;
    int LastMouseX = 0;
    int LastMouseY = 0;
    // The seed of the next world built, when the command line gave one; then the time again.
    std::optional<std::uint32_t> NextSeed;

    // Handlers. Called directly they raise their errors; bound to events they show them.
    void Button1Click(QObject* Sender);
    void BitBtn1Click(QObject* Sender);
    void Timer1Timer(QObject* Sender);
    void Button2Click(QObject* Sender);
    void TrackBar1Change(QObject* Sender);
    void CheckBox4Click(QObject* Sender);
    void Button4Click(QObject* Sender);
    void FormPaint(QObject* Sender);
    void Image1MouseMove(QObject* Sender, Qt::KeyboardModifiers Shift, int X, int Y);
    void ComboBox1Change(QObject* Sender);
    void Button6Click(QObject* Sender);

    // True while a batch of turns is under way.
    bool BatchRunning() const { return BatchRunning_; }
    // Ends a running batch after the turn in progress; its turns and lines stay.
    void StopBatch();

    // Paints that got past the batch guard since the window was made.
    int CompletedPaints() const { return CompletedPaints_; }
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
    bool HoverShown_ = false;        // Label17 has shown the place under the pointer at least once
    bool PaintEventFailed_ = false;  // a paint event's FormPaint raised an error, not yet shown again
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

    void BuildPanel1();
    void BuildPanel2();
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
    bool BatchGoesOn() const;
    void PlayBatch();
    void AnswerDuringBatch(TBatchClock& clock);
    bool BatchGuardHolds() const;
    void PaintPicture();
    // The paint event of the board: FormPaint, unless the picture already shows what it would draw.
    void Image1Paint();
    TBoardView CurrentView(int cellSizeText) const;
};

extern TForm1* Form1;

}  // namespace quorvath
