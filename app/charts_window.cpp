// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "app/charts_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSettings>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "app/chart_view.h"
#include "app/dialogs.h"
#include "batch/atomic_file.h"
#include "batch/parameters.h"
#include "charts/chart_builder.h"
#include "charts/sweep_charts.h"
#include "version/version.h"

namespace quorvath {

namespace {

// Six statistic charts at three to a row make two rows; the same count lays out the on-screen
// grids (row k / 3, column k % 3) and the exported picture grid.
constexpr int GridColumns = 3;
// Each chart in an exported picture is three quarters of the default chart size; multiplying
// before dividing keeps the integer result as exact as it can be.
const QSize ExportCell(DefaultChartWidth * 3 / 4, DefaultChartHeight * 3 / 4);

// Shows `text` in `edit`, rewriting only the lines that differ, so that the edit lays out and
// paints those alone.
void ShowText(QPlainTextEdit* edit, const QString& text) {
    // Splitting on '\n' gives one entry more than there are newlines, which matches the document's
    // block count: text ending in a newline has an empty last block and an empty last entry.
    const QStringList lines = text.split('\n');
    QTextDocument* doc = edit->document();
    // A different line count means the blocks no longer pair up with the lines, so the whole text
    // is set at once instead.
    if (doc->blockCount() != lines.size()) {
        edit->setPlainText(text);
        return;
    }
    // One edit block wraps all the replacements, so the document reports the change as a single
    // edit rather than once per line.
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        // Safe to index by block number because the block count equals the number of lines here.
        const QString& line = lines[block.blockNumber()];
        if (block.text() == line) continue;
        cursor.setPosition(block.position());
        // A block's length counts its separator, so stopping one short selects only the line's
        // text; replacing it leaves the paragraph break and the block count unchanged.
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        cursor.insertText(line);
    }
    cursor.endEditBlock();
}

// One chart per statistic column, in column order, so index k of the result matches view k of a
// grid.
std::vector<TChartData> WorldCharts(const std::vector<TStatsLine>& lines) {
    std::vector<TChartData> charts;
    for (int k = 0; k < StatColumnCount; ++k) charts.push_back(WorldChart(lines, k));
    return charts;
}

// The system's reasons a file is not written or read, in the window's language.
std::string RussianReason(const std::string& reason) {
    // Reasons arrive as the system's English text, not as an errno value, so each known code's
    // strerror text is compared against the reason.
    static const std::pair<int, const char*> known[] = {
        {ENOENT, "нет такой папки или файла"},
        {EACCES, "нет прав доступа"},
        {EPERM, "операция не разрешена"},
        {ENOSPC, "нет места на диске"},
        {EROFS, "файловая система только для чтения"},
        {EISDIR, "это папка"},
        {ENOTDIR, "часть пути не является папкой"},
        {EFBIG, "файл слишком велик"},
        {EDQUOT, "превышена дисковая квота"},
        {ENAMETOOLONG, "слишком длинное имя"},
        {EIO, "ошибка ввода-вывода"},
    };
    // The first code whose strerror text equals the reason gives the Russian wording.
    for (const auto& [code, text] : known)
        if (reason == std::strerror(code)) return text;
    // An unknown reason keeps its original text in parentheses, so nothing the system said is
    // lost.
    return "системная ошибка (" + reason + ")";
}

}  // namespace

// Three shapes are recognised: "cannot write 'PATH': REASON", "PATH: cannot open: REASON" and
// "PATH: cannot read: REASON"; any other message goes to the file-content translation.
std::string FileErrorInRussian(const std::string& error) {
    static const std::string write = "cannot write '";
    // An rfind at position 0 is a starts-with test.
    if (error.rfind(write, 0) == 0) {
        // The last "': " ends the path, so a path that itself holds "': " stays whole. Example:
        // "cannot write 'a.csv': No space left on device" gives the path from 14 to 19, "a.csv",
        // and the reason after 22.
        const std::size_t end = error.rfind("': ");
        // Requiring the end at or after the prefix keeps the path length end - write.size() from
        // going negative.
        if (end != std::string::npos && end >= write.size())
            return "не удалось записать «" + error.substr(write.size(), end - write.size()) +
                   "»: " + RussianReason(error.substr(end + 3));
    }
    static const std::string open = ": cannot open: ";
    // The first ": cannot open: " ends the path; everything after it is the reason.
    if (const std::size_t at = error.find(open); at != std::string::npos)
        return "не удалось открыть «" + error.substr(0, at) + "»: " + RussianReason(error.substr(at + open.size()));
    static const std::string read = ": cannot read: ";
    if (const std::size_t at = error.find(read); at != std::string::npos)
        return "не удалось прочитать «" + error.substr(0, at) + "»: " + RussianReason(error.substr(at + read.size()));
    // Not an I/O failure of a known shape: try the messages about what the file holds.
    return FileContentErrorInRussian(error);
}

std::string FileContentErrorInRussian(const std::string& error) {
    // "PATH:LINE: what" or "PATH: what", the words of the file readers.
    static const QRegularExpression where(QStringLiteral("^(.*?):(?:(\\d+):)? (.*)$"),
                                          QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = where.match(QString::fromStdString(error));
    // A message with no "PATH: " part is returned as it came.
    if (!m.hasMatch()) return error;
    // Each English pattern is anchored at both ends and the first one that matches wins; \1, \2
    // and \3 in the Russian text take that pattern's captures.
    static const std::pair<const char*, const char*> phrases[] = {
        {"^the file is empty$", "файл пуст"},
        {"^unknown column (.*)$", "неизвестный столбец \\1"},
        {"^missing column (.*)$", "нет столбца \\1"},
        {"^column ('[^']*') appears twice$", "столбец \\1 встречается дважды"},
        {"^column (\\d+) is (.*), expected (.*)$", "столбец \\1 — \\2, а должен быть \\3"},
        {"^(\\d+) fields, the header has (\\d+)$", "полей \\1, а в заголовке \\2"},
        {"^column ('[^']*'): (.*) is not a whole number of turns$", "столбец \\1: \\2 — не целое число ходов"},
        {"^column ('[^']*'): (.*) is not a whole number$", "столбец \\1: \\2 — не целое число"},
        {"^column ('[^']*'): (.*) is not a run number$", "столбец \\1: \\2 — не номер прогона"},
        {"^column ('[^']*'): (.*) is not a seed$", "столбец \\1: \\2 — не зерно"},
        {"^column ('[^']*'): (.*) is not a number$", "столбец \\1: \\2 — не число"},
        {"^column ('[^']*'): (.*) is outside (.*)$", "столбец \\1: \\2 вне \\3"},
        {"^turn (\\d+) after turn (\\d+)$", "ход \\1 после хода \\2"},
        {"^the line is longer than (\\d+) bytes.*$", "строка длиннее \\1 байт"},
        {"^this is a sweep summary.*$", "это сводка серии (--summary); графики строятся по файлу серии (--out)"},
        {"^neither a sweep file.*$", "это не файл серии (run,seed,…) и не файл статистики мира (столбцы через «;»)"},
    };
    // Only the message part is translated; the path and line number are rebuilt around it below.
    const QString what = m.captured(3);
    for (const auto& [english, russian] : phrases) {
        // The pattern is compiled on each try; the table is small and this runs only on errors.
        const QRegularExpression pattern(QString::fromUtf8(english));
        if (!pattern.match(what).hasMatch()) continue;
        QString text = what;
        // Since the pattern covers the whole message, replacing it leaves just the Russian text
        // with the captures put in. Example: "unknown column foo" becomes "неизвестный столбец
        // foo".
        text.replace(pattern, QString::fromUtf8(russian));
        // The line part is added only when the message carried a line number.
        const QString line = m.captured(2).isEmpty() ? QString() : QStringLiteral(", строка ") + m.captured(2);
        // Example: "runs.csv:12: unknown column foo" becomes "«runs.csv», строка 12: неизвестный
        // столбец foo".
        return ("«" + m.captured(1) + "»" + line + ": " + text).toStdString();
    }
    // A located message with wording not in the table comes back in English, unchanged.
    return error;
}

namespace {

// Writes six charts as one picture (.png, .svg) or their table (.csv, with the provenance in a
// .json file beside it), chosen by the name's suffix: the error text, or nothing when written.
std::optional<std::string> ExportCharts(const QString& path, const std::vector<TChartData>& charts,
                                        const std::string& csv, const TProvenance& provenance) {
    const std::string file = path.toStdString();
    // The suffix is lowercased, so "chart.PNG" is written as PNG too.
    const QString suffix = QFileInfo(path).suffix().toLower();
    std::optional<std::string> err;
    if (suffix == "csv") {
        // The table goes first and the provenance JSON second, named after the table's file name;
        // the second write runs only when the first succeeded.
        err = WriteFileAtomically(file, csv);
        if (!err)
            err = WriteFileAtomically(SidecarPath(file),
                                      ProvenanceJson(provenance, QFileInfo(path).fileName().toStdString()));
        if (err) std::remove(file.c_str());  // a table without its provenance is not left behind
    } else if (suffix == "svg") {
        // SVG and PNG carry the provenance in the picture's own file; no sidecar is written.
        err = SaveChartGridSvg(charts, GridColumns, ExportCell, file, provenance);
    } else if (suffix == "png") {
        err = SaveChartGridPng(charts, GridColumns, ExportCell, file, provenance);
    } else {
        // This message is already in Russian and is returned directly, bypassing the translation
        // below.
        return "«" + file + "»: имя файла должно оканчиваться на .png, .svg или .csv";
    }
    // Writer errors come in the file readers' and writers' English forms and are translated here.
    if (err) return FileErrorInRussian(*err);
    return std::nullopt;
}

// The application's settings, where the main window's file dialogs keep their folder too.
QSettings Settings() { return QSettings(); }
// The charts window's size and place, saved on hide and destruction and restored in the
// constructor.
const QString GeometryKey = QStringLiteral("charts/geometry");

}  // namespace

// A tool window owned by the main window.
TChartsWindow::TChartsWindow(QWidget* owner) : QWidget(owner, Qt::Tool) {
    setObjectName("ChartsWindow");
    setWindowTitle(QStringLiteral("Графики"));
    resize(1100, 760);
    // Placed_ records whether a saved place was restored; Open places the window itself only when
    // none was.
    Placed_ = restoreGeometry(Settings().value(GeometryKey).toByteArray());
    auto* layout = new QVBoxLayout(this);
    Tabs_ = new QTabWidget(this);
    Tabs_->addTab(BuildWorldPage(), QStringLiteral("Текущий мир"));
    Tabs_->addTab(BuildSweepPage(), QStringLiteral("Серия"));
    layout->addWidget(Tabs_);

    // A single-shot timer: ScheduleRefresh starts it for the remaining wait, and RefreshNow stops
    // it when a refresh happens sooner.
    Refresh_.setSingleShot(true);
    connect(&Refresh_, &QTimer::timeout, this, [this] { RefreshIfShown(); });
    // Changing tab may bring the world page into view, where stale charts are then drawn.
    connect(Tabs_, &QTabWidget::currentChanged, this, [this] { RefreshIfShown(); });
}

QWidget* TChartsWindow::BuildWorldPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* grid = new QGridLayout;
    for (int k = 0; k < StatColumnCount; ++k) {
        auto* view = new TChartView(page);
        // Each view is named after its statistic column, so it can be found by that name.
        view->setObjectName(QString::fromLatin1(StatColumns[k].Name));
        view->setMinimumSize(280, 200);
        WorldViews_[static_cast<std::size_t>(k)] = view;
        // Example: k = 4 goes to row 1, column 1.
        grid->addWidget(view, k / GridColumns, k % GridColumns);
    }
    layout->addLayout(grid, 1);

    auto* bottom = new QHBoxLayout;
    WorldInfo_ = new QPlainTextEdit(page);
    WorldInfo_->setObjectName("WorldInfo");
    WorldInfo_->setReadOnly(true);  // selectable and copyable all the same
    // The text is rewritten on every refresh; undo history would only grow with it.
    WorldInfo_->setUndoRedoEnabled(false);
    WorldInfo_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Room for eleven lines of text, enough for the world summary without a scroll bar in most
    // cases.
    WorldInfo_->setFixedHeight(fontMetrics().lineSpacing() * 11);
    bottom->addWidget(WorldInfo_, 1);
    auto* buttons = new QVBoxLayout;
    CopyCommand_ = new QPushButton(QStringLiteral("Копировать команду"), page);
    CopyCommand_->setObjectName("CopyCommand");
    // The button says for a moment that the command is on the clipboard.
    connect(CopyCommand_, &QPushButton::clicked, this, [this] {
        // The command is built from the history at the moment of the click, not at the last
        // refresh.
        QApplication::clipboard()->setText(QString::fromStdString(ReplayCommand(History_)));
        CopyCommand_->setText(QStringLiteral("Команда скопирована"));
        // With the button as the context object, the timer is dropped if the button is destroyed
        // first; after two seconds the label is restored.
        QTimer::singleShot(2000, CopyCommand_,
                           [button = CopyCommand_] { button->setText(QStringLiteral("Копировать команду")); });
    });
    auto* exportButton = new QPushButton(QStringLiteral("Экспорт…"), page);
    exportButton->setObjectName("ExportWorld");
    connect(exportButton, &QPushButton::clicked, this,
            [this] { ExportAs(QStringLiteral("world.png"), &TChartsWindow::ExportWorld); });
    buttons->addWidget(CopyCommand_);
    buttons->addWidget(exportButton);
    buttons->addStretch(1);
    bottom->addLayout(buttons);
    layout->addLayout(bottom);
    return page;
}

// A file being read on its own thread: what it tells while it reads, and what it read.
struct TChartsWindow::TLoad {
    // Path and Total are set before the thread starts and only read afterwards; Total is the file
    // size the progress bar divides by.
    QString Path;
    // Watch is shared with the reader thread: its byte and row counts are read while the file is
    // read, and Cancel is set from the GUI thread.
    TReadWatch Watch;
    // Input, Error and Charts are written only by the thread and read only after Done is seen and
    // the thread is joined.
    TPlotInput Input;
    std::optional<std::string> Error;
    std::vector<TSweepChart> Charts;  // a sweep's first charts (against the turn), made on the thread too
    // Set last on the thread, so a true value means every other result field is final.
    std::atomic<bool> Done{false};
    std::thread Thread;
    long long Total = 0;
    // Started with the thread; it feeds the estimate of time left.
    QElapsedTimer Time;
};

QWidget* TChartsWindow::BuildSweepPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    auto* open = new QPushButton(QStringLiteral("Открыть файл…"), page);
    open->setObjectName("OpenSweep");
    open->setToolTip(
        QStringLiteral("Файл серии (--out программы quorvath-batch), файл статистики (--stats) или TMPn.csv окна"));
    connect(open, &QPushButton::clicked, this, [this] { OpenSweepAs(); });
    top->addWidget(open);
    SweepFile_ = new QLabel(page);
    SweepFile_->setObjectName("SweepFile");
    // The file's name and size may be cut short in a narrow window (the tooltip has them whole):
    // the controls beside them keep their room on a screen 1024 pixels wide.
    SweepFile_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // At least twelve average characters wide, so the name never shrinks to nothing.
    SweepFile_->setMinimumWidth(fontMetrics().averageCharWidth() * 12);
    top->addWidget(SweepFile_, 1);
    top->addWidget(new QLabel(QStringLiteral("По оси X:"), page));
    SweepBy_ = new QComboBox(page);
    SweepBy_->setObjectName("SweepAxis");
    // Wide enough for the longest parameter's name whichever sweep is open ("altruism_spread").
    int longest = static_cast<int>(QString::fromUtf8(TurnAxisTitle).size());
    for (const TParamOption& o : ParamOptions) longest = std::max(longest, static_cast<int>(std::strlen(o.Column)));
    SweepBy_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // One character to spare beyond the longest name.
    SweepBy_->setMinimumContentsLength(longest + 1);
    // ShowSeries blocks this signal while it refills the list, so the charts are drawn once rather
    // than once per item.
    connect(SweepBy_, &QComboBox::currentIndexChanged, this, [this] { ShowSweep(); });
    top->addWidget(SweepBy_);
    // The turn of the charts against a parameter (the last one unless chosen).
    auto* turnLabel = new QLabel(QStringLiteral("На ходу:"), page);
    top->addWidget(turnLabel);
    SweepTurn_ = new QSpinBox(page);
    SweepTurn_->setObjectName("SweepTurn");
    // Enabled by ShowSweep only when the x axis is a parameter; against the turn, the turn box has
    // no meaning.
    SweepTurn_->setEnabled(false);
    turnLabel->setBuddy(SweepTurn_);
    // Each new turn recomputes the charts against the parameter at that turn.
    connect(SweepTurn_, &QSpinBox::valueChanged, this, [this] { ShowSweep(); });
    top->addWidget(SweepTurn_);
    SweepBands_ = new QCheckBox(QStringLiteral("Полосы"), page);
    SweepBands_->setObjectName("SweepBands");
    SweepBands_->setToolTip(QStringLiteral("Полосы от 10-го до 90-го процентиля; без них — только линии средних"));
    // On by default; ShowSweep drops the bands from the charts when it is unchecked.
    SweepBands_->setChecked(true);
    connect(SweepBands_, &QCheckBox::toggled, this, [this] { ShowSweep(); });
    top->addWidget(SweepBands_);
    SweepLog_ = new QCheckBox(QStringLiteral("Лог. шкала"), page);
    SweepLog_->setObjectName("SweepLogScale");
    connect(SweepLog_, &QCheckBox::toggled, this, [this] {
        FreshAxes_ = true;  // a zoom on the other scale means nothing on this one
        ShowSweep();
    });
    top->addWidget(SweepLog_);
    ExportSweep_ = new QPushButton(QStringLiteral("Экспорт…"), page);
    ExportSweep_->setObjectName("ExportSweep");
    // Stays disabled until a file has been shown.
    ExportSweep_->setEnabled(false);
    connect(ExportSweep_, &QPushButton::clicked, this,
            [this] { ExportAs(QStringLiteral("sweep.png"), &TChartsWindow::ExportSweep); });
    top->addWidget(ExportSweep_);
    layout->addLayout(top);
    // A file is read on a thread of its own: its progress, and a button that stops it.
    auto* loading = new QHBoxLayout;
    LoadProgress_ = new QProgressBar(page);
    LoadProgress_->setObjectName("SweepLoadProgress");
    // The bar counts in thousandths of the file, matching FollowLoad's share * 1000.
    LoadProgress_->setRange(0, 1000);
    LoadProgress_->setTextVisible(false);
    loading->addWidget(LoadProgress_, 1);
    LoadText_ = new QLabel(page);
    LoadText_->setObjectName("SweepLoadText");
    loading->addWidget(LoadText_);
    CancelLoad_ = new QPushButton(QStringLiteral("Отмена"), page);
    CancelLoad_->setObjectName("CancelSweepLoad");
    connect(CancelLoad_, &QPushButton::clicked, this, [this] {
        // Only the flag is set; the reader stops at its own pace, and FollowLoad still joins the
        // thread and drops a cancelled result without a message.
        if (Load_) Load_->Watch.Cancel = true;
    });
    loading->addWidget(CancelLoad_);
    layout->addLayout(loading);
    // The combinations to draw, chosen by their parameters' values.
    FilterRow_ = new QWidget(page);
    auto* filter = new QHBoxLayout(FilterRow_);
    filter->setContentsMargins(0, 0, 0, 0);
    auto* filterLabel = new QLabel(QStringLiteral("Показать:"), FilterRow_);
    filter->addWidget(filterLabel);
    SweepFilter_ = new QLineEdit(FilterRow_);
    SweepFilter_->setObjectName("SweepFilter");
    SweepFilter_->setClearButtonEnabled(true);
    SweepFilter_->setPlaceholderText(QStringLiteral("все комбинации; например: g=0.5:2; catastrophe=0.2,0.4"));
    SweepFilter_->setToolTip(
        QStringLiteral("Какие комбинации рисовать: ИМЯ=ЗНАЧЕНИЯ через «;». Значения — числа с точкой и диапазоны ОТ:ДО "
                       "через запятую (конец можно опустить: «2:»). Enter применяет, пустое поле показывает все."));
    filterLabel->setBuddy(SweepFilter_);
    // editingFinished fires on Enter and on leaving the box, so a filter is applied when typing
    // ends, not on each key.
    connect(SweepFilter_, &QLineEdit::editingFinished, this, [this] { ApplyFilter(); });
    // The clear button shows every combination at once.
    connect(SweepFilter_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Text emptied in any way, by the clear button or by deleting, applies at once.
        if (text.isEmpty()) ApplyFilter();
    });
    filter->addWidget(SweepFilter_, 2);
    SweepFilterState_ = new QLabel(FilterRow_);
    SweepFilterState_->setObjectName("SweepFilterState");
    filter->addWidget(SweepFilterState_, 1);
    // The filter row appears only for sweep files; ShowSeries sets its visibility.
    FilterRow_->hide();
    layout->addWidget(FilterRow_);
    for (QWidget* w :
         {static_cast<QWidget*>(LoadProgress_), static_cast<QWidget*>(LoadText_), static_cast<QWidget*>(CancelLoad_)})
        w->hide();
    // FollowLoad polls the reader ten times a second while a file is read.
    LoadTimer_.setInterval(100);
    connect(&LoadTimer_, &QTimer::timeout, this, [this] { FollowLoad(); });
    // Shown only until a first file is opened; ShowSeries hides it and shows the charts instead.
    SeriesHint_ = new QLabel(
        QStringLiteral("Откройте файл кнопкой «Открыть файл…»:\n"
                       "• серию — файл --out программы quorvath-batch (например, quorvath-batch --seeds 1-20 "
                       "--g 1,2 --turns 100 --out sweep.csv): средние по прогонам с полосами процентилей;\n"
                       "• один мир — файл статистики окна (TMP1.csv) или --stats программы quorvath-batch: "
                       "его шесть графиков."),
        page);
    SeriesHint_->setObjectName("SeriesHint");
    SeriesHint_->setWordWrap(true);
    SeriesHint_->setAlignment(Qt::AlignCenter);
    layout->addWidget(SeriesHint_, 1);
    auto* charts = new QWidget(page);
    auto* grid = new QGridLayout(charts);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int k = 0; k < StatColumnCount; ++k) {
        auto* view = new TChartView(charts);
        view->setMinimumSize(280, 200);
        // The views' own legends stay off; the shared clickable legend below replaces them.
        ShowLegend(view->chart(), false);
        SweepViews_[static_cast<std::size_t>(k)] = view;
        grid->addWidget(view, k / GridColumns, k % GridColumns);
    }
    // The legend scrolls when its entries need more than a few rows; a click on an entry hides or
    // shows its line in all six charts.
    SweepLegend_ = new QLabel;
    SweepLegend_->setObjectName("SweepLegend");
    SweepLegend_->setWordWrap(true);
    SweepLegend_->setTextFormat(Qt::RichText);
    SweepLegend_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    connect(SweepLegend_, &QLabel::linkActivated, this, [this](const QString& link) {
        // The link text is the line's index, as written by ShowSweepLegend; erase returns 0 when
        // the index was not hidden, and then it is hidden.
        const int i = link.toInt();
        if (!HiddenLines_.erase(i)) HiddenLines_.insert(i);
        ShowSweep();
    });
    auto* legendScroll = new QScrollArea(charts);
    legendScroll->setObjectName("SweepLegendScroll");
    legendScroll->setWidget(SweepLegend_);
    legendScroll->setWidgetResizable(true);
    legendScroll->setFrameShape(QFrame::NoFrame);
    // At most six text lines high; longer legends scroll vertically, and wrapping replaces
    // horizontal scrolling.
    legendScroll->setMaximumHeight(6 * fontMetrics().height());
    legendScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The legend sits in the row after the charts, spanning all three columns: row 2 for six
    // charts.
    grid->addWidget(legendScroll, StatColumnCount / GridColumns, 0, 1, GridColumns);
    charts->setObjectName("SeriesCharts");
    // ShowSeries shows this container through the first view's parent widget.
    charts->hide();
    layout->addWidget(charts, 1);
    return page;
}

// Reads the file on the calling thread and shows it directly, without the progress row and without
// charts made ahead of time.
std::optional<std::string> TChartsWindow::OpenSweep(const QString& path) {
    TPlotInput input;
    if (auto err = ReadPlotInput(path.toStdString(), input)) return FileErrorInRussian(*err);
    ShowSeries(path, std::move(input));
    return std::nullopt;
}

void TChartsWindow::StartOpenSweep(const QString& path) {
    // Only one file is read at a time; an open while another is still being read is ignored.
    if (Load_) return;
    Load_ = std::make_unique<TLoad>();
    Load_->Path = path;
    Load_->Total = QFileInfo(path).size();
    Load_->Time.start();
    // The thread keeps a raw pointer: Load_ is released only after the thread has been joined, in
    // FollowLoad or in the destructor.
    TLoad* load = Load_.get();
    load->Thread = std::thread([load] {
        load->Error = ReadPlotInput(load->Path.toStdString(), load->Input, &load->Watch);
        // For a sweep, the first charts shown (against the turn, at the last turn, without tables)
        // are made on the thread as well, unless the read was cancelled.
        if (!load->Error && load->Input.IsSweep && !load->Watch.Cancel)
            load->Charts = SweepCharts(load->Input.Sweep, -1, load->Input.Sweep.LastTurn, false);
        // Must stay last: FollowLoad takes a true Done to mean every result field is written.
        load->Done = true;
    });
    LoadProgress_->setValue(0);
    LoadText_->setText(QStringLiteral("Чтение файла…"));
    for (QWidget* w :
         {static_cast<QWidget*>(LoadProgress_), static_cast<QWidget*>(LoadText_), static_cast<QWidget*>(CancelLoad_)})
        w->show();
    // From here on FollowLoad updates the progress row and finishes the load.
    LoadTimer_.start();
}

// True while a file is read and while staged charts are still being shown one by one.
bool TChartsWindow::Loading() const { return Load_ != nullptr || !Pending_.empty(); }

void TChartsWindow::FollowLoad() {
    if (!Load_) return;
    TLoad& load = *Load_;
    const long long bytes = load.Watch.Bytes;
    const double seconds = load.Time.elapsed() / 1000.0;
    // The share is capped at 1 and is 0 for an empty file, so there is no division by zero.
    const double share = load.Total > 0 ? std::min(1.0, static_cast<double>(bytes) / load.Total) : 0;
    LoadProgress_->setValue(static_cast<int>(share * 1000));
    QString text = QStringLiteral("строк: %1, %2 из %3 МБ")
                       .arg(QLocale().toString(static_cast<qlonglong>(load.Watch.Rows.load())))
                       .arg(bytes / 1048576.0, 0, 'f', 1)
                       .arg(load.Total / 1048576.0, 0, 'f', 1);
    // Time left is elapsed × (1 − share) / share: 4 s at a quarter gives 12 s. Below 2% the
    // estimate is too unsteady to show.
    if (share > 0.02) text += QStringLiteral(", осталось около %1 с").arg(std::ceil(seconds * (1 - share) / share));
    LoadText_->setText(text);
    // While the thread runs, only the progress row changes.
    if (!load.Done) return;
    // Done is set as the thread's last step, so this join waits very little.
    load.Thread.join();
    LoadTimer_.stop();
    for (QWidget* w :
         {static_cast<QWidget*>(LoadProgress_), static_cast<QWidget*>(LoadText_), static_cast<QWidget*>(CancelLoad_)})
        w->hide();
    // Load_ is already empty when the modal warning below runs its own event loop, so another open
    // can begin from there.
    std::unique_ptr<TLoad> done = std::move(Load_);
    // A cancelled read ends silently.
    if (done->Error && *done->Error == ReadCancelled) return;
    if (done->Error) {
        QMessageBox::warning(
            this, windowTitle(),
            QStringLiteral("Файл не открыт:\n") + QString::fromStdString(FileErrorInRussian(*done->Error)));
        return;
    }
    // Ready_ is taken by ShowSweep for the turn-axis charts; Staged_ makes that one call show the
    // charts one per event-loop pass, and resetting it keeps later redraws immediate.
    Ready_ = std::move(done->Charts);
    Staged_ = true;
    ShowSeries(done->Path, std::move(done->Input));
    Staged_ = false;
}

void TChartsWindow::ShowSeries(const QString& path, TPlotInput input) {
    SeriesPath_ = path.toStdString();
    Sweep_ = std::move(input.Sweep);
    SeriesWorld_ = std::move(input.World);
    // A file that is not a sweep is one world's statistics, shown as that world's six charts.
    SeriesIsWorld_ = !input.IsSweep;
    if (input.IsSweep)
        SweepFile_->setText(QStringLiteral("%1: прогонов %2, комбинаций %3")
                                .arg(QFileInfo(path).fileName())
                                .arg(Sweep_.Runs)
                                .arg(Sweep_.Combinations.size()));
    else
        SweepFile_->setText(
            QStringLiteral("%1: один мир, ходов %2").arg(QFileInfo(path).fileName()).arg(SeriesWorld_.size()));
    {
        // Both boxes are refilled with their signals blocked, so ShowSweep runs once at the end.
        const QSignalBlocker block(SweepBy_);
        SweepBy_->clear();
        // Item data -1 stands for the turn axis; every other item carries its parameter's index
        // into ParamOptions.
        SweepBy_->addItem(QString::fromUtf8(TurnAxisTitle), -1);
        for (int param : Sweep_.Varying) SweepBy_->addItem(QString::fromLatin1(ParamOptions[param].Column), param);
        const QSignalBlocker blockTurn(SweepTurn_);
        // The range is kept at least 1..1 even when the sweep has no turns.
        SweepTurn_->setRange(1, std::max(Sweep_.LastTurn, 1));
        SweepTurn_->setValue(Sweep_.LastTurn);
    }
    SweepFile_->setToolTip(SweepFile_->text());
    SweepBy_->setEnabled(input.IsSweep);
    ExportSweep_->setEnabled(true);
    SeriesHint_->hide();
    // The charts' container is the views' common parent widget.
    SweepViews_.front()->parentWidget()->show();
    // Hidden lines are indices into the previous file's lines, so they are forgotten.
    HiddenLines_.clear();
    FreshAxes_ = true;  // nothing of the last file's axes stays, nor its filter
    {
        // Blocked so that clearing the box does not run ApplyFilter against the new file.
        const QSignalBlocker block(SweepFilter_);
        SweepFilter_->clear();
    }
    Chosen_.reset();
    ChosenText_.clear();
    SweepFilterState_->clear();
    FilterRow_->setVisible(input.IsSweep);
    ShowSweep();
    // Switching to the sweep tab also runs RefreshIfShown, which does nothing while the world page
    // is out of sight.
    Tabs_->setCurrentIndex(1);
}

void TChartsWindow::ShowSweep() {
    // The flag is read once and cleared, so only the first draw after a new file or a change of
    // scale refits the axes; later draws keep the user's zoom.
    const bool fresh = FreshAxes_;
    FreshAxes_ = false;
    const auto show = [fresh](TChartView* view, TChartData data) {
        if (fresh)
            view->ShowNew(std::move(data));
        else
            view->SetData(std::move(data));
    };
    // A world statistics file has no turn choice and no bands, and its charts have no legend to
    // show.
    if (SeriesIsWorld()) {
        SweepTurn_->setEnabled(false);
        SweepBands_->setEnabled(false);
        std::vector<TChartData> world = WorldCharts(SeriesWorld_);
        ShowLogChoice(world, false);
        for (int k = 0; k < StatColumnCount; ++k)
            show(SweepViews_[static_cast<std::size_t>(k)], std::move(world[static_cast<std::size_t>(k)]));
        // The label's parent is the scroll area's viewport, whose parent is the scroll area.
        SweepLegend_->parentWidget()->parentWidget()->hide();
        return;
    }
    if (Sweep_.Combinations.empty()) return;
    // -1 means the turn axis, any other value a parameter index.
    const int param = SweepBy_->currentData().toInt();
    SweepTurn_->setEnabled(param >= 0);
    // The charts of a file read on a thread were made there; others here, without the tables.
    std::vector<TSweepChart> charts = param < 0 && !Ready_.empty()
                                          ? std::move(Ready_)
                                          : SweepCharts(Sweep_, param, SweepTurn_->value(), false, Chosen());
    // Cleared in every case, so a later redraw never shows charts from an earlier axis or filter.
    Ready_.clear();
    // "Полосы" works where the charts have bands: against the turn, with few enough lines.
    SweepBands_->setEnabled(!charts.empty() && charts.front().Chart.Spread == TSpread::Band);
    // The same hidden indices apply to each of the charts; indices beyond a chart's lines are
    // ignored.
    for (TSweepChart& c : charts)
        for (int i : HiddenLines_)
            if (i >= 0 && i < static_cast<int>(c.Chart.Lines.size()))
                c.Chart.Lines[static_cast<std::size_t>(i)].Hidden = true;
    // The legend is built from the first chart's lines.
    if (!charts.empty()) ShowSweepLegend(charts.front().Chart);
    std::vector<TChartData> shown;
    for (TSweepChart& c : charts) {
        if (!SweepBands_->isChecked()) DropBands(c.Chart);
        shown.push_back(std::move(c.Chart));
    }
    // A log x axis is offered only against a parameter, never against the turn.
    ShowLogChoice(shown, param >= 0);
    // Emptying the queue stops any staging still under way: its next timer sees nothing left and
    // ends.
    Pending_.clear();
    if (!Staged_) {
        for (std::size_t k = 0; k < shown.size(); ++k) show(SweepViews_[k], std::move(shown[k]));
        return;
    }
    // One chart at a time, each laid out and painted before the next: the window answers between
    // them even when each has a thousand lines.
    Pending_ = std::move(shown);
    // The fresh flag is kept for the staged charts because FreshAxes_ has already been cleared.
    PendingFresh_ = fresh;
    NextPending_ = 0;
    // The charts are shown from the event loop, one per call of ShowPendingChart.
    QTimer::singleShot(1, this, [this] { ShowPendingChart(); });
}

void TChartsWindow::ShowPendingChart() {
    // Done, or the queue was emptied by a newer draw: Loading() turns false once the queue is
    // empty.
    if (NextPending_ >= Pending_.size()) {
        Pending_.clear();
        return;
    }
    TChartView* view = SweepViews_[NextPending_];
    // Queue index k is also view index k; the post-increment moves on to the next chart.
    TChartData& data = Pending_[NextPending_++];
    if (PendingFresh_)
        view->ShowNew(std::move(data));
    else
        view->SetData(std::move(data));
    // After the paint the chart asked for (a timer comes after the events already posted).
    QTimer::singleShot(1, this, [this] { ShowPendingChart(); });
}

void TChartsWindow::ApplyFilter() {
    const std::string text = SweepFilter_->text().toStdString();
    // The state label's tooltip is set only after a parse error or an empty result, so the same
    // text is checked again only when it was not applied last time.
    if (SeriesIsWorld() || Sweep_.Combinations.empty() ||
        (text == ChosenText_ && SweepFilterState_->toolTip().isEmpty()))
        return;
    TCombinationFilter filter;
    QPalette palette = SweepFilter_->palette();
    if (auto err = ParseCombinationFilter(text, filter)) {
        // The charts stay as they were; the box and the text below it say what is wrong.
        palette.setColor(QPalette::Base, QColor(255, 220, 220));
        SweepFilter_->setPalette(palette);
        SweepFilterState_->setText(QString::fromStdString(FilterErrorTextInRussian(*err)));
        SweepFilterState_->setToolTip(SweepFilterState_->text());
        return;
    }
    // A filter that parses brings back the box's normal colours.
    SweepFilter_->setPalette(QApplication::palette(SweepFilter_));
    SweepFilterState_->setToolTip({});
    std::vector<int> chosen = ChosenCombinations(Sweep_, filter);
    const QLocale locale;
    // When nothing matches, the charts, Chosen_ and ChosenText_ all stay as they were.
    if (chosen.empty()) {
        SweepFilterState_->setText(QStringLiteral("ни одна из %1 комбинаций не подходит; графики прежние")
                                       .arg(locale.toString(static_cast<qulonglong>(Sweep_.Combinations.size()))));
        SweepFilterState_->setToolTip(SweepFilterState_->text());
        return;
    }
    ChosenText_ = text;
    // A filter with no clauses (an empty box) shows every combination.
    if (filter.Clauses.empty()) {
        Chosen_.reset();
        SweepFilterState_->clear();
    } else {
        SweepFilterState_->setText(QStringLiteral("показано %1 из %2 комбинаций")
                                       .arg(locale.toString(static_cast<qulonglong>(chosen.size())),
                                            locale.toString(static_cast<qulonglong>(Sweep_.Combinations.size()))));
        // Chosen_ holds the indices of the combinations to draw; Chosen() passes them to
        // SweepCharts.
        Chosen_ = std::move(chosen);
    }
    HiddenLines_.clear();  // the lines are others now
    ShowSweep();
}

void TChartsWindow::ShowLogChoice(std::vector<TChartData>& charts, bool byParameter) const {
    bool fits = false;
    for (TChartData& c : charts) {
        // Each chart is told whether a log scale is asked for; the box is useful if at least one
        // chart has a y axis that can be logarithmic, or, against a parameter, an x axis that can.
        AskLogScale(c, SweepLog_->isChecked(), byParameter);
        fits = fits || LogYFits(c) || (byParameter && LogXFits(c));
    }
    // The checked state is kept while the box is disabled.
    SweepLog_->setEnabled(fits);
    SweepLog_->setToolTip(
        fits ? QStringLiteral("Логарифмическая шкала по оси Y%1; графики со значениями 0 и меньше остаются линейными")
                   .arg(byParameter ? QStringLiteral(", и по оси X, где все значения параметра больше 0") : QString())
             : QStringLiteral("Логарифмическая шкала невозможна: на каждом графике есть значения 0 и меньше"));
}

void TChartsWindow::ShowSweepLegend(const TChartData& chart) {
    QString text, tips;
    QWidget* scroll = SweepLegend_->parentWidget()->parentWidget();
    // A shaded chart colours its lines by a value, so its legend is a colour bar with the dash
    // styles instead of clickable names.
    if (!chart.ShadeTitle.empty()) {
        // A colour bar from the lowest to the highest value, and the line styles.
        double lo = INFINITY, hi = -INFINITY;
        // Low and high over every line's shade; with no lines they stay at +inf and -inf.
        for (const TChartLine& line : chart.Lines) lo = std::min(lo, line.Shade), hi = std::max(hi, line.Shade);
        text = QString::fromStdString(chart.ShadeTitle) + ": " + ChartNumberText(lo) + "&nbsp;";
        // Twenty-five blocks, coloured by ShadeColor at 0, 1/24, …, 1.
        for (int i = 0; i <= 24; ++i)
            text += QStringLiteral("<span style=\"color:%1\">&#9608;</span>").arg(ShadeColor(i / 24.0).name());
        text += "&nbsp;" + ChartNumberText(hi);
        if (chart.ShadeLog) text += QStringLiteral(" (логарифмическая шкала)");
        // Each value of the second parameter with its line style, in the order of the chart's pens.
        static const char* const styles[] = {"сплошная", "штрих", "точки", "штрихпунктир", "штрих и две точки"};
        // Dash styles repeat after five values: the seventh value (i = 6) is shown as "штрих".
        for (std::size_t i = 0; i < chart.DashNames.size(); ++i)
            text += QStringLiteral(" &nbsp; ") +
                    LocalizedNumbers(QString::fromStdString(chart.DashNames[i])).toHtmlEscaped() +
                    QStringLiteral(" (%1)").arg(QString::fromUtf8(styles[i % std::size(styles)]));
        SweepLegend_->setText(text);
        SweepLegend_->setToolTip({});
        scroll->setVisible(true);
        return;
    }
    for (std::size_t i = 0; i < chart.Lines.size(); ++i) {
        const TChartLine& line = chart.Lines[i];
        // Unnamed lines have no entry, but i still counts every line, so each link matches the
        // line's index in HiddenLines_.
        if (line.Name.empty()) continue;
        const QString name = LocalizedNumbers(QString::fromStdString(line.Name)).toHtmlEscaped();
        // %1 and %2 are filled first, then %3 with the index and %4 with the text colour: grey for
        // a hidden line, the window's text colour otherwise.
        text += QStringLiteral(
                    "<span style=\"white-space:nowrap\"><a href=\"%3\" style=\"text-decoration:none;color:%4\">"
                    "<span style=\"color:%1\">&#9473;&#9473;</span>&nbsp;%2</a></span> &nbsp; ")
                    .arg(ChartLineColor(chart, static_cast<int>(i)).name(), name)
                    .arg(i)
                    .arg(line.Hidden ? QStringLiteral("#999999") : palette().color(QPalette::WindowText).name());
        // The tooltip has one line per named line, with that line's tip after its name.
        tips += (tips.isEmpty() ? "" : "\n") +
                LocalizedNumbers(QString::fromStdString(line.Name) + ": " + QString::fromStdString(line.Tip));
    }
    if (!text.isEmpty()) tips = QStringLiteral("Щелчок по линии в легенде скрывает или показывает её\n") + tips;
    SweepLegend_->setText(text);
    SweepLegend_->setToolTip(tips);
    // Without named lines the legend's scroll area is hidden.
    scroll->setVisible(!text.isEmpty());
}

void TChartsWindow::OpenSweepAs() {
    const QString path = AskOpenFileName(this, QStringLiteral("Открыть серию или статистику мира"),
                                         QStringLiteral("CSV (*.csv);;Все файлы (*)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty()) return;
    StartOpenSweep(path);
}

void TChartsWindow::SaveGeometry() const { Settings().setValue(GeometryKey, saveGeometry()); }

// A running reader is told to stop and joined here: a std::thread still joinable when destroyed
// ends the program.
TChartsWindow::~TChartsWindow() {
    if (Load_) {
        Load_->Watch.Cancel = true;
        Load_->Thread.join();
    }
    // A hidden window already saved its geometry in hideEvent.
    if (isVisible()) SaveGeometry();
}

void TChartsWindow::hideEvent(QHideEvent* event) {
    SaveGeometry();
    QWidget::hideEvent(event);
}

void TChartsWindow::WorldBuilt(std::uint32_t seed, const TParams& params) {
    // A new world starts a fresh history; the charts are only marked stale here.
    StartHistory(History_, seed, params);
    ScheduleRefresh();
}

void TChartsWindow::TurnPlayed(const TStatsLine& line) {
    // Each played turn adds one statistics line to the history.
    AddTurn(History_, line);
    ScheduleRefresh();
}

void TChartsWindow::WorldOpened(const TWorldOrigin& origin, int turn, const std::vector<TStatsLine>& lines) {
    // A world opened from a file starts a history after its saved turn, with the lines the file
    // carried.
    StartOpenedHistory(History_, origin, turn, lines);
    ScheduleRefresh();
}

void TChartsWindow::OkPressed(const TOkPress& press) {
    // The press is recorded in the history, and so in the replay command.
    AddPress(History_, press);
    ScheduleRefresh();
}

void TChartsWindow::Open() {
    // Home gives the area the main window offers; it is used only on a first open without a saved
    // place.
    if (!Placed_ && Home) {
        // The first time, without a place kept from an earlier run: inside the area the main
        // window offers, at its right, so that what it keeps free (the turn controls) stays free.
        const QRect area = Home();
        // Frame size minus inner size is the decorations; before the first show the frame may not
        // be known yet, so the height allows for at least a title bar.
        const QSize frame = frameGeometry().size() - geometry().size();
        const QSize decorations(std::max(frame.width(), 0), std::max(frame.height(), TitleBarAllowance));
        // The window shrinks to fit the offered area but never grows.
        resize(std::min(width(), area.width() - decorations.width()),
               std::min(height(), area.height() - decorations.height()));
        // Right edge flush with the area's right edge: area.right() + 1 is the first x outside the
        // area.
        move(area.right() + 1 - width() - decorations.width(), area.top());
    }
    // Later opens leave the window wherever the user put it.
    Placed_ = true;
    // An open while minimised restores the window before showing it.
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TChartsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Charts left stale while the window was hidden are drawn now that it shows.
    RefreshIfShown();
}

QString FoldedCommand(const QString& command, const QFontMetrics& metrics, int width) {
    // The option words with their values: "--tribute 10", "--ok 3:seed=7,g=1.5".
    QStringList groups;
    // Each word starting with "--" begins a new group, and the first word begins one too. Example:
    // "quorvath-batch --seed 7 --g 1.5" gives "quorvath-batch", "--seed 7" and "--g 1.5".
    for (const QString& word : command.split(' ')) {
        if (groups.isEmpty() || word.startsWith(QStringLiteral("--")))
            groups.append(word);
        else
            groups.last() += ' ' + word;
    }
    const QString indent = QStringLiteral("    "), tail = QStringLiteral(" \\");
    QStringList lines{groups.value(0)};
    for (qsizetype i = 1; i < groups.size(); ++i) {
        const QString longer = lines.last() + ' ' + groups[i];
        // The fit is measured with the " \" a continued line would end with.
        if (metrics.horizontalAdvance(longer + tail) <= width) {
            lines.last() = longer;
        } else {
            // The shell's line continuation ends this line; the next starts indented by four
            // spaces. A group wider than the width still gets a line of its own, unbroken.
            lines.last() += tail;
            lines.append(indent + groups[i]);
        }
    }
    return lines.join('\n');
}

void TChartsWindow::ShowWorldText() {
    QString text = WorldText();
    // The replay command starts a line with the program's name; the last such line is the one
    // folded.
    const QString marker = QStringLiteral("\nquorvath-batch ");
    if (const qsizetype at = text.lastIndexOf(marker); at >= 0) {
        // Fold width is the viewport's width less the document's margin on both sides.
        const int width =
            WorldInfo_->viewport()->width() - 2 * static_cast<int>(WorldInfo_->document()->documentMargin());
        // left(at + 1) keeps the newline before the command.
        text = text.left(at + 1) + FoldedCommand(text.mid(at + 1), WorldInfo_->fontMetrics(), width);
    }
    // Only the lines that changed are rewritten, so the edit does not flicker or lose the reader's
    // selection on every refresh.
    ShowText(WorldInfo_, text);
}

void TChartsWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new width folds the command differently; before a world exists there is no text.
    if (History_.Built) ShowWorldText();
}

void TChartsWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Coming back from minimised brings the world page into view again.
    if (event->type() == QEvent::WindowStateChange) RefreshIfShown();
}

// The world's charts are drawn only where they can be seen: not behind the "Серия" tab, in a
// hidden or minimised window.
bool TChartsWindow::WorldOnScreen() const { return isVisible() && !isMinimized() && Tabs_->currentIndex() == 0; }

void TChartsWindow::RefreshIfShown() {
    // Both conditions are needed: stale charts, and a world page in sight.
    if (Dirty_ && WorldOnScreen()) RefreshNow();
}

// Turns only mark the charts stale: the refresh comes from the event loop, so a batch that does
// not hand control back pays nothing until it ends, and one that does gets at most one refresh
// every RefreshMs.
void TChartsWindow::ScheduleRefresh() {
    // Marked first, so a refresh that cannot happen now happens when the page next shows.
    Dirty_ = true;
    // A timer already running means a refresh is already coming.
    if (!WorldOnScreen() || Refresh_.isActive()) return;
    // A refresh costs at most about 3% of the time: the next waits 30 times the last one's cost.
    const qint64 gap = std::max<qint64>(RefreshMs, 30 * LastCostNs() / 1000000);
    // With no refresh yet, the whole gap counts as passed and the timer fires at once.
    const qint64 since = SinceRefresh_.isValid() ? SinceRefresh_.elapsed() : gap;
    // Only the rest of the gap is waited; a gap already over gives 0.
    Refresh_.start(static_cast<int>(std::max<qint64>(0, gap - since)));
}

qint64 TChartsWindow::LastCostNs() const {
    // The refresh's own time plus each chart's paint time since it: those paints happen later, in
    // the event loop.
    qint64 cost = RefreshNs_;
    for (int k = 0; k < StatColumnCount; ++k) cost += WorldChart(k)->PaintNs() - PaintNsAtRefresh_[k];
    return cost;
}

void TChartsWindow::BatchStarted(int lastTurn) {
    // While a batch runs, each world chart's x axis reaches at least to the batch's last turn.
    BatchEnd_ = lastTurn;
    // The batch gets its first refresh a whole gap after its start, not at its first events.
    Refresh_.stop();
    SinceRefresh_.restart();
    if (Dirty_) ScheduleRefresh();
}

// The event loop delivers posted events before it fires timers: the board's repaint, asked for
// as the batch ends, comes before the charts take the batch in.
void TChartsWindow::BatchEnded() {
    BatchEnd_ = 0;
    // A zero delay still waits for the posted events, the board's repaint among them.
    if (Dirty_ && WorldOnScreen()) Refresh_.start(0);
}

void TChartsWindow::RefreshNow() {
    // A refresh arriving sooner than the timer makes the timer's pending refresh unnecessary.
    Refresh_.stop();
    Dirty_ = false;
    QElapsedTimer cost;
    cost.start();
    for (int k = 0; k < StatColumnCount; ++k) {
        TChartView* view = WorldChart(k);
        // The counts taken here let Painted and LastCostNs tell later paints from earlier ones.
        PaintsAtRefresh_[k] = view->Paints();
        PaintNsAtRefresh_[k] = view->PaintNs();
        // The namespace-qualified call picks the free chart-data function, not the member that
        // returns a view.
        TChartData data = quorvath::WorldChart(History_.Lines, k);
        if (BatchEnd_ > 0) data.XAtLeast = BatchEnd_;
        view->SetData(std::move(data));
        // The chart is laid out now, then its scene draws what changed (a scene paints its changes
        // as soon as it takes them in). Left to the event loop, the scene would take in the new
        // points before the new layout and draw the chart twice.
        QCoreApplication::sendPostedEvents(view->chart(), QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(view->scene(), QEvent::MetaCall);
        // When nothing was painted yet, a viewport update is asked for, so Painted() can become
        // true.
        if (view->Paints() == PaintsAtRefresh_[k]) view->viewport()->update();
    }
    ShowWorldText();
    // The button is disabled for a world that cannot be replayed from its seed.
    CopyCommand_->setEnabled(!ReplayCommand(History_).empty());
    // Only this pass's time; paint time is added later by LastCostNs.
    RefreshNs_ = cost.nsecsElapsed();
    SinceRefresh_.restart();
}

bool TChartsWindow::Painted() const {
    // Stale data counts as not painted.
    if (Dirty_) return false;
    for (int k = 0; k < StatColumnCount; ++k)
        if (WorldChart(k)->Paints() == PaintsAtRefresh_[k]) return false;
    return true;
}

QString TChartsWindow::WorldText() const {
    if (!History_.Built) return QString();
    const TParams inForce = ParamsInForce(History_);
    // Example: a world opened after turn 50 with 10 lines since shows 60 turns played.
    const long turn = History_.FirstTurn + static_cast<long>(History_.Lines.size());
    QString text = QStringLiteral("Зерно: %1    сыграно ходов: %2\n").arg(History_.Seed).arg(turn);
    if (History_.FirstTurn > 0)
        text += QStringLiteral("Мир открыт из файла: графики начинаются после хода %1\n").arg(History_.FirstTurn);
    for (const TOkPress& press : History_.Presses)
        text += QStringLiteral("«Ок» после хода %1 (зерно %2)\n").arg(press.Turn).arg(press.Seed);
    for (int k = 0; k < ParamOptionCount; ++k) {
        const TParamOption& o = ParamOptions[k];
        // In the window's number format; the command below keeps the full stop the shell needs.
        const QString value = o.Real ? QLocale().toString(inForce.*o.Real, 'g', QLocale::FloatingPointShortest)
                                     : QString::number(inForce.*o.Whole);
        // Two parameters per line: odd k ends the line, even k is followed by spaces.
        text += QString::fromUtf8(ParamTitle(k)) + " (" + o.Option + "): " + value + (k % 2 ? "\n" : "    ");
    }
    text += QString::fromStdString(VersionLine("quorvath")) + "\n";
    const std::string command = ReplayCommand(History_);
    // An empty command means this world cannot be replayed from its seed.
    if (command.empty())
        text += QStringLiteral(
            "Этот мир открыт из файла, генератор которого был задан заново, поэтому по зерну его не воспроизвести; "
            "его можно сохранить и открыть снова («Сохранить мир…», Ctrl+S).");
    else
        text += QStringLiteral("Повторить этот мир без окна:\n") + QString::fromStdString(command);
    return text;
}

TProvenance TChartsWindow::WorldSource() const {
    // An empty provenance before any world is built.
    if (!History_.Built) return {};
    return WorldProvenance(History_.Seed, ParamsInForce(History_),
                           History_.FirstTurn + static_cast<int>(History_.Lines.size()), ReplayCommand(History_),
                           "quorvath");
}

std::optional<std::string> TChartsWindow::ExportWorld(const QString& path) const {
    // Built from the history's lines, not from the views, and without a log-scale choice.
    return ExportCharts(path, WorldCharts(History_.Lines), WorldCsv(History_.Lines), WorldSource());
}

std::optional<std::string> TChartsWindow::ExportSweep(const QString& path) const {
    const std::string file = path.toStdString();
    if (SeriesIsWorld()) {
        std::vector<TChartData> world = WorldCharts(SeriesWorld_);
        // The same scale choice as on screen, since the charts are made again here.
        for (TChartData& c : world) AskLogScale(c, SweepLog_->isChecked(), false);
        return ExportCharts(path, world, WorldCsv(SeriesWorld_),
                            StatsFileProvenance(SeriesPath_, SeriesWorld_, "quorvath"));
    }
    // This message is already in Russian, as ExportCharts' messages are.
    if (Sweep_.Combinations.empty()) return "«" + file + "»: файл не открыт";
    const int param = SweepBy_->currentData().toInt();
    // Made again from the sweep with the current axis, turn and filter, with tables this time, so
    // the CSV can carry them.
    const std::vector<TSweepChart> shown = SweepCharts(Sweep_, param, SweepTurn_->value(), true, Chosen());
    std::vector<TChartData> charts;
    for (const TSweepChart& c : shown) {
        charts.push_back(c.Chart);
        if (!SweepBands_->isChecked()) DropBands(charts.back());
        AskLogScale(charts.back(), SweepLog_->isChecked(), param >= 0);
    }
    // The turn is recorded only for charts against a parameter; against the turn it is 0.
    TProvenance provenance = SweepProvenance(SeriesPath_, Sweep_, param >= 0 ? SweepTurn_->value() : 0);
    // A filter in force is recorded with its text and how many combinations it showed.
    if (Chosen_)
        provenance.Fields.push_back({"shown", "Показаны",
                                     ChosenText_ + " (" + std::to_string(Chosen_->size()) + " из " +
                                         std::to_string(Sweep_.Combinations.size()) + " комбинаций)"});
    return ExportCharts(path, charts, JoinedSweepCsv(shown), provenance);
}

void TChartsWindow::ExportAs(const QString& name,
                             std::optional<std::string> (TChartsWindow::*write)(const QString&) const) {
    QString filter;
    QString path = AskSaveFileName(this, QStringLiteral("Экспорт графиков"), name,
                                   QStringLiteral("PNG (*.png);;SVG (*.svg);;CSV (*.csv)"), &filter);
    if (path.isEmpty()) return;
    // A name without a suffix takes one from the chosen filter: "PNG (*.png)" gives ".png".
    if (QFileInfo(path).suffix().isEmpty()) path += "." + filter.left(3).toLower();
    // The chosen writer runs as a member of this window; any error it returns is already in
    // Russian.
    if (auto err = (this->*write)(path))
        QMessageBox::warning(this, windowTitle(), QStringLiteral("Файл не сохранён:\n") + QString::fromStdString(*err));
}

}  // namespace quorvath
