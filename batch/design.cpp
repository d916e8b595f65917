// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "batch/design.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "batch/merge.h"
#include "batch/trace.h"
#include "batch/value_list.h"

namespace quorvath {

namespace {

// The largest design read; a design of more points is meant for shards of a sweep, not one file.
constexpr std::size_t MaxDesignBytes = std::size_t{1} << 30;

// The longest line of a design, as of any CSV file the tools read: a point of every parameter
// with its row name takes a third of it.
constexpr std::size_t MaxDesignLineBytes = MaxRowBytes;

std::string LineTooLong(const std::string& name, long lineNo) {
    return name + ":" + std::to_string(lineNo) + ": the line is longer than " + std::to_string(MaxDesignLineBytes) +
           " bytes";
}

std::string ParamColumns() {
    std::string s;
    for (const TParamOption& o : ParamOptions) s += (s.empty() ? "" : ", ") + std::string(o.Column);
    return s;
}

// A parameter named by its column ("resource_mean") or its option without the dashes.
int FindDesignColumn(const std::string& name) {
    for (int k = 0; k < ParamOptionCount; ++k)
        if (name == ParamOptions[k].Column) return k;
    return name.empty() ? -1 : FindParamOption("--" + name);
}

std::string Trimmed(const std::string& s) {
    const std::size_t from = s.find_first_not_of(" \t");
    if (from == std::string::npos) return "";
    return s.substr(from, s.find_last_not_of(" \t") - from + 1);
}

// The fields of one line: comma-separated, a field in double quotes may hold commas and "" for a
// quote, and nothing but blanks after its closing quote. Returns an error text.
std::optional<std::string> SplitCsvLine(const std::string& line, std::vector<std::string>& fields) {
    fields.clear();
    std::string field;
    bool quoted = false, wasQuoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (wasQuoted && !quoted && c != ',') {
            if (c == ' ' || c == '\t') continue;
            return std::string("a quoted field has more after its closing quote");
        }
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"' && Trimmed(field).empty()) {
            quoted = wasQuoted = true;
            field.clear();
        } else if (c == ',') {
            fields.push_back(wasQuoted ? field : Trimmed(field));
            field.clear();
            wasQuoted = false;
        } else {
            field += c;
        }
    }
    fields.push_back(wasQuoted ? field : Trimmed(field));
    if (quoted) return std::string("a quoted field is not closed");
    return std::nullopt;
}

// An error text about a cell, with the cell as a message shows it: cut, control bytes written out.
std::string Shown(std::string err, const std::string& cell) {
    const std::string quoted = "'" + cell + "'";
    if (const std::size_t at = err.find(quoted); at != std::string::npos)
        err.replace(at, quoted.size(), "'" + VisibleText(cell) + "'");
    return err;
}

// One value of parameter k, with the batch tool's checks and texts.
std::optional<std::string> ParseDesignValue(int k, const std::string& text, double& out) {
    // A cell is one number: no range, and no list, which a decimal comma ("1,5") would make.
    if (text.find(':') != std::string::npos) return "'" + text + "' is not a number";
    if (text.find(',') != std::string::npos)
        return "'" + text + "' is not one number (the decimal point is '.', and a cell holds one value)";
    std::vector<double> reals;
    const auto realError = ParseRealValues(text, reals);
    if (ParamOptions[k].Real) {
        if (realError) return realError;
        out = reals.front();
        return std::nullopt;
    }
    std::vector<long long> whole;
    const auto wholeError = ParseWholeValues(text, INT_MIN, INT_MAX, whole);
    if (!wholeError) {
        out = static_cast<double>(whole.front());
        return std::nullopt;
    }
    // "7.0", as pandas writes a whole number in a column of reals.
    if (!realError && std::trunc(reals.front()) == reals.front() && reals.front() >= INT_MIN &&
        reals.front() <= INT_MAX) {
        out = reals.front();
        return std::nullopt;
    }
    return wholeError;
}

}  // namespace

std::optional<std::string> ApplyDesign(TBatchOptions& opt, const bool (&given)[ParamOptionCount],
                                       const std::string& name, const std::string& text) {
    std::istringstream in(text);
    std::string line;
    std::vector<std::string> fields;
    std::vector<int> columns;  // the parameter of every field, -1 for the row names
    long lineNo = 0;
    bool warned[ParamOptionCount] = {};
    opt.Design.clear();
    auto at = [&] { return name + ":" + std::to_string(lineNo) + ": "; };
    while (std::getline(in, line)) {
        ++lineNo;
        if (lineNo == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > MaxDesignLineBytes) return LineTooLong(name, lineNo);
        if (Trimmed(line).empty()) continue;
        if (auto err = SplitCsvLine(line, fields)) return at() + *err;
        if (columns.empty()) {
            for (std::size_t i = 0; i < fields.size(); ++i) {
                const int k = FindDesignColumn(fields[i]);
                if (k < 0 && !(i == 0 && fields[i].empty()))
                    return at() + "unknown parameter '" + VisibleText(fields[i]) + "' (the parameters are " +
                           ParamColumns() + ")";
                for (int c : columns)
                    if (k >= 0 && c == k) return at() + "parameter '" + fields[i] + "' is named twice";
                if (k >= 0 && given[k])
                    return at() + "parameter '" + fields[i] + "' is also given on the command line (" +
                           ParamOptions[k].Option + ")";
                columns.push_back(k);
            }
            if (columns.size() == 1 && columns[0] < 0) return at() + "the header names no parameter";
            continue;
        }
        if (fields.size() != columns.size())
            return at() + std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields") +
                   " where the header has " + std::to_string(columns.size());
        TParams point = opt.Params;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const int k = columns[i];
            if (k < 0) continue;
            double v = 0;
            if (auto err = ParseDesignValue(k, fields[i], v))
                return at() + ParamOptions[k].Column + ": " + Shown(*err, fields[i]);
            if (const std::string range = OutsideMeaning(ParamOptions[k], v); !range.empty() && !warned[k]) {
                opt.Warnings.push_back(at() + ParamOptions[k].Column + ": " + ShortestDouble(v) +
                                       " is outside its range (" + range + "); it is played as given");
                warned[k] = true;
            }
            SetParam(point, ParamOptions[k], v);
        }
        opt.Design.push_back(point);
    }
    if (columns.empty()) return name + ": the design is empty";
    if (opt.Design.empty()) return name + ": the design has no points, only its header";
    for (int k = 0; k < ParamOptionCount; ++k)
        if (opt.Values[k].size() > 1)
            return std::string("option ") + ParamOptions[k].Option +
                   ": with --design, a parameter the design does not name takes one value";
    const unsigned long long seeds = opt.Seeds.empty() ? 1 : opt.Seeds.size();
    unsigned long long runs;
    if (__builtin_mul_overflow(seeds, opt.Design.size(), &runs) || runs > MaxSweepRuns)
        return "the sweep has more than 2^62 runs";
    return std::nullopt;
}

std::optional<std::string> LoadDesign(TBatchOptions& opt, const bool (&given)[ParamOptionCount]) {
    // "-": standard input, as a pipe from a sampler gives it.
    const bool standardInput = opt.DesignPath == "-";
    const std::string name = standardInput ? "standard input" : opt.DesignPath;
    std::ifstream named;
    if (!standardInput) named.open(opt.DesignPath, std::ios::binary);
    std::istream& file = standardInput ? std::cin : named;
    if (!file) return "cannot open the design file '" + opt.DesignPath + "': " + std::strerror(errno);
    std::string text;
    char buf[1 << 16];
    std::size_t lineStart = 0;  // of the line being read, in text
    long lines = 0;
    while (file.read(buf, sizeof buf) || file.gcount() > 0) {
        text.append(buf, static_cast<std::size_t>(file.gcount()));
        if (text.size() > MaxDesignBytes) return "the design file '" + name + "' is larger than 1 GiB";
        // A file without line ends (/dev/zero) is refused as soon as its line is too long.
        for (std::size_t nl; (nl = text.find('\n', lineStart)) != std::string::npos; lineStart = nl + 1) ++lines;
        if (text.size() - lineStart > MaxDesignLineBytes) return LineTooLong(name, lines + 1);
    }
    if (file.bad()) return "cannot read the design file '" + name + "': " + std::strerror(errno);
    return ApplyDesign(opt, given, name, text);
}

}  // namespace quorvath
