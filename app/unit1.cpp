// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/unit1.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <cstring>
#include <ctime>

#include "app/application.h"
#include "app/batch_progress.h"
#include "app/board_export.h"
#include "app/charts_window.h"
#include "app/conversions.h"
#include "app/dialogs.h"
#include "app/image.h"
#include "display/board.h"
#include "display/inspect.h"
#include "display/qt_canvas.h"
#include "engine/engine.h"

namespace quorvath {

TForm1* Form1 = nullptr;

namespace {

// World construction and "Ок" seed the generator with the current time in seconds.
std::uint32_t TimeSeed() { return static_cast<std::uint32_t>(std::time(nullptr)); }

template <class T>
T* Place(T* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, int left, int top, int width,
                  int height = 16) {
    QLabel* label = Place(new QLabel(caption, parent), name, left, top, width, height);
    label->setWordWrap(height > 16);
    label->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, const QString& text, int left, int top, int width) {
    return Place(new QLineEdit(text, parent), name, left, top, width, 21);
}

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

TForm1::TForm1(QWidget* parent) : QMainWindow(parent), World(std::make_unique<TWorld>()) {
    setObjectName("Form1");
    setWindowTitle(QStringLiteral("b,"));
    setFont(WindowFont());
    ClearWorld(*World);

    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    row->addLayout(column, 1);

    Panel3 = new QFrame(central);
    Panel3->setObjectName("Panel3");
    Panel2 = new QFrame(central);
    Panel2->setObjectName("Panel2");
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel2->setFixedHeight(85);
    Panel1 = new QFrame(central);
    Panel1->setObjectName("Panel1");
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setFixedWidth(240);
    column->addWidget(Panel3, 1);
    column->addWidget(Panel2);
    row->addWidget(Panel1);
    setCentralWidget(central);

    Image1 = new TImage(Panel3);
    Image1->setObjectName("Image1");
    Label17 = Place(new QLabel(QStringLiteral("Параметры клетки"), Panel3), "Label17", 0, 42, 166, 220);
    Label17->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label17->setAutoFillBackground(true);
    Button6 = Place(new QPushButton(QStringLiteral("Button6"), Panel3), "Button6", 8, 8, 75, 25);
    Button6->hide();
    Panel3->installEventFilter(this);

    BuildPanel1();
    BuildPanel2();

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(1200);
    StopShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    StopShortcut->setEnabled(false);  // Esc keeps its usual meaning outside a batch

    Charts = new TChartsWindow(this);

    Stats_.OnError = [this](const std::string& text) {
        ShowMessage(this, QString::fromStdString(text));
        StatsFailed_ = true;
    };
    BindEvents();
}

TForm1::~TForm1() {
    if (Form1 == this) Form1 = nullptr;
}

void TForm1::BuildPanel1() {
    QWidget* p = Panel1;
    Label19 = MakeLabel(p, "Label19", QStringLiteral("Просмотр данных"), 8, 6, 220);
    ComboBox1 = Place(new QComboBox(p), "ComboBox1", 8, 24, 224, 22);
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setCompleter(nullptr);
    ComboBox1->addItem(QStringLiteral("Выберите номер клетки"));
    for (int i = 1; i < CellSlots; ++i) ComboBox1->addItem(IntToStr(i));
    ComboBox1->setCurrentIndex(0);

    Label13 = MakeLabel(p, "Label13", QStringLiteral("Столица:"), 8, 52, 56);
    Label14 = MakeLabel(p, "Label14", QStringLiteral("1"), 66, 52, 50);
    Label15 = MakeLabel(p, "Label15", QStringLiteral("В союзе:"), 124, 52, 56);
    Label16 = MakeLabel(p, "Label16", QStringLiteral("Нет"), 182, 52, 50);

    // The data view in two columns, each box under its label.
    const int L = 8, R = 118, W = 108;
    auto pair = [&](QLabel*& label, const char* labelName, const QString& caption, QLineEdit*& edit,
                    const char* editName, const QString& text, int left, int top) {
        label = MakeLabel(p, labelName, caption, left, top, 120);
        edit = MakeEdit(p, editName, text, left, top + 16, W);
    };
    pair(Label4, "Label4", QStringLiteral("Альтруизм"), Edit4, "Edit4", "1", L, 74);
    pair(Label5, "Label5", QStringLiteral("Жестокость"), Edit5, "Edit5", "1", R, 74);
    pair(Label6, "Label6", QStringLiteral("Ресурсы"), Edit6, "Edit6", "1", L, 114);
    pair(Label7, "Label7", QStringLiteral("Запас ресурсов"), Edit7, "Edit7", "1", R, 114);
    pair(Label28, "Label28", QStringLiteral("Население"), Edit21, "Edit21", "100", L, 154);
    pair(Label8, "Label8", QStringLiteral("Культурный маркер"), Edit8, "Edit8", "1", R, 154);
    pair(Label29, "Label29", QStringLiteral("ВВП"), Edit22, "Edit22", "0", L, 194);
    pair(Label30, "Label30", QStringLiteral("Благосостояние"), Edit23, "Edit23", "1", R, 194);
    pair(Label25, "Label25", QStringLiteral("Сила внешнего влияния"), Edit18, "Edit18", "0.5", L, 234);
    Label25->setFixedWidth(220);

    Label18 = MakeLabel(p, "Label18", QStringLiteral("Задайте параметры"), 8, 284, 220);
    Button3 = Place(new QPushButton(QStringLiteral("Установить параметры"), p), "Button3", 8, 600, 150, 25);
    Button3->hide();

    // Parameters: resources, tribute, catastrophe and the first exponent on the left; altruism,
    // depreciation, G and the second exponent on the right. Labels may take two lines.
    auto param = [&](QLabel*& label, const char* labelName, const QString& caption, QLineEdit*& edit,
                     const char* editName, const QString& text, int left, int top) {
        label = MakeLabel(p, labelName, caption, left, top, W, 28);
        edit = MakeEdit(p, editName, text, left, top + 28, W);
    };
    param(Label2, "Label2", QStringLiteral("Станд.отклонение ресурсов"), Edit2, "Edit2", "2", L, 304);
    param(Label24, "Label24", QStringLiteral("Станд.отклонение Альтрузима"), Edit17, "Edit17", "2", R, 304);
    param(Label3, "Label3", QStringLiteral("Среднее ресурсов"), Edit3, "Edit3", "7", L, 356);
    param(Label23, "Label23", QStringLiteral("Среднее Альтрузима"), Edit16, "Edit16", "7", R, 356);
    param(Label9, "Label9", QStringLiteral("Процент дани"), Edit9, "Edit9", "10", L, 408);
    param(Label21, "Label21", QStringLiteral("Амортизация"), Edit14, "Edit14", QStringLiteral("0,9"), R, 408);
    param(Label22, "Label22", QStringLiteral("Вероятность катаклизма"), Edit15, "Edit15", QStringLiteral("0,4"), L,
          460);
    param(Label31, "Label31", QStringLiteral("G"), Edit25, "Edit25", "2", R, 460);
    param(Label26, "Label26", QStringLiteral("Лямбда1"), Edit19, "Edit19", QStringLiteral("0,5"), L, 512);
    param(Label27, "Label27", QStringLiteral("Лямбда2"), Edit20, "Edit20", QStringLiteral("0,5"), R, 512);
    Button4 = Place(new QPushButton(QStringLiteral("Ок"), p), "Button4", 8, 572, 224, 25);
    // Below everything of the panel (the hidden Button3 is never shown), so nothing moves.
    Button7 = Place(new QPushButton(QStringLiteral("Графики"), p), "Button7", 8, 608, 224, 25);
}

void TForm1::BuildPanel2() {
    QWidget* p = Panel2;
    Label11 = MakeLabel(p, "Label11", QStringLiteral("Номер текущего хода:"), 8, 8, 130);
    Label12 = MakeLabel(p, "Label12", QStringLiteral("0"), 140, 8, 60);
    BitBtn1 = Place(new QPushButton(QStringLiteral("Ход"), p), "BitBtn1", 8, 32, 90, 40);
    Label10 = MakeLabel(p, "Label10", QStringLiteral("Скорость автохода :"), 112, 30, 130);
    TrackBar1 = Place(new QSlider(Qt::Horizontal, p), "TrackBar1", 108, 46, 180, 32);
    TrackBar1->setRange(0, 100);
    TrackBar1->setValue(50);
    TrackBar1->setTickPosition(QSlider::TicksBelow);
    TrackBar1->setTickInterval(1);
    Button2 = Place(new QPushButton(QStringLiteral("Автоход вкл/выкл"), p), "Button2", 298, 40, 118, 25);
    CheckBox5 = Place(new QCheckBox(QStringLiteral("Просчитать ходов:"), p), "CheckBox5", 428, 8, 130, 20);
    Edit24 = MakeEdit(p, "Edit24", QStringLiteral("300"), 560, 7, 60);
    CheckBox1 = Place(new QCheckBox(QStringLiteral("Показать параметры в клетках"), p), "CheckBox1", 428, 32, 215, 20);
    CheckBox4 = Place(new QCheckBox(QStringLiteral("Показывать гистограммы"), p), "CheckBox4", 428, 56, 215, 20);
    Button1 = Place(new QPushButton(QStringLiteral("Задать нач. условия"), p), "Button1", 650, 40, 120, 25);
    Label1 = MakeLabel(p, "Label1", QStringLiteral("Длина стороны клетки"), 650, 8, 130);
    Label1->hide();
    Edit1 = MakeEdit(p, "Edit1", QStringLiteral("50"), 650, 20, 40);
    Edit1->hide();
    // Between the turn number and "Просчитать ходов:", above the speed label.
    BatchProgress = MakeLabel(p, "BatchProgress", QString(), 206, 2, 218, 27);
    BatchProgress->setWordWrap(false);
    BatchProgress->setToolTip(QStringLiteral("Esc или снятый флажок «Просчитать ходов:» останавливают расчёт"));
    BatchProgress->hide();
}

void TForm1::BindEvents() {
    connect(Button1, &QPushButton::clicked, this, [this] { RunAfterBatch([this] { Button1Click(Button1); }); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { Run([this] { BitBtn1Click(BitBtn1); }); });
    connect(Timer1, &QTimer::timeout, this, [this] { Run([this] { Timer1Timer(Timer1); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { Run([this] { Button2Click(Button2); }); });
    connect(TrackBar1, &QSlider::valueChanged, this, [this] { Run([this] { TrackBar1Change(TrackBar1); }); });
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { Run([this] { FormPaint(CheckBox1); }); });
    connect(CheckBox4, &QCheckBox::toggled, this, [this] { Run([this] { CheckBox4Click(CheckBox4); }); });
    connect(Button4, &QPushButton::clicked, this, [this] { RunAfterBatch([this] { Button4Click(Button4); }); });
    connect(StopShortcut, &QShortcut::activated, this, [this] { StopBatch(); });
    connect(ComboBox1, &QComboBox::editTextChanged, this, [this] { Run([this] { ComboBox1Change(ComboBox1); }); });
    connect(Button6, &QPushButton::clicked, this, [this] { Run([this] { Button6Click(Button6); }); });
    connect(Button7, &QPushButton::clicked, Charts, &TChartsWindow::Open);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), this), &QShortcut::activated, Charts,
            &TChartsWindow::Open);
    Image1->OnMouseMove = [this](Qt::KeyboardModifiers shift, int x, int y) {
        Run([&] { Image1MouseMove(Image1, shift, x, y); });
    };
    // The picture gets the window's size; its paint event, which follows, paints it afresh.
    Image1->OnPaint = [this] { Image1Paint(); };
    AddBoardExport(Image1, this, [this] { return Image1->Picture; }, [this] { return Charts->WorldSource(); });
}

void TForm1::ShowOnStart() {
    resize(1047, 768);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    showMaximized();
}

bool TForm1::event(QEvent* e) {
    // Only the first activation builds a world; focus coming back from another application
    // does not, nor does the return from the message dialog, which happens during a turn.
    if (e->type() == QEvent::WindowActivate && !FirstWorldBuilt_ && !Busy_) Run([this] { Button1Click(this); });
    return QMainWindow::event(e);
}

void TForm1::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    // Where the window system never activates the window (an X server without a window
    // manager), the first world is built once the window is up all the same.
    QTimer::singleShot(0, this, [this] {
        if (!FirstWorldBuilt_ && !Busy_) Run([this] { Button1Click(this); });
    });
}

bool TForm1::eventFilter(QObject* watched, QEvent* e) {
    if (watched == Panel3 && e->type() == QEvent::Resize) {
        Image1->setGeometry(0, 0, Panel3->width(), Panel3->height());
        PlaceHoverPanel();  // anchored to the right edge
    }
    return QMainWindow::eventFilter(watched, e);
}

void TForm1::closeEvent(QCloseEvent* e) {
    StopBatch();  // the window goes: a batch must not go on playing unseen
    QMainWindow::closeEvent(e);
}

void TForm1::Run(const std::function<void()>& handler) {
    try {
        handler();
    } catch (...) {
        ShowError(std::current_exception());
    }
}

void TForm1::RunAfterBatch(const std::function<void()>& handler) {
    if (BatchRunning_)
        Held_.push_back(handler);
    else
        Run(handler);
}

void TForm1::RunHeld() {
    std::vector<std::function<void()>> held;
    held.swap(Held_);
    for (const auto& handler : held) Run(handler);
}

void TForm1::ShowError(std::exception_ptr error) {
    TFlagScope busy(Busy_);  // ticks and activations wait for the box to close
    ShowErrorBox(this, ExceptionMessage(error));
}

void TForm1::PlaceHoverPanel() { Label17->move(Panel3->width() - Label17->width() - 3, Label17->y()); }

void TForm1::Button1Click(QObject*) {
    if (Busy_) return;
    // Every text is converted before anything changes, so a bad one leaves the world as it was.
    TWorldSetup setup;
    setup.CellSize = StrToInt(Edit1->text());
    setup.ResourceSpread = StrToInt(Edit2->text());
    setup.ResourceMean = StrToInt(Edit3->text());
    setup.AltruismSpread = StrToInt(Edit17->text());
    setup.AltruismMean = StrToInt(Edit16->text());

    FirstWorldBuilt_ = true;
    PlaceHoverPanel();
    const std::uint32_t seed = NextSeed.value_or(TimeSeed());
    NextSeed.reset();
    BuildWorld(*World, seed, setup);
    Charts->WorldBuilt(seed, World->Params);
    FormPaint(this);
    ShowNewState();
}

void TForm1::PlayOneTurn() {
    TurnLine_ = PlayTurn(*World);
    Label12->setText(IntToStr(World->TurnCount));
    Button6Click(this);
    Charts->TurnPlayed(TurnLine_);
}

void TForm1::ShowNewState() { RefreshHoverPanel(); }

void TForm1::RefreshHoverPanel() {
    // The cell at the place of the last refresh, which the pointer has not left by more than
    // two pixels if it is still on the board.
    if (!HoverShown_) return;
    const int cell = HitTest(*World, LastMouseX, LastMouseY);
    Label17->setText(cell ? HoverText(*World, cell) : QString());
}

void TForm1::StopBatch() {
    if (BatchRunning_) StopAsked_ = true;
}

bool TForm1::BatchGoesOn() const {
    // A statistics line that could not be written ends a batch too: one message, not one per turn.
    return !StatsFailed_ && !StopAsked_ && CheckBox5->isChecked() && World->TurnCount < LeadingInt(Edit24->text());
}

void TForm1::BitBtn1Click(QObject*) {
    if (Busy_) return;  // a tick or a click that arrived while a turn is in progress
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
        Timer1->stop();
        Label12->setText(IntToStr(World->TurnCount));
        throw;
    }
    FormPaint(this);
    ShowNewState();
}

void TForm1::PlayBatch() {
    // Turns follow in one loop until the count is reached; the board is drawn at the end. The
    // window answers between turns at a bounded rate; a click that would change the world waits
    // for the end, so the batch plays exactly the turns it would play alone.
    TBatchClock clock(World->TurnCount - 1);
    BatchRunning_ = true;
    Charts->BatchStarted(LeadingInt(Edit24->text()));
    StopShortcut->setEnabled(true);
    const auto end = [this] {
        BatchRunning_ = false;
        StopAsked_ = false;
        StopShortcut->setEnabled(false);
        BatchProgress->hide();
        Charts->BatchEnded();
        if (!Held_.empty()) QTimer::singleShot(0, this, [this] { RunHeld(); });
    };
    try {
        do {
            // The board is not asked to repaint: its paint would draw nothing while the batch
            // is under way, and showing the same picture again costs the batch its pace.
            Timer1->stop();
            Label12->setText(IntToStr(World->TurnCount));
            if (clock.EventsDue()) {
                AnswerDuringBatch(clock);
                if (!BatchGoesOn()) break;
            }
            PlayOneTurn();
        } while (BatchGoesOn());
    } catch (const EFloatingPointError&) {
        // The batch stops at the failing turn; the board shows the world as it was before it.
        Timer1->stop();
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
        FormPaint(this);
    ShowNewState();
}

void TForm1::AnswerDuringBatch(TBatchClock& clock) {
    if (clock.ShowDue()) {
        ShowNewState();
        if (clock.ProgressDue()) {
            BatchProgress->setText(
                BatchProgressText(clock.StartTurn(), World->TurnCount, LeadingInt(Edit24->text()), clock.ElapsedMs()));
            BatchProgress->show();
        }
    }
    QCoreApplication::processEvents();
}

void TForm1::Timer1Timer(QObject*) { BitBtn1Click(this); }

void TForm1::Button2Click(QObject*) {
    if (Timer1->isActive())
        Timer1->stop();
    else
        Timer1->start();
}

void TForm1::TrackBar1Change(QObject*) { Timer1->setInterval(TrackBar1->value() * 20 + 1); }

void TForm1::CheckBox4Click(QObject*) { FormPaint(this); }

void TForm1::Button4Click(QObject*) {
    ApplyParametersReseed(*World, TimeSeed());
    Charts->WorldEdited();
    TParams& P = World->Params;
    TryStrToInt(Edit2->text(), P.ResourceSpread);
    TryStrToInt(Edit3->text(), P.ResourceMean);
    TryStrToInt(Edit17->text(), P.AltruismSpread);
    TryStrToInt(Edit16->text(), P.AltruismMean);
    TryStrToFloat(Edit9->text(), P.TributePercent);
    TryStrToFloat(Edit14->text(), P.Depreciation);
    TryStrToFloat(Edit15->text(), P.CatastropheProbability);
    TryStrToFloat(Edit19->text(), P.Lambda1);
    TryStrToFloat(Edit20->text(), P.Lambda2);
    TryStrToFloat(Edit25->text(), P.G);
    Edit2->setText(IntToStr(P.ResourceSpread));
    Edit3->setText(IntToStr(P.ResourceMean));
    Edit9->setText(FloatToStr(P.TributePercent));
    Edit14->setText(FloatToStr(P.Depreciation));
    Edit15->setText(FloatToStr(P.CatastropheProbability));
    Edit16->setText(IntToStr(P.AltruismMean));
    Edit17->setText(IntToStr(P.AltruismSpread));
    Edit19->setText(FloatToStr(P.Lambda1));
    Edit20->setText(FloatToStr(P.Lambda2));
    Edit25->setText(FloatToStr(P.G));
}

bool TForm1::BatchGuardHolds() const {
    // The driver and the paint read the count the same way: its leading digits, or 0.
    return CheckBox5->isChecked() && LeadingInt(Edit24->text()) > World->TurnCount;
}

void TForm1::FormPaint(QObject*) {
    if (BatchGuardHolds()) return;
    PaintPicture();
}

TBoardView TForm1::CurrentView(int cellSizeText) const {
    TBoardView view;
    view.CellSizeText = cellSizeText;
    view.Width = Image1->Picture.width();
    view.Height = Image1->Picture.height();
    view.Background = FromQColor(palette().color(QPalette::Window));
    view.ShowLabels = CheckBox1->isChecked();
    view.ShowHistograms = CheckBox4->isChecked();
    return view;
}

void TForm1::PaintPicture() {
    const TBoardView view = CurrentView(StrToInt(Edit1->text()));
    {
        TQtCanvas canvas(Image1->Picture, font());
        PaintBoard(canvas, *World, view);
    }
    Label12->setText(IntToStr(World->TurnCount));
    ++CompletedPaints_;
    PaintEventFailed_ = false;
    if (!Painted_) Painted_ = std::make_unique<TPaintInputs>();
    Painted_->View = view;
    Painted_->Font = font();
    Painted_->CellSize = World->Params.CellSize;
    Painted_->TurnCount = World->TurnCount;
    std::memcpy(Painted_->Cells, World->Cells, sizeof World->Cells);
    Image1->update();
}

bool TForm1::PictureIsCurrent() const {
    // Painting reads only these: the cells, the cell size, the turn number and the view. The
    // cells are compared as bytes, so a value that is not a number still compares equal to itself.
    int cellSizeText = 0;
    if (!Painted_ || !TryStrToInt(Edit1->text(), cellSizeText)) return false;
    return Painted_->View == CurrentView(cellSizeText) && Painted_->Font == font() &&
           Painted_->CellSize == World->Params.CellSize && Painted_->TurnCount == World->TurnCount &&
           std::memcmp(Painted_->Cells, World->Cells, sizeof World->Cells) == 0;
}

void TForm1::Image1Paint() {
    // Before the first world there is nothing to draw. A picture that shows what FormPaint would
    // draw now is shown as it is: a turn already painted is not painted twice.
    if (!FirstWorldBuilt_ || PaintEventFailed_ || PictureIsCurrent()) return;
    try {
        FormPaint(this);
    } catch (...) {
        // No box inside a paint event: it opens once the event is over. Paint events stop trying
        // until a paint succeeds, or every repaint after the box would open another.
        PaintEventFailed_ = true;
        QTimer::singleShot(0, this, [this, error = std::current_exception()] { ShowError(error); });
    }
}

void TForm1::Image1MouseMove(QObject*, Qt::KeyboardModifiers, int X, int Y) {
    if (!MovedEnough(LastMouseX, LastMouseY, X, Y)) return;
    Label17->hide();
    PlaceHoverPanel();
    Label17->setText(QString());
    if (const int cell = HitTest(*World, X, Y)) Label17->setText(HoverText(*World, cell));
    Label17->show();
    LastMouseX = X;
    LastMouseY = Y;
    HoverShown_ = true;
}

void TForm1::ComboBox1Change(QObject*) {
    int n = 0;
    if (!TryStrToInt(ComboBox1->currentText(), n) || n < 1 || n >= CellSlots) {
        const QSignalBlocker block(ComboBox1);
        ComboBox1->setCurrentIndex(0);
        ComboBox1->setEditText(ComboBox1->itemText(0));
        return;
    }
    const TDataView v = DataViewOf(*World, n);
    Label14->setText(v.Capital);
    Label16->setText(v.InAlliance);
    Edit4->setText(v.Altruism);
    Edit5->setText(v.Cruelty);
    Edit6->setText(v.Resources);
    Edit7->setText(v.Reserve);
    Edit8->setText(v.Marker);
    Edit18->setText(v.Influence);
    Edit21->setText(v.Population);
    Edit22->setText(v.Gdp);
    Edit23->setText(v.Welfare);
    Edit2->setText(v.ResourceSpread);
    Edit3->setText(v.ResourceMean);
    Edit9->setText(v.TributePercent);
}

void TForm1::Button6Click(QObject*) { Stats_.Write(TurnLine_); }

}  // namespace quorvath
