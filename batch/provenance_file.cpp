// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "batch/provenance_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <set>

#include "batch/atomic_file.h"
#include "batch/output_files.h"
#include "batch/sweep.h"
#include "batch/sweep_plan.h"
#include "batch/trace.h"
#include "batch/value_list.h"
#include "version/version.h"

namespace quorvath {

namespace {

std::string JsonString(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + '"';
}

// A reader of the flat objects ProvenanceJson writes: strings only, the escapes it writes and
// any other \uXXXX of the Basic Multilingual Plane.
class TFlatJson {
   public:
    // Only a reference to the text is kept, so the text must outlive the reader;
    // ParseProvenanceJson uses it within one expression.
    explicit TFlatJson(const std::string& s) : S_(s) {}

    // Accepts one object whose keys and values are all strings, followed by nothing but
    // whitespace. Fields are appended as they are read, so `out` may hold part of an object when
    // false is returned. Repeated keys stay as separate fields.
    bool Read(TProvenance& out) {
        if (!Take('{')) return false;
        if (Take('}')) return AtEnd();
        do {
            std::string key, value;
            if (!String(key) || !Take(':') || !String(value)) return false;
            // The label is derived from the key, not read from the file, so the labels always
            // follow ProvenanceLabel.
            out.Fields.push_back({key, ProvenanceLabel(key), value});
        } while (Take(','));
        return Take('}') && AtEnd();
    }

   private:
    const std::string& S_;
    std::size_t I_ = 0;

    // Take and AtEnd call this first, so the four JSON whitespace characters are allowed around
    // every token.
    void Space() {
        while (I_ < S_.size() && (S_[I_] == ' ' || S_[I_] == '\n' || S_[I_] == '\r' || S_[I_] == '\t')) ++I_;
    }
    bool Take(char c) {
        Space();
        if (I_ >= S_.size() || S_[I_] != c) return false;
        ++I_;
        return true;
    }
    bool AtEnd() {
        Space();
        return I_ == S_.size();
    }
    static int Hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    // Appends to `out` without clearing it. Raw control bytes are refused, and reaching the end of
    // the text before the closing quote fails the read.
    bool String(std::string& out) {
        if (!Take('"')) return false;
        while (I_ < S_.size()) {
            const char c = S_[I_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (I_ >= S_.size()) return false;
            const char e = S_[I_++];
            if (e == '"' || e == '\\' || e == '/') {
                out += e;
            } else if (e == 'n') {
                out += '\n';
            } else if (e == 't') {
                out += '\t';
            } else if (e == 'u') {
                if (I_ + 4 > S_.size()) return false;
                unsigned code = 0;
                for (int k = 0; k < 4; ++k) {
                    const int h = Hex(S_[I_++]);
                    if (h < 0) return false;
                    code = code * 16 + static_cast<unsigned>(h);
                }
                // Surrogate halves are refused because pairs are not joined, so only Basic
                // Multilingual Plane code points are produced.
                if (code >= 0xD800 && code < 0xE000) return false;
                if (code < 0x80) {
                    out += static_cast<char>(code);
                } else if (code < 0x800) {
                    out += static_cast<char>(0xC0 | (code >> 6));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                } else {
                    out += static_cast<char>(0xE0 | (code >> 12));
                    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                }
            } else {
                return false;
            }
        }
        return false;
    }
};

}  // namespace

// A missing key and an empty value both give "", and TakeShardsProvenance treats them alike.
std::string TProvenance::Value(const std::string& key) const {
    for (const TProvenanceField& f : Fields)
        if (f.Key == key) return f.Value;
    return "";
}

// "table" is written first and is not one of p.Fields; reading the file back makes it an ordinary
// field. Each field takes a line of its own, indented by two spaces, and the text ends with a
// newline.
std::string ProvenanceJson(const TProvenance& p, const std::string& tableName) {
    std::string s = "{\n  \"table\": " + JsonString(tableName);
    for (const TProvenanceField& f : p.Fields) s += ",\n  " + JsonString(f.Key) + ": " + JsonString(f.Value);
    return s + "\n}\n";
}

TProvenance ParseProvenanceJson(const std::string& json) {
    TProvenance p;
    // Any syntax error gives an empty provenance, dropping the fields read so far.
    if (!TFlatJson(json).Read(p)) return {};
    return p;
}

// An unknown key is its own label, so fields of a file with other keys are still shown.
std::string ProvenanceLabel(const std::string& key) {
    static const struct {
        const char* Key;
        const char* Label;
    } labels[] = {
        {"table", "Таблица"},
        {"command", "Команда"},
        {"seeds", "Зёрна"},
        {"parameters", "Параметры"},
        {"turns", "Ходов"},
        {"shard", "Часть"},
        {"from_run", "С прогона"},
        {"shards", "Части"},
        {"software", "Программа"},
        {"revision", "Ревизия"},
        {"started", "Начало"},
        {"ended", "Конец"},
        {"cpu", "Процессор"},
        {"threads", "Потоков"},
        {"runs", "Прогонов в файле"},
        {"failed_runs", "Из них с ошибкой"},
        {"planned_runs", "Прогонов в плане"},
    };
    for (const auto& l : labels)
        if (key == l.Key) return l.Label;
    return key;
}

// Only a ".csv" suffix after a non-empty stem is replaced: "o.csv" gives "o.json", "runs.txt"
// gives "runs.txt.json", and ".csv" alone gives ".csv.json".
std::string SidecarPath(const std::string& csvPath) {
    const std::string stem = csvPath.size() > 4 && csvPath.compare(csvPath.size() - 4, 4, ".csv") == 0
                                 ? csvPath.substr(0, csvPath.size() - 4)
                                 : csvPath;
    return stem + ".json";
}

std::string ParameterValuesText(const std::vector<double> (&values)[ParamOptionCount]) {
    std::string s;
    for (int k = 0; k < ParamOptionCount; ++k) {
        // std::set sorts the values and removes duplicates, so values 20, 10, 20 for tribute give
        // "tribute=10,20". A parameter without values gives its column name alone.
        const std::set<double> sorted(values[k].begin(), values[k].end());
        if (!s.empty()) s += ' ';
        s += ParamOptions[k].Column;
        char separator = '=';
        for (double v : sorted) {
            s += separator;
            s += ShortestDouble(v);
            separator = ',';
        }
    }
    return s;
}

// Takes its own copy to sort. Consecutive seeds become ranges: 5, 1, 2, 3, 3, 7 sort and dedupe to
// 1, 2, 3, 5, 7 and give "1-3,5,7"; no seeds give "".
std::string SeedsText(std::vector<std::uint32_t> seeds) {
    std::sort(seeds.begin(), seeds.end());
    seeds.erase(std::unique(seeds.begin(), seeds.end()), seeds.end());
    std::string s;
    for (std::size_t i = 0; i < seeds.size();) {
        std::size_t j = i;
        while (j + 1 < seeds.size() && seeds[j + 1] == seeds[j] + 1) ++j;
        if (!s.empty()) s += ',';
        s += std::to_string(seeds[i]);
        if (j > i) s += '-' + std::to_string(seeds[j]);
        i = j + 1;
    }
    return s;
}

// Each argument goes through ShellWord, and the results are joined with single spaces.
std::string CommandLineText(const std::vector<std::string>& args) {
    std::string s;
    for (const std::string& a : args) {
        if (!s.empty()) s += ' ';
        s += ShellWord(a);
    }
    return s;
}

// The fixed-width UTC form ends in Z, so comparing two texts orders them as times, which
// TakeShardsProvenance uses.
std::string UtcTimeText(std::int64_t unixSeconds) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

TProvenance SweepFileProvenance(const TSweepSetup& setup, const TSweepRecord& record) {
    const TSweepPlan& plan = setup.Plan;
    std::vector<double> values[ParamOptionCount];
    for (int k = 0; k < ParamOptionCount; ++k) {
        // With a design, each parameter's values are gathered from the design's points instead of
        // plan.Values, so "parameters" lists every value the points use.
        if (plan.Points.empty()) values[k] = plan.Values[k];
        for (const TParams& point : plan.Points) values[k].push_back(GetParam(point, ParamOptions[k]));
    }
    TProvenance p;
    auto add = [&p](const std::string& key, const std::string& value) {
        p.Fields.push_back({key, ProvenanceLabel(key), value});
    };
    add("command", record.Command);
    add("seeds", SeedsText(plan.Seeds));
    add("parameters", ParameterValuesText(values));
    add("turns", std::to_string(plan.Turns));
    // The fields are written in the order they are added here. shard appears only when there is
    // more than one shard, from_run only for a resumed sweep, and failed_runs only when a run
    // failed.
    if (setup.ShardCount > 1) add("shard", std::to_string(setup.ShardIndex) + "/" + std::to_string(setup.ShardCount));
    if (setup.FromRun > 0) add("from_run", std::to_string(setup.FromRun));
    add("software", record.Program + " " + ProjectVersion);
    add("revision", SourceRevision);
    add("started", UtcTimeText(record.Started));
    add("ended", UtcTimeText(record.Ended));
    add("cpu", HostCpuModel());
    add("threads", std::to_string(setup.Jobs));
    add("runs", std::to_string(record.Written));
    if (record.Failed > 0) add("failed_runs", std::to_string(record.Failed));
    add("planned_runs", std::to_string(SweepRunCount(setup)));
    return p;
}

// Writes a sidecar only for an output that exists and is a regular file; standard output, a pipe
// or /dev/null get none. The first write error is returned at once, and sidecars already written
// are left in place.
std::optional<std::string> WriteProvenanceFiles(const std::vector<TOutputFile*>& files, const std::string& designPath,
                                                const TProvenance& provenance, std::vector<std::string>& warnings) {
    // Equal texts, or one device and inode, so a link or another spelling of a path counts as the
    // same file.
    auto same = [](const std::string& a, const std::string& b) {
        struct stat x, y;
        return a == b ||
               (stat(a.c_str(), &x) == 0 && stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino);
    };
    for (const TOutputFile* f : files) {
        struct stat st;
        if (f->Path.empty() || f->Path == "-" || stat(f->Path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const std::string sidecar = SidecarPath(f->Path);
        // For example, with outputs o.csv and o.json, the sidecar of o.csv would overwrite the
        // second output, so it is skipped with a warning.
        bool taken = !designPath.empty() && same(sidecar, designPath);
        for (const TOutputFile* other : files) taken = taken || (!other->Path.empty() && same(sidecar, other->Path));
        if (taken) {
            warnings.push_back("no provenance file for '" + f->Path + "': '" + sidecar + "' is a file of the run");
            continue;
        }
        // The "table" value is the file's name without its directory: "out/o.csv" gives "o.csv".
        const std::size_t slash = f->Path.rfind('/');
        if (auto err = WriteFileAtomically(
                sidecar, ProvenanceJson(provenance, slash == std::string::npos ? f->Path : f->Path.substr(slash + 1))))
            return err;
    }
    return std::nullopt;
}

TProvenance ReadProvenanceFile(const std::string& csvPath) {
    std::ifstream in(SidecarPath(csvPath), std::ios::binary);
    std::string text;
    char buf[4096];
    // Reads at most 1 MiB; a longer file is cut and then fails to parse. A missing file gives
    // empty text, and so an empty provenance.
    while (in && text.size() < (1 << 20)) {
        in.read(buf, sizeof buf);
        text.append(buf, static_cast<std::size_t>(in.gcount()));
    }
    return ParseProvenanceJson(text);
}

// `merged` arrives with the merged file's own fields; the start and end times, CPU, threads and
// failed runs are then replaced from the shards' files or removed.
void TakeShardsProvenance(TProvenance& merged, const std::vector<TProvenance>& shards, unsigned long long mergedRuns) {
    // A shard's file tells of this sweep only when it names the same seeds, values and turns (an
    // older file of another sweep may lie beside a shard).
    auto ofThisSweep = [&merged](const TProvenance& shard) {
        // For example, a shard file listing seeds "1-10" beside a merge of seeds "1-20" counts as
        // another sweep.
        for (const char* key : {"seeds", "parameters", "turns"})
            if (shard.Value(key) != merged.Value(key)) return false;
        return true;
    };
    // Each field from every shard's file, or nothing when one of them lacks it.
    auto all = [&](const std::string& key) {
        // One shard that lacks the field, or belongs to another sweep, empties the whole list, and
        // `set` then removes the field.
        std::vector<std::string> values;
        for (const TProvenance& shard : shards) {
            std::string v = ofThisSweep(shard) ? shard.Value(key) : "";
            if (v.empty()) return std::vector<std::string>{};
            values.push_back(std::move(v));
        }
        return values;
    };
    // False when there are no values or one is not a number; otherwise `out` is the total.
    auto sum = [](const std::vector<std::string>& values, std::string& out) {
        unsigned long long total = 0;
        for (const std::string& v : values) {
            unsigned long long n = 0;
            if (!ParseNumber(v, n)) return false;
            total += n;
        }
        out = values.empty() ? "" : std::to_string(total);
        return !values.empty();
    };
    // An empty value removes the field and an existing one is replaced in place. A new field goes
    // right after "runs", or at the end when there is no "runs".
    auto set = [&merged](const std::string& key, const std::string& value) {
        auto f = std::find_if(merged.Fields.begin(), merged.Fields.end(),
                              [&key](const TProvenanceField& x) { return x.Key == key; });
        if (value.empty()) {
            if (f != merged.Fields.end()) merged.Fields.erase(f);
        } else if (f != merged.Fields.end()) {
            f->Value = value;
        } else {
            // Failed runs are told right after the runs, as a sweep's own file tells them.
            auto runs = std::find_if(merged.Fields.begin(), merged.Fields.end(),
                                     [](const TProvenanceField& x) { return x.Key == "runs"; });
            merged.Fields.insert(runs == merged.Fields.end() ? runs : runs + 1, {key, ProvenanceLabel(key), value});
        }
    };
    // ISO 8601 times in UTC: the texts' order is the times'.
    const std::vector<std::string> started = all("started"), ended = all("ended");
    set("started", started.empty() ? "" : *std::min_element(started.begin(), started.end()));
    set("ended", ended.empty() ? "" : *std::max_element(ended.begin(), ended.end()));
    // Each CPU model appears once, in first-seen order, joined by ", ". Like the start and end
    // times above, the field is removed when any shard lacks it.
    std::string cpus;
    std::set<std::string> seen;
    for (const std::string& cpu : all("cpu"))
        if (seen.insert(cpu).second) cpus += (cpus.empty() ? "" : ", ") + cpu;
    set("cpu", cpus);
    // Threads are summed: shards with 4 and 8 give 12.
    std::string threads, runs;
    set("threads", sum(all("threads"), threads) ? threads : "");
    // A shard without failed runs has no such field: it counts 0 once its file tells its runs.
    unsigned long long failedRuns = 0;
    // Failed runs are told only when the shards' runs add up to mergedRuns. For example, shards of
    // 50 and 50 runs with failed_runs 2 and none, merged into 100, give "2".
    bool counted = sum(all("runs"), runs) && runs == std::to_string(mergedRuns);
    for (const TProvenance& shard : shards) {
        unsigned long long n = 0;
        const std::string v = ofThisSweep(shard) ? shard.Value("failed_runs") : "";
        if (!v.empty() && !ParseNumber(v, n)) counted = false;
        failedRuns += n;
    }
    set("failed_runs", counted && failedRuns > 0 ? std::to_string(failedRuns) : "");
}

// Takes the first "model name" line and returns the text after its colon, without the leading
// blanks; "" when the file has no such line or cannot be read.
std::string HostCpuModel() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("model name", 0) != 0) continue;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::size_t start = line.find_first_not_of(" \t", colon + 1);
        return start == std::string::npos ? "" : line.substr(start);
    }
    return "";
}

}  // namespace quorvath
