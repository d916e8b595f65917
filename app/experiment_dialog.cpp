// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "app/experiment_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/charts_window.h"
#include "app/dialogs.h"
#include "batch/progress.h"
#include "batch/provenance_file.h"
#include "charts/sweep_charts.h"

namespace quorvath {

namespace {

// Converts with QString::fromStdString, which reads the bytes as UTF-8, so the batch tool's texts
// and the typed paths keep their Cyrillic.
QString Text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Constructing the dialog also shows it, because the last step calls ShowFor, which fills the
// parameter edits from the defaults and calls show().
TExperimentDialog::TExperimentDialog(QWidget* owner, TChartsWindow* charts)
    : QDialog(owner), Charts_(charts), Run_(std::make_unique<TExperimentRun>()) {
    setObjectName("ExperimentDialog");
    setWindowTitle(QStringLiteral("Эксперимент"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral(
        "Значения параметров — как у quorvath-batch: список «1,1.5,2» или диапазон «от:до:шаг» («1:3:0.5»); "
        "дробная часть через точку.")));
    auto* grid = new QGridLayout;
    // The parameter edits go two to a row: k = 0 takes row 0, columns 0–1; k = 1 takes row 0,
    // columns 2–3; k = 2 starts row 1 again at column 0.
    for (int k = 0; k < ParamOptionCount; ++k) {
        auto* edit = new QLineEdit(this);
        // The object name comes from the parameter's column name, so a column X gives an edit
        // named "XValuesEdit".
        edit->setObjectName(QStringLiteral("%1ValuesEdit").arg(QString::fromLatin1(ParamOptions[k].Column)));
        valuesEdits[static_cast<std::size_t>(k)] = edit;
        auto* label = new QLabel(QString::fromUtf8(ParamTitle(k)) + " (" + ParamOptions[k].Option + "):", this);
        label->setBuddy(edit);
        grid->addWidget(label, k / 2, (k % 2) * 2);
        grid->addWidget(edit, k / 2, (k % 2) * 2 + 1);
    }
    // This is the first row after the parameters, rounding up. For example, 5 options fill rows
    // 0–2 with the last row half full, so the seeds and turns go on row 3.
    const int row = (ParamOptionCount + 1) / 2;
    // These starting texts match the defaults of TExperimentSetup, so the first command shown is
    // the setup's default.
    seedsEdit = new QLineEdit(QStringLiteral("1-10"), this);
    seedsEdit->setObjectName("seedsEdit");
    turnsEdit = new QLineEdit(QStringLiteral("300"), this);
    turnsEdit->setObjectName("turnsEdit");
    grid->addWidget(new QLabel(QStringLiteral("Зёрна (--seeds):"), this), row, 0);
    grid->addWidget(seedsEdit, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("Ходов (--turns):"), this), row, 2);
    grid->addWidget(turnsEdit, row, 3);
    layout->addLayout(grid);

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("Файл серии (--out):"), this));
    outputEdit = new QLineEdit(QStringLiteral("sweep.csv"), this);
    outputEdit->setObjectName("outputEdit");
    fileRow->addWidget(outputEdit, 1);
    browseButton = new QPushButton(QStringLiteral("Обзор…"), this);
    browseButton->setObjectName("browseButton");
    fileRow->addWidget(browseButton);
    layout->addLayout(fileRow);

    layout->addWidget(new QLabel(QStringLiteral("Та же серия без окна (например, на кластере):"), this));
    commandText = new QPlainTextEdit(this);
    commandText->setObjectName("commandText");
    commandText->setReadOnly(true);
    commandText->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The command box is four text lines tall, plus 10 pixels for its frame and margins.
    commandText->setFixedHeight(commandText->fontMetrics().lineSpacing() * 4 + 10);
    layout->addWidget(commandText);
    copyCommandButton = new QPushButton(QStringLiteral("Копировать команду"), this);
    copyCommandButton->setObjectName("copyCommandButton");
    layout->addWidget(copyCommandButton, 0, Qt::AlignLeft);

    messageLabel = new QLabel(this);
    messageLabel->setObjectName("messageLabel");
    messageLabel->setWordWrap(true);
    layout->addWidget(messageLabel);
    progressBar = new QProgressBar(this);
    progressBar->setObjectName("progressBar");
    progressBar->hide();
    layout->addWidget(progressBar);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    runButton = new QPushButton(QStringLiteral("Запустить"), this);
    runButton->setObjectName("runButton");
    runButton->setDefault(true);
    cancelButton = new QPushButton(QStringLiteral("Прервать"), this);
    cancelButton->setObjectName("cancelButton");
    cancelButton->setEnabled(false);
    auto* closeButton = new QPushButton(QStringLiteral("Закрыть"), this);
    closeButton->setObjectName("closeButton");
    buttons->addWidget(runButton);
    buttons->addWidget(cancelButton);
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);

    // Any edit of any field rebuilds the shown command and, when no sweep runs, checks it again.
    for (QLineEdit* edit : valuesEdits) connect(edit, &QLineEdit::textChanged, this, [this] { ShowCommand(); });
    for (QLineEdit* edit : {seedsEdit, turnsEdit, outputEdit})
        connect(edit, &QLineEdit::textChanged, this, [this] { ShowCommand(); });
    connect(browseButton, &QPushButton::clicked, this, [this] { Browse(); });
    connect(copyCommandButton, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(CommandText()); });
    connect(runButton, &QPushButton::clicked, this, [this] { StartSweep(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { CancelSweep(); });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
    // The worker thread sends no signals. Progress is read from the run's atomic counters on this
    // 100 ms timer, in the GUI thread.
    Poll_.setInterval(100);
    connect(&Poll_, &QTimer::timeout, this, [this] { ShowProgress(); });
    ShowFor(DefaultParams());
}

TExperimentDialog::~TExperimentDialog() = default;

void TExperimentDialog::ShowFor(const TParams& params) {
    // During a sweep the edits are left alone, so they still describe the sweep under way.
    if (!SweepRunning()) {
        const TExperimentSetup s = ExperimentFrom(params);
        for (int k = 0; k < ParamOptionCount; ++k) valuesEdits[static_cast<std::size_t>(k)]->setText(Text(s.Values[k]));
    }
    // The command is refreshed either way. raise and activateWindow bring a dialog that is already
    // open to the front.
    ShowCommand();
    show();
    raise();
    activateWindow();
}

// Each field is trimmed, so " 1-10 " is passed on as "1-10".
TExperimentSetup TExperimentDialog::Setup() const {
    TExperimentSetup s;
    s.Seeds = seedsEdit->text().trimmed().toStdString();
    s.Turns = turnsEdit->text().trimmed().toStdString();
    for (int k = 0; k < ParamOptionCount; ++k)
        s.Values[k] = valuesEdits[static_cast<std::size_t>(k)]->text().trimmed().toStdString();
    s.OutPath = outputEdit->text().trimmed().toStdString();
    return s;
}

// ExperimentArgs leaves out the program's name, so it is put in front here before the words are
// joined into one line.
QString TExperimentDialog::CommandText() const {
    std::vector<std::string> args = ExperimentArgs(Setup());
    args.insert(args.begin(), "quorvath-batch");
    return Text(CommandLineText(args));
}

void TExperimentDialog::ShowCommand() {
    commandText->setPlainText(CommandText());
    // While a sweep runs, only the command text changes. The message and the disabled run button
    // stay as StartSweep set them.
    if (SweepRunning()) return;
    TBatchOptions opt;
    // The options read into opt are thrown away. Only the refusal matters, and it enables or
    // disables "Запустить".
    const auto err = CheckExperiment(ExperimentArgs(Setup()), opt);
    // The batch tool's own words: the same command refused on a cluster says the same.
    messageLabel->setText(err ? QStringLiteral("quorvath-batch не примет: ") + Text(*err) : QString());
    runButton->setEnabled(!err);
}

void TExperimentDialog::Browse() {
    const QString path = AskSaveFileName(this, QStringLiteral("Файл серии"), outputEdit->text(),
                                         QStringLiteral("CSV (*.csv);;Все файлы (*)"));
    // An empty path, as from a cancelled file dialog, leaves the edit as it was.
    if (!path.isEmpty()) outputEdit->setText(path);
}

// The timer counts too. Once the thread has finished, Running() is false, but until Finish stops
// the timer and collects the outcome, a new start or a refill of the values is still refused.
bool TExperimentDialog::SweepRunning() const { return Run_->Running() || Poll_.isActive(); }

bool TExperimentDialog::StartSweep() {
    if (SweepRunning()) return false;
    // When the arguments are refused, only the message changes: the buttons and the progress bar
    // stay as they were.
    if (auto err = Run_->Start(ExperimentArgs(Setup()))) {
        messageLabel->setText(QStringLiteral("quorvath-batch не примет: ") + Text(*err));
        return false;
    }
    // The start time is taken only after the sweep has started. It feeds the elapsed and remaining
    // times.
    StartedMs_ = QDateTime::currentMSecsSinceEpoch();
    runButton->setEnabled(false);
    cancelButton->setEnabled(true);
    // A range of 0–1000 shows progress in tenths of a percent.
    progressBar->setRange(0, 1000);
    progressBar->setValue(0);
    progressBar->show();
    Poll_.start();
    // The progress is shown at once rather than after the first 100 ms. If the sweep has already
    // finished, this also finishes it straight away.
    ShowProgress();
    return true;
}

void TExperimentDialog::CancelSweep() {
    // A cancel with no sweep running does nothing. The cancel message stays on screen until Finish
    // replaces it.
    if (!Run_->Running()) return;
    Run_->Cancel();
    messageLabel->setText(QStringLiteral("Прерывается: идущие прогоны заканчивают свой ход…"));
}

void TExperimentDialog::ShowProgress() {
    // A total of 0 is raised to 1, so the division stays finite and the bar shows 0.
    const unsigned long long done = Run_->Done(), total = std::max(Run_->Total(), 1ULL);
    // For example, 25 of 200 runs done gives 1000 × 25 / 200 = 125, which is 12.5%.
    progressBar->setValue(static_cast<int>(1000.0 * static_cast<double>(done) / static_cast<double>(total)));
    const double seconds = (QDateTime::currentMSecsSinceEpoch() - StartedMs_) / 1000.0;
    QString text =
        QStringLiteral("Прогонов: %1 из %2, прошло %3").arg(done).arg(total).arg(Text(DurationText(seconds)));
    // Remaining time = elapsed × (total − done) / done. For example, 30 s after 25 of 200 runs
    // gives 30 × 175 / 25 = 210 s. It is only estimated once a run is done and while some remain.
    if (done > 0 && done < total)
        text += QStringLiteral(", осталось около ") +
                Text(DurationText(seconds * static_cast<double>(total - done) / static_cast<double>(done)));
    if (!Run_->Finished()) {
        // Once a cancel is asked, its message is not overwritten by each tick.
        if (!messageLabel->text().startsWith(QStringLiteral("Прерывается"))) messageLabel->setText(text);
        return;
    }
    Finish();
}

void TExperimentDialog::Finish() {
    // The timer is stopped and Wait joins the thread, so SweepRunning() is false by the time
    // ShowCommand runs. It then checks the setup again and re-enables "Запустить".
    Poll_.stop();
    const TExperimentRun::TOutcome outcome = Run_->Wait();
    cancelButton->setEnabled(false);
    progressBar->hide();
    ShowCommand();
    const QString file = Text(outcome.OutPath);
    // If the file could not be written, only the reason is shown and nothing is opened in the
    // charts.
    if (outcome.Error) {
        messageLabel->setText(QStringLiteral("Серия не записана: ") + Text(FileErrorInRussian(*outcome.Error)));
        return;
    }
    // After a cancel, the count written is set against the whole planned number of runs.
    QString text = outcome.Cancelled ? QStringLiteral("Прервано: в «%1» %2 из %3 прогонов целиком.")
                                           .arg(file)
                                           .arg(outcome.Written)
                                           .arg(Run_->Total())
                                     : QStringLiteral("Готово: %1 прогонов в «%2».").arg(outcome.Written).arg(file);
    // Runs stopped by a floating-point error are reported on top of the runs written.
    if (outcome.Failed > 0)
        text += QStringLiteral(" Прогонов с ошибкой вычислений: %1 (их ходы до ошибки в файле).").arg(outcome.Failed);
    // The file goes to the charts only when it holds at least one whole run. The charts window
    // opens only if OpenSweep returned no error.
    if (outcome.Written > 0) {
        if (auto err = Charts_->OpenSweep(file))
            text += QStringLiteral(" Не открыт в «Серии»: ") + Text(*err);
        else
            Charts_->Open();
    }
    messageLabel->setText(text);
}

}  // namespace quorvath
