// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The charts window "Графики": the six statistics of the world on the board against the turn,
// with the seed, the parameters and the command line that replays the world headless.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/world_history.h"
#include "charts/chart_data.h"
#include "charts/combination_filter.h"
#include "charts/provenance.h"
#include "charts/sweep_charts.h"
#include "charts/sweep_data.h"

class QCheckBox;
class QFontMetrics;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace quorvath {

class TChartView;

// A message of the file helpers ("cannot write 'PATH': reason", "PATH: cannot open: reason") in
// Russian, so that the window's messages speak one language; any other text as it is.
std::string FileErrorInRussian(const std::string& error);
// What a file reader found wrong in a file ("PATH:LINE: unknown column 'x'") in Russian:
// "«PATH», строка LINE: неизвестный столбец 'x'"; a text it does not know as it is.
std::string FileContentErrorInRussian(const std::string& error);

// A command in lines of at most `width` pixels, broken only before an option, every line but the
// last ending in " \": it wraps nowhere inside an option and still pastes into a shell whole.
QString FoldedCommand(const QString& command, const QFontMetrics& metrics, int width);

class TChartsWindow : public QWidget {
   public:
    // A tool window of `owner`: it stays above it and closes with it, at the size and place it
    // had last time.
    explicit TChartsWindow(QWidget* owner);
    ~TChartsWindow() override;

    // What the main window tells: a new world, a world opened at its turn, a turn played to its
    // end, a press of "Ок" (once its values are in force).
    void WorldBuilt(std::uint32_t seed, const TParams& params);
    void WorldOpened(const TWorldOrigin& origin, int turn, const std::vector<TStatsLine>& lines = {});
    void TurnPlayed(const TStatsLine& line);
    void OkPressed(const TOkPress& press);

    const TWorldHistory& History() const { return History_; }

    // Shows the window in front, with the charts up to date, minimised or not before. The first
    // time, with no place kept from an earlier run, it opens inside Home's area (frame included).
    void Open();
    std::function<QRect()> Home;
    // The height allowed for a title bar while the window manager has not yet told its own.
    static constexpr int TitleBarAllowance = 32;

    // Brings the charts and texts up to date now; they are painted from the event loop. Otherwise
    // the charts follow at most every RefreshMs while the "Текущий мир" page is on screen (less
    // often when a refresh is slow), and at once when it comes back on screen or a batch ends.
    void RefreshNow();
    static constexpr int RefreshMs = 100;
    // What a batch tells: its last turn, to which the turn axes reach while it runs (so that they
    // keep still), and its end. While it runs the charts follow no sooner than RefreshMs after
    // its start; at its end they follow once the board has been repainted.
    void BatchStarted(int lastTurn);
    void BatchEnded();
    // Nothing shown is older than the world.
    bool UpToDate() const { return !Dirty_; }
    // Up to date, and every chart of the world painted since its last refresh.
    bool Painted() const;

    // The charts of the current world, in the order of the statistics.
    TChartView* WorldChart(int column) const { return WorldViews_[static_cast<std::size_t>(column)]; }
    // The seed, the parameters and the replay command as shown.
    QString WorldText() const;

    // Writes the world's six charts as one picture (.png, .svg) or its series (.csv), chosen by
    // the name's suffix. Returns the error text, or nothing when written.
    std::optional<std::string> ExportWorld(const QString& path) const;

    // Reads a sweep's --out file and shows its aggregate charts, or a world's statistics file (a
    // TMPn.csv or a --stats file) and shows its six charts; the error text, or nothing.
    std::optional<std::string> OpenSweep(const QString& path);
    // The same on a thread of its own, the window answering meanwhile: the progress (rows, MB, time
    // left) and a cancel button below the page's buttons; the charts, or a message, at its end.
    void StartOpenSweep(const QString& path);
    // Reading, or showing what was read.
    bool Loading() const;
    QPushButton* CancelLoad() const { return CancelLoad_; }
    // True when the "Серия" page shows one world's statistics file rather than a sweep.
    bool SeriesIsWorld() const { return SeriesIsWorld_; }
    // Whether the sweep charts against the turn show their 10–90% bands ("Полосы").
    QCheckBox* SweepBands() const { return SweepBands_; }
    // Which combinations the sweep charts draw ("Показать:", see ParseCombinationFilter), taken
    // when Enter is pressed or the box is left, and what it chose or what is wrong with it.
    QLineEdit* SweepFilter() const { return SweepFilter_; }
    QLabel* SweepFilterState() const { return SweepFilterState_; }
    // Whether the "Серия" charts are drawn on logarithmic axes where their values allow it ("Лог.
    // шкала"); disabled when no chart of the page allows it.
    QCheckBox* SweepLogScale() const { return SweepLog_; }
    // What the "Серия" page says while nothing is open.
    QLabel* SeriesHint() const { return SeriesHint_; }
    // The one legend of the six sweep charts, below them (their lines are the same combinations).
    QLabel* SweepLegend() const { return SweepLegend_; }

    // Where the current world's results come from, for every export of them.
    TProvenance WorldSource() const;
    // The sweep charts, the choice of what they stand against ("Ход" or a varying parameter) and
    // of the turn of the charts against a parameter (the last turn when a sweep is opened).
    TChartView* SweepChart(int column) const { return SweepViews_[static_cast<std::size_t>(column)]; }
    QComboBox* SweepAxis() const { return SweepBy_; }
    QSpinBox* SweepTurn() const { return SweepTurn_; }

    // Writes the six sweep charts as shown as one picture (.png, .svg), or their tables as one
    // (.csv, a first column naming the statistic). Returns the error text, or nothing when written.
    // Pictures carry the provenance as a caption and metadata; a table gets it in a .json file
    // beside it.
    std::optional<std::string> ExportSweep(const QString& path) const;

   protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

   private:
    TWorldHistory History_;
    bool Placed_ = false;  // shown once, or a place restored from the settings
    bool Dirty_ = true;
    int BatchEnd_ = 0;  // the last turn of the batch under way, or 0
    QTimer Refresh_;
    QElapsedTimer SinceRefresh_;
    qint64 RefreshNs_ = 0;  // what the last refresh took before its paints
    std::array<int, StatColumnCount> PaintsAtRefresh_{};
    std::array<qint64, StatColumnCount> PaintNsAtRefresh_{};

    QTabWidget* Tabs_;
    std::array<TChartView*, StatColumnCount> WorldViews_{};
    QPlainTextEdit* WorldInfo_;
    QPushButton* CopyCommand_;

    TSweepData Sweep_;
    std::string SeriesPath_;  // the file shown on the "Серия" page
    bool SeriesIsWorld_ = false;
    std::vector<TStatsLine> SeriesWorld_;  // that file's lines when it is one world's statistics
    QLabel* SeriesHint_;
    QLabel* SweepLegend_;
    QCheckBox* SweepBands_;
    QCheckBox* SweepLog_;
    QLabel* SweepFile_;
    QComboBox* SweepBy_;
    QSpinBox* SweepTurn_;
    QPushButton* ExportSweep_;
    std::array<TChartView*, StatColumnCount> SweepViews_{};

    struct TLoad;
    std::unique_ptr<TLoad> Load_;  // the file being read, or null
    QTimer LoadTimer_;
    QProgressBar* LoadProgress_;
    QLabel* LoadText_;
    QPushButton* CancelLoad_;
    QWidget* FilterRow_;
    QLineEdit* SweepFilter_;
    QLabel* SweepFilterState_;
    std::optional<std::vector<int>> Chosen_;  // the combinations the filter chose; none: all
    std::string ChosenText_;                  // the filter's text as it was taken
    std::set<int> HiddenLines_;               // lines hidden by a click on their legend entry
    std::vector<TSweepChart> Ready_;          // charts made with the file on its thread, for ShowSweep
    bool FreshAxes_ = false;                  // the next charts shown are of a new file
    // Sweep charts shown one per turn of the event loop, after a file read on its thread.
    bool Staged_ = false;
    std::vector<TChartData> Pending_;
    std::size_t NextPending_ = 0;
    bool PendingFresh_ = false;
    void ShowPendingChart();

    void FollowLoad();
    void ShowSeries(const QString& path, TPlotInput input);
    QWidget* BuildWorldPage();
    QWidget* BuildSweepPage();
    void ShowSweep();
    void ApplyFilter();
    const std::vector<int>* Chosen() const { return Chosen_ ? &*Chosen_ : nullptr; }
    void ShowWorldText();  // WorldText, its replay command folded to the text box's width
    void ShowSweepLegend(const TChartData& chart);
    // Asks the charts for the log scale as chosen, and enables the choice where one of them takes it.
    void ShowLogChoice(std::vector<TChartData>& charts, bool byParameter) const;
    void SaveGeometry() const;
    void OpenSweepAs();
    bool WorldOnScreen() const;
    void ScheduleRefresh();
    // What the last refresh took, with the paints of its charts since.
    qint64 LastCostNs() const;
    void RefreshIfShown();
    // Asks for a file (offering `name`) and writes it with `write`; a failure gets a message box.
    void ExportAs(const QString& name, std::optional<std::string> (TChartsWindow::*write)(const QString&) const);
};

}  // namespace quorvath
