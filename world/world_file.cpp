// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "world/world_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

namespace quorvath {

namespace {

// The parameters' keys, shared by the world's parameters, its origin and every "Ок".
struct TParamKey {
    // The key's suffix after a prefix such as "param." or "origin.", and also the word before '='
    // in an "ok." line.
    const char* Name;
    // Each entry sets exactly one of Real and Whole; the users of the table test Real first and
    // otherwise take Whole.
    double TParams::*Real;
    int TParams::*Whole;
};

// ParseOk checks the words of an "ok." line against this order position by position, and
// VisitParams writes keys in it; the cell size is absent and is visited on its own.
constexpr TParamKey ParamKeys[] = {
    {"tribute", &TParams::TributePercent, nullptr},
    {"depreciation", &TParams::Depreciation, nullptr},
    {"catastrophe", &TParams::CatastropheProbability, nullptr},
    {"lambda1", &TParams::Lambda1, nullptr},
    {"lambda2", &TParams::Lambda2, nullptr},
    {"g", &TParams::G, nullptr},
    {"resource_mean", nullptr, &TParams::ResourceMean},
    {"resource_spread", nullptr, &TParams::ResourceSpread},
    {"altruism_mean", nullptr, &TParams::AltruismMean},
    {"altruism_spread", nullptr, &TParams::AltruismSpread},
};
constexpr int OkParamCount = sizeof ParamKeys / sizeof ParamKeys[0];

// The cell size is laid out in ints: beyond this the board's coordinates would not fit.
constexpr int MaxCellSize = 1000000;

// ---- Values as text -------------------------------------------------------------------------

// A double as the shortest text that reads back to it; a NaN, whose bits that text would lose,
// as "nan:" and its bits.
std::string RealText(double v) {
    if (std::isnan(v)) {
        char buf[32];
        // bit_cast keeps the sign and payload bits, which ParseReal restores exactly.
        std::snprintf(buf, sizeof buf, "nan:0x%016llx", static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(v)));
        return buf;
    }
    char buf[64];
    // With no format given, to_chars writes the shortest text that reads back to the same double;
    // infinities come out as "inf" and "-inf", which ParseReal accepts.
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

bool ParseHex64(std::string_view s, std::uint64_t& v) {
    // Exactly "0x" and 16 digits, which always fit 64 bits; from_chars takes no prefix, hence the
    // offset, and refuses a sign for an unsigned type.
    if (s.size() != 18 || s.substr(0, 2) != "0x") return false;
    const auto res = std::from_chars(s.data() + 2, s.data() + s.size(), v, 16);
    return res.ec == std::errc{} && res.ptr == s.data() + s.size();
}

std::string Hex64Text(std::uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%016llx", static_cast<unsigned long long>(v));
    return buf;
}

bool ParseReal(std::string_view s, double& v) {
    if (s.substr(0, 4) == "nan:") {
        std::uint64_t bits;
        if (!ParseHex64(s.substr(4), bits)) return false;
        v = std::bit_cast<double>(bits);
        // Bits that are not a NaN are refused, so an ordinary number is accepted only in its plain
        // text.
        return std::isnan(v);
    }
    // from_chars takes neither a sign '+' nor the text of a NaN here: those are written as above.
    if (s.empty() || s[0] == '+' || s.find("nan") != std::string_view::npos) return false;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    // Out-of-range text such as "1e999" sets ec and is refused, as is anything left after the
    // number.
    return res.ec == std::errc{} && res.ptr == s.data() + s.size();
}

bool ParseWhole(std::string_view s, long long& v) {
    if (s.empty() || s[0] == '+') return false;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    // Leading zeros pass, so "007" reads as 7, but "-0" and values beyond the range of long long
    // are refused.
    return res.ec == std::errc{} && res.ptr == s.data() + s.size() && !(s == "-0");
}

// Splits on spaces only, not tabs; runs of spaces give no empty words, so "1  2 " yields "1" and
// "2" and an empty text yields none. The views point into s.
std::vector<std::string_view> Words(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ') ++i;
        const std::size_t start = i;
        while (i < s.size() && s[i] != ' ') ++i;
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

// A text for messages: at most 40 characters, control bytes and bytes beyond ASCII escaped (a
// world file is ASCII, so what is not is shown as the bytes it is).
std::string Shown(std::string_view s) {
    // The limit counts input bytes, so escaping can lengthen the result up to four times before
    // the "..."; a tab shows as \x09 and DEL is escaped too.
    std::string out;
    for (std::size_t i = 0; i < s.size() && i < 40; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c >= 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    if (s.size() > 40) out += "...";
    return out;
}

// ---- The keys of a world --------------------------------------------------------------------

// Every key of the file but format, program, the origin's presses and the checksum, visited in the
// file's order: the writer emits them, the reader fills them. One list, so that the two agree.
class TVisitor {
   public:
    virtual ~TVisitor() = default;
    // Each method takes the value by reference: the writer reads it, the reader stores into it.
    // The bounds lo..hi matter only to the reader.
    virtual void Whole(const std::string& key, int& v, long long lo, long long hi) = 0;
    virtual void Seed(const std::string& key, std::uint32_t& v) = 0;
    virtual void Bits(const std::string& key, std::uint64_t& v) = 0;
    virtual void Real(const std::string& key, double& v) = 0;
    virtual void Flag(const std::string& key, bool& v) = 0;
    virtual void Wholes(const std::string& key, int* v, int n, long long lo, long long hi) = 0;
    virtual void Reals(const std::string& key, double* v, int n) = 0;
};

void VisitParams(TVisitor& v, const std::string& prefix, TParams& p, bool cellSize) {
    for (const TParamKey& k : ParamKeys) {
        if (k.Real)
            v.Real(prefix + k.Name, p.*k.Real);
        else
            v.Whole(prefix + k.Name, p.*k.Whole, INT_MIN, INT_MAX);
    }
    // Both callers pass true, so each parameter set carries its cell size in 1..MaxCellSize; the
    // other whole parameters are bound only by int's range and the reals by nothing.
    if (cellSize) v.Whole(prefix + "cell_size", p.CellSize, 1, MaxCellSize);
}

void VisitCell(TVisitor& v, int i, TCell& c) {
    const std::string p = "cell." + std::to_string(i) + ".";
    // The id must equal its slot, so a file cannot move a cell's record into another slot.
    v.Whole(p + "id", c.Id, i, i);
    v.Whole(p + "x", c.X, INT_MIN, INT_MAX);
    v.Whole(p + "y", c.Y, INT_MIN, INT_MAX);
    v.Whole(p + "capital", c.Capital, 1, CellCount);
    v.Wholes(p + "neighbours", c.Neighbours, 7, 0, CellCount);
    v.Whole(p + "resources", c.Resources, 1, 10);
    v.Real(p + "reserve", c.Reserve);
    v.Real(p + "prev_reserve", c.PrevReserve);
    v.Real(p + "altruism", c.Altruism);
    v.Whole(p + "cruelty", c.Cruelty, 1, 9);
    v.Whole(p + "marker", c.Marker, 1, 9);
    v.Real(p + "influence", c.Influence);
    v.Real(p + "population", c.Population);
    v.Real(p + "gdp", c.Gdp);
    v.Flag(p + "in_alliance", c.InAlliance);
    v.Real(p + "war_utility", c.WarUtility);
    v.Whole(p + "war_target", c.WarTarget, 0, CellCount);
    v.Real(p + "alliance_utility", c.AllianceUtility);
    v.Whole(p + "alliance_target", c.AllianceTarget, 0, CellCount);
    v.Whole(p + "vassal_count", c.VassalCount, 0, CellCount);
    v.Flag(p + "conquered", c.Conquered);
    v.Flag(p + "at_war", c.AtWar);
    v.Real(p + "discontent", c.Discontent);
    v.Flag(p + "is_vassal", c.IsVassal);
    v.Flag(p + "has_vassals", c.HasVassals);
    v.Real(p + "idle_utility", c.IdleUtility);
    v.Whole(p + "action", c.Action, ActionNone, ActionWar);
    v.Whole(p + "ally_count", c.AllyCount, 0, CellCount);
    v.Real(p + "draw1", c.Draw1);
    v.Real(p + "draw2", c.Draw2);
    v.Real(p + "transfer", c.Transfer);
    v.Reals(p + "war_utility_of", c.WarUtilityOf, FrontierOptions);
    v.Reals(p + "alliance_utility_of", c.AllianceUtilityOf, FrontierOptions);
    v.Real(p + "stay_utility", c.StayUtility);
    // Ranking is flattened into value, index and kind triples for one 12-number key, then copied
    // back, so the same code serves writing and reading.
    double ranking[12];
    for (int k = 0; k < 4; ++k) {
        ranking[3 * k] = c.Ranking[k].Value;
        ranking[3 * k + 1] = c.Ranking[k].Index;
        ranking[3 * k + 2] = c.Ranking[k].Kind;
    }
    v.Reals(p + "ranking", ranking, 12);
    for (int k = 0; k < 4; ++k) c.Ranking[k] = {ranking[3 * k], ranking[3 * k + 1], ranking[3 * k + 2]};
    v.Wholes(p + "frontier", c.Frontier, FrontierCapacity, 0, CellCount);
    v.Whole(p + "frontier_count", c.FrontierCount, 0, FrontierCapacity - 1);
    v.Real(p + "last_alliance_utility", c.LastAllianceUtility);
    v.Real(p + "last_war_utility", c.LastWarUtility);
}

// The reader finds keys by name, so the order of calls here shapes only the written text; slot 0
// is never visited and stays as ClearWorld left it.
void VisitWorld(TVisitor& v, TWorld& w, TWorldOrigin& origin) {
    v.Seed("origin.seed", origin.Seed);
    v.Flag("origin.replayable", origin.Replayable);
    VisitParams(v, "origin.", origin.Params, true);
    v.Whole("turn", w.TurnCount, 0, INT_MAX);
    v.Bits("generator", w.Rng.State);
    VisitParams(v, "param.", w.Params, true);
    v.Reals("outcome_probability", w.OutcomeProbability, OutcomeCount);
    TLottery& L = w.Lottery;
    v.Reals("lottery.good_yield", L.GoodYield, SlotMax);
    v.Reals("lottery.bad_yield", L.BadYield, SlotMax);
    v.Real("lottery.carry_good", L.CarryGood);
    v.Real("lottery.carry_bad", L.CarryBad);
    v.Whole("lottery.slot_count", L.SlotCount, 0, SlotMax);
    v.Wholes("lottery.share_count", L.ShareCount, CellSlots, 0, INT_MAX);
    for (int i = 1; i < CellSlots; ++i) VisitCell(v, i, w.Cells[i]);
}

// "turn=120 seed=5 tribute=20 ...": one press of "Ок".
std::string OkText(const TOkPress& ok) {
    // Each value is written as ParseOk reads it: wholes with to_string, reals with RealText.
    std::string s = "turn=" + std::to_string(ok.Turn) + " seed=" + std::to_string(ok.Seed);
    for (const TParamKey& k : ParamKeys)
        s += std::string(" ") + k.Name + "=" + (k.Real ? RealText(ok.Params.*k.Real) : std::to_string(ok.Params.*k.Whole));
    return s;
}

class TWriter : public TVisitor {
   public:
    std::string Text;

    // The parser trims spaces around '=', so "key = value" reads back as key and value.
    void Line(const std::string& key, const std::string& value) { Text += key + " = " + value + "\n"; }
    void Whole(const std::string& key, int& v, long long, long long) override { Line(key, std::to_string(v)); }
    void Seed(const std::string& key, std::uint32_t& v) override { Line(key, std::to_string(v)); }
    void Bits(const std::string& key, std::uint64_t& v) override { Line(key, Hex64Text(v)); }
    void Real(const std::string& key, double& v) override { Line(key, RealText(v)); }
    void Flag(const std::string& key, bool& v) override { Line(key, v ? "true" : "false"); }
    // Elements are joined by single spaces; the reader requires exactly n of them.
    void Wholes(const std::string& key, int* v, int n, long long, long long) override {
        std::string s;
        for (int k = 0; k < n; ++k) {
            if (k) s += ' ';
            s += std::to_string(v[k]);
        }
        Line(key, s);
    }
    void Reals(const std::string& key, double* v, int n) override {
        std::string s;
        for (int k = 0; k < n; ++k) {
            if (k) s += ' ';
            s += RealText(v[k]);
        }
        Line(key, s);
    }
};

struct TEntry {
    // A view into the text given to ParseWorldFile, valid only while that text lives.
    std::string_view Value;
    int Line = 0;
    // Set when a visit consumes the key; entries left unset are reported as unknown.
    bool Used = false;
};

// Reads the keys into a world; the first fault stops it and is kept.
class TReader : public TVisitor {
   public:
    explicit TReader(std::map<std::string, TEntry, std::less<>>& entries) : Entries_(entries) {}
    std::optional<TWorldFileError> Error;

    // The key's value, or null (with the fault kept) when it is missing or a fault came first.
    const TEntry* Take(const std::string& key) {
        // Once a fault is kept every later lookup returns null, so the remaining visits do nothing
        // and the first fault survives.
        if (Error) return nullptr;
        const auto it = Entries_.find(key);
        if (it == Entries_.end()) {
            Error = TWorldFileError{0, "the key '" + key + "' is missing"};
            return nullptr;
        }
        it->second.Used = true;
        return &it->second;
    }
    // Called only after Take succeeded, so no earlier fault is overwritten.
    void Fail(const TEntry& e, const std::string& key, const std::string& what) {
        Error = TWorldFileError{e.Line, key + ": " + what};
    }

    // Goes through Wholes with n = 1, so "3 4" fails as "expected 1 whole number, found 2".
    void Whole(const std::string& key, int& v, long long lo, long long hi) override { Wholes(key, &v, 1, lo, hi); }
    void Seed(const std::string& key, std::uint32_t& v) override {
        const TEntry* e = Take(key);
        long long x;
        if (!e) return;
        // Read as long long, so "4294967296" is refused rather than wrapped.
        if (!ParseWhole(e->Value, x) || x < 0 || x > UINT32_MAX)
            return Fail(*e, key, "'" + Shown(e->Value) + "' is not a seed in 0..4294967295");
        v = static_cast<std::uint32_t>(x);
    }
    void Bits(const std::string& key, std::uint64_t& v) override {
        const TEntry* e = Take(key);
        if (e && !ParseHex64(e->Value, v))
            Fail(*e, key, "'" + Shown(e->Value) + "' is not 0x and 16 hexadecimal digits");
    }
    void Real(const std::string& key, double& v) override { Reals(key, &v, 1); }
    void Flag(const std::string& key, bool& v) override {
        const TEntry* e = Take(key);
        if (!e) return;
        if (e->Value == "true" || e->Value == "false")
            v = e->Value == "true";
        else
            Fail(*e, key, "'" + Shown(e->Value) + "' is neither true nor false");
    }
    void Wholes(const std::string& key, int* v, int n, long long lo, long long hi) override {
        const TEntry* e = Take(key);
        if (!e) return;
        const auto words = Words(e->Value);
        // The count is checked before any element is parsed. A fault midway leaves earlier
        // elements stored, which ParseWorldFile ignores because it drops the whole read world on
        // any fault.
        if (static_cast<int>(words.size()) != n) return Fail(*e, key, Count(n, "whole number", words.size()));
        for (int k = 0; k < n; ++k) {
            long long x;
            if (!ParseWhole(words[k], x)) return Fail(*e, key, "'" + Shown(words[k]) + "' is not a whole number");
            // Compared in long long before the cast, so a value beyond int never wraps.
            if (x < lo || x > hi)
                return Fail(*e, key,
                            std::to_string(x) + " is outside " + std::to_string(lo) + ".." + std::to_string(hi));
            v[k] = static_cast<int>(x);
        }
    }
    void Reals(const std::string& key, double* v, int n) override {
        const TEntry* e = Take(key);
        if (!e) return;
        const auto words = Words(e->Value);
        if (static_cast<int>(words.size()) != n) return Fail(*e, key, Count(n, "number", words.size()));
        // No range check: NaN and infinities are accepted.
        for (int k = 0; k < n; ++k)
            if (!ParseReal(words[k], v[k])) return Fail(*e, key, "'" + Shown(words[k]) + "' is not a number");
    }

   private:
    static std::string Count(int n, const char* what, std::size_t got) {
        // Count(7, "whole number", 3) gives "expected 7 whole numbers, found 3".
        return "expected " + std::to_string(n) + " " + what + (n == 1 ? "" : "s") + ", found " + std::to_string(got);
    }
    std::map<std::string, TEntry, std::less<>>& Entries_;
};

std::optional<TWorldFileError> ParseOk(const TEntry& e, const std::string& key, TOkPress& ok) {
    const auto fail = [&](const std::string& what) { return TWorldFileError{e.Line, key + ": " + what}; };
    const auto words = Words(e.Value);
    // Twelve words: turn, seed and one per ParamKeys entry, in the table's order.
    if (words.size() != 2 + OkParamCount)
        return fail("expected turn=, seed= and the " + std::to_string(OkParamCount) + " parameters");
    for (std::size_t k = 0; k < words.size(); ++k) {
        const std::string_view word = words[k];
        const std::string name = k == 0 ? "turn" : k == 1 ? "seed" : ParamKeys[k - 2].Name;
        // The prefix comparison includes '=', so "turnx=1" and a word shorter than the name both
        // fail; an empty value then fails its parse.
        if (word.substr(0, name.size() + 1) != name + "=") return fail("expected " + name + "= in its place");
        const std::string_view value = word.substr(name.size() + 1);
        long long x;
        if (k == 0) {
            if (!ParseWhole(value, x) || x < 0 || x > INT_MAX) return fail("'" + Shown(value) + "' is not a turn");
            ok.Turn = static_cast<int>(x);
        } else if (k == 1) {
            if (!ParseWhole(value, x) || x < 0 || x > UINT32_MAX) return fail("'" + Shown(value) + "' is not a seed");
            ok.Seed = static_cast<std::uint32_t>(x);
        } else if (const TParamKey& p = ParamKeys[k - 2]; p.Real) {
            if (!ParseReal(value, ok.Params.*p.Real)) return fail("'" + Shown(value) + "' is not a number");
        } else {
            if (!ParseWhole(value, x) || x < INT_MIN || x > INT_MAX)
                return fail("'" + Shown(value) + "' is not a whole number");
            ok.Params.*p.Whole = static_cast<int>(x);
        }
    }
    return std::nullopt;
}

// The checks across keys: the board as its cell size lays it out, presses in the order of their
// turns and none after the world's turn. A capital need not be its own capital: a group left
// behind by a merge keeps a former capital (docs/model.md, "Groups without a capital").
std::optional<std::string> CheckConsistency(const TWorld& w, const TWorldOrigin& origin) {
    // Only X, Y and Neighbours are compared, and BuildWorld derives them from the cell size and
    // the cell's place without the generator, so seed 0 serves any file; the endowments it draws
    // are ignored.
    auto board = std::make_unique<TWorld>();
    ClearWorld(*board);
    TWorldSetup setup;
    setup.CellSize = w.Params.CellSize;
    BuildWorld(*board, 0, setup);
    for (int i = 1; i < CellSlots; ++i) {
        const TCell& c = w.Cells[i];
        const TCell& b = board->Cells[i];
        const std::string cell = "cell " + std::to_string(i);
        if (c.X != b.X || c.Y != b.Y)
            return cell + " is not where a cell size of " + std::to_string(w.Params.CellSize) + " puts it";
        if (std::memcmp(c.Neighbours, b.Neighbours, sizeof c.Neighbours) != 0)
            return cell + ": its neighbours are not those of the board";
    }
    // Turns must not decrease but may repeat: presses at 0, 120, 120 pass, while 120 then 80 fails
    // at ok.2.
    int turn = 0;
    for (std::size_t k = 0; k < origin.Presses.size(); ++k) {
        const int t = origin.Presses[k].Turn;
        if (t < turn || t > w.TurnCount)
            return "ok." + std::to_string(k + 1) + ": turn " + std::to_string(t) +
                   " is not in order or comes after the world's turn " + std::to_string(w.TurnCount);
        turn = t;
    }
    return std::nullopt;
}

std::uint32_t Checksum(std::string_view text) {
    // crc32 with a null buffer returns the initial value; each call continues from the running
    // value, so the pieces give the same CRC-32 as one pass.
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes lengths as uInt: a longer text goes in pieces.
    while (!text.empty()) {
        const std::size_t n = std::min<std::size_t>(text.size(), 1u << 30);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(n));
        text.remove_prefix(n);
    }
    return static_cast<std::uint32_t>(crc);
}

}  // namespace

std::string WorldFileChecksum(std::string_view text) {
    char buf[16];
    // Eight lowercase hex digits with leading zeros after "crc32:"; ParseWorldFile compares this
    // as text, so uppercase digits in a file do not match.
    std::snprintf(buf, sizeof buf, "%08x", Checksum(text));
    return std::string("crc32:") + buf;
}

namespace {

std::string Trim(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return std::string(s.substr(a, b - a));
}

}  // namespace

TWorldOrigin OriginOf(std::uint32_t seed, const TParams& params) {
    TWorldOrigin o;
    o.Seed = seed;
    o.Params = params;
    return o;
}

std::string WorldFileText(const TWorld& world, const TWorldOrigin& from, const std::string& program) {
    // Copies because VisitWorld takes non-const references, shared with the reader; the writer
    // leaves the copies unchanged.
    auto w = std::make_unique<TWorld>(world);
    TWorldOrigin origin = from;
    TWriter out;
    // The parser skips lines starting with '#', but the checksum covers this line like any other.
    out.Text = "# Quorvath world: key = value, one a line (docs/world-file.md)\n";
    out.Line("format", std::to_string(WorldFileFormat));
    std::string shown;
    // Line breaks become spaces, since one would split the value and make its tail a line of its
    // own.
    for (const char c : program) shown += (c == '\n' || c == '\r') ? ' ' : c;
    out.Line("program", shown);
    VisitWorld(out, *w, origin);
    out.Line("ok.count", std::to_string(origin.Presses.size()));
    for (std::size_t k = 0; k < origin.Presses.size(); ++k)
        out.Line("ok." + std::to_string(k + 1), OkText(origin.Presses[k]));
    // Covers every byte before its own line and must come last, since the parser refuses any line
    // after it.
    out.Text += "checksum = " + WorldFileChecksum(out.Text) + "\n";
    return out.Text;
}

std::optional<TWorldFileError> ParseWorldFile(std::string_view text, TWorld& w, TWorldOrigin& origin,
                                              std::string* program) {
    // Checked before any parsing, so an oversized text costs no further work.
    if (text.size() > WorldFileMaxBytes)
        return TWorldFileError{0, "the file is longer than " + std::to_string(WorldFileMaxBytes) + " bytes"};
    // Keys are first gathered into this map and only then read into a fresh world, so w and origin
    // change only when every check passes.
    std::map<std::string, TEntry, std::less<>> entries;
    std::size_t checksumAt = std::string_view::npos;  // where the checksum's line starts
    int checksumLine = 0;
    int line = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        ++line;
        std::size_t end = text.find('\n', pos);
        // Every line, the last included, must end in '\n'.
        if (end == std::string_view::npos) return TWorldFileError{line, "the line has no end: the file is cut"};
        const std::string_view raw = text.substr(pos, end - pos);
        const std::size_t start = pos;
        pos = end + 1;
        // Any line after the checksum's, even a blank one or a comment, is refused.
        if (checksumAt != std::string_view::npos) return TWorldFileError{line, "text after the checksum"};
        if (raw.find('\0') != std::string_view::npos) return TWorldFileError{line, "the line holds a NUL byte"};
        const std::string trimmed = Trim(raw);
        // Blank lines and those whose first non-blank character is '#' are skipped, so no key can
        // start with '#'.
        if (trimmed.empty() || trimmed[0] == '#') continue;
        // Split at the first '=', so a value may hold more: in "ok.1 = turn=120 seed=5 ..." the
        // key is "ok.1".
        const std::size_t eq = raw.find('=');
        if (eq == std::string_view::npos) return TWorldFileError{line, "'" + Shown(raw) + "' is not key = value"};
        const std::string key = Trim(raw.substr(0, eq));
        const std::string_view rest = raw.substr(eq + 1);
        // The value without the spaces around it, as a view into the text.
        std::size_t a = 0, b = rest.size();
        while (a < b && (rest[a] == ' ' || rest[a] == '\t')) ++a;
        while (b > a && (rest[b - 1] == ' ' || rest[b - 1] == '\t')) --b;
        TEntry e{rest.substr(a, b - a), line, false};
        // A repeated key is refused at its second line.
        if (!entries.emplace(key, e).second) return TWorldFileError{line, "the key '" + Shown(key) + "' comes twice"};
        if (key == "checksum") {
            // The start of the checksum's line, so the digest covers exactly the bytes before it,
            // as WorldFileText computed it.
            checksumAt = start;
            checksumLine = line;
        }
    }
    if (line == 0) return TWorldFileError{0, "the file is empty"};

    const auto format = entries.find("format");
    long long f = 0;
    if (format == entries.end()) return TWorldFileError{0, "this is not a world file: it has no format key"};
    // Format is checked before the checksum, so a file of another format gets this message rather
    // than a mismatch.
    if (!ParseWhole(format->second.Value, f) || f != WorldFileFormat)
        return TWorldFileError{format->second.Line, "format '" + Shown(format->second.Value) +
                                                        "' is not read by this program, which reads format " +
                                                        std::to_string(WorldFileFormat)};
    format->second.Used = true;
    if (checksumAt == std::string_view::npos) return TWorldFileError{0, "the checksum is missing: the file is cut"};
    TEntry& sum = entries.at("checksum");
    sum.Used = true;
    if (sum.Value != WorldFileChecksum(text.substr(0, checksumAt)))
        return TWorldFileError{checksumLine, "the checksum does not match the content: the file was changed or damaged"};

    // A zeroed world, so slot 0 and every field no key visits are zero in the result.
    auto read = std::make_unique<TWorld>();
    ClearWorld(*read);
    TWorldOrigin readOrigin;
    TReader reader(entries);
    // Taken first to mark it used; if it is missing the fault is kept and, since later visits then
    // do nothing, reported by the check after VisitWorld.
    const TEntry* prog = reader.Take("program");
    VisitWorld(reader, *read, readOrigin);
    if (reader.Error) return reader.Error;
    int presses = 0;
    // A large ok.count costs little: the loop stops at the first missing press.
    reader.Whole("ok.count", presses, 0, INT_MAX);
    if (reader.Error) return reader.Error;
    for (int k = 1; k <= presses; ++k) {
        const std::string key = "ok." + std::to_string(k);
        const TEntry* e = reader.Take(key);
        // Take returns null only with a fault kept, so this returns that fault.
        if (!e) return reader.Error;
        TOkPress ok;
        if (auto err = ParseOk(*e, key, ok)) return err;
        readOrigin.Presses.push_back(ok);
    }
    // The map is ordered by key, so the unknown key reported is the first in key order, not in the
    // file.
    for (const auto& [key, e] : entries)
        if (!e.Used) return TWorldFileError{e.Line, "unknown key '" + Shown(key) + "'"};
    if (auto err = CheckConsistency(*read, readOrigin)) return TWorldFileError{0, *err};

    // The outcome rows are not part of a world file: a turn neither reads nor writes them.
    std::memcpy(read->Lottery.OutcomeIncome, w.Lottery.OutcomeIncome,
                sizeof(TLottery) - offsetof(TLottery, OutcomeIncome));
    // The copy above spans from OutcomeIncome to the end of TLottery, so it keeps w's rows only
    // while those three arrays are its last members. This is the first write to w or origin; every
    // earlier return leaves them untouched.
    w = *read;
    origin = std::move(readOrigin);
    if (program && prog) *program = std::string(prog->Value);
    return std::nullopt;
}

std::optional<std::string> SaveWorldFile(const std::string& path, const TWorld& w, const TWorldOrigin& origin,
                                         const std::string& program) {
    const std::string text = WorldFileText(w, origin, program);
    // The temporary file sits in the target's directory and is named after it: "saves/a.world"
    // gives "saves/.a.world.saving-" plus six characters mkstemp chooses.
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp = (slash == std::string::npos ? "" : dir) + "." + base + ".saving-XXXXXX";
    const auto fail = [&](const std::string& what, int err) {
        return "cannot write the world file '" + path + "'" + (what.empty() ? "" : " (" + what + ")") + ": " +
               std::strerror(err);
    };
    const int fd = mkstemp(temp.data());
    if (fd < 0) return fail("", errno);
    std::size_t done = 0;
    // Loops over partial writes and retries on EINTR; a write of 0 bytes is reported as EIO.
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : EIO;
            ::close(fd);
            ::unlink(temp.c_str());
            return fail("", err);
        }
        done += static_cast<std::size_t>(n);
    }
    // The file is readable as any other output (mkstemp makes it private).
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    // Synced before the rename, so the data is on disk before the name points to it; errno is
    // saved before unlink can change it.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return fail("", err);
    }
    // rename replaces any file at path in one step, so a reader sees either the old file or the
    // whole new one.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return fail("", err);
    }
    return std::nullopt;
}

std::optional<std::string> LoadWorldFile(const std::string& path, TWorld& w, TWorldOrigin& origin) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return "cannot open the world file '" + path + "': " + std::strerror(errno);
    std::string text;
    char buf[65536];
    std::size_t n;
    // One byte past the limit is enough to refuse the file as too long.
    while (text.size() <= WorldFileMaxBytes && (n = std::fread(buf, 1, sizeof buf, in)) > 0) text.append(buf, n);
    // fread returns 0 both at end of file and on error; ferror tells the two apart.
    const int err = std::ferror(in) ? errno : 0;
    std::fclose(in);
    if (err) return "cannot read the world file '" + path + "': " + std::strerror(err);
    const auto fault = ParseWorldFile(text, w, origin);
    if (!fault) return std::nullopt;
    return path + (fault->Line ? ", line " + std::to_string(fault->Line) : std::string()) + ": " + fault->Text;
}

}  // namespace quorvath
