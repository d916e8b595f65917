// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "charts/combination_filter.h"

#include <cmath>

#include "charts/csv_input.h"

namespace quorvath {

namespace {

// One end of a range: a number, or nothing for no bound (`unbounded`).
bool ParseEnd(std::string_view text, double unbounded, double& out) {
    // A blank end is no bound: ":0.5" gives Low = -infinity and "2:" gives High = +infinity.
    // ParseReal refuses infinite numbers, so only a left-out end can be infinite.
    if (Trim(text).empty()) {
        out = unbounded;
        return true;
    }
    return ParseReal(text, out);
}

std::optional<TFilterError> ParseChoice(std::string_view text, TValueChoice& out) {
    const std::string piece(Trim(text));
    // An empty piece, as in "g=1,,2" or "g=", is NoValue; ParseClause then replaces the empty
    // Piece with the whole clause.
    if (piece.empty()) return TFilterError{TFilterError::NoValue, piece};
    const std::size_t colon = piece.find(':');
    if (colon == std::string::npos) {
        // Without a colon the piece is a single value with Low == High, so "0.5" matches only a
        // value exactly equal to 0.5.
        if (!ParseReal(piece, out.Low)) return TFilterError{TFilterError::BadNumber, piece};
        out.High = out.Low;
        return std::nullopt;
    }
    const std::string_view low = std::string_view(piece).substr(0, colon);
    const std::string_view high = std::string_view(piece).substr(colon + 1);
    // A second colon ("1:2:3") or a bad end reports the whole piece; ":" alone gives -inf..+inf,
    // which matches every finite value.
    if (high.find(':') != std::string_view::npos || !ParseEnd(low, -INFINITY, out.Low) ||
        !ParseEnd(high, INFINITY, out.High))
        return TFilterError{TFilterError::BadNumber, piece};
    // Equal ends are allowed, but "2:1" is refused as Backwards.
    if (out.Low > out.High) return TFilterError{TFilterError::Backwards, piece};
    return std::nullopt;
}

std::optional<TFilterError> ParseClause(std::string_view text, TFilterClause& out) {
    const std::size_t eq = text.find('=');
    // A clause without '=' is reported trimmed.
    if (eq == std::string_view::npos) return TFilterError{TFilterError::NoEquals, std::string(Trim(text))};
    const std::string name(Trim(text.substr(0, eq)));
    out.Param = FindParamColumn(name);
    if (out.Param < 0) return TFilterError{TFilterError::UnknownName, name};
    std::vector<std::string_view> pieces;
    // SplitFields keeps empty fields, so a trailing comma yields an empty piece and a NoValue
    // error.
    SplitFields(text.substr(eq + 1), ',', pieces);
    for (std::string_view piece : pieces)
        if (auto err = ParseChoice(piece, out.Choices.emplace_back())) {
            // An empty piece alone would show nothing useful, so the message quotes the whole
            // clause: "g=1,,2".
            if (err->Kind == TFilterError::NoValue) err->Piece = std::string(Trim(text));
            return err;
        }
    return std::nullopt;
}

}  // namespace

std::optional<TFilterError> ParseCombinationFilter(const std::string& text, TCombinationFilter& out) {
    // The filter is reset first so that clauses left from an earlier parse into the same object
    // are not kept.
    out = TCombinationFilter();
    std::vector<std::string_view> clauses;
    SplitFields(text, ';', clauses);
    for (std::string_view clause : clauses) {
        // Blank clauses are skipped, so a trailing ';' or an all-blank text gives no clauses, and
        // a filter with no clauses matches every combination.
        if (Trim(clause).empty()) continue;  // "g=1;" and blank text
        if (auto err = ParseClause(clause, out.Clauses.emplace_back())) {
            // On any error the whole filter is emptied again, so a failed parse never leaves half
            // of the clauses behind.
            out = TCombinationFilter();
            return err;
        }
    }
    return std::nullopt;
}

std::string FilterErrorText(const TFilterError& error) {
    switch (error.Kind) {
        case TFilterError::NoEquals:
            return "'" + error.Piece + "' is not NAME=VALUES";
        case TFilterError::UnknownName:
            return "'" + error.Piece + "' is not a parameter of a sweep file";
        case TFilterError::NoValue:
            return "'" + error.Piece + "' leaves a value out";
        case TFilterError::BadNumber:
            return "'" + error.Piece + "' is neither a number nor a range LOW:HIGH";
        case TFilterError::Backwards:
            return "the range '" + error.Piece + "' ends below its start";
    }
    // Reached only for a Kind outside the enum; the text is then empty.
    return {};
}

std::string FilterErrorTextInRussian(const TFilterError& error) {
    switch (error.Kind) {
        case TFilterError::NoEquals:
            return "«" + error.Piece + "» — не ИМЯ=ЗНАЧЕНИЯ";
        case TFilterError::UnknownName:
            return "«" + error.Piece + "» — не параметр файла серии";
        case TFilterError::NoValue:
            return "в «" + error.Piece + "» пропущено значение";
        case TFilterError::BadNumber:
            return "«" + error.Piece + "» — не число и не диапазон ОТ:ДО";
        case TFilterError::Backwards:
            return "диапазон «" + error.Piece + "» кончается раньше, чем начинается";
    }
    return {};
}

bool Matches(const TCombinationFilter& filter, const TCombination& c) {
    for (const TFilterClause& clause : filter.Clauses) {
        // Param is never negative here: ParseClause refuses a name that FindParamColumn does not
        // know.
        const double v = c.Params[clause.Param];
        bool any = false;
        // Choices within a clause are alternatives and clauses must all hold; a NaN parameter
        // value fails every comparison and so never matches.
        for (const TValueChoice& choice : clause.Choices) any = any || (choice.Low <= v && v <= choice.High);
        if (!any) return false;
    }
    return true;
}

std::vector<int> ChosenCombinations(const TSweepData& sweep, const TCombinationFilter& filter) {
    std::vector<int> ids;
    for (std::size_t i = 0; i < sweep.Combinations.size(); ++i)
        if (Matches(filter, sweep.Combinations[i])) ids.push_back(static_cast<int>(i));
    return ids;
}

}  // namespace quorvath
