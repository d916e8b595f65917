// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "app/main_window.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "app/application.h"
#include "app/batch_progress.h"
#include "app/board_animation.h"
#include "app/board_export.h"
#include "app/charts_window.h"
#include "app/conversions.h"
#include "app/dialogs.h"
#include "app/experiment_dialog.h"
#include "app/image.h"
#include "app/world_history.h"
#include "batch/atomic_file.h"
#include "display/board.h"
#include "display/inspect.h"
#include "display/qt_canvas.h"
#include "engine/engine.h"
#include "version/version.h"

namespace quorvath {

namespace {

// How far right of the board's left edge its hexagons reach at the designed cell size.
constexpr int BoardExtentPx = 640;

// World construction and "Ок" seed the generator with the current time in seconds.
std::uint32_t TimeSeed() { return static_cast<std::uint32_t>(std::time(nullptr)); }

// Sets a flag for the lifetime of a scope.
class TFlagScope {
   public:
    explicit TFlagScope(bool& flag) : Flag_(flag), Old_(flag) { Flag_ = true; }
    ~TFlagScope() { Flag_ = Old_; }

   private:
    bool& Flag_;
    bool Old_;
};

}  // namespace

TMainWindow::TMainWindow(QWidget* parent) : QMainWindow(parent), World(std::make_unique<TWorld>()) {
    setFont(WindowFont());
    setupUi(this);
    ClearWorld(*World);
    autoRunTimer = new QTimer(this);
    autoRunTimer->setObjectName("autoRunTimer");
    autoRunTimer->setInterval(1200);
    PrepareControls();
    boardPanel->installEventFilter(this);
    stopShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    stopShortcut->setEnabled(false);  // Esc keeps its usual meaning outside a batch

    Charts = new TChartsWindow(this);
    // The charts open above the turn controls and at the right, over the side panel and as
    // little of the board as they can: "Ход" stays in reach.
    Charts->Home = [this] {
        const QRect screen = this->screen()->availableGeometry();
        const int top = turnPanel->mapToGlobal(QPoint(0, 0)).y();
        const int boardRight = boardPanel->mapToGlobal(QPoint(0, 0)).x() + BoardExtentPx;
        const int narrowest = Charts->minimumSizeHint().width() + 2 * TChartsWindow::TitleBarAllowance;
        return QRect(
            QPoint(std::max(screen.left(), std::min(boardRight, screen.right() + 1 - narrowest)), screen.top()),
            QPoint(screen.right(), std::min(top - 1, screen.bottom())));
    };

    Stats_.OnError = [this](const std::string& text) {
        ShowStatsFile(QStringLiteral("Статистика не записана"), QString::fromStdString(text));
        ShownStatsFile_.clear();
        ShowMessage(this, QString::fromStdString(text));
        StatsFailed_ = true;
    };
    BindEvents();
}

TMainWindow::~TMainWindow() = default;

void TMainWindow::PrepareControls() {
    // What the form cannot say: the data view's list of cell numbers, typed in without completion.
    cellCombo->setCompleter(nullptr);
    cellCombo->addItem(QStringLiteral("Выберите номер клетки"));
    for (int i = 1; i < CellSlots; ++i) cellCombo->addItem(IntToStr(i));
    cellCombo->setCurrentIndex(0);
    // Controls of the design that are never shown; the cell size box still sets the cell size.
    // The progress of a batch shows only while a long batch runs.
    for (QWidget* hidden : std::initializer_list<QWidget*>{writeStatsButton, setParametersButton, cellSizeLabel,
                                                           cellSizeEdit, batchProgressLabel})
        hidden->hide();
    ShowAutoRunInterval();
    // On a screen too low for the whole side panel (1024×768 with a task bar) the panel scrolls
    // instead of cutting off its lowest controls; the scroll bar takes room only while it shows.
    auto* sideScroll = new QScrollArea(sidePanel->parentWidget());
    sideScroll->setObjectName("sidePanelScroll");
    sideScroll->setFrameShape(QFrame::NoFrame);
    sideScroll->setFocusPolicy(Qt::NoFocus);  // the tab order stays that of the panel's controls
    sideScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sideScroll->setWidgetResizable(true);
    sideScroll->setFixedWidth(sidePanel->maximumWidth());
    boardAndSide->replaceWidget(sidePanel, sideScroll);
    sidePanel->setMinimumHeight(sidePanel->childrenRect().bottom() + 1 + sidePanel->frameWidth());
    sideScroll->setWidget(sidePanel);
    QScrollBar* bar = sideScroll->verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, sideScroll,
            [sideScroll, bar, width = sidePanel->maximumWidth()](int, int max) {
                sideScroll->setFixedWidth(width + (max > 0 ? bar->sizeHint().width() : 0));
            });
}

void TMainWindow::BindEvents() {
    connect(newWorldButton, &QPushButton::clicked, this, [this] { RunAfterBatch([this] { NewWorld(); }); });
    connect(turnButton, &QPushButton::clicked, this, [this] { Run([this] { PlayTurn(); }); });
    connect(autoRunTimer, &QTimer::timeout, this, [this] { Run([this] { AutoRunTick(); }); });
    connect(autoRunButton, &QPushButton::clicked, this, [this] { Run([this] { ToggleAutoRun(); }); });
    connect(speedSlider, &QSlider::valueChanged, this, [this] { Run([this] { SetAutoRunSpeed(); }); });
    connect(cellLabelsCheckBox, &QCheckBox::toggled, this, [this] { Run([this] { DrawBoard(); }); });
    connect(histogramsCheckBox, &QCheckBox::toggled, this, [this] { Run([this] { DrawBoard(); }); });
    connect(applyParametersButton, &QPushButton::clicked, this,
            [this] { RunAfterBatch([this] { ApplyParameters(); }); });
    connect(stopShortcut, &QShortcut::activated, this, [this] { StopBatch(); });
    connect(cellCombo, &QComboBox::editTextChanged, this, [this] { Run([this] { ShowCellData(); }); });
    connect(writeStatsButton, &QPushButton::clicked, this, [this] { Run([this] { WriteStatsLine(); }); });
    connect(chartsButton, &QPushButton::clicked, Charts, &TChartsWindow::Open);
    connect(experimentButton, &QPushButton::clicked, this, [this] { OpenExperiment(); });
    const auto askSave = [this] {
        RunAfterBatch([this] {
            const QString path =
                AskSaveFileName(this, QStringLiteral("Сохранить мир"),
                                QStringLiteral("мир-%1-ход-%2.qworld").arg(WorldSeed_).arg(World->TurnCount),
                                QStringLiteral("Миры Quorvath (*.qworld);;Все файлы (*)"));
            if (!path.isEmpty()) SaveWorld(path);
        });
    };
    const auto askOpen = [this] {
        RunAfterBatch([this] {
            const QString path = AskOpenFileName(this, QStringLiteral("Открыть мир"),
                                                 QStringLiteral("Миры Quorvath (*.qworld);;Все файлы (*)"));
            if (!path.isEmpty()) OpenWorld(path);
        });
    };
    connect(historySpin, &QSpinBox::valueChanged, this,
            [this](int turn) { RunAfterBatch([this, turn] { ShowTurn(turn); }); });
    connect(latestTurnButton, &QPushButton::clicked, this, [this] { RunAfterBatch([this] { ShowLatestTurn(); }); });
    connect(saveWorldButton, &QPushButton::clicked, this, askSave);
    connect(openWorldButton, &QPushButton::clicked, this, askOpen);
    connect(new QShortcut(QKeySequence::Save, this), &QShortcut::activated, this, askSave);
    connect(new QShortcut(QKeySequence::Open, this), &QShortcut::activated, this, askOpen);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), this), &QShortcut::activated, Charts,
            &TChartsWindow::Open);
    boardImage->OnMouseMove = [this](Qt::KeyboardModifiers, int x, int y) { Run([&] { ShowHoverPanel(x, y); }); };
    // The picture gets the window's size; its paint event, which follows, paints it afresh.
    boardImage->OnPaint = [this] { BoardPaintEvent(); };
    AddBoardExport(
        boardImage, this, [this] { return boardImage->Picture; }, [this] { return Charts->WorldSource(); },
        [this] { return BoardPainter(); });
    auto* animation = new QAction(QStringLiteral("Экспорт анимации…"), boardImage);
    animation->setObjectName("ExportAnimation");
    connect(animation, &QAction::triggered, this, [this] {
        RunAfterBatch([this] {
            if (!FirstWorldBuilt_) return;
            AskAnimationExport(this, Timeline_.FirstTurn(), Timeline_.LastTurn(),
                               [this](int turn) { return AnimationFrame(turn); });
        });
    });
    boardImage->addAction(animation);
}

TAnimationFrame TMainWindow::AnimationFrame(int turn) const {
    TAnimationFrame f;
    auto w = std::make_unique<TWorld>();
    Timeline_.WorldAt(turn, *w);
    const TBoardView view = CurrentView(StrToInt(cellSizeEdit->text()));
    f.Board = QImage(view.Width, view.Height, QImage::Format_RGB32);
    {
        TQtCanvas canvas(f.Board, font());
        PaintBoard(canvas, *w, view);
    }
    f.Provenance = Charts->WorldSource();
    for (TProvenanceField& field : f.Provenance.Fields)
        if (field.Key == "turn") field.Value = std::to_string(turn);
    return f;
}

void TMainWindow::ShowOnStart() {
    resize(1047, 768);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    showMaximized();
}

bool TMainWindow::event(QEvent* e) {
    // Only the first activation builds a world; focus coming back from another application
    // does not, nor does the return from the message dialog, which happens during a turn.
    if (e->type() == QEvent::WindowActivate && !FirstWorldBuilt_ && !Busy_) Run([this] { NewWorld(); });
    return QMainWindow::event(e);
}

void TMainWindow::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    // Where the window system never activates the window (an X server without a window
    // manager), the first world is built once the window is up all the same.
    QTimer::singleShot(0, this, [this] {
        if (!FirstWorldBuilt_ && !Busy_) Run([this] { NewWorld(); });
    });
}

bool TMainWindow::eventFilter(QObject* watched, QEvent* e) {
    if (watched == boardPanel && e->type() == QEvent::Resize) {
        boardImage->setGeometry(0, 0, boardPanel->width(), boardPanel->height());
        PlaceHoverPanel();  // anchored to the right edge
    }
    return QMainWindow::eventFilter(watched, e);
}

void TMainWindow::closeEvent(QCloseEvent* e) {
    StopBatch();  // the window goes: a batch must not go on playing unseen
    QMainWindow::closeEvent(e);
}

void TMainWindow::Run(const std::function<void()>& handler) {
    try {
        handler();
    } catch (...) {
        ShowError(std::current_exception());
    }
}

void TMainWindow::RunAfterBatch(const std::function<void()>& handler) {
    if (BatchRunning_)
        Held_.push_back(handler);
    else
        Run(handler);
}

void TMainWindow::RunHeld() {
    std::vector<std::function<void()>> held;
    held.swap(Held_);
    for (const auto& handler : held) Run(handler);
}

void TMainWindow::ShowError(std::exception_ptr error) {
    TFlagScope busy(Busy_);  // ticks and activations wait for the box to close
    ShowErrorBox(this, ExceptionMessage(error));
}

void TMainWindow::PlaceHoverPanel() {
    hoverPanel->move(boardPanel->width() - hoverPanel->width() - 3, hoverPanel->y());
}

void TMainWindow::NewWorld() {
    if (Busy_) return;
    // Every text is converted before anything changes, so a bad one leaves the world as it was.
    TWorldSetup setup;
    setup.CellSize = StrToInt(cellSizeEdit->text());
    setup.ResourceSpread = StrToInt(resourceSpreadEdit->text());
    setup.ResourceMean = StrToInt(resourceMeanEdit->text());
    setup.AltruismSpread = StrToInt(altruismSpreadEdit->text());
    setup.AltruismMean = StrToInt(altruismMeanEdit->text());

    FirstWorldBuilt_ = true;
    PlaceHoverPanel();
    const std::uint32_t seed = NextSeed.value_or(TimeSeed());
    NextSeed.reset();
    BuildWorld(*World, seed, setup);
    Latest_.reset();
    Timeline_.Start(*World);
    WorldSeed_ = seed;
    Origin_ = OriginOf(seed, World->Params);
    WorldEdited_ = false;
    ShowWorldOrigin();
    ShowStatsFile(QStringLiteral("Статистика: новый файл с первого хода"));
    ShownStatsFile_.clear();
    Charts->WorldBuilt(seed, World->Params);
    // Drawn even while a batch is armed: no batch is under way, and the seed label, hover panel
    // and charts already show the new world at turn 0.
    PaintPicture();
    ShowNewState();
}

void TMainWindow::PlayOneTurn() {
    TurnLine_ = quorvath::PlayTurn(*World);
    Timeline_.TurnPlayed(*World);
    // During a batch the turn number is shown with the board it belongs to.
    if (!BatchRunning_) turnNumberLabel->setText(IntToStr(World->TurnCount));
    WriteStatsLine();
    Charts->TurnPlayed(TurnLine_);
}

void TMainWindow::ShowNewState() {
    RefreshHoverPanel();
    ShowHistoryRange();
}

void TMainWindow::ShowHistoryRange() {
    const QSignalBlocker block(historySpin);
    historySpin->setRange(Timeline_.FirstTurn(), Timeline_.LastTurn());
    historySpin->setValue(World->TurnCount);
    latestTurnButton->setEnabled(Latest_ != nullptr);
}

void TMainWindow::ShowTurn(int turn) {
    if (turn >= Timeline_.LastTurn()) return ShowLatestTurn();
    if (!Latest_) Latest_ = std::make_unique<TWorld>(*World);
    Timeline_.WorldAt(turn, *World);
    PaintPicture();  // a turn chosen is drawn, armed batch or not
    ShowNewState();
    RefreshCellData();
}

void TMainWindow::ShowLatestTurn() {
    if (!Latest_) return;
    *World = *Latest_;
    Latest_.reset();
    PaintPicture();
    ShowNewState();
    RefreshCellData();
}

void TMainWindow::ShowWorldOrigin() {
    QString text = QStringLiteral("Зерно мира: %1").arg(WorldSeed_);
    if (WorldEdited_) text += QStringLiteral(", изменён «Ок»");
    seedLabel->setText(text);
}

void TMainWindow::ShowStatsFile(const QString& text, const QString& toolTip) {
    statsFileLabel->setText(text);
    statsFileLabel->setToolTip(toolTip);
}

void TMainWindow::ShowAutoRunInterval() {
    speedSlider->setToolTip(QStringLiteral("Между ходами автохода: %1 мс").arg(autoRunTimer->interval()));
}

void TMainWindow::RefreshHoverPanel() {
    // The cell at the place of the last refresh, which the pointer has not left by more than
    // two pixels if it is still on the board.
    if (!HoverShown_) return;
    const int cell = HitTest(*World, LastMouseX, LastMouseY);
    hoverPanel->setText(cell ? HoverText(*World, cell) : QString());
}

void TMainWindow::StopBatch() {
    if (BatchRunning_) StopAsked_ = true;
}

bool TMainWindow::BatchGoesOn() const {
    // A statistics line that could not be written ends a batch too: one message, not one per turn.
    return !StatsFailed_ && !StopAsked_ && batchCheckBox->isChecked() &&
           World->TurnCount < LeadingInt(batchCountEdit->text());
}

void TMainWindow::PlayTurn() {
    if (Busy_) return;  // a tick or a click that arrived while a turn is in progress
    // Turns are played on from the latest turn, whatever earlier one is shown.
    if (Latest_) ShowLatestTurn();
    TFlagScope busy(Busy_);
    StatsFailed_ = false;
    try {
        PlayOneTurn();
        if (BatchGoesOn()) {
            PlayBatch();
            return;
        }
    } catch (const EFloatingPointError&) {
        // The engine has put the world back as it was before the failing turn, which the board
        // still shows. An auto-run stops, so that the error is shown once.
        autoRunTimer->stop();
        turnNumberLabel->setText(IntToStr(World->TurnCount));
        throw;
    }
    DrawBoard();
    ShowNewState();
}

void TMainWindow::PlayBatch() {
    // Turns follow in one loop until the count is reached. The window shows the turn just played
    // and answers between turns at a bounded rate; a click that would change the world waits for
    // the end, so the batch plays exactly the turns it would play alone.
    TBatchClock clock(World->TurnCount - 1);
    BatchRunning_ = true;
    Charts->BatchStarted(LeadingInt(batchCountEdit->text()));
    stopShortcut->setEnabled(true);
    const auto end = [this] {
        BatchRunning_ = false;
        StopAsked_ = false;
        stopShortcut->setEnabled(false);
        batchProgressLabel->hide();
        Charts->BatchEnded();
        if (!Held_.empty()) QTimer::singleShot(0, this, [this] { RunHeld(); });
    };
    try {
        do {
            autoRunTimer->stop();
            if (clock.EventsDue()) {
                AnswerDuringBatch(clock);
                if (!BatchGoesOn()) break;
            }
            PlayOneTurn();
        } while (BatchGoesOn());
    } catch (const EFloatingPointError&) {
        // The batch stops at the failing turn; the board shows the world as it was before it.
        autoRunTimer->stop();
        end();
        PaintPicture();
        ShowNewState();
        throw;
    } catch (...) {
        end();
        throw;
    }
    end();
    // Stopped before its count (Esc, a closed window, a statistics line not written) the batch
    // is painted all the same, as at its normal end.
    if (BatchGuardHolds())  // stopped: the guard would keep the old picture
        PaintPicture();
    else
        DrawBoard();
    ShowNewState();
}

void TMainWindow::AnswerDuringBatch(TBatchClock& clock) {
    // No turn is played while the window answers, so it first shows the turn just played
    // everywhere: the board with its overlay, the turn number, the hover panel and the progress
    // all belong to it, and what the pointer asks meanwhile reads the same turn.
    QElapsedTimer showing;
    showing.start();
    PaintPicture();
    ShowNewState();
    clock.Shown(showing.nsecsElapsed());
    if (clock.ProgressDue()) {
        batchProgressLabel->setText(BatchProgressText(clock.StartTurn(), World->TurnCount,
                                                      LeadingInt(batchCountEdit->text()), clock.ElapsedMs()));
        batchProgressLabel->show();
    }
    QCoreApplication::processEvents();
}

void TMainWindow::AutoRunTick() { PlayTurn(); }

void TMainWindow::ToggleAutoRun() {
    if (autoRunTimer->isActive())
        autoRunTimer->stop();
    else
        autoRunTimer->start();
}

void TMainWindow::SetAutoRunSpeed() {
    autoRunTimer->setInterval(speedSlider->value() * 20 + 1);
    ShowAutoRunInterval();
}

void TMainWindow::ApplyParameters() {
    if (Latest_) ShowLatestTurn();
    const std::uint32_t seed = TimeSeed();
    ApplyParametersReseed(*World, seed);
    WorldEdited_ = true;
    ShowWorldOrigin();
    TParams& P = World->Params;
    TryStrToInt(resourceSpreadEdit->text(), P.ResourceSpread);
    TryStrToInt(resourceMeanEdit->text(), P.ResourceMean);
    TryStrToInt(altruismSpreadEdit->text(), P.AltruismSpread);
    TryStrToInt(altruismMeanEdit->text(), P.AltruismMean);
    TryStrToFloat(tributeEdit->text(), P.TributePercent);
    TryStrToFloat(depreciationEdit->text(), P.Depreciation);
    TryStrToFloat(catastropheEdit->text(), P.CatastropheProbability);
    TryStrToFloat(lambda1Edit->text(), P.Lambda1);
    TryStrToFloat(lambda2Edit->text(), P.Lambda2);
    TryStrToFloat(gEdit->text(), P.G);
    resourceSpreadEdit->setText(IntToStr(P.ResourceSpread));
    resourceMeanEdit->setText(IntToStr(P.ResourceMean));
    tributeEdit->setText(FloatToStr(P.TributePercent));
    depreciationEdit->setText(FloatToStr(P.Depreciation));
    catastropheEdit->setText(FloatToStr(P.CatastropheProbability));
    altruismMeanEdit->setText(IntToStr(P.AltruismMean));
    altruismSpreadEdit->setText(IntToStr(P.AltruismSpread));
    lambda1Edit->setText(FloatToStr(P.Lambda1));
    lambda2Edit->setText(FloatToStr(P.Lambda2));
    gEdit->setText(FloatToStr(P.G));
    // The press with the values now in force: the world file and the replay command carry it.
    TOkPress press;
    press.Turn = World->TurnCount;
    press.Seed = seed;
    press.Params = P;
    Origin_.Presses.push_back(press);
    Timeline_.OkPressed(press, *World);
    Charts->OkPressed(press);
}

void TMainWindow::OpenExperiment() {
    if (!Experiment) Experiment = new TExperimentDialog(this, Charts);
    Experiment->ShowFor(World->Params);
}

void TMainWindow::SaveWorld(const QString& path) {
    // An earlier turn shown is saved as it stood then, with the presses up to it: a branch.
    TWorldOrigin origin = Origin_;
    std::erase_if(origin.Presses, [&](const TOkPress& p) { return p.Turn > World->TurnCount; });
    if (auto err = SaveWorldFile(path.toStdString(), *World, origin, VersionLine("quorvath")))
        throw std::runtime_error("Не могу сохранить мир: " + *err);
    // Its statistics beside it, so that opening it rebuilds its charts.
    const std::string stats = WorldStatsText(Charts->History(), World->TurnCount);
    if (stats.empty()) return;
    if (auto err = WriteFileAtomically(StatsSiblingPath(path.toStdString()), stats))
        throw std::runtime_error("Мир сохранён без статистики: " + *err);
}

void TMainWindow::OpenWorld(const QString& path) {
    auto opened = std::make_unique<TWorld>(*World);
    TWorldOrigin origin;
    // A file that fails a check changes nothing.
    if (auto err = LoadWorldFile(path.toStdString(), *opened, origin))
        throw std::runtime_error("Не могу открыть мир: " + *err);
    // Its charts come back from the statistics kept beside it, when they end at its turn.
    std::string why;
    const std::optional<std::vector<TStatsLine>> lines =
        ReadWorldStats(StatsSiblingPath(path.toStdString()), opened->TurnCount, why);
    *World = *opened;
    Latest_.reset();
    Timeline_.Start(*World);
    Origin_ = origin;
    WorldSeed_ = origin.Seed;
    WorldEdited_ = !origin.Presses.empty();
    FirstWorldBuilt_ = true;
    PlaceHoverPanel();
    ShowWorldOrigin();
    // Its turns go on in a statistics file of their own.
    Stats_.StartNewFile();
    ShowStatsFile(QStringLiteral("Статистика: новый файл со следующего хода"));
    ShownStatsFile_.clear();
    Charts->WorldOpened(origin, World->TurnCount, lines.value_or(std::vector<TStatsLine>{}));
    PaintPicture();  // as a new world: drawn at its turn, armed batch or not
    ShowNewState();
}

bool TMainWindow::BatchGuardHolds() const {
    // The driver and the paint read the count the same way: its leading digits, or 0.
    return batchCheckBox->isChecked() && LeadingInt(batchCountEdit->text()) > World->TurnCount;
}

void TMainWindow::DrawBoard() {
    if (BatchGuardHolds()) return;
    PaintPicture();
}

TBoardView TMainWindow::CurrentView(int cellSizeText) const {
    TBoardView view;
    view.CellSizeText = cellSizeText;
    view.Width = boardImage->Picture.width();
    view.Height = boardImage->Picture.height();
    view.Background = FromQColor(palette().color(QPalette::Window));
    view.ShowLabels = cellLabelsCheckBox->isChecked();
    view.ShowHistograms = histogramsCheckBox->isChecked();
    return view;
}

void TMainWindow::PaintPicture() {
    const TBoardView view = CurrentView(StrToInt(cellSizeEdit->text()));
    {
        TQtCanvas canvas(boardImage->Picture, font());
        PaintBoard(canvas, *World, view);
    }
    turnNumberLabel->setText(IntToStr(World->TurnCount));
    ++CompletedPaints_;
    PaintEventFailed_ = false;
    if (!Painted_) Painted_ = std::make_unique<TPaintInputs>();
    Painted_->View = view;
    Painted_->Font = font();
    Painted_->CellSize = World->Params.CellSize;
    Painted_->TurnCount = World->TurnCount;
    std::memcpy(Painted_->Cells, World->Cells, sizeof World->Cells);
    boardImage->update();
}

TBoardPainter TMainWindow::BoardPainter() const {
    if (!PictureIsCurrent()) return {};
    return [this, view = Painted_->View](QPaintDevice& device) {
        TQtCanvas canvas(device, font());
        PaintBoard(canvas, *World, view);
    };
}

int TMainWindow::PaintedTurn() const { return Painted_ ? Painted_->TurnCount : -1; }

bool TMainWindow::PictureIsCurrent() const {
    // Painting reads only these: the cells, the cell size, the turn number and the view. The
    // cells are compared as bytes, so a value that is not a number still compares equal to itself.
    int cellSizeText = 0;
    if (!Painted_ || !TryStrToInt(cellSizeEdit->text(), cellSizeText)) return false;
    return Painted_->View == CurrentView(cellSizeText) && Painted_->Font == font() &&
           Painted_->CellSize == World->Params.CellSize && Painted_->TurnCount == World->TurnCount &&
           std::memcmp(Painted_->Cells, World->Cells, sizeof World->Cells) == 0;
}

void TMainWindow::BoardPaintEvent() {
    // Before the first world there is nothing to draw. A picture that shows what FormPaint would
    // draw now is shown as it is: a turn already painted is not painted twice.
    if (!FirstWorldBuilt_ || PaintEventFailed_ || PictureIsCurrent()) return;
    try {
        DrawBoard();
    } catch (...) {
        // No box inside a paint event: it opens once the event is over. Paint events stop trying
        // until a paint succeeds, or every repaint after the box would open another.
        PaintEventFailed_ = true;
        QTimer::singleShot(0, this, [this, error = std::current_exception()] { ShowError(error); });
    }
}

void TMainWindow::ShowHoverPanel(int X, int Y) {
    if (!MovedEnough(LastMouseX, LastMouseY, X, Y)) return;
    hoverPanel->hide();
    PlaceHoverPanel();
    hoverPanel->setText(QString());
    if (const int cell = HitTest(*World, X, Y)) hoverPanel->setText(HoverText(*World, cell));
    hoverPanel->show();
    LastMouseX = X;
    LastMouseY = Y;
    HoverShown_ = true;
}

void TMainWindow::RefreshCellData() {
    int n = 0;
    if (TryStrToInt(cellCombo->currentText(), n) && n >= 1 && n < CellSlots) ShowCellData();
}

void TMainWindow::ShowCellData() {
    int n = 0;
    if (!TryStrToInt(cellCombo->currentText(), n) || n < 1 || n >= CellSlots) {
        const QSignalBlocker block(cellCombo);
        cellCombo->setCurrentIndex(0);
        cellCombo->setEditText(cellCombo->itemText(0));
        return;
    }
    const TDataView v = DataViewOf(*World, n);
    capitalLabel->setText(v.Capital);
    allianceLabel->setText(v.InAlliance);
    altruismEdit->setText(v.Altruism);
    crueltyEdit->setText(v.Cruelty);
    resourcesEdit->setText(v.Resources);
    reserveEdit->setText(v.Reserve);
    markerEdit->setText(v.Marker);
    influenceEdit->setText(v.Influence);
    populationEdit->setText(v.Population);
    gdpEdit->setText(v.Gdp);
    welfareEdit->setText(v.Welfare);
    resourceSpreadEdit->setText(v.ResourceSpread);
    resourceMeanEdit->setText(v.ResourceMean);
    tributeEdit->setText(v.TributePercent);
}

void TMainWindow::WriteStatsLine() {
    Stats_.Write(TurnLine_);
    // A new file starts with the first turn of a world; the name is shown once it is written.
    if (!StatsFailed_ && Stats_.FileName() != ShownStatsFile_) {
        ShownStatsFile_ = Stats_.FileName();
        const QString name = QString::fromStdString(ShownStatsFile_);
        ShowStatsFile(QStringLiteral("Статистика: ") + name, QDir::current().absoluteFilePath(name));
    }
}

}  // namespace quorvath
