// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The per-turn statistics: the values of a line, its text, and the file of every world.
#include "stats/stats.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixtures.h"

using namespace quorvath;
using namespace quorvath::test;

namespace {

// The statistics file must begin with exactly these bytes, including the leading byte 0xB9 and the
// CRLF ending; the file tests compare whole files against it.
const std::string Header =
    "\xB9 hoda;Srednyaya VVP;VVP/Naselen;Sredniy Altruizm;Naselenie;Dispercia;kol-vo gosudarst;\r\n";

// Reference formatting with printf's "%5.5f" under the current C locale. 512 bytes hold even the
// largest double, whose 309 integer digits plus the point and five decimals take 315.
std::string CFormat(double v) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%5.5f", v);
    return buf;
}

// Reads in binary mode so the CRLF line ends reach the comparison unchanged.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Creates or truncates the file and writes text into it.
void Touch(const std::string& path, const std::string& text = "") { std::ofstream(path, std::ios::binary) << text; }

// A fresh directory under the system's temporary directory, removed with its files afterwards.
class TTempDir {
   public:
    // mkdtemp replaces the trailing XXXXXX in place, so the template is copied into a writable,
    // NUL-terminated buffer; TMPDIR is used when set, /tmp otherwise.
    TTempDir() {
        std::string tmpl =
            (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + std::string("/quorvath-stats-XXXXXX");
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        Path = ::mkdtemp(buf.data());
    }
    // Gives the owner full rights back before removing the tree, and uses the error_code overload
    // so a failed removal does not throw from the destructor.
    ~TTempDir() {
        ::chmod(Path.c_str(), 0700);
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
    std::string operator/(const std::string& name) const { return Path + "/" + name; }
    std::string Path;
};

// Matches the line the equal-cells test expects: 37 states of 100 people each give Population 3700
// and GdpPerHead 370 / 3700 = 0.1.
TStatsLine LineOfTurn(int turn) {
    TStatsLine line;
    line.Turn = turn;
    line.MeanGdp = 10;
    line.GdpPerHead = 0.1;
    line.MeanAltruism = 5;
    line.Population = 3700;
    line.Dispersion = 0;
    line.States = 37;
    return line;
}

}  // namespace

TEST(StatsLine, EqualCellsGiveTheExampleLine) {
    auto w = MakeNeutralWorld();
    // Every cell is alike, so each one's GDP per head equals the world's 370 / 3700 = 0.1,
    // Dispersion is 0 and the means equal the cell values.
    for (int i = 1; i < CellSlots; ++i) {
        w->Cells[i].Gdp = 10;
        w->Cells[i].Population = 100;
        w->Cells[i].Altruism = 5;
    }
    w->TurnCount = 1;
    const TStatsLine line = ComputeStatsLine(*w);
    EXPECT_EQ(line.States, 37);
    EXPECT_EQ(FormatStatsLine(line), "1;10.00000;0.10000;5.00000;3700.00000;0.00000;37;\r\n");
}

TEST(StatsLine, ANewWorldHas37States) {
    auto w = MakeWorld(77);
    EXPECT_EQ(ComputeStatsLine(*w).States, 37);
}

TEST(StatsLine, AveragesDispersionAndStates) {
    auto w = MakeWorld(5);
    double gdp = 0, pop = 0, alt = 0;
    for (int i = 1; i < CellSlots; ++i) {
        TCell& c = w->Cells[i];
        // The values cycle with periods 7, 5 and 11, so cells differ and Dispersion is positive.
        // Population stays whole-numbered, so its sum is exact and can be compared with EXPECT_EQ.
        c.Gdp = 3 + (i % 7) * 1.25;
        c.Population = 10 + 13 * (i % 5);
        c.Altruism = 0.1 * (i % 11) + 1;
        gdp += c.Gdp, pop += c.Population, alt += c.Altruism;
    }
    // Three cells get a Capital naming another cell, and the expected count falls by exactly those
    // three, from 37 to 34.
    w->Cells[4].Capital = 3;
    w->Cells[9].Capital = 3;
    w->Cells[30].Capital = 29;
    w->TurnCount = 12;
    double dispersion = 0;
    // The expected Dispersion sums the squared deviations of each cell's GDP per head from the
    // world ratio gdp / pop, later divided by the 37 cells.
    for (int i = 1; i < CellSlots; ++i) {
        const double d = w->Cells[i].Gdp / w->Cells[i].Population - gdp / pop;
        dispersion += d * d;
    }
    const TStatsLine line = ComputeStatsLine(*w);
    EXPECT_EQ(line.Turn, 12);
    EXPECT_NEAR(line.MeanGdp, gdp / 37, 1e-13);
    EXPECT_NEAR(line.GdpPerHead, gdp / pop, 1e-15);
    EXPECT_NEAR(line.MeanAltruism, alt / 37, 1e-14);
    EXPECT_EQ(line.Population, pop);
    EXPECT_NEAR(line.Dispersion, dispersion / 37, 1e-15);
    EXPECT_GT(line.Dispersion, 0);
    EXPECT_EQ(line.States, 34);
    EXPECT_EQ(CountStates(*w), 34);
}

TEST(StatsLine, HeaderBytes) {
    const std::string h = StatsHeader();
    EXPECT_EQ(h, Header);
    ASSERT_FALSE(h.empty());
    EXPECT_EQ(static_cast<unsigned char>(h[0]), 0xB9);
    // Seven fields, each followed by a semicolon, the last one included.
    EXPECT_EQ(std::count(h.begin(), h.end(), ';'), 7);
    EXPECT_EQ(h.substr(h.size() - 3), ";\r\n");
}

TEST(StatsLine, FixedFormatMatchesTheCFormat) {
    const double values[] = {0,
                             -0.0,
                             10,
                             0.1,
                             3700,
                             1e-6,
                             5e-6,
                             0.015625,
                             0.000015,
                             2.5e-6,
                             -2.5e-6,
                             123.456785,
                             99999.999995,
                             1e22,
                             -7.25,
                             0.333333333,
                             1e-300,
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    // The reference printf follows the locale, so the comparison runs under "C". The values
    // include signed zero, numbers at a fifth-decimal rounding step such as 123.456785, very large
    // and tiny values, infinities and NaN.
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    for (double v : values) EXPECT_EQ(FormatFixed5(v), CFormat(v)) << v;
    EXPECT_EQ(FormatFixed5(3700), "3700.00000");
    EXPECT_EQ(FormatFixed5(0.1), "0.10000");
}

// The window runs under the user's locale; the file keeps the full stop.
TEST(StatsLine, FullStopUnderACommaLocale) {
    // Results are taken while the comma locale is set, and the locale is restored before any
    // ASSERT, which would otherwise return with it still set.
    const char* set = std::setlocale(LC_ALL, "ru_RU.UTF-8");
    if (set == nullptr) GTEST_SKIP() << "locale ru_RU.UTF-8 is not installed";
    const std::string cFormatted = CFormat(0.5);
    const std::string line = FormatStatsLine(LineOfTurn(3));
    const std::string fixed = FormatFixed5(1234.5);
    std::setlocale(LC_ALL, "C");
    ASSERT_EQ(cFormatted, "0,50000") << "the locale does not use a comma";
    EXPECT_EQ(line, "3;10.00000;0.10000;5.00000;3700.00000;0.00000;37;\r\n");
    EXPECT_EQ(fixed, "1234.50000");
}

TEST(StatsFile, EveryWorldGetsItsOwnFileAndLaterTurnsAppend) {
    TTempDir dir;
    TStatsFile file(dir.Path);
    int errors = 0;
    file.OnError = [&](const std::string&) { ++errors; };
    // Before the first Write the name is out10.csv. The first line chooses TMP1.csv and writes the
    // header before it; later lines append without one.
    EXPECT_EQ(file.FileName(), "out10.csv");
    file.Write(LineOfTurn(1));
    EXPECT_EQ(file.FileName(), "TMP1.csv");
    file.Write(LineOfTurn(2));
    const std::string line1 = FormatStatsLine(LineOfTurn(1));
    const std::string line2 = FormatStatsLine(LineOfTurn(2));
    EXPECT_EQ(ReadFile(dir / "TMP1.csv"), Header + line1 + line2);

    // The next world starts TMP2.csv and leaves TMP1.csv as it was.
    file.Write(LineOfTurn(1));
    file.Write(LineOfTurn(2));
    EXPECT_EQ(file.FileName(), "TMP2.csv");
    EXPECT_EQ(ReadFile(dir / "TMP2.csv"), Header + line1 + line2);
    EXPECT_EQ(ReadFile(dir / "TMP1.csv"), Header + line1 + line2);
    EXPECT_EQ(errors, 0);
}

TEST(StatsFile, WritesIntoTheWorkingDirectoryByDefault) {
    TTempDir dir;
    char old[4096];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    // A default-constructed file writes relative to the working directory, so the test switches
    // into the temporary one and back before reading.
    ASSERT_EQ(::chdir(dir.Path.c_str()), 0);
    TStatsFile file;
    file.Write(LineOfTurn(1));
    ASSERT_EQ(::chdir(old), 0);
    EXPECT_EQ(ReadFile(dir / "TMP1.csv"), Header + FormatStatsLine(LineOfTurn(1)));
}

TEST(StatsFile, ExistingFilesAreSkippedAndNeverOverwritten) {
    struct TCase {
        std::vector<std::string> Present;
        std::string Expected;
    };
    // A TMPn.csv or TMPn.$$$ file takes number n, and the lowest free number is chosen, so with
    // only TMP2.csv present the file is TMP1.csv.
    const TCase cases[] = {
        {{"TMP1.$$$"}, "TMP2.csv"},
        {{"TMP1.csv"}, "TMP2.csv"},
        {{"TMP1.csv", "TMP2.$$$", "TMP3.csv"}, "TMP4.csv"},
        {{"TMP2.csv"}, "TMP1.csv"},
    };
    for (const TCase& tc : cases) {
        TTempDir dir;
        for (const std::string& name : tc.Present) Touch(dir / name, "earlier run\r\n");
        TStatsFile file(dir.Path);
        file.Write(LineOfTurn(1));
        EXPECT_EQ(file.FileName(), tc.Expected);
        EXPECT_EQ(ReadFile(dir / tc.Expected), Header + FormatStatsLine(LineOfTurn(1)));
        for (const std::string& name : tc.Present) EXPECT_EQ(ReadFile(dir / name), "earlier run\r\n") << name;
    }
}

TEST(StatsFile, OpenFailureIsReportedAndTheTurnGoesOnWithoutALine) {
    TTempDir dir;
    // A directory that cannot be written to; as root, permissions do not stop writing, so a
    // directory that does not exist yet stands in for it.
    std::string target = dir / "locked";
    ::mkdir(target.c_str(), 0500);
    // For root, mode 0500 does not stop writing, so the directory is removed and the open fails on
    // a missing directory instead.
    if (::access(target.c_str(), W_OK) == 0) {
        ::rmdir(target.c_str());
    }
    std::vector<std::string> messages;
    TStatsFile file(target);
    file.OnError = [&](const std::string& m) { messages.push_back(m); };
    // Each failed Write reports through OnError once, and the chosen name TMP1.csv stays.
    file.Write(LineOfTurn(1));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Не могу открыть файл out.txt");
    EXPECT_EQ(file.FileName(), "TMP1.csv");
    file.Write(LineOfTurn(2));
    EXPECT_EQ(messages.size(), 2u);

    // Once the directory can be written, later turns append to the chosen name, without a header.
    if (Exists(target))
        ::chmod(target.c_str(), 0700);
    else
        ::mkdir(target.c_str(), 0700);
    // With the directory now writable by whichever branch ran, this line lands in TMP1.csv, and
    // the file holds this line alone, with no header.
    file.Write(LineOfTurn(3));
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_EQ(ReadFile(target + "/TMP1.csv"), FormatStatsLine(LineOfTurn(3)));
}
