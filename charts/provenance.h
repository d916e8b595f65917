// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// Where an exported result came from: the seed or the sweep, the parameters, the turn, the
// program's version and source revision. Every picture carries it as a caption and as metadata
// (PNG text chunks, an SVG <metadata> element); a CSV table gets it in a JSON file beside it, so
// the table itself stays plain CSV.
#pragma once

#include <QFont>
#include <QImage>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

#include "batch/provenance_file.h"
#include "charts/sweep_data.h"
#include "world/world.h"

class QPainter;

namespace quorvath {

// One world built from `seed` and `params` at `turn` (the turns played), with the command that
// replays it headless ("" when the seed no longer does).
TProvenance WorldProvenance(std::uint32_t seed, const TParams& params, int turn, const std::string& command,
                            const std::string& program);

// A sweep read from `file`: its runs and combinations, every parameter's values, and `turn` when
// the charts stand at one turn (0: the charts follow the turns). Then what the provenance file
// beside it (SidecarPath) tells: the command, the seeds, the program and revision that made the
// data, the times and the host; a sweep file without one is said to be of unknown origin.
TProvenance SweepProvenance(const std::string& file, const TSweepData& sweep, int turn);

// One world's statistics read from `file` (a window TMPn.csv or a batch --stats file).
TProvenance StatsFileProvenance(const std::string& file, const std::vector<TStatsLine>& lines,
                                const std::string& program);

// What quorvath-plot read from `file`: a sweep (at `turn` when its charts stand at one turn, 0
// when they follow the turns) or one world's statistics.
TProvenance InputProvenance(const std::string& file, const TPlotInput& input, int turn, const std::string& program);

// A field's value as the caption shows it: a parameter's or the seeds' long list of values as the
// range that gives them (start:end:step) or as "first, second, … last (N значений)", a long list
// of files as its first two, last and number, a command with such lists shortened and cut at a
// word beyond a few lines. Exact, never rounded: the whole value stays in the metadata.
std::string CaptionValue(const std::string& key, const std::string& value);

// The caption under a picture: "Label: value" for every field (as CaptionValue shows it),
// separated by "; ".
QString CaptionText(const TProvenance& p);

// The height a caption takes under a picture `width` pixels wide (0 for no provenance), and the
// caption drawn there: `area` is the strip below the picture.
// The caption's font: a named one at a fixed pixel size.
QFont CaptionFont();

// The caption is set in CaptionFont, broken at spaces into lines.
int CaptionHeight(const TProvenance& p, int width);
void DrawCaption(QPainter& painter, const TProvenance& p, const QRect& area);
QStringList CaptionLines(const TProvenance& p, int width);
// Where each line of the caption lies in `area`.
QList<QRectF> CaptionBoxes(const TProvenance& p, const QRect& area);

// PNG text chunks: one per field, by its key, and "Description" with the whole caption.
void SetImageText(QImage& image, const TProvenance& p);

// `svg` with a <metadata> element holding every field, right after its opening <svg> tag.
std::string WithSvgMetadata(const std::string& svg, const TProvenance& p);

}  // namespace quorvath
