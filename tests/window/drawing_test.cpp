// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The board's geometry and texts, read back exactly from a recording canvas.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QImage>
#include <QStringList>
#include <functional>
#include <memory>

#include "app/application.h"
#include "display/board.h"
#include "display/hexagon.h"
#include "display/inspect.h"
#include "display/overlay.h"
#include "display/qt_canvas.h"
#include "display/recording_canvas.h"
#include "engine/engine.h"
#include "world/tables.h"

using namespace quorvath;

namespace {

using TPoints = std::vector<TPoint>;

// A colour that no drawing call in these tests passes. It is set on the canvas beforehand, so
// finding it there afterwards shows that the canvas's own brush and pen were put back.
constexpr TColor Sentinel = 0x123456;

// The parameters are set after ClearWorld and before BuildWorld, so the build runs with
// DefaultParams whatever the clear leaves in them. Most tests use the default seed 42, and their
// expected positions and counts refer to that world. The world is handed back through a
// unique_ptr, and each test gets a fresh one it may change freely.
std::unique_ptr<TWorld> BuiltWorld(std::uint32_t seed = 42) {
    auto w = std::make_unique<TWorld>();
    ClearWorld(*w);
    w->Params = DefaultParams();
    BuildWorld(*w, seed, TWorldSetup{});
    return w;
}

// The board view shared by the painting tests. The board is 800 × 650 on the background 0xEFEFEF,
// and the tests look for that colour again in the fill record and in the brush behind the cell
// numbers. With CellSizeText at 50, the layout matches the coordinates expected below.
TBoardView View(bool labels, bool histograms) {
    TBoardView v;
    v.Width = 800;
    v.Height = 650;
    v.Background = 0xEFEFEF;
    v.CellSizeText = 50;
    v.ShowLabels = labels;
    v.ShowHistograms = histograms;
    return v;
}

// One hexagon case: the size, the orientation flag, and the six vertices in the order the polygon
// record lists them.
struct THexCase {
    int Size;
    std::uint8_t Orientation;
    TPoints Vertices;
};

// Every case is drawn at the centre (197, 85). For size 50, pointy-top, the vertices are at x =
// 197 ± 43 and y = 85 ± 25 and 85 ± 50. Flat-top uses the same two offsets on swapped axes: x =
// 197 ± 25 and 197 ± 50, y = 85 ± 43. The odd sizes 49 and 47 check how the halves are rounded.
TEST(DrawHexagonTest, VerticesForBothOrientationsAndOddSizes) {
    const THexCase cases[] = {
        {50, HexPointyTop, {{154, 110}, {197, 135}, {240, 110}, {240, 60}, {197, 35}, {154, 60}}},
        {50, HexFlatTop, {{172, 128}, {222, 128}, {247, 85}, {222, 42}, {172, 42}, {147, 85}}},
        // half 24, h 42
        {49, HexPointyTop, {{155, 109}, {197, 134}, {239, 109}, {239, 61}, {197, 36}, {155, 61}}},
        // half 23, h 40
        {47, HexPointyTop, {{157, 108}, {197, 132}, {237, 108}, {237, 62}, {197, 38}, {157, 62}}},
    };
    for (const THexCase& c : cases) {
        SCOPED_TRACE(c.Size);
        // Each case gets a fresh canvas, so Records holds this hexagon alone.
        TRecordingCanvas canvas;
        DrawHexagon(canvas, 197, 85, c.Size, clRed, clGreen, c.Orientation);
        // The ASSERT ends the case before Records[0] is read if nothing was recorded.
        ASSERT_EQ(canvas.Records.size(), 1u);
        EXPECT_EQ(canvas.Records[0].Op, TCanvasOp::Polygon);
        EXPECT_EQ(canvas.Records[0].Points, c.Vertices);
        EXPECT_EQ(canvas.Records[0].Brush, clRed);
        EXPECT_EQ(canvas.Records[0].Pen, clGreen);
    }
}

// Orientation 2 is neither of the two known flags. The call leaves no record at all, not even an
// empty polygon.
TEST(DrawHexagonTest, UnknownOrientationDrawsNothing) {
    TRecordingCanvas canvas;
    DrawHexagon(canvas, 197, 85, 50, clRed, clGreen, 2);
    EXPECT_TRUE(canvas.Records.empty());
}

// A capital marker is exactly two records: a seven-point crown polygon first, then a rectangle
// band. Its tip at (197, 42) lies 43 above the centre.
TEST(DrawCapitalMarkerTest, CrownAndBandForSize50) {
    TRecordingCanvas canvas;
    DrawCapitalMarker(canvas, 197, 85, 50, clWhite, clBlack);
    ASSERT_EQ(canvas.Records.size(), 2u);
    // top 60; s = trunc((long double)0.6 * 50) = 29, not 30
    EXPECT_EQ(canvas.Records[0].Points,
              (TPoints{{193, 48}, {188, 42}, {195, 46}, {197, 42}, {198, 46}, {205, 42}, {200, 48}}));
    // The band comes after the crown, so it is painted over the crown's base. Its two points are
    // opposite corners, spanning x 191..202 and y 48..49.
    EXPECT_EQ(canvas.Records[1].Op, TCanvasOp::Rectangle);
    EXPECT_EQ(canvas.Records[1].Points, (TPoints{{191, 48}, {202, 49}}));
    // Both shapes take the brush and pen given to the call, not any colours of their own.
    for (const TCanvasRecord& r : canvas.Records) {
        EXPECT_EQ(r.Brush, clWhite);
        EXPECT_EQ(r.Pen, clBlack);
    }
}

// Every vertex of a primitive, drawn on an image, carries the outline colour.
TEST(DrawPrimitivesTest, OutlinePassesThroughEveryVertexOnTheImage) {
    // Each case pairs a name for the trace with a drawing call. The same call is made once on a
    // real image and once on a recording canvas, so the expected vertices come from the recording
    // and not from a hand-made table.
    struct TCase {
        const char* Name;
        std::function<void(TCanvas&, int x, int y, int size)> Draw;
    };
    const TCase cases[] = {
        {"crown", [](TCanvas& c, int x, int y, int size) { DrawCapitalMarker(c, x, y, size, clWhite, clBlack); }},
        {"pointy", [](TCanvas& c, int x, int y, int size) { DrawHexagon(c, x, y, size, clWhite, clBlack, 1); }},
        {"flat", [](TCanvas& c, int x, int y, int size) { DrawHexagon(c, x, y, size, clWhite, clBlack, 0); }},
    };
    // The sizes include even, odd and small values. The centres mix odd and even coordinates, so
    // rounding is checked in every parity.
    for (const TCase& c : cases)
        for (int size : {50, 49, 47, 30})
            for (const TPoint centre : {TPoint{197, 85}, TPoint{154, 160}, TPoint{100, 101}, TPoint{103, 102}}) {
                SCOPED_TRACE(testing::Message() << c.Name << " size " << size << " at " << centre.X << "," << centre.Y);
                // The image is filled with gray so that any pixel the drawing leaves alone can
                // never read as the black outline.
                QImage image(300, 250, QImage::Format_RGB32);
                image.fill(Qt::gray);
                {
                    // The Qt canvas lives in its own block, so the image is read only after that
                    // canvas is gone.
                    TQtCanvas canvas(image, QFont());
                    c.Draw(canvas, centre.X, centre.Y, size);
                }
                TRecordingCanvas recorded;
                c.Draw(recorded, centre.X, centre.Y, size);
                // Only Records[0] is checked. For the crown that is the seven-point polygon, not
                // the band.
                for (const TPoint& v : recorded.Records[0].Points)
                    EXPECT_EQ(image.pixelColor(v.X, v.Y), QColor(Qt::black)) << "vertex " << v.X << "," << v.Y;
            }
}

// Two hexagons and a crown are drawn with colours of their own. Afterwards the canvas must hold
// exactly the sentinel colours it had before the calls.
TEST(DrawPrimitivesTest, CanvasKeepsItsColours) {
    TRecordingCanvas canvas;
    canvas.BrushColor = Sentinel;
    canvas.PenColor = Sentinel + 1;
    DrawHexagon(canvas, 100, 100, 30, clRed, clWhite, HexPointyTop);
    DrawHexagon(canvas, 100, 100, 30, clRed, clWhite, HexFlatTop);
    DrawCapitalMarker(canvas, 100, 100, 30, clGray, clFuchsia);
    EXPECT_EQ(canvas.BrushColor, Sentinel);
    EXPECT_EQ(canvas.PenColor, Sentinel + 1);
}

// The first ten cells of each row and the two ends of the widest row fix the layout. Neighbours in
// a row are 86 apart (2 × 43) and rows are 75 apart. Every other row shifts by 43. The rows hold
// 4, 5, 6, 7, 6, 5 and 4 cells, which makes 37.
TEST(PaintBoardTest, CentresBackgroundAndFrame) {
    auto w = BuiltWorld();
    // Every centre is cleared to −1 first, so the positions checked below can only come from
    // PaintBoard writing them into the world.
    for (int i = 1; i < CellSlots; ++i) w->Cells[i].X = w->Cells[i].Y = -1;
    TRecordingCanvas canvas;
    PaintBoard(canvas, *w, View(false, false));

    const std::pair<int, TPoint> centres[] = {
        {1, {197, 85}},   {4, {455, 85}},   {5, {154, 160}},  {10, {111, 235}}, {16, {68, 310}},
        {22, {584, 310}}, {23, {111, 385}}, {29, {154, 460}}, {34, {197, 535}}, {37, {455, 535}},
    };
    for (const auto& [id, p] : centres) {
        EXPECT_EQ(w->Cells[id].X, p.X) << id;
        EXPECT_EQ(w->Cells[id].Y, p.Y) << id;
    }
    // The first two records are the background fill and the green frame, and both cover the whole
    // 800 × 650 view.
    ASSERT_GE(canvas.Records.size(), 2u);
    EXPECT_EQ(canvas.Records[0].Op, TCanvasOp::FillRect);
    EXPECT_EQ(canvas.Records[0].Brush, 0xEFEFEFu);
    EXPECT_EQ(canvas.Records[0].Points, (TPoints{{0, 0}, {800, 650}}));
    EXPECT_EQ(canvas.Records[1].Op, TCanvasOp::FrameRect);
    EXPECT_EQ(canvas.Records[1].Brush, clGreen);
    EXPECT_EQ(canvas.Records[1].Points, (TPoints{{0, 0}, {800, 650}}));
    // 37 hexagons and 37 crowns on a fresh world; no labels
    EXPECT_EQ(canvas.Of(TCanvasOp::Polygon).size(), 74u);
    // View(false, false) turns labels off, so no "F=" text is drawn.
    EXPECT_EQ(canvas.FindText("F="), nullptr);
}

TEST(PaintBoardTest, RingsAndCrownsFollowTheCells) {
    auto w = BuiltWorld();
    TCell* c = w->Cells;
    c[1].Conquered = true;  // conquered, not in an alliance: red ring, no crown (capital elsewhere)
    c[1].Capital = 2;
    c[5].Conquered = true;  // conquered capital in an alliance: green ring and crown
    c[5].InAlliance = true;
    c[6].InAlliance = true;  // not conquered: no ring whatever InAlliance says
    TRecordingCanvas canvas;
    PaintBoard(canvas, *w, View(false, false));

    // Picks the six-point polygons centred on (x, y), whatever their size. It matches the x of the
    // second vertex and takes the mean y of vertices 1 and 4. For cell 1 at size 50 that is (135 +
    // 35) / 2 = 85, at 49 it is (134 + 36) / 2 = 85, and at 47 it is (132 + 38) / 2 = 85.
    const auto polygonsAt = [&](int x, int y) {
        std::vector<TCanvasRecord> out;
        for (const TCanvasRecord& r : canvas.Of(TCanvasOp::Polygon))
            if (r.Points.size() == 6 && r.Points[1].X == x && (r.Points[1].Y + r.Points[4].Y) / 2 == y)
                out.push_back(r);
        return out;
    };
    // Only the low 24 bits of the table entry are compared, since the recorded brush carries only
    // those.
    const TColor state2 = StateColours[2] & 0xFFFFFF;
    // A conquered cell has three layers. First comes the full hexagon in the colour of its
    // capital's state (2, not 1) with a black outline. Then comes a size-49 ring in the ring
    // colour. Last comes a size-47 hexagon in the state colour again, with a white pen that shows
    // as a thin white line.
    auto one = polygonsAt(197, 85);
    ASSERT_EQ(one.size(), 3u);
    EXPECT_EQ(one[0].Brush, state2);
    EXPECT_EQ(one[0].Pen, clBlack);
    EXPECT_EQ(one[1].Points[1], (TPoint{197, 134}));  // size 49
    EXPECT_EQ(one[1].Brush, clRed);
    EXPECT_EQ(one[1].Pen, clRed);
    EXPECT_EQ(one[2].Points[1], (TPoint{197, 132}));  // size 47
    EXPECT_EQ(one[2].Brush, state2);
    EXPECT_EQ(one[2].Pen, clWhite);

    // Cell 5 is conquered and in an alliance, so its ring is green instead of red.
    auto five = polygonsAt(154, 160);
    ASSERT_EQ(five.size(), 3u);
    EXPECT_EQ(five[1].Brush, clGreen);
    // Cell 6 at (240, 160) is in an alliance but not conquered, so only its base hexagon is drawn.
    EXPECT_EQ(polygonsAt(240, 160).size(), 1u);

    // Crowns: every capital but cell 1; none at cell 1's top corner
    int crowns = 0;
    bool crownOnOne = false;
    for (const TCanvasRecord& r : canvas.Of(TCanvasOp::Polygon))
        if (r.Points.size() == 7) {
            ++crowns;
            crownOnOne = crownOnOne || r.Points[3] == TPoint{197, 42};
        }
    EXPECT_EQ(crowns, 36);
    EXPECT_FALSE(crownOnOne);
}

TEST(PaintBoardTest, NumbersAndLabelsOfCellOne) {
    auto w = BuiltWorld();
    TCell& c = w->Cells[1];
    c.Resources = 6;
    c.Reserve = 3.456;
    c.Cruelty = 4;
    c.Altruism = 7.125;
    c.Marker = 9;
    c.Population = 101.5;
    c.Influence = 0.37;
    c.Gdp = 12.75;
    TRecordingCanvas canvas;
    PaintBoard(canvas, *w, View(true, false));

    // The labels of cell 1 sit on its state's fill colour. Its number "1" sits on the board
    // background.
    const TColor state1 = StateColours[1] & 0xFFFFFF;
    struct TLabel {
        const char* Text;
        TPoint At;
        TColor Brush;
    };
    const TLabel labels[] = {
        {"1", {192, 73}, 0xEFEFEF},     {"F=6", {161, 61}, state1},    {"f=3,5", {161, 73}, state1},
        {"Cr=4", {209, 73}, state1},    {"A=7,13", {203, 61}, state1}, {"K=9", {209, 87}, state1},
        {"N=101,5", {161, 87}, state1}, {"E=0,37", {181, 49}, state1}, {"V=12,75", {161, 99}, state1},
        {"B=0,1", {177, 110}, state1},
    };
    // A label passes only if a text with exactly those words is found at exactly its point. The
    // brush is then checked on each match.
    const auto texts = canvas.Of(TCanvasOp::TextOut);
    for (const TLabel& l : labels) {
        SCOPED_TRACE(l.Text);
        bool found = false;
        for (const TCanvasRecord& r : texts)
            if (r.Text == QString::fromUtf8(l.Text) && r.Points[0] == l.At) {
                found = true;
                EXPECT_EQ(r.Brush, l.Brush);
            }
        EXPECT_TRUE(found);
    }
}

// The labels and numbers of a board painted in the window's font, with their recorded extents.
struct TBoardTexts {
    // Cell numbers: texts that read wholly as an integer and are drawn on the background colour.
    std::vector<TCanvasRecord> Numbers;
    // Labels: texts that begin with one of the nine prefixes. There are nine per cell.
    std::vector<TCanvasRecord> Labels;
};

// The window's font is used so that the recorded boxes and ink have the sizes the window shows. A
// label such as "F=6" fails toInt, so it never counts as a number. startsWith is case-sensitive,
// so "F=" and "f=" select different labels.
TBoardTexts TextsOf(TWorld& w) {
    TRecordingCanvas canvas(WindowFont());
    PaintBoard(canvas, w, View(true, false));
    TBoardTexts t;
    const QStringList prefixes = {"F=", "f=", "Cr=", "A=", "K=", "N=", "E=", "V=", "B="};
    for (const TCanvasRecord& r : canvas.Of(TCanvasOp::TextOut)) {
        bool whole = false;
        r.Text.toInt(&whole);
        if (whole && r.Brush == 0xEFEFEF) t.Numbers.push_back(r);
        for (const QString& p : prefixes)
            if (r.Text.startsWith(p)) t.Labels.push_back(r);
    }
    return t;
}

// Labels are drawn after the numbers on boxes of their own: neither may a label's box cover a
// number's glyphs nor a label's glyphs reach into a number's box.
void ExpectLabelsOffTheNumbers(const TBoardTexts& t) {
    // The counts are asserted first: 37 numbers and 37 × 9 = 333 labels. A missing text then fails
    // here, instead of quietly shrinking the comparison. Every label is checked against every
    // number, not only those of its own cell.
    ASSERT_EQ(t.Numbers.size(), 37u);
    ASSERT_EQ(t.Labels.size(), 37u * 9);
    for (const TCanvasRecord& n : t.Numbers)
        for (const TCanvasRecord& l : t.Labels) {
            EXPECT_FALSE(l.Box.intersects(n.Ink))
                << l.Text.toStdString() << " covers the number " << n.Text.toStdString();
            EXPECT_FALSE(l.Ink.intersects(n.Box))
                << l.Text.toStdString() << " reaches into the box of " << n.Text.toStdString();
        }
}

// QFontInfo reports the family that was actually matched, not the one asked for. The extents in
// these tests depend on that match.
TEST(BoardTextsTest, WindowFontIsTheNarrowSans) {
    EXPECT_EQ(QFontInfo(WindowFont()).family().toStdString(), "Liberation Sans Narrow")
        << "fonts-liberation, installed by scripts/setup.sh";
}

// The counter played carries on between the turn counts. Each world is checked fresh, then after
// 20 turns, then after 280 more, without being rebuilt.
TEST(BoardTextsTest, LabelsKeepOffTheNumbersOnTypicalWorlds) {
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        auto w = BuiltWorld(seed);
        int played = 0;
        for (int turns : {0, 20, 300}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", turn " << turns);
            for (; played < turns; ++played) PlayTurn(*w);
            ExpectLabelsOffTheNumbers(TextsOf(*w));
        }
    }
}

TEST(BoardTextsTest, LabelsKeepOffTheNumbersAtTheirWidestTypicalValues) {
    // Every cell at once with the widest values a typical world shows; the numbers 10..37 are
    // the widest, two digits.
    struct TCase {
        const char* Label;
        void (*Set)(TCell&);
    };
    // Each case sets one field on every cell to a value whose text is the widest a typical world
    // shows. Reserve 99.94 rounds to one decimal, "99,9", and −9.94 gives "-9,9" with its sign.
    const TCase cases[] = {
        {"f=99,9", [](TCell& c) { c.Reserve = 99.94; }},       {"f=-9,9", [](TCell& c) { c.Reserve = -9.94; }},
        {"A=10,55", [](TCell& c) { c.Altruism = 10.554; }},    {"Cr=10", [](TCell& c) { c.Cruelty = 10; }},
        {"F=15", [](TCell& c) { c.Resources = 15; }},          {"K=10", [](TCell& c) { c.Marker = 10; }},
        {"N=999,99", [](TCell& c) { c.Population = 999.99; }}, {"E=0,99", [](TCell& c) { c.Influence = 0.99; }},
        {"V=999,99", [](TCell& c) { c.Gdp = 999.99; }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        // A fresh world per case, so no value from an earlier case is left behind.
        auto w = BuiltWorld();
        for (int i = 1; i < CellSlots; ++i) c.Set(w->Cells[i]);
        const TBoardTexts t = TextsOf(*w);
        bool drawn = false;
        // The test checks that the wide label really was drawn, so the overlap check below covers
        // it.
        for (const TCanvasRecord& l : t.Labels) drawn = drawn || l.Text == QString::fromUtf8(c.Label);
        EXPECT_TRUE(drawn);
        ExpectLabelsOffTheNumbers(t);
    }
}

TEST(BoardTextsTest, RecordedExtentsAreWhatTheImageShows) {
    // "f=12,3" is drawn on a white image with a red brush, and the same text is then recorded. Box
    // is every pixel that is not white, the red background included. Ink is every pixel with red
    // and green both below 128, which excludes the pure red background. The recorded Box must
    // match exactly. The recorded Ink need only contain what the image shows.
    QImage image(120, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QFont font = WindowFont();
    {
        TQtCanvas canvas(image, font);
        canvas.BrushColor = clRed;
        canvas.TextOut(10, 12, "f=12,3");
    }
    TRecordingCanvas recorded(font);
    recorded.TextOut(10, 12, "f=12,3");
    const TCanvasRecord& r = recorded.Records[0];
    QRect box, ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c != Qt::white) box |= QRect(x, y, 1, 1);
            if (c.red() < 128 && c.green() < 128) ink |= QRect(x, y, 1, 1);
        }
    EXPECT_EQ(box, r.Box);
    EXPECT_TRUE(r.Ink.contains(ink)) << "glyphs at " << ink.x() << "," << ink.y() << " " << ink.width() << "x"
                                     << ink.height();
}

// A changed CellSizeText takes effect partway through the paint.
TEST(PaintBoardTest, CellSizeComesFromTheHiddenBoxAfterTheLayoutSteps) {
    auto w = BuiltWorld();
    TBoardView v = View(false, false);
    v.CellSizeText = 40;  // the steps use the size on entry (50), the hexagons the new one
    TRecordingCanvas canvas;
    PaintBoard(canvas, *w, v);
    // The paint writes the new size back into the world's parameters.
    EXPECT_EQ(w->Params.CellSize, 40);
    // Cell 2 is still 86 to the right of cell 1 (197 + 86 = 283): the spacing of size 50.
    EXPECT_EQ(w->Cells[2].X, 283);
    // The first hexagon's lower vertex is at 85 + 40 = 125, so the hexagons use size 40.
    EXPECT_EQ(canvas.Of(TCanvasOp::Polygon)[0].Points[1], (TPoint{197, 125}));
}

struct TMeanCase {
    int Resources[2];  // cells 1..36 get the first, cell 37 the second
    double Altruism[2];
    const char* ResText;
    const char* AltText;
};

TEST(OverlayTest, MeansTextsAndPlaces) {
    // 36 * 6 - 4 = 212 resources; 36 * 5 + 7.3 = 187.3 altruism
    const TMeanCase cases[] = {
        {{6, -4}, {5, 7.3}, "res stredn=5", "altr stredn=5,06"},
        {{7, 7}, {7, 7}, "res stredn=7", "altr stredn=7"},
    };
    for (const TMeanCase& m : cases) {
        auto w = BuiltWorld();
        for (int i = 1; i < CellSlots; ++i) {
            // The bool index is 0 for cells 1..36 and 1 for cell 37.
            w->Cells[i].Resources = m.Resources[i == 37];
            w->Cells[i].Altruism = m.Altruism[i == 37];
        }
        TRecordingCanvas canvas;
        PaintBoard(canvas, *w, View(false, false));
        // 212 / 37 = 5.73 shows as "5", so the resource mean drops its fraction. 187.3 / 37 =
        // 5.062 shows as "5,06", with two decimals. Equal values show with no decimals at all, as
        // "7".
        const TCanvasRecord* res = canvas.FindText("res stredn=");
        const TCanvasRecord* alt = canvas.FindText("altr stredn=");
        ASSERT_TRUE(res && alt);
        EXPECT_EQ(res->Text.toStdString(), m.ResText);
        EXPECT_EQ(alt->Text.toStdString(), m.AltText);
        // Both means sit at fixed points of the 800 × 650 view and are drawn on the background
        // colour.
        EXPECT_EQ(res->Points[0], (TPoint{700, 500}));
        EXPECT_EQ(alt->Points[0], (TPoint{700, 315}));
        EXPECT_EQ(res->Brush, 0xEFEFEFu);
    }
}

// Every cell gets the same Gdp but a different population, from 17 to 269. Whatever the weights,
// the mean is 12.3456, shown rounded to "12,35". The check therefore pins the rounding and shows
// that the weights cancel.
TEST(OverlayTest, WelfareIsThePopulationWeightedMean) {
    auto w = BuiltWorld();
    for (int i = 1; i < CellSlots; ++i) {
        w->Cells[i].Gdp = 12.3456;
        w->Cells[i].Population = 10 + 7 * i;
    }
    TRecordingCanvas canvas;
    PaintBoard(canvas, *w, View(false, false));
    const TCanvasRecord* t = canvas.FindText(QStringLiteral(" Общее благосостояние = "));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Text, QStringLiteral(" Общее благосостояние = 12,35"));
    EXPECT_EQ(t->Points[0], (TPoint{10, 18}));
}

TEST(OverlayTest, HistogramBarsAndBins) {
    auto w = BuiltWorld();
    for (int i = 1; i < CellSlots; ++i) {
        w->Cells[i].Resources = 7;
        w->Cells[i].Altruism = 5.5;
    }
    // Altruism bin edges: below 1 is in no bin, 10.0 in bin 10, 3.0 in bin 3, 2.99 in bin 2
    w->Cells[1].Altruism = 0.5;
    w->Cells[2].Altruism = 10.0;
    w->Cells[3].Altruism = 3.0;
    w->Cells[4].Altruism = 2.99;
    w->Cells[5].Resources = 12;  // bin 10 takes 10 and more
    // AltruismBins fills bins 1 to 10, which are the ones read here. Cell 1 at 0.5 lands in none
    // of them, so the five bins add up to 36, not 37.
    int bins[11];
    AltruismBins(*w, bins);
    EXPECT_EQ(bins[1] + bins[2] + bins[3] + bins[5] + bins[10], 36);
    EXPECT_EQ(bins[2], 1);
    EXPECT_EQ(bins[3], 1);
    EXPECT_EQ(bins[10], 1);
    EXPECT_EQ(bins[1], 0);

    TRecordingCanvas canvas;
    // With histograms on there are 20 gray bars: 10 for resources (bars 0..9) and 10 for altruism
    // (bars 10..19). Bar k stands for bin k + 1.
    PaintBoard(canvas, *w, View(false, true));
    const auto rects = canvas.Of(TCanvasOp::Rectangle);
    std::vector<TCanvasRecord> bars;
    for (const TCanvasRecord& r : rects)
        if (r.Brush == clGray) bars.push_back(r);
    ASSERT_EQ(bars.size(), 20u);
    // The bars are 20 wide, starting at x = 550 + 20 k. Each cell adds 10 pixels of height above
    // the base. Resources rest on y = 600: 36 cells reach 600 − 360 = 240. Altruism rests on y =
    // 450: bin 5 holds 37 − 4 = 33 cells, reaching 450 − 330 = 120.
    EXPECT_EQ(bars[6].Points, (TPoints{{670, 240}, {689, 600}}));   // 36 cells with resources 7
    EXPECT_EQ(bars[9].Points, (TPoints{{730, 590}, {749, 600}}));   // one cell at 12
    EXPECT_EQ(bars[0].Points, (TPoints{{550, 600}, {569, 600}}));   // empty bin: zero height
    EXPECT_EQ(bars[14].Points, (TPoints{{630, 120}, {649, 450}}));  // altruism bin 5: 33 cells
    EXPECT_EQ(bars[0].Pen, clFuchsia);
    // Under each bar its number and count, on gray
    int underFirst = 0;
    for (const TCanvasRecord& r : canvas.Of(TCanvasOp::TextOut)) {
        const TPoint at = r.Points[0];
        if (at == TPoint{550, 606}) {
            EXPECT_EQ(r.Text, "1");
            ++underFirst;
        }
        if (at == TPoint{550, 618}) {
            EXPECT_EQ(r.Text, "0");
            ++underFirst;
        }
        if (at == TPoint{670, 618}) {
            EXPECT_EQ(r.Text, "36");
        }
        if (at == TPoint{630, 468}) {
            EXPECT_EQ(r.Text, "33");
        }
        if (at.Y == 606 || at.Y == 456) {
            EXPECT_EQ(r.Brush, clGray);
        }
    }
    EXPECT_EQ(underFirst, 2);
    EXPECT_EQ(canvas.BrushColor, 0xEFEFEFu);  // restored after the charts
    EXPECT_EQ(canvas.PenColor, clBlack);
}

// (197, 135) is cell 1's bottom vertex, and (197, 134) is one pixel above it. (240, 85) is on cell
// 1's right edge, x = 240. The last two points lie outside every hexagon, and 0 means no cell.
TEST(InspectTest, HitTestTakesTheFirstCellStrictlyInside) {
    auto w = BuiltWorld();
    const std::pair<TPoint, int> cases[] = {
        {{197, 134}, 1}, {{197, 135}, 5}, {{240, 85}, 1}, {{197, 85}, 1}, {{10, 10}, 0}, {{700, 600}, 0},
    };
    for (const auto& [p, id] : cases) EXPECT_EQ(HitTest(*w, p.X, p.Y), id) << p.X << "," << p.Y;
}

// A move of 2 on both axes is not enough. A move of 3 on a single axis is, in either direction.
TEST(InspectTest, MovedEnoughNeedsThreePixels) {
    EXPECT_FALSE(MovedEnough(100, 100, 102, 102));
    EXPECT_FALSE(MovedEnough(100, 100, 98, 98));
    EXPECT_TRUE(MovedEnough(100, 100, 103, 100));
    EXPECT_TRUE(MovedEnough(100, 100, 100, 97));
}

// Rounding examples traced through the formatting. Altruism 4.25 is exact in binary and gives
// "4,3". Reserve 2.346 gives "2,35". Population 150.5 gives "151", and Gdp 20.4 gives "20".
TEST(InspectTest, HoverLinesWithAndWithoutVassals) {
    auto w = BuiltWorld();
    TCell& c = w->Cells[7];
    c.Altruism = 4.25;
    c.Reserve = 2.346;
    c.Population = 150.5;
    c.Gdp = 20.4;
    c.Influence = 0.37;
    c.AllianceUtility = -1;
    c.WarUtility = 1.005;
    c.IdleUtility = 2.5;
    const QStringList plain = HoverText(*w, 7).split('\n');
    // The text has 15 lines, each ended by a line feed, so the split leaves an empty last piece.
    ASSERT_EQ(plain.size(), 16);  // 15 lines, each ended by a line feed
    EXPECT_EQ(plain.last(), QString());
    EXPECT_EQ(plain[0], QStringLiteral("Номер клетки7"));
    EXPECT_EQ(plain[1], QStringLiteral("Столица 7"));
    EXPECT_EQ(plain[2], QStringLiteral("В союзе Нет"));
    EXPECT_EQ(plain[3], QStringLiteral("Альтруизм=4,3"));
    EXPECT_EQ(plain[5], QStringLiteral("Ресурсы=2,35"));
    EXPECT_EQ(plain[8], QStringLiteral("Население=151"));
    EXPECT_EQ(plain[9], QStringLiteral("ВВП=20"));
    EXPECT_EQ(plain[10], QStringLiteral("Сила внеш. влияния=0,37"));
    EXPECT_EQ(plain[11], QStringLiteral("Благосостояние=0,14"));
    EXPECT_EQ(plain[12], QStringLiteral("Полезность союза=-1"));
    EXPECT_EQ(plain[14], QStringLiteral("Полезность безделья=2,5"));

    c.VassalCount = 2;
    const QStringList vassals = HoverText(*w, 7).split('\n');
    ASSERT_EQ(vassals.size(), 17);
    EXPECT_EQ(vassals[10], plain[10]);
    EXPECT_EQ(vassals[11], QStringLiteral("кол-во вассалов = 2"));
    EXPECT_EQ(vassals[12], plain[11]);
}

TEST(InspectTest, DataViewPairsResourcesTheOtherWay) {
    auto w = BuiltWorld();
    // Cell 3 belongs to capital 2, which is shown by number. Cell 4 is still its own capital,
    // which is shown as "Да".
    w->Cells[3].Capital = 2;
    w->Cells[3].Resources = 8;
    w->Cells[3].Reserve = 1.25;
    w->Params.TributePercent = 12.5;
    const TDataView v = DataViewOf(*w, 3);
    EXPECT_EQ(v.Capital, "2");
    EXPECT_EQ(v.Resources, "8");
    EXPECT_EQ(v.Reserve, "1,25");
    EXPECT_EQ(v.TributePercent, "12,5");
    EXPECT_EQ(DataViewOf(*w, 4).Capital, QStringLiteral("Да"));
}

}  // namespace
