#include "charts/chart_data.h"

#include "batch/trace.h"

namespace quorvath {

const TStatColumn StatColumns[StatColumnCount] = {
    {"mean_gdp", "Средний ВВП"},
    {"gdp_per_head", "ВВП на душу населения"},
    {"mean_altruism", "Средний альтруизм"},
    {"population", "Население"},
    {"dispersion", "Дисперсия ВВП на душу населения"},
    {"states", "Число государств"},
};

const char* const TurnAxisTitle = "Ход";

int FindStatColumn(const std::string& name) {
    for (int k = 0; k < StatColumnCount; ++k)
        if (name == StatColumns[k].Name) return k;
    return -1;
}

double StatValue(const TStatsLine& line, int column) {
    switch (column) {
        case 0:
            return line.MeanGdp;
        case 1:
            return line.GdpPerHead;
        case 2:
            return line.MeanAltruism;
        case 3:
            return line.Population;
        case 4:
            return line.Dispersion;
        default:
            return line.States;
    }
}

TChartData WorldChart(const std::vector<TStatsLine>& lines, int column) {
    TChartData chart;
    chart.Title = StatColumns[column].Title;
    chart.XTitle = TurnAxisTitle;
    chart.YTitle = StatColumns[column].Title;
    chart.WholeX = true;
    TChartLine& line = chart.Lines.emplace_back();
    line.X.reserve(lines.size());
    line.Y.reserve(lines.size());
    for (const TStatsLine& s : lines) {
        line.X.push_back(s.Turn);
        line.Y.push_back(StatValue(s, column));
    }
    return chart;
}

std::string WorldCsv(const std::vector<TStatsLine>& lines) {
    std::string s = "turn";
    for (const TStatColumn& c : StatColumns) s += std::string(",") + c.Name;
    s += '\n';
    for (const TStatsLine& line : lines) {
        s += std::to_string(line.Turn);
        for (int k = 0; k < StatColumnCount; ++k) s += ',' + ShortestDouble(StatValue(line, k));
        s += '\n';
    }
    return s;
}

std::string WorldColumnCsv(const std::vector<TStatsLine>& lines, int column) {
    std::string s = std::string("turn,") + StatColumns[column].Name + '\n';
    for (const TStatsLine& line : lines)
        s += std::to_string(line.Turn) + ',' + ShortestDouble(StatValue(line, column)) + '\n';
    return s;
}

}  // namespace quorvath
