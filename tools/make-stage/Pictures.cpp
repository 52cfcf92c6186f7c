/*
 * Builds ten pictures as ink on a grid of paper cells and lists each with its name, its four
 * colours and the function that draws it. AllStages hands out that table; calling an entry's Draw
 * starts a new canvas, fills blank Shapes with outlines in cell coordinates and paints them one
 * after another. The order of painting is the layering: later paint covers earlier paint, so
 * hidden roots and backgrounds go first. PaintApart clears a paper band where a part must stand
 * clear of earlier ones, and insets of a single shape give nested rims. The drawing functions
 * share only the constants and helpers at the top.
 */
#include "tools/make-stage/Pictures.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace tools {

namespace {

// Pictures are drawn in image space (x right, y down, the top row is the paper's far edge),
// inside a margin of about MARGIN cells. Every stroke is at least LINE cells across and every
// gap between inks at least GAP: a sand grain is about five cells wide, so anything thinner
// shows as speckle.
constexpr double MARGIN = 20.0;
constexpr double LINE = 16.0;
constexpr double GAP = 12.0;
constexpr double CENTRE_X = PAPER_WIDTH / 2.0;
constexpr double CENTRE_Y = PAPER_HEIGHT / 2.0;
constexpr double PI = std::numbers::pi;

Canvas NewCanvas() {
    return Canvas(PAPER_WIDTH, PAPER_HEIGHT);
}

// Paints a shape in its ink after scraping a paper gap round it, so it stays apart from
// whatever was there before.
void PaintApart(Canvas& canvas, const Shape& shape, Ink ink, double gap = GAP) {
    // The paper must go down first: the grown shape includes the shape itself, so in the other
    // order it would wipe out the ink. At the default gap a straight edge gets 12 cells of paper,
    // taken from whatever was painted earlier. Ink painted afterwards can still fill that band.
    canvas.Paint(shape.Grown(gap), Ink::Paper);
    canvas.Paint(shape, ink);
}

// [Heart] ------------------------------------------------------------------------------------

Canvas DrawHeart() {
    Canvas canvas = NewCanvas();
    // Rounded: the bottom point of a heart is finer than a grain.
    const Shape heart =
        canvas.Blank().AddSolidPolygon(HeartOutline({CENTRE_X, 340.0}, 350.0)).Rounded(8.0);
    // The rim lies wholly inside the heart, so the picture stays 350 cells wide, from x = 25 to x
    // = 375.
    canvas.Paint(heart.Outline(30.0), Ink::Color0);
    // The rim takes the outer 30 cells and the core starts beyond 46, which leaves 16 cells of
    // paper between them. Rounding cannot narrow that gap, because Rounded never reaches outside
    // the shape it is given.
    canvas.Paint(heart.Inset(30.0 + GAP + 4.0).Rounded(8.0), Ink::Color1);

    // Angles turn clockwise on screen, so -18 leans the left heart's top to the left and 18
    // mirrors it on the right. All three end above the large heart, whose lobes reach up to about
    // y = 182, so plain Paint is enough.
    const struct {
        Point Centre;
        double Width;
        double Angle;
        Ink Color;
    } smallHearts[] = {
        {{80.0, 105.0}, 95.0, -18.0, Ink::Color2},
        {{CENTRE_X, 80.0}, 70.0, 0.0, Ink::Color3},
        {{320.0, 105.0}, 95.0, 18.0, Ink::Color2},
    };

    for (const auto& small : smallHearts) {
        // A radius of 5 instead of 8 keeps more of the point on hearts this small: it removes only
        // what is about 10 cells thick or less.
        canvas.Paint(canvas.Blank()
                         .AddSolidPolygon(HeartOutline(small.Centre, small.Width, small.Angle))
                         .Rounded(5.0),
                     small.Color);
    }
    return canvas;
}

// [Star] -------------------------------------------------------------------------------------

Canvas DrawStar() {
    Canvas canvas = NewCanvas();
    const Point centre{245.0, 185.0};
    const Shape star =
        canvas.Blank().AddSolidPolygon(StarCorners(centre, 5, 150.0, 66.0, 14.0)).Rounded(10.0);
    // Three straight trails stream down and to the left from behind the star.
    const Point along{-0.5, 0.866};
    // At right angles to along, and both are about one unit long, so Offset and Length below are
    // true distances in cells.
    const Point across{0.866, 0.5};

    // Neighbouring trails are 52 cells apart from centre to centre and 28 wide, which leaves 24
    // cells of paper between them.
    const struct {
        double Offset;
        double Length;
        Ink Color;
    } trails[] = {
        {-52.0, 230.0, Ink::Color2},
        {0.0, 310.0, Ink::Color3},
        {52.0, 250.0, Ink::Color2},
    };

    for (const auto& trail : trails) {
        // Each starts under the star, so only its tail shows.
        const Point from{centre.X + across.X * trail.Offset + along.X * 50.0,
                         centre.Y + across.Y * trail.Offset + along.Y * 50.0};
        // The middle trail, with offset 0 and length 310, runs from about (220, 228) to (65, 497).
        const Point to{from.X + along.X * trail.Length, from.Y + along.Y * trail.Length};
        canvas.Paint(canvas.Blank().AddLine(from, to, 28.0), trail.Color);
    }
    // The star has to come after the trails: it covers their upper ends and cuts a paper break
    // between itself and each tail.
    PaintApart(canvas, star, Ink::Color0);
    // These two insets nest inside the star: 26 cells of rim stay, the next 12 turn to paper, and
    // the core fills what lies deeper than 38.
    canvas.Paint(star.Inset(26.0), Ink::Paper);
    canvas.Paint(star.Inset(26.0 + GAP).Rounded(6.0), Ink::Color1);
    return canvas;
}

// [Sand] -------------------------------------------------------------------------------------

Canvas DrawSand() {
    Canvas canvas = NewCanvas();
    // The side of one font block. A letter stroke is at least one block wide, 30 cells, so the
    // rounding by 8 below softens its corners without breaking it.
    constexpr double PIXEL = 30.0;

    const struct {
        const char* Letter;
        Point Centre;
        Ink Color;
    } letters[] = {
        {"S", {110.0, 150.0}, Ink::Color0},
        {"A", {290.0, 150.0}, Ink::Color1},
        {"N", {110.0, 400.0}, Ink::Color2},
        {"D", {290.0, 400.0}, Ink::Color3},
    };

    for (const auto& letter : letters) {
        // Each call sets a single letter, so the letter gap of 0 has no effect and the glyph is
        // centred on its point.
        canvas.Paint(canvas.Blank().AddText(letter.Letter, letter.Centre, PIXEL, 0.0).Rounded(8.0),
                     letter.Color);
    }
    return canvas;
}

// [Flower] -----------------------------------------------------------------------------------

Canvas DrawFlower() {
    Canvas canvas = NewCanvas();
    const Point head{CENTRE_X, 170.0};
    // Stem and leaves first: the head covers the stem's top.
    const std::vector<Point> stem = CubicCurve({head.X, head.Y + 60.0}, {head.X + 30.0, 300.0},
                                               {head.X - 30.0, 360.0}, {head.X, 420.0}, 40);
    // The stem and both leaves share one ink and overlap, so plain Paint merges them into one
    // piece.
    canvas.Paint(canvas.Blank().AddPolyline(stem, 22.0), Ink::Color1);
    canvas.Paint(canvas.Blank().AddSolidPolygon(PetalOutline({196.0, 400.0}, {70.0, 345.0}, 58.0)),
                 Ink::Color1);
    canvas.Paint(canvas.Blank().AddSolidPolygon(PetalOutline({206.0, 372.0}, {330.0, 320.0}, 54.0)),
                 Ink::Color1);
    // The pot.
    const std::vector<Point> pot = {{110.0, 440.0}, {290.0, 440.0}, {265.0, 530.0}, {135.0, 530.0}};
    // Pot and rim have the same ink, so only the gap keeps them apart. The rim is painted second
    // and scrapes down to y = 472, which leaves the pot's body visible below that. The same scrape
    // ends the stem above the rim, at about y = 408.
    PaintApart(canvas, canvas.Blank().AddSolidPolygon(pot).Rounded(8.0), Ink::Color3);
    PaintApart(canvas, canvas.Blank().AddRoundedRect({95.0, 420.0}, {305.0, 460.0}, 10.0),
               Ink::Color3);
    // Petals round a round middle.
    Shape petals = canvas.Blank();
    constexpr int PETALS = 8;
    // All petals are gathered in one Shape before painting. Calling PaintApart for each would cut
    // a gap into the petal before it, since neighbours overlap near the head. The angle starts
    // straight up and goes clockwise in steps of 45 degrees; petal 4 points down and hides the top
    // of the stem.
    for (int i = 0; i < PETALS; ++i) {
        const double angle = 2.0 * PI * i / PETALS;
        const Point tip{head.X + 140.0 * std::sin(angle), head.Y - 140.0 * std::cos(angle)};
        petals.AddSolidPolygon(PetalOutline(head, tip, 74.0));
    }
    PaintApart(canvas, petals, Ink::Color0);
    // Clears the petals out to 58 cells from the head's centre, 46 for the disc and 12 for the
    // gap.
    PaintApart(canvas, canvas.Blank().AddCircle(head, 46.0), Ink::Color2);
    return canvas;
}

// [House] ------------------------------------------------------------------------------------

Canvas DrawHouse() {
    Canvas canvas = NewCanvas();
    // Sun in the corner, grass along the bottom.
    canvas.Paint(canvas.Blank().AddCircle({75.0, 75.0}, 42.0), Ink::Color1);
    // The grass starts at y = 480 and the walls end at 468, so the 12 cells of paper between them
    // come from the coordinates alone. Moving either one means checking the other.
    canvas.Paint(
        canvas.Blank().AddRoundedRect({MARGIN, 480.0}, {PAPER_WIDTH - MARGIN, 525.0}, 20.0),
        Ink::Color3);
    // Walls with a door and two windows cut in, each filled again inside a paper frame.
    const Shape walls = canvas.Blank().AddRoundedRect({70.0, 255.0}, {330.0, 468.0}, 6.0);
    canvas.Paint(walls, Ink::Color1);
    const Shape door = canvas.Blank().AddRoundedRect({165.0, 350.0}, {235.0, 468.0}, 30.0);
    // Paper over the full door and then ink on its inset leaves a 12-cell frame. The door ends
    // level with the walls, so the frame is open to the paper below.
    canvas.Paint(door, Ink::Paper);
    canvas.Paint(door.Inset(GAP), Ink::Color2);
    for (const double left : {95.0, 245.0}) {
        const Shape window =
            canvas.Blank().AddRoundedRect({left, 290.0}, {left + 60.0, 350.0}, 4.0);
        canvas.Paint(window, Ink::Paper);
        // The inset leaves a 36-cell square, and the 12-cell bars of the cross divide it into four
        // panes of 12 by 12.
        Shape panes = window.Inset(GAP);
        // The bars run 10 cells past the window on both sides, so their round ends fall outside it
        // and the panes keep square corners.
        panes.Subtract(canvas.Blank()
                           .AddLine({left + 30.0, 280.0}, {left + 30.0, 360.0}, GAP)
                           .AddLine({left - 10.0, 320.0}, {left + 70.0, 320.0}, GAP));
        canvas.Paint(panes, Ink::Color2);
    }
    // Roof and chimney over the walls.
    const std::vector<Point> roof = {{40.0, 262.0}, {CENTRE_X, 110.0}, {360.0, 262.0}};
    Shape top = canvas.Blank().AddSolidPolygon(roof).Rounded(10.0);
    // Added after the rounding, so the chimney keeps its own corner radius of 6, and joined to the
    // roof before painting, so no gap is cut between the two.
    top.AddRoundedRect({265.0, 120.0}, {305.0, 200.0}, 6.0);
    // Painted last because the roof overlaps the top of the walls: it reaches y = 262 and they
    // start at 255. The scrape then pushes the visible wall down to about 274.
    PaintApart(canvas, top, Ink::Color0);
    return canvas;
}

// [Cat] --------------------------------------------------------------------------------------

Canvas DrawCat() {
    Canvas canvas = NewCanvas();
    const Point face{CENTRE_X, 325.0};
    // Turns an offset from the face's centre into a canvas point, with negative dy upwards:
    // at(-65, -25) is (135, 300). Moving face therefore moves the whole cat.
    const auto at = [face](double dx, double dy) {
        return Point{face.X + dx, face.Y + dy};
    };
    Shape head = canvas.Blank().AddEllipse(face, 150.0, 135.0);
    const std::vector<Point> leftEar = {at(-142.0, -60.0), at(-115.0, -235.0), at(-20.0, -125.0)};
    const std::vector<Point> rightEar = {at(142.0, -60.0), at(115.0, -235.0), at(20.0, -125.0)};
    // The right ear mirrors the left, so its corners run the other way round. The solid fill
    // accepts either direction.
    head.AddSolidPolygon(leftEar).AddSolidPolygon(rightEar);
    // Rounding follows the joining, so it works on the silhouette as a whole: the ear tips become
    // blunt, while the ears stay joined to the head.
    canvas.Paint(head.Rounded(12.0), Ink::Color0);
    for (const auto* ear : {&leftEar, &rightEar}) {
        // Taken from the bare ear triangle and not from the head, so the inner ear also keeps its
        // distance from the side where ear and head meet.
        const Shape inner = canvas.Blank().AddSolidPolygon(*ear).Inset(24.0).Rounded(6.0);
        PaintApart(canvas, inner, Ink::Color2);
    }
    // Green eyes with slit pupils.
    for (const double side : {-1.0, 1.0}) {
        const Point eye = at(side * 65.0, -25.0);
        // Three layers from large to small. The iris lies 12 cells inside the paper at the sides
        // and 11 at top and bottom. The pupil is as tall as the iris, so it splits it into two
        // halves.
        canvas.Paint(canvas.Blank().AddEllipse(eye, 38.0, 32.0), Ink::Paper);
        canvas.Paint(canvas.Blank().AddEllipse(eye, 26.0, 21.0), Ink::Color3);
        canvas.Paint(canvas.Blank().AddEllipse(eye, 7.0, 21.0), Ink::Paper);
    }
    const std::vector<Point> nose = {at(-25.0, 35.0), at(25.0, 35.0), at(0.0, 65.0)};
    PaintApart(canvas, canvas.Blank().AddSolidPolygon(nose).Rounded(6.0), Ink::Color2, 10.0);
    const std::vector<Point> mouth = {at(-50.0, 85.0), at(-25.0, 102.0), at(0.0, 75.0),
                                      at(25.0, 102.0), at(50.0, 85.0)};
    // The mouth is carved out of the head as bare paper and needs no ink of its own.
    canvas.Paint(canvas.Blank().AddPolyline(mouth, GAP), Ink::Paper);
    // Whiskers cross the cheeks' edge.
    Shape whiskers = canvas.Blank();
    for (const double side : {-1.0, 1.0}) {
        // On each side the three strokes start 12 cells apart, less than their width of 16, so
        // they merge at the cheek and fan out to 34 apart at the tips. They are collected in one
        // Shape so that no stroke's gap cuts into another.
        for (const double spread : {-1.0, 0.0, 1.0}) {
            whiskers.AddLine(at(side * 95.0, 55.0 + spread * 12.0),
                             at(side * 170.0, 45.0 + spread * 34.0), LINE);
        }
    }
    PaintApart(canvas, whiskers, Ink::Color1, 8.0);
    return canvas;
}

// [Fish] -------------------------------------------------------------------------------------

Canvas DrawFish() {
    Canvas canvas = NewCanvas();
    const Point body{225.0, 270.0};
    // Tail and fins first, the body covers their roots.
    const std::vector<Point> tail = {{140.0, 270.0}, {25.0, 168.0}, {62.0, 270.0}, {25.0, 372.0}};
    canvas.Paint(canvas.Blank().AddSolidPolygon(tail).Rounded(10.0), Ink::Color1);
    canvas.Paint(canvas.Blank().AddSolidPolygon(PetalOutline({190.0, 200.0}, {150.0, 130.0}, 90.0)),
                 Ink::Color1);
    canvas.Paint(canvas.Blank().AddSolidPolygon(PetalOutline({220.0, 340.0}, {170.0, 390.0}, 60.0)),
                 Ink::Color1);
    const Shape fish = canvas.Blank().AddEllipse(body, 145.0, 95.0);
    PaintApart(canvas, fish, Ink::Color0);
    // Stripes: two bands of the fin colour across the body.
    for (const double x : {180.0, 245.0}) {
        // Only the left edge of this large ring crosses the body, which gives a gently curved
        // band. At mid-height the first stripe covers x = 158 to 180 and the second 223 to 245.
        Shape stripe = canvas.Blank().AddRing({x + 200.0, body.Y}, 200.0, 222.0);
        // Clip before painting: otherwise the stripe and its gap would run on above and below the
        // fish.
        stripe.Intersect(fish);
        PaintApart(canvas, stripe, Ink::Color1, 8.0);
    }
    // Eye.
    canvas.Paint(canvas.Blank().AddCircle({315.0, 245.0}, 26.0), Ink::Paper);
    // Set 3 cells forward of the paper disc, so the white is 16 cells wide behind the pupil and 10
    // in front.
    canvas.Paint(canvas.Blank().AddCircle({318.0, 245.0}, 13.0), Ink::Color3);
    // Bubbles rise from the mouth.
    canvas.Paint(canvas.Blank()
                     .AddRing({335.0, 135.0}, 12.0, 27.0)
                     .AddRing({280.0, 75.0}, 18.0, 34.0)
                     .AddCircle({350.0, 45.0}, 16.0),
                 Ink::Color2);

    // Seaweed and sea floor.
    const struct {
        double X;
        double Top;
        double Sway;
    } weeds[] = {
        {60.0, 400.0, 1.0}, {105.0, 430.0, -1.0}, {305.0, 415.0, -1.0}, {350.0, 385.0, 1.0}};

    for (const auto& weed : weeds) {
        const double height = 500.0 - weed.Top;
        // An S-bend: the two control points lean to opposite sides and Sway picks which comes
        // first. For the first weed, 100 tall, they are (88, 465) and (32, 430), between the foot
        // (60, 500) and the tip (60, 400).
        const std::vector<Point> strand =
            CubicCurve({weed.X, 500.0}, {weed.X + weed.Sway * 28.0, 500.0 - height * 0.35},
                       {weed.X - weed.Sway * 28.0, 500.0 - height * 0.7}, {weed.X, weed.Top}, 30);
        canvas.Paint(canvas.Blank().AddPolyline(strand, 20.0), Ink::Color2);
    }
    std::vector<Point> floor;
    for (double x = MARGIN + 10.0; x <= PAPER_WIDTH - MARGIN - 10.0; x += 4.0) {
        floor.push_back({x, 505.0 + 8.0 * std::sin(x / 40.0)});
    }
    // Painted after the weeds to bury their feet at y = 500: the floor's upper edge moves between
    // 484 and 500.
    canvas.Paint(canvas.Blank().AddPolyline(floor, 26.0), Ink::Color3);
    return canvas;
}

// [Waves] ------------------------------------------------------------------------------------

Canvas DrawWaves() {
    Canvas canvas = NewCanvas();
    constexpr int BANDS = 5;
    // One entry per band, from top to bottom. Color1 serves twice, in the third and fifth bands,
    // which the fourth keeps apart.
    const Ink inks[] = {Ink::Color3, Ink::Color2, Ink::Color1, Ink::Color0, Ink::Color1};
    for (int band = 0; band < BANDS; ++band) {
        const double middle = 95.0 + band * 90.0;
        std::vector<Point> wave;
        // The stroke is 46 wide with round ends, so starting 22 cells inside the margin brings its
        // ends back to about the margin.
        for (double x = MARGIN + 22.0; x <= PAPER_WIDTH - MARGIN - 22.0; x += 3.0) {
            // The phase shift of 0.9 makes neighbouring bands lean together and apart. Their
            // centre lines still stay at least about 69 cells apart vertically, against a
            // thickness of 46.
            wave.push_back({x, middle + 24.0 * std::sin(2.0 * PI * x / 170.0 + band * 0.9)});
        }
        canvas.Paint(canvas.Blank().AddPolyline(wave, 46.0), inks[band]);
    }
    return canvas;
}

// [Spiral] -----------------------------------------------------------------------------------

Canvas DrawSpiral() {
    Canvas canvas = NewCanvas();
    constexpr double SPACING = 46.0; // from one turn to the next
    constexpr double WIDTH = 24.0;
    constexpr double STRETCH_Y = 1.2; // portrait paper: a tall oval spiral fills it
    constexpr double TURNS = 3.7;
    // One arm per turn, each in the next colour, outwards from the middle.
    std::vector<std::vector<Point>> arms;
    double minX = 0.0;
    double maxX = 0.0;
    double minY = 0.0;
    double maxY = 0.0;
    for (int turn = 0; turn < static_cast<int>(std::ceil(TURNS)); ++turn) {
        std::vector<Point> arm;
        // The last arm is cut short: with 3.7 turns there are four arms, and the fourth runs from
        // 3 to 3.7.
        const double end = std::min(TURNS, turn + 1.0);
        // A step is two degrees. Repeated adding gathers rounding error, so the small tolerance
        // keeps the sample at end, where the next arm starts; without it an arm could stop a step
        // short.
        for (double t = turn; t <= end + 1e-9; t += 1.0 / 180.0) {
            const double radius = 10.0 + SPACING * t;
            // The angle starts straight up and turns clockwise. Turns lie 46 cells apart sideways
            // and about 55 vertically, so a stroke of 24 leaves at least about 22 cells of paper
            // between them.
            const Point p{radius * std::sin(2.0 * PI * t),
                          -STRETCH_Y * radius * std::cos(2.0 * PI * t)};
            minX = std::min(minX, p.X);
            maxX = std::max(maxX, p.X);
            minY = std::min(minY, p.Y);
            maxY = std::max(maxY, p.Y);
            arm.push_back(p);
        }
        arms.push_back(std::move(arm));
    }
    // An open spiral is lopsided about its start: centre its bounding box instead.
    const Point shift{CENTRE_X - (minX + maxX) / 2.0, CENTRE_Y - (minY + maxY) / 2.0};
    const Ink inks[] = {Ink::Color0, Ink::Color1, Ink::Color2, Ink::Color3};
    for (size_t turn = 0; turn < arms.size(); ++turn) {
        for (Point& p : arms[turn]) {
            p = {p.X + shift.X, p.Y + shift.Y};
        }
        canvas.Paint(canvas.Blank().AddPolyline(arms[turn], WIDTH), inks[turn % 4]);
    }
    return canvas;
}

// [Rainbow] ----------------------------------------------------------------------------------

Canvas DrawRainbow() {
    Canvas canvas = NewCanvas();
    const Point centre{CENTRE_X, 305.0};
    // The arcs stop at the horizon through their centre.
    const Shape sky = canvas.Blank().AddRoundedRect({0.0, 0.0}, {PAPER_WIDTH, centre.Y}, 0.0);
    const Ink inks[] = {Ink::Color0, Ink::Color1, Ink::Color2};
    for (int band = 0; band < 3; ++band) {
        // Bands are 32 thick and step inwards by 42, which leaves 10 cells of paper: 148 to 180,
        // 106 to 138, then 64 to 96.
        const double outer = 180.0 - band * 42.0;
        Shape arc = canvas.Blank().AddRing(centre, outer - 32.0, outer);
        arc.Intersect(sky);
        canvas.Paint(arc, inks[band]);
    }
    // A small sun above the left shoulder.
    canvas.Paint(canvas.Blank().AddCircle({62.0, 62.0}, 34.0), Ink::Color1);
    for (const double side : {-1.0, 1.0}) {
        Shape cloud = canvas.Blank();
        const double x = centre.X + side * 118.0;
        // The same cloud stands at x = 82 and x = 318, not mirrored. It is about 133 cells wide,
        // enough to hide the feet of all three arcs on its side.
        cloud.AddCircle({x - 33.0, centre.Y + 10.0}, 30.0)
            .AddCircle({x + 5.0, centre.Y - 15.0}, 40.0)
            .AddCircle({x + 42.0, centre.Y + 12.0}, 28.0)
            .AddRoundedRect({x - 60.0, centre.Y + 5.0}, {x + 68.0, centre.Y + 40.0}, 17.0);
        PaintApart(canvas, cloud, Ink::Color3);
    }
    // Rain drops below, in two staggered rows.
    for (const auto& drop : {Point{95.0, 420.0}, Point{200.0, 440.0}, Point{305.0, 420.0},
                             Point{148.0, 505.0}, Point{252.0, 505.0}}) {
        Shape shape = canvas.Blank().AddCircle(drop, 19.0);
        // The triangle's lower corners lie about 18.97 from the drop's centre, just inside the
        // circle of 19, so the sides run into the round part without a step.
        const std::vector<Point> tip = {
            {drop.X - 18.0, drop.Y - 6.0}, {drop.X, drop.Y - 46.0}, {drop.X + 18.0, drop.Y - 6.0}};
        shape.AddSolidPolygon(tip);
        canvas.Paint(shape, Ink::Color2);
    }
    return canvas;
}

// The place of a colour in its row is the ink number used by that row's Draw function: in the cat
// row the last entry is Color3, the green of the eyes. Swapping two colours therefore recolours
// the picture, and a new colour has to keep the distance set in Palette.h from the other three and
// from the paper.
const StageArt STAGES[] = {
    {"heart", "Heart", {0xE63950, 0xFF8FAB, 0xB5179E, 0x6A0F2E}, &DrawHeart},
    {"star", "Star", {0xFFC300, 0xFF8C42, 0x3A5BA0, 0x7FB7E6}, &DrawStar},
    {"sand", "Sand", {0xE9B949, 0xE76F51, 0x2A9D8F, 0x264653}, &DrawSand},
    {"flower", "Flower", {0xFF6FA8, 0x5CB85C, 0xFFD23F, 0xD9824B}, &DrawFlower},
    {"house", "House", {0xD1495B, 0xEDAE49, 0x00798C, 0x66A182}, &DrawHouse},
    {"cat", "Cat", {0xF28C28, 0x5B3A29, 0xF7A1C4, 0x7BC950}, &DrawCat},
    {"fish", "Fish", {0xFF6B35, 0xF7C548, 0x4ECDC4, 0x1A535C}, &DrawFish},
    {"waves", "Waves", {0x03045E, 0x0077B6, 0x00B4D8, 0x90E0EF}, &DrawWaves},
    {"spiral", "Spiral", {0x7B2CBF, 0xC77DFF, 0x06D6A0, 0xEF476F}, &DrawSpiral},
    {"rainbow", "Rainbow", {0xEF476F, 0xFFD166, 0x118AB2, 0xA9B4C8}, &DrawRainbow},
};

} // namespace

// The span points into the static table, so it stays valid for the whole run and callers do not
// own it.
std::span<const StageArt> AllStages() {
    return STAGES;
}

} // namespace tools
