// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// Looking at one cell: the hover panel's hit test and text, and the texts of the data view.
#pragma once

#include <QString>

#include "world/world.h"

namespace quorvath {

// True when the pointer has moved more than 2 pixels along either axis since the last refresh.
bool MovedEnough(int lastX, int lastY, int x, int y);

// The first cell, in id order, whose centre lies closer than CellSize to (x, y); 0 for none.
int HitTest(const TWorld& w, int x, int y);

// The hover panel's lines for a cell, each ended by a line feed.
QString HoverText(const TWorld& w, int cell);

// The texts the data view shows for a cell.
struct TDataView {
    QString Capital;         // capitalLabel
    QString InAlliance;      // allianceLabel
    QString Altruism;        // altruismEdit
    QString Cruelty;         // crueltyEdit
    QString Resources;       // resourcesEdit
    QString Reserve;         // reserveEdit
    QString Marker;          // markerEdit
    QString Influence;       // influenceEdit
    QString Population;      // populationEdit
    QString Gdp;             // gdpEdit
    QString Welfare;         // welfareEdit
    QString ResourceSpread;  // resourceSpreadEdit
    QString ResourceMean;    // resourceMeanEdit
    QString TributePercent;  // tributeEdit
};

TDataView DataViewOf(const TWorld& w, int cell);

}  // namespace quorvath
