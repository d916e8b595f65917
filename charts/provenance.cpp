// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "charts/provenance.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <set>

#include "batch/parameters.h"
#include "batch/trace.h"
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

}  // namespace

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
    for (const TProvenanceField& f : p.Fields) s += (s.isEmpty() ? "" : "; ") + Text(f.Label) + ": " + Text(f.Value);
    return s;
}

QStringList CaptionLines(const TProvenance& p, int width) {
    QStringList lines;
    if (p.Empty()) return lines;
    const QFontMetricsF metrics(CaptionFont());
    const qreal room = std::max(width - 2 * CaptionPadding, 1);
    QString line;
    QStringList words;
    // A word wider than the line (a long list of values) is broken where the line ends.
    for (QString word : CaptionText(p).split(' ', Qt::SkipEmptyParts)) {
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
