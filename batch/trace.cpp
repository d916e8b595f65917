#include "batch/trace.h"

#include <charconv>

namespace quorvath {

std::string ShortestDouble(double v) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

std::string TraceHeader() {
    return "turn,cell,capital,resources,reserve,altruism,cruelty,marker,influence,population,gdp,"
           "in_alliance,is_vassal,has_vassals,vassal_count,ally_count,conquered,at_war,action,"
           "war_utility,war_target,alliance_utility,alliance_target,idle_utility,discontent\n";
}

std::string TraceRows(const TWorld& w) {
    std::string out;
    out.reserve(CellCount * 200);
    const std::string turn = std::to_string(w.TurnCount);
    // Numbers are written straight into the row text: the shortest double that reads back the
    // same, and whole numbers in decimal.
    char buf[64];
    auto text = [&out, &buf](auto v) { out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr); };
    auto num = [&](double v) {
        text(v);
        out += ',';
    };
    auto whole = [&](long v) {
        text(v);
        out += ',';
    };
    for (int i = 1; i < CellSlots; ++i) {
        const TCell& C = w.Cells[i];
        out += turn;
        out += ',';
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
        text(C.Discontent);
        out += '\n';
    }
    return out;
}

}  // namespace quorvath
