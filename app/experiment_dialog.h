// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// "Эксперимент…": a sweep set up in the window. The parameters' values (lists or ranges as
// quorvath-batch reads them), the seeds, the turns and the output file; the equivalent
// quorvath-batch command, kept up to date as they are typed; the sweep played in the background
// with progress and cancel; and its file opened in the charts window's "Серия" page.
#pragma once

#include <QDialog>
#include <QTimer>
#include <array>
#include <memory>

#include "app/experiment.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace quorvath {

class TChartsWindow;

class TExperimentDialog : public QDialog {
   public:
    TExperimentDialog(QWidget* owner, TChartsWindow* charts);
    ~TExperimentDialog() override;

    // Fills the values with the parameters in force, unless a sweep is under way.
    void ShowFor(const TParams& params);

    // The setup as typed, and the arguments of quorvath-batch it stands for.
    TExperimentSetup Setup() const;
    // The command shown: "quorvath-batch --seeds 1-10 --turns 300 --g 1:3:0.5 --out sweep.csv".
    QString CommandText() const;

    // "Запустить": starts the sweep; false (with the reason shown) when the options are refused.
    bool StartSweep();
    void CancelSweep();  // "Прервать"
    bool SweepRunning() const;
    const TExperimentRun& Run() const { return *Run_; }

    std::array<QLineEdit*, ParamOptionCount> valuesEdits{};
    QLineEdit* seedsEdit;
    QLineEdit* turnsEdit;
    QLineEdit* outputEdit;
    QPushButton* browseButton;
    QPlainTextEdit* commandText;
    QPushButton* copyCommandButton;
    QLabel* messageLabel;
    QProgressBar* progressBar;
    QPushButton* runButton;
    QPushButton* cancelButton;

   private:
    TChartsWindow* Charts_;
    std::unique_ptr<TExperimentRun> Run_;
    QTimer Poll_;
    qint64 StartedMs_ = 0;
    void ShowCommand();
    void ShowProgress();
    void Finish();
    void Browse();
};

}  // namespace quorvath
