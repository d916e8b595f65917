// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "charts/provenance.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>

#include "batch/parameters.h"
#include "batch/trace.h"
#include "batch/value_list.h"
#include "version/version.h"

namespace quorvath {

namespace {

QString Text(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The version and revision close every provenance.
void AddVersion(TProvenance& p, const std::string& program) {
    p.Fields.push_back({"software", "Программа", program + " " + ProjectVersion});
    p.Fields.push_back({"revision", "Ревизия", SourceRevision});
}

std::string WorldParameters(const TParams& params) {
    std::string s;
    for (const TParamOption& o : ParamOptions) {
        if (!s.empty()) s += ' ';
        s += o.Column;
        s += '=';
        s += ParamText(params, o);
    }
    return s;
}

// Every parameter of a sweep with the values it takes, in the order of the options:
// "tribute=10 g=1,2 ...".
std::string SweepParameters(const TSweepData& sweep) {
    std::vector<double> values[ParamOptionCount];
    for (const TCombination& c : sweep.Combinations)
        for (int k = 0; k < ParamOptionCount; ++k) values[k].push_back(c.Params[k]);
    return ParameterValuesText(values);
}

// The file's name without its folders: the caption names the data, not the user's disk.
std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string XmlEscaped(const std::string& s) { return Text(s).toHtmlEscaped().toStdString(); }

// The caption lists at most this many values, files or words of a list; a longer list is written
// shorter, and the command at most this long. The fields themselves (metadata, the .json) keep
// everything.
constexpr std::size_t ListedValues = 6;
constexpr std::size_t CaptionCommandLength = 300;

std::vector<std::string> Split(const std::string& s, char by) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at; (at = s.find(by, start)) != std::string::npos; start = at + 1)
        parts.push_back(s.substr(start, at - start));
    parts.push_back(s.substr(start));
    return parts;
}

// The words of a command line as a POSIX shell splits it, each kept as written (quotes and all):
// "--out 'a b.csv'" is two words.
std::vector<std::string> ShellWords(const std::string& s) {
    std::vector<std::string> words(1);
    bool quoted = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == ' ' && !quoted) {
            words.emplace_back();
            continue;
        }
        if (s[i] == '\'') quoted = !quoted;
        words.back() += s[i];
        if (s[i] == '\\' && !quoted && i + 1 < s.size()) words.back() += s[++i];
    }
    return words;
}

std::string Joined(const std::vector<std::string>& words) {
    std::string s;
    for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
    return s;
}

// "1 значение", "3 значения", "25 значений"; files likewise.
std::string Counted(std::size_t n, const char* one, const char* few, const char* many) {
    const std::size_t last = n % 10, lastTwo = n % 100;
    const char* word = last == 1 && lastTwo != 11                                 ? one
                       : last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14) ? few
                                                                                  : many;
    return std::to_string(n) + " " + word;
}

// The values of a list as the batch tool reads it (seeds, or reals), or nothing for a text it
// refuses.
std::optional<std::vector<double>> ListValues(const std::string& list, bool seeds) {
    if (seeds) {
        std::vector<std::uint32_t> values;
        if (ParseSeedValues(list, values)) return std::nullopt;
        return std::vector<double>(values.begin(), values.end());
    }
    std::vector<double> values;
    if (ParseRealValues(list, values)) return std::nullopt;
    return values;
}

// The range start:end:step that the batch tool reads as exactly `values` in their order, or "".
// The step is the shortest decimal (of at most 17 digits) whose range gives every value's double.
std::string RangeOf(const std::vector<double>& values, bool seeds) {
    if (values.size() < 3) return "";
    const double first = values.front(), last = values.back();
    const std::string ends = ShortestDouble(first) + ":" + ShortestDouble(last) + ":";
    const long double step = (static_cast<long double>(last) - first) / static_cast<long double>(values.size() - 1);
    for (int digits = 1; digits <= 17; ++digits) {
        char text[64];
        std::snprintf(text, sizeof text, "%.*Lg", digits, step);
        const std::string range = ends + text;
        unsigned long long count = 0;
        if ((seeds ? CountSeedValues(range, count) : CountRealValues(range, count)) || count != values.size()) continue;
        if (ListValues(range, seeds) == values) return range;
    }
    return "";
}

// A comma list of values: as it is when short; else the range that gives the same values, or its
// first, second and last items and the number of values.
std::string ShortList(const std::string& list, bool seeds) {
    const std::vector<std::string> items = Split(list, ',');
    if (items.size() <= ListedValues) return list;
    const std::optional<std::vector<double>> values = ListValues(list, seeds);
    if (!values) return list;
    const bool single = std::none_of(items.begin(), items.end(), [seeds](const std::string& item) {
        return item.find(':') != std::string::npos || (seeds && item.find('-') != std::string::npos);
    });
    if (single)
        if (std::string range = RangeOf(*values, seeds); !range.empty()) return range;
    return items[0] + ", " + items[1] + ", … " + items.back() + " (" +
           Counted(values->size(), "значение", "значения", "значений") + ")";
}

// Words after the first `from` of `words`: a run of more than ListedValues of them that are not
// options, as its first two, its last and their number.
void ShortRun(std::vector<std::string>& words, std::size_t from) {
    std::size_t end = from;
    while (end < words.size() && !words[end].starts_with("-")) ++end;
    if (end - from <= ListedValues) return;
    const std::size_t n = end - from;
    words[from + 1] += " … " + words[end - 1] + " (" + Counted(n, "файл", "файла", "файлов") + ")";
    words.erase(words.begin() + static_cast<std::ptrdiff_t>(from) + 2,
                words.begin() + static_cast<std::ptrdiff_t>(end));
}

// A command line for the caption: long value lists and lists of files shortened, then cut at a
// word if it is still too long.
std::string ShortCommand(const std::string& command) {
    std::vector<std::string> words = ShellWords(command);
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (words[i - 1] == "--merge") ShortRun(words, i);
        if (words[i].find(',') != std::string::npos) words[i] = ShortList(words[i], words[i - 1] == "--seeds");
    }
    const std::string s = Joined(words);
    if (s.size() <= CaptionCommandLength) return s;
    const std::size_t cut = s.rfind(' ', CaptionCommandLength);
    return s.substr(0, cut == std::string::npos || cut == 0 ? CaptionCommandLength : cut) +
           " … (целиком — в метаданных)";
}

}  // namespace

std::string CaptionValue(const std::string& key, const std::string& value) {
    if (key == "parameters") {
        std::string s;
        for (const std::string& word : Split(value, ' ')) {
            const std::size_t equals = word.find('=');
            s += (s.empty() ? "" : " ") +
                 (equals == std::string::npos ? word
                                              : word.substr(0, equals + 1) + ShortList(word.substr(equals + 1), false));
        }
        return s;
    }
    if (key == "seeds") return ShortList(value, true);
    if (key == "command") return ShortCommand(value);
    if (key == "shards") {
        std::vector<std::string> words = ShellWords(value);
        ShortRun(words, 0);
        return Joined(words);
    }
    return value;
}

// A named font at a size in pixels: an SVG renderer other than Qt's finds the same font and size,
// where a generic one would fall back to its own.
QFont CaptionFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

namespace {

constexpr int CaptionPadding = 6;

}  // namespace

TProvenance WorldProvenance(std::uint32_t seed, const TParams& params, int turn, const std::string& command,
                            const std::string& program) {
    TProvenance p;
    p.Fields.push_back({"seed", "Зерно", std::to_string(seed)});
    p.Fields.push_back({"turn", "Ход", std::to_string(turn)});
    p.Fields.push_back({"parameters", "Параметры", WorldParameters(params)});
    if (!command.empty()) p.Fields.push_back({"command", "Повторить", command});
    AddVersion(p, program);
    return p;
}

TProvenance SweepProvenance(const std::string& file, const TSweepData& sweep, int turn) {
    TProvenance p;
    p.Fields.push_back({"sweep", "Серия",
                        BaseName(file) + ", прогонов " + std::to_string(sweep.Runs) + ", комбинаций " +
                            std::to_string(sweep.Combinations.size())});
    if (turn > 0) p.Fields.push_back({"turn", "Ход", std::to_string(turn)});
    p.Fields.push_back({"parameters", "Параметры", SweepParameters(sweep)});
    // The program that made the data, not the one that draws it.
    const TProvenance made = ReadProvenanceFile(file);
    for (const TProvenanceField& f : made.Fields)
        if (f.Key != "table" && f.Key != "parameters") p.Fields.push_back(f);
    if (made.Empty())
        p.Fields.push_back({"provenance", "Происхождение",
                            "неизвестно: рядом нет " + BaseName(SidecarPath(file)) +
                                " с командой, версией и ревизией, которыми получены данные"});
    return p;
}

TProvenance StatsFileProvenance(const std::string& file, const std::vector<TStatsLine>& lines,
                                const std::string& program) {
    TProvenance p;
    p.Fields.push_back({"statistics", "Статистика мира", BaseName(file)});
    p.Fields.push_back({"turn", "Ход", std::to_string(lines.empty() ? 0 : lines.back().Turn)});
    AddVersion(p, program);
    return p;
}

TProvenance InputProvenance(const std::string& file, const TPlotInput& input, int turn, const std::string& program) {
    return input.IsSweep ? SweepProvenance(file, input.Sweep, turn) : StatsFileProvenance(file, input.World, program);
}

QString CaptionText(const TProvenance& p) {
    QString s;
    for (const TProvenanceField& f : p.Fields)
        s += (s.isEmpty() ? "" : "; ") + Text(f.Label) + ": " + Text(CaptionValue(f.Key, f.Value));
    return s;
}

QStringList CaptionLines(const TProvenance& p, int width) {
    QStringList lines;
    if (p.Empty()) return lines;
    const QFontMetricsF metrics(CaptionFont());
    const qreal room = std::max(width - 2 * CaptionPadding, 1);
    QString line;
    // A field's label stays with the first word of its value, and a command's option with its
    // value, where the two fit on a line.
    QStringList units;
    const QStringList split = CaptionText(p).split(' ', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < split.size(); ++i) {
        const QString& word = split[i];
        const bool label = word.endsWith(':');
        const bool option = word.startsWith("--") && i + 1 < split.size() && !split[i + 1].startsWith('-');
        if ((label || option) && i + 1 < split.size() && metrics.horizontalAdvance(word + ' ' + split[i + 1]) <= room) {
            units.append(word + ' ' + split[++i]);
        } else {
            units.append(word);
        }
    }
    QStringList words;
    // A word wider than the line (a long list of values) is broken where the line ends.
    for (QString word : units) {
        while (metrics.horizontalAdvance(word) > room && word.size() > 1) {
            qsizetype fits = 1;
            while (fits < word.size() && metrics.horizontalAdvance(word.left(fits + 1)) <= room) ++fits;
            words.append(word.left(fits));
            word.remove(0, fits);
        }
        words.append(word);
    }
    for (const QString& word : words) {
        const QString wider = line.isEmpty() ? word : line + ' ' + word;
        if (!line.isEmpty() && metrics.horizontalAdvance(wider) > room) {
            lines.append(line);
            line = word;
        } else {
            line = wider;
        }
    }
    if (!line.isEmpty()) lines.append(line);
    return lines;
}

QList<QRectF> CaptionBoxes(const TProvenance& p, const QRect& area) {
    QList<QRectF> boxes;
    const QFontMetricsF metrics(CaptionFont());
    const QStringList lines = CaptionLines(p, area.width());
    for (int i = 0; i < lines.size(); ++i)
        boxes.append(QRectF(area.left() + CaptionPadding, area.top() + CaptionPadding + i * metrics.lineSpacing(),
                            metrics.horizontalAdvance(lines[i]), metrics.height()));
    return boxes;
}

int CaptionHeight(const TProvenance& p, int width) {
    if (p.Empty()) return 0;
    const QFontMetricsF metrics(CaptionFont());
    return static_cast<int>(std::ceil(CaptionLines(p, width).size() * metrics.lineSpacing())) + 2 * CaptionPadding;
}

// Each line is a text of its own at its own place (one <text> element each in an SVG).
void DrawCaption(QPainter& painter, const TProvenance& p, const QRect& area) {
    if (p.Empty()) return;
    painter.save();
    painter.setFont(CaptionFont());
    painter.setPen(QColor(60, 60, 60));
    const QFontMetricsF metrics(CaptionFont());
    const QStringList lines = CaptionLines(p, area.width());
    const QList<QRectF> boxes = CaptionBoxes(p, area);
    for (int i = 0; i < lines.size(); ++i)
        if (boxes[i].bottom() <= area.bottom() + 1)
            painter.drawText(QPointF(boxes[i].left(), boxes[i].top() + metrics.ascent()), lines[i]);
    painter.restore();
}

void SetImageText(QImage& image, const TProvenance& p) {
    if (p.Empty()) return;
    for (const TProvenanceField& f : p.Fields) image.setText(Text(f.Key), Text(f.Value));
    image.setText(QStringLiteral("Description"), CaptionText(p));
}

std::string WithSvgMetadata(const std::string& svg, const TProvenance& p) {
    if (p.Empty()) return svg;
    const std::size_t open = svg.find("<svg");
    const std::size_t end = open == std::string::npos ? open : svg.find('>', open);
    if (end == std::string::npos) return svg;
    std::string meta = "\n<metadata>\n<provenance xmlns=\"urn:quorvath:provenance\">\n";
    for (const TProvenanceField& f : p.Fields)
        meta += "<field key=\"" + XmlEscaped(f.Key) + "\">" + XmlEscaped(f.Value) + "</field>\n";
    meta += "</provenance>\n</metadata>";
    return svg.substr(0, end + 1) + meta + svg.substr(end + 1);
}

}  // namespace quorvath
