// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "batch/trace.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace quorvath {

char* ShortestDoubleTo(char* out, double v) {
    // The magnitude is checked first: converting a double beyond the range of long long (or not a
    // number) is undefined. Below 2^53 the truncation is exact wherever v is whole.
    if (!(std::fabs(v) < 0x1p53)) {
        // A whole number beyond a 64-bit integer in the exponent form, which the fixed form can
        // be no shorter than by a character or two: tools that read such a column (pandas, R)
        // take a long run of digits for an integer they cannot hold and keep the column as text.
        if (std::isfinite(v) && std::fabs(v) >= 0x1p63)
            return std::to_chars(out, out + 32, v, std::chars_format::scientific).ptr;
        return std::to_chars(out, out + 32, v).ptr;
    }
    const long long whole = static_cast<long long>(v);
    if (v == static_cast<double>(whole)) {
        // A whole number is written as the integer, exactly as the general conversion writes it:
        // its shortest digits are its own without trailing zeros, and the fixed form is taken
        // unless the scientific one (d.ddde+XX) is shorter.
        if (whole == 0) {
            if (std::signbit(v)) *out++ = '-';
            *out++ = '0';
            return out;
        }
        int digits = 0, zeros = 0;
        for (long long m = whole < 0 ? -whole : whole; m != 0; m /= 10, ++digits)
            if (m % 10 == 0 && zeros == digits) ++zeros;
        const int kept = digits - zeros;
        if (digits <= kept + (kept > 1 ? 1 : 0) + 4) return std::to_chars(out, out + 24, whole).ptr;
        return std::to_chars(out, out + 32, v).ptr;
    }
    // Money and resources are mostly hundredths: where v is the double nearest to n/100, the
    // decimal n/100 reads back as v, and below 2^40 (where doubles lie less than 0.005 apart) no
    // other decimal of two places does, nor one with fewer digits, so it is the shortest. Not
    // whole, it is shorter in the fixed form than in the scientific one.
    if (std::fabs(v) < 0x1p40) {
        const double scaled = v * 100;
        const long long n = static_cast<long long>(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
        if (static_cast<double>(n) / 100 == v) {
            const long long m = n < 0 ? -n : n;
            if (n < 0) *out++ = '-';
            out = std::to_chars(out, out + 16, m / 100).ptr;
            *out++ = '.';
            *out++ = static_cast<char>('0' + m / 10 % 10);
            if (m % 10 != 0) *out++ = static_cast<char>('0' + m % 10);
            return out;
        }
    }
    return std::to_chars(out, out + 32, v).ptr;
}

std::string ShortestDouble(double v) {
    char buf[32];
    return std::string(buf, ShortestDoubleTo(buf, v));
}

std::string TraceHeader() {
    return "turn,cell,capital,resources,reserve,altruism,cruelty,marker,influence,population,gdp,"
           "in_alliance,is_vassal,has_vassals,vassal_count,ally_count,conquered,at_war,action,"
           "war_utility,war_target,alliance_utility,alliance_target,idle_utility,discontent\n";
}

namespace {

// A whole number in decimal; the trace's are mostly cell ids, counts and flags below 100.
char* WholeTo(char* out, long v) {
    if (v >= 0 && v < 10) {
        *out++ = static_cast<char>('0' + v);
        return out;
    }
    if (v >= 10 && v < 100) {
        *out++ = static_cast<char>('0' + v / 10);
        *out++ = static_cast<char>('0' + v % 10);
        return out;
    }
    return std::to_chars(out, out + 24, v).ptr;
}

}  // namespace

void TakeTraceCells(const TWorld& w, TTraceCells& cells) {
    cells.Turn = w.TurnCount;
    for (int i = 1; i < CellSlots; ++i) {
        const TCell& C = w.Cells[i];
        cells.Cell[i] = {C.Capital,     C.Resources,     C.Cruelty,     C.Marker,      C.Reserve,
                         C.Altruism,    C.Influence,     C.Population,  C.Gdp,         C.InAlliance,
                         C.IsVassal,    C.HasVassals,    C.Conquered,   C.AtWar,       C.VassalCount,
                         C.AllyCount,   C.Action,        C.WarTarget,   C.AllianceTarget, C.WarUtility,
                         C.AllianceUtility, C.IdleUtility, C.Discontent};
    }
}

std::string TraceRows(const TWorld& w) {
    TTraceCells cells;
    TakeTraceCells(w, cells);
    return TraceRows(cells);
}

std::string TraceRows(const TTraceCells& cells) {
    std::string text;
    AppendTraceRows(cells, text);
    return text;
}

void AppendTraceRows(const TTraceCells& w, std::string& text) {
    // The rows are written into one buffer, large enough for 37 rows of the longest fields: 16
    // whole numbers (the room WholeTo asks for, 24 characters), 9 doubles (ShortestDoubleTo's
    // 32) and the separators.
    constexpr std::size_t RowRoom = 16 * 24 + 9 * 32 + 25;
    char buffer[CellCount * RowRoom];
    char turn[24];
    const std::size_t turnLength = static_cast<std::size_t>(WholeTo(turn, w.Turn) - turn);
    // Numbers are written straight into the row text: the shortest double that reads back the
    // same, and whole numbers in decimal.
    char* out = buffer;
    auto num = [&out](double v) {
        out = ShortestDoubleTo(out, v);
        *out++ = ',';
    };
    auto whole = [&out](long v) {
        out = WholeTo(out, v);
        *out++ = ',';
    };
    for (int i = 1; i < CellSlots; ++i) {
        const TTraceCell& C = w.Cell[i];
        std::memcpy(out, turn, turnLength);
        out += turnLength;
        *out++ = ',';
        whole(i);
        whole(C.Capital);
        whole(C.Resources);
        num(C.Reserve);
        num(C.Altruism);
        whole(C.Cruelty);
        whole(C.Marker);
        num(C.Influence);
        num(C.Population);
        num(C.Gdp);
        whole(C.InAlliance);
        whole(C.IsVassal);
        whole(C.HasVassals);
        whole(C.VassalCount);
        whole(C.AllyCount);
        whole(C.Conquered);
        whole(C.AtWar);
        whole(C.Action);
        num(C.WarUtility);
        whole(C.WarTarget);
        num(C.AllianceUtility);
        whole(C.AllianceTarget);
        num(C.IdleUtility);
        out = ShortestDoubleTo(out, C.Discontent);
        *out++ = '\n';
    }
    text.append(buffer, out);
}

}  // namespace quorvath
