// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "display/inspect.h"

#include <cmath>
#include <cstdlib>

#include "display/board.h"
#include "text/number_text.h"
#include "world/numeric.h"

namespace quorvath {

// The move must be strictly more than 2: a move of 2 on both axes gives false, and a move of 3 on
// one axis gives true.
bool MovedEnough(int lastX, int lastY, int x, int y) { return std::abs(lastX - x) > 2 || std::abs(lastY - y) > 2; }

// This scans ids 1..CellSlots-1 against the centres PaintBoard stored, so it is meaningful only
// after a paint. With CellSize 50, a point 49 pixels from a centre hits and one 50 away does not.
// Where hit circles overlap, the lower id wins. Id 0 is never scanned, so 0 means no cell.
int HitTest(const TWorld& w, int x, int y) {
    const int r = w.Params.CellSize;
    for (int i = 1; i < CellSlots; ++i) {
        const int dx = x - w.Cells[i].X;
        const int dy = y - w.Cells[i].Y;
        if (dx * dx + dy * dy < r * r) return i;
    }
    return 0;
}

namespace {

QString YesNo(bool v) { return v ? QStringLiteral("Да") : QStringLiteral("Нет"); }

// Rounds half up to a whole number: 2.5 gives 3, and -2.5 gives -2.
long double Whole(long double v) { return std::floor(v + 0.5); }

}  // namespace

// The lines come in a fixed order, each ended by a line feed. The vassal line appears only when
// VassalCount > 0. Altruism is rounded to 0.1, Reserve and the utilities to 0.01, and population
// and GDP to whole numbers. Welfare is Gdp / Population to 0.01.
QString HoverText(const TWorld& w, int cell) {
    const TCell& c = w.Cells[cell];
    QString s;
    s += QStringLiteral("Номер клетки") + IntToStr(c.Id) + '\n';
    s += QStringLiteral("Столица ") + IntToStr(c.Capital) + '\n';
    s += QStringLiteral("В союзе ") + YesNo(c.InAlliance) + '\n';
    s += QStringLiteral("Альтруизм=") + FloatToStr(To01(c.Altruism)) + '\n';
    s += QStringLiteral("Жестокость=") + IntToStr(c.Cruelty) + '\n';
    s += QStringLiteral("Ресурсы=") + FloatToStr(To001(c.Reserve)) + '\n';
    s += QStringLiteral("Запасы ресурсов=") + IntToStr(c.Resources) + '\n';
    s += QStringLiteral("Культурный маркер=") + IntToStr(c.Marker) + '\n';
    s += QStringLiteral("Население=") + FloatToStr(Whole(c.Population)) + '\n';
    s += QStringLiteral("ВВП=") + FloatToStr(Whole(c.Gdp)) + '\n';
    s += QStringLiteral("Сила внеш. влияния=") + FloatToStr(c.Influence) + '\n';
    if (c.VassalCount > 0) s += QStringLiteral("кол-во вассалов = ") + IntToStr(c.VassalCount) + '\n';
    s += QStringLiteral("Благосостояние=") + FloatToStr(To001(static_cast<ld>(c.Gdp) / c.Population)) + '\n';
    s += QStringLiteral("Полезность союза=") + FloatToStr(To001(c.AllianceUtility)) + '\n';
    s += QStringLiteral("Полезность войны=") + FloatToStr(To001(c.WarUtility)) + '\n';
    s += QStringLiteral("Полезность безделья=") + FloatToStr(To001(c.IdleUtility)) + '\n';
    return s;
}

// Capital shows "Да" when the cell is its own capital, otherwise the capital's id. Welfare is the
// only rounded value. The last three fields are world parameters, so they are the same for every
// cell.
TDataView DataViewOf(const TWorld& w, int cell) {
    const TCell& c = w.Cells[cell];
    TDataView v;
    v.Capital = c.Id == c.Capital ? QStringLiteral("Да") : IntToStr(c.Capital);
    v.InAlliance = YesNo(c.InAlliance);
    v.Altruism = FloatToStr(c.Altruism);
    v.Cruelty = IntToStr(c.Cruelty);
    v.Resources = IntToStr(c.Resources);
    v.Reserve = FloatToStr(c.Reserve);
    v.Marker = IntToStr(c.Marker);
    v.Influence = FloatToStr(c.Influence);
    v.Population = FloatToStr(c.Population);
    v.Gdp = FloatToStr(c.Gdp);
    v.Welfare = FloatToStr(To001(static_cast<ld>(c.Gdp) / c.Population));
    v.ResourceSpread = IntToStr(w.Params.ResourceSpread);
    v.ResourceMean = IntToStr(w.Params.ResourceMean);
    v.TributePercent = FloatToStr(w.Params.TributePercent);
    return v;
}

}  // namespace quorvath
