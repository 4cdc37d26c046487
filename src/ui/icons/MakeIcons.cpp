// Draws Kestra's icon set: every icon at 16 and 32 pixels as <name>-16.png and
// <name>-32.png in the folder given as the first argument, and the application icon at the
// sizes of a desktop's icon theme as app/kestra-<size>.png. The PNGs are kept in the
// repository; run this again after changing a drawing (see "Icons" in README.md):
//
//   g++ -std=c++20 -fPIC MakeIcons.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/make-icons
//   QT_QPA_PLATFORM=offscreen /tmp/make-icons src/ui/icons
//
// Every drawing works on a 32 by 32 grid and is scaled to the size drawn.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <functional>
#include <iostream>
#include <map>
#include <string>

namespace {
using TDraw = std::function<void(QPainter&)>;

// The shared palette. Glyphs draw with these colours or with shades made by lighter and darker.
const QColor Ink(40, 52, 70);
const QColor Blue(52, 120, 210);
const QColor Green(46, 160, 67);
const QColor Red(210, 58, 50);
const QColor Orange(235, 140, 30);
const QColor Yellow(245, 200, 60);
const QColor Paper(250, 250, 245);
const QColor Sky(120, 190, 240);
const QColor Gray(140, 140, 140);

// Every outline and stroke uses round caps and joins. The width is in grid units, so 2.0 becomes
// one pixel at size 16.
QPen Line(const QColor& colour, double width = 2.0) {
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Sets the fill and outline for the shapes that follow. A later setPen or setBrush changes only
// its own part.
void Shape(QPainter& p, const QColor& fill, const QColor& outline, double width = 1.5) {
    p.setBrush(fill);
    p.setPen(Line(outline, width));
}

// --- Glyphs ---
void Magnifier(QPainter& p) {
    // The lens spans 4 to 20; the handle, drawn after it with a thicker pen, runs from the lens
    // toward the lower right corner.
    Shape(p, QColor(220, 236, 250), Ink, 2.5);
    p.drawEllipse(QRectF(4, 4, 16, 16));
    p.setPen(Line(Ink, 4.5));
    p.drawLine(QPointF(18, 18), QPointF(26, 26));
}

// A framed landscape scaled to r. With the default r (3,6,26,20), the first peak sits at (13.4,15)
// and the sun, radius about 2.1, at (22.5,12). The sky is inset 2.5 on each side and drawn without
// an outline.
void Picture(QPainter& p, QRectF r = QRectF(3, 6, 26, 20)) {
    Shape(p, Paper, Ink);
    p.drawRoundedRect(r, 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(Sky);
    p.drawRect(r.adjusted(2.5, 2.5, -2.5, -2.5));
    p.setBrush(Green);
    QPainterPath hill;
    hill.moveTo(r.left() + 2.5, r.bottom() - 2.5);
    hill.lineTo(r.left() + r.width() * 0.4, r.top() + r.height() * 0.45);
    hill.lineTo(r.left() + r.width() * 0.65, r.bottom() - r.height() * 0.35);
    hill.lineTo(r.left() + r.width() * 0.8, r.top() + r.height() * 0.55);
    hill.lineTo(r.right() - 2.5, r.bottom() - 2.5);
    hill.closeSubpath();
    p.drawPath(hill);
    p.setBrush(Yellow);
    p.drawEllipse(QPointF(r.right() - r.width() * 0.25, r.top() + r.height() * 0.3),
                  r.width() * 0.08, r.width() * 0.08);
}

// A folder outline whose tab runs from x 3 to 12 and then steps down to the body's top at y 12.
void Folder(QPainter& p) {
    Shape(p, QColor(250, 210, 100), QColor(160, 110, 20));
    QPainterPath path;
    path.moveTo(3, 9);
    path.lineTo(12, 9);
    path.lineTo(14, 12);
    path.lineTo(29, 12);
    path.lineTo(29, 26);
    path.lineTo(3, 26);
    path.closeSubpath();
    p.drawPath(path);
}

// A page ruled every 4 units, starting 5 below its top and stopping before the last 2 units. For r
// (4,3,16,20) this gives lines at y 8, 12, 16 and 20.
void Sheet(QPainter& p, QRectF r) {
    Shape(p, Paper, Ink);
    p.drawRect(r);
    p.setPen(Line(Gray, 1.5));
    for (double y = r.top() + 5; y < r.bottom() - 2; y += 4)
        p.drawLine(QPointF(r.left() + 3, y), QPointF(r.right() - 3, y));
}

void Globe(QPainter& p) {
    Shape(p, QColor(150, 205, 245), Blue, 2);
    p.drawEllipse(QRectF(4, 4, 24, 24));
    // Outline only from here on: a narrow ellipse for the meridians, then the equator and two
    // parallels.
    p.setBrush(Qt::NoBrush);
    p.setPen(Line(Blue, 1.5));
    p.drawEllipse(QRectF(11, 4, 10, 24));
    p.drawLine(QPointF(4, 16), QPointF(28, 16));
    p.drawLine(QPointF(6, 10), QPointF(26, 10));
    p.drawLine(QPointF(6, 22), QPointF(26, 22));
}

void House(QPainter& p) {
    Shape(p, QColor(235, 120, 80), QColor(150, 60, 30));
    // The roof comes first, so the wall drawn after it overdraws the roof's lower edge.
    p.drawPolygon(QPolygonF({QPointF(3, 15), QPointF(16, 4), QPointF(29, 15)}));
    Shape(p, Paper, Ink);
    p.drawRect(QRectF(7, 15, 18, 13));
    p.setBrush(QColor(150, 90, 40));
    p.drawRect(QRectF(14, 20, 5, 8));
}

void Monitor(QPainter& p) {
    // The screen, then a neck and a foot below it, all set by one Shape call and so in the same
    // dark fill.
    Shape(p, QColor(60, 60, 70), Ink);
    p.drawRoundedRect(QRectF(3, 4, 26, 19), 2, 2);
    p.drawRect(QRectF(12, 23, 8, 3));
    p.drawRect(QRectF(8, 26, 16, 2));
}

void Funnel(QPainter& p) {
    Shape(p, QColor(120, 170, 230), Ink);
    p.drawPolygon(QPolygonF({QPointF(4, 5), QPointF(28, 5), QPointF(18, 17), QPointF(18, 27),
                             QPointF(14, 24), QPointF(14, 17)}));
}

void Database(QPainter& p) {
    Shape(p, QColor(170, 190, 220), Ink);
    p.drawRect(QRectF(6, 8, 20, 17));
    p.drawEllipse(QRectF(6, 20, 20, 8));
    // Filled without a pen, this rect covers the upper arc of the bottom ellipse inside the body,
    // so only its lower curve shows between the side walls. The top ellipse comes last and lies
    // over the body's upper edge.
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(6.8, 8, 18.4, 16));
    p.setPen(Line(Ink, 1.5));
    p.setBrush(QColor(200, 215, 240));
    p.drawEllipse(QRectF(6, 4, 20, 8));
}

void Gear(QPainter& p) {
    Shape(p, QColor(170, 175, 185), Ink);
    QPainterPath path;
    // Eight teeth, one every 45 degrees. Each is a 6 by 6 block lying 8 to 14 units from the
    // centre, rotated about (16,16).
    for (int i = 0; i < 8; ++i) {
        QTransform t;
        t.translate(16, 16);
        t.rotate(i * 45);
        path.addPolygon(
            t.map(QPolygonF({QPointF(-3, -14), QPointF(3, -14), QPointF(3, -8), QPointF(-3, -8)})));
    }
    path.addEllipse(QPointF(16, 16), 10, 10);
    // simplified merges the teeth and the radius-10 disc into a single outline, so no seams show
    // where they overlap. The paper hub of radius 4 goes on top.
    p.drawPath(path.simplified());
    p.setBrush(Paper);
    p.drawEllipse(QPointF(16, 16), 4, 4);
}

void Circle(QPainter& p, const QColor& colour, const QString& letter) {
    Shape(p, colour, colour.darker(140));
    p.drawEllipse(QRectF(3, 3, 26, 26));
    p.setPen(Qt::white);
    QFont font("DejaVu Sans");
    font.setBold(true);
    // The pixel size is in grid units: 18 becomes 9 pixels at size 16 through the painter's scale.
    font.setPixelSize(18);
    p.setFont(font);
    p.drawText(QRectF(3, 3, 26, 26), Qt::AlignCenter, letter);
}

void Badge(QPainter& p, const QColor& colour, const QString& letters) {
    Shape(p, colour, colour.darker(150), 1.5);
    p.drawRoundedRect(QRectF(1.5, 6, 29, 20), 4, 4);
    p.setPen(Qt::white);
    QFont font("DejaVu Sans");
    font.setBold(true);
    // Labels of three or more letters, such as "GIF", get 12 units instead of 15.
    font.setPixelSize(letters.size() > 2 ? 12 : 15);
    p.setFont(font);
    p.drawText(QRectF(1.5, 6, 29, 20), Qt::AlignCenter, letters);
}

void ListLines(QPainter& p) {
    Shape(p, Paper, Ink);
    p.drawRect(QRectF(4, 5, 24, 22));
    // Rows fall at y 10, 15, 20 and 25. Each row has a blue bullet without an outline and a
    // stroke, so the pen and brush are set again for every row.
    for (double y = 10; y < 26; y += 5) {
        p.setBrush(Blue);
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(7, y - 1.5, 3, 3));
        p.setPen(Line(Ink, 1.5));
        p.drawLine(QPointF(12, y), QPointF(25, y));
    }
}

void Grid(QPainter& p) {
    // Four small pictures, each 12 by 11, in cells 14 units apart across and 13 apart down.
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 2; ++col)
            Picture(p, QRectF(3 + col * 14, 4 + row * 13, 12, 11));
}

void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& colour, double width = 3.5) {
    p.setPen(Line(colour, width));
    p.drawLine(from, to);
    // Measured from the tip back toward the start. Two 7-unit copies turned 35 degrees either way
    // form the arrow head at the tip.
    const QLineF line(to, from);
    QLineF a = line, b = line;
    a.setLength(7);
    b.setLength(7);
    a.setAngle(line.angle() + 35);
    b.setAngle(line.angle() - 35);
    p.drawLine(a);
    p.drawLine(b);
}

// --- Overlays at the bottom right ---
void Plus(QPainter& p) {
    // Overlays share the 14-unit square from 17 to 31 and are drawn over a base glyph through
    // With.
    Shape(p, Green, Green.darker(150), 1);
    p.drawEllipse(QRectF(17, 17, 14, 14));
    p.setPen(Line(Qt::white, 2.5));
    p.drawLine(QPointF(24, 20), QPointF(24, 28));
    p.drawLine(QPointF(20, 24), QPointF(28, 24));
}

void Cross(QPainter& p) {
    Shape(p, Red, Red.darker(150), 1);
    p.drawEllipse(QRectF(17, 17, 14, 14));
    p.setPen(Line(Qt::white, 2.5));
    p.drawLine(QPointF(21, 21), QPointF(27, 27));
    p.drawLine(QPointF(27, 21), QPointF(21, 27));
}

void Pencil(QPainter& p) {
    Shape(p, Orange, Orange.darker(160), 1);
    p.drawPolygon(QPolygonF(
        {QPointF(28, 14), QPointF(31, 17), QPointF(20, 28), QPointF(16, 30), QPointF(17, 25)}));
}

void Play(QPainter& p, QRectF r = QRectF(17, 17, 14, 14)) {
    Shape(p, Green, Green.darker(150), 1);
    // A triangle from r's two left corners to the middle of its right side. The default rect fills
    // the overlay corner.
    p.drawPolygon(QPolygonF({r.topLeft(), QPointF(r.right(), r.center().y()), r.bottomLeft()}));
}

void StopSquare(QPainter& p, QRectF r = QRectF(18, 18, 12, 12)) {
    Shape(p, Red, Red.darker(150), 1);
    p.drawRoundedRect(r, 1.5, 1.5);
}

// Copies both drawings into a new one that paints base and then overlay with the same painter and
// transform, so the overlay ends up on top.
TDraw With(TDraw base, TDraw overlay) {
    return [=](QPainter& p) {
        base(p);
        overlay(p);
    };
}

// The application's own icon: a kestrel hovering over a landscape picture, on a tile.
void Kestrel(QPainter& p) {
    // A vertical gradient from a lighter sky at the top to Sky at the bottom, filling a tile with
    // corners of radius 6.
    QLinearGradient sky(0, 2, 0, 30);
    sky.setColorAt(0, Sky.lighter(120));
    sky.setColorAt(1, Sky);
    p.setBrush(sky);
    p.setPen(Line(Ink, 1.5));
    p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 6, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(Green);
    QPainterPath hills;
    // The hills stay 0.8 units inside the tile's edges, and the two radius-6 arcs round their
    // lower corners so the green stays inside the tile's rounded corners.
    hills.moveTo(2.3, 24);
    hills.cubicTo(8, 19, 13, 20, 18, 24);
    hills.cubicTo(22, 21, 26, 20, 29.7, 22);
    hills.lineTo(29.7, 25);
    hills.arcTo(QRectF(17.7, 17.7, 12, 12), 0, -90);
    hills.lineTo(8, 29.7);
    hills.arcTo(QRectF(2.3, 17.7, 12, 12), 270, -90);
    hills.closeSubpath();
    p.drawPath(hills);
    const QColor rufous(185, 90, 40);
    Shape(p, rufous, Ink.darker(120), 1.2);
    // A side of -1 draws the left wing; +1 mirrors it about x 16 to the right.
    for (double side : {-1.0, 1.0}) { // the wings, spread wide and pointed
        QPainterPath wing;
        wing.moveTo(16 + side * 1.0, 12.5);
        wing.cubicTo(16 + side * 5, 9.5, 16 + side * 9, 8.5, 16 + side * 13.5, 9.5);
        wing.cubicTo(16 + side * 9, 12, 16 + side * 6, 14.5, 16 + side * 1.0, 17);
        wing.closeSubpath();
        p.drawPath(wing);
    }
    QPainterPath tail; // fanned below the body
    tail.moveTo(14.6, 18);
    tail.lineTo(12.8, 25);
    tail.quadTo(16, 26.5, 19.2, 25);
    tail.lineTo(17.4, 18);
    tail.closeSubpath();
    p.drawPath(tail);
    // The body and then the head come last, so they cover the inner ends of the wings and the top
    // of the tail.
    p.drawEllipse(QPointF(16, 15), 2.6, 5);
    p.drawEllipse(QPointF(16, 9.8), 2.3, 2.3);
}

// Names each drawing. The map keeps its names sorted, which is the order main writes them in, and
// assigning a name twice keeps only the last drawing.
std::map<std::string, TDraw> Drawings() {
    std::map<std::string, TDraw> d;
    // Run state of a search.
    d["search-running"] = [](QPainter& p) { Play(p, QRectF(7, 5, 20, 22)); };
    // A plain gray square with no overlay.
    d["search-stopped"] = [](QPainter& p) {
        Shape(p, QColor(200, 200, 200), Gray, 1.5);
        p.drawRoundedRect(QRectF(7, 7, 18, 18), 3, 3);
    };
    // A stopped run still ending: the stop square, in the running colour, half drawn.
    d["search-stopping"] = [](QPainter& p) {
        Shape(p, Orange, Orange.darker(150), 1.5);
        // Two tall bars, each 7 wide, with a 4-unit gap between them.
        p.drawRoundedRect(QRectF(7, 7, 7, 18), 2, 2);
        p.drawRoundedRect(QRectF(18, 7, 7, 18), 2, 2);
    };
    // Picture types and download states.
    d["type-gif"] = [](QPainter& p) { Badge(p, QColor(150, 80, 190), "GIF"); };
    d["type-jpg"] = [](QPainter& p) { Badge(p, Blue, "JPG"); };
    d["type-png"] = [](QPainter& p) { Badge(p, Green, "PNG"); };
    d["state-thumb"] = [](QPainter& p) { Picture(p, QRectF(6, 9, 20, 15)); };
    d["state-source"] = [](QPainter& p) {
        Shape(p, Green, Green.darker(150));
        p.drawEllipse(QRectF(3, 3, 26, 26));
        // A white tick drawn with a 4-unit pen, which is 2 pixels at size 16.
        p.setPen(Line(Qt::white, 4));
        p.drawPolyline(QPolygonF({QPointF(9, 16), QPointF(14, 21), QPointF(23, 11)}));
    };
    d["state-downloading"] = [](QPainter& p) {
        Shape(p, Orange, Orange.darker(150));
        p.drawEllipse(QRectF(3, 3, 26, 26));
        Arrow(p, QPointF(16, 8), QPointF(16, 24), Qt::white, 4);
    };
    // Search commands.
    d["search-new"] = With(Magnifier, Plus);
    d["search-edit"] = With(Magnifier, Pencil);
    d["search-delete"] = With(Magnifier, Cross);
    // Play and StopSquare take a second parameter, so they are wrapped in one-argument lambdas to
    // fit TDraw.
    d["search-resume"] = With(Magnifier, [](QPainter& p) { Play(p); });
    d["search-stop"] = With(Magnifier, [](QPainter& p) { StopSquare(p); });
    d["search-all-start"] = [](QPainter& p) {
        Play(p, QRectF(3, 6, 13, 20));
        Play(p, QRectF(16, 6, 13, 20));
    };
    d["search-all-stop"] = [](QPainter& p) {
        StopSquare(p, QRectF(3, 9, 12, 14));
        StopSquare(p, QRectF(17, 9, 12, 14));
    };
    d["search-open-folder"] = Folder;
    // Picture commands.
    d["pic-view"] = With([](QPainter& p) { Picture(p); },
                         [](QPainter& p) {
                             // A translucent white lens (alpha 200) over the picture's lower
                             // right, with its handle reaching the corner.
                             Shape(p, QColor(255, 255, 255, 200), Ink, 2);
                             p.drawEllipse(QRectF(15, 15, 11, 11));
                             p.setPen(Line(Ink, 3.5));
                             p.drawLine(QPointF(25, 25), QPointF(30, 30));
                         });
    d["pic-slide-show"] = With(Monitor, [](QPainter& p) { Play(p, QRectF(12, 8, 9, 11)); });
    d["pic-shell-open"] = With(Folder, [](QPainter& p) { Picture(p, QRectF(12, 14, 15, 11)); });
    d["pic-shell-edit"] = With([](QPainter& p) { Picture(p); }, Pencil);
    // Two overlapping sheets; the second is drawn last, so it covers the first.
    d["pic-copy"] = [](QPainter& p) {
        Sheet(p, QRectF(4, 3, 16, 20));
        Sheet(p, QRectF(12, 9, 16, 20));
    };
    d["pic-copy-to-clipboard"] = [](QPainter& p) {
        // The board, then the clip across its top edge, then a picture on the board.
        Shape(p, QColor(200, 160, 110), QColor(120, 80, 40));
        p.drawRoundedRect(QRectF(5, 5, 22, 25), 2, 2);
        Shape(p, Gray, Ink);
        p.drawRect(QRectF(11, 3, 10, 5));
        Picture(p, QRectF(8, 11, 16, 15));
    };
    d["pic-copy-to-folder"] =
        With(Folder, [](QPainter& p) { Arrow(p, QPointF(16, 3), QPointF(16, 20), Blue); });
    d["pic-delete"] = With([](QPainter& p) { Picture(p); }, Cross);
    d["pic-download-src"] =
        With([](QPainter& p) { Picture(p, QRectF(3, 3, 22, 17)); },
             [](QPainter& p) { Arrow(p, QPointF(23, 14), QPointF(23, 30), Green, 4); });
    d["pic-goto-referrer-url"] = With(Globe, [](QPainter& p) { Sheet(p, QRectF(19, 16, 11, 14)); });
    d["pic-goto-referrer-home"] = With(Globe, [](QPainter& p) {
        p.save();
        // Draws House at half size with its origin moved to (15,15), so it fills 15 to 31. Save
        // and restore keep that scale from reaching anything drawn afterwards.
        p.translate(15, 15);
        p.scale(0.5, 0.5);
        House(p);
        p.restore();
    });
    d["pic-goto-url"] = With(Globe, [](QPainter& p) { Picture(p, QRectF(16, 18, 14, 11)); });
    d["pic-goto-home"] = House;
    d["pic-select-all"] = [](QPainter& p) {
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 2; ++col) {
                Shape(p, Blue, Ink);
                p.drawRect(QRectF(4 + col * 13, 4 + row * 13, 11, 11));
            }
    };
    d["pic-invert-selection"] = [](QPainter& p) {
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 2; ++col) {
                // A checkerboard: the cells where row + col is odd, (0,1) and (1,0), are blue.
                Shape(p, (row + col) % 2 ? Blue : Paper, Ink);
                p.drawRect(QRectF(4 + col * 13, 4 + row * 13, 11, 11));
            }
    };
    d["pic-wallpaper-centered"] =
        With(Monitor, [](QPainter& p) { Picture(p, QRectF(11, 8, 10, 11)); });
    d["pic-wallpaper-tiled"] = With(Monitor, [](QPainter& p) {
        // Three narrow pictures, 8 units apart, spanning 5 to 28 across.
        for (int i = 0; i < 3; ++i)
            Picture(p, QRectF(5 + i * 8, 8, 7, 11));
    });
    d["pic-wallpaper-stretch"] =
        With(Monitor, [](QPainter& p) { Picture(p, QRectF(5, 6, 22, 15)); });
    d["pic-wallpaper-restore"] = Monitor;
    // View, sort and navigation.
    d["view-detail"] = ListLines;
    d["view-thumbnail"] = Grid;
    d["view-newest"] = With([](QPainter& p) { Picture(p); },
                            [](QPainter& p) {
                                Shape(p, Yellow, Orange.darker(130), 1);
                                p.drawEllipse(QRectF(18, 2, 12, 12));
                            });
    // The arrow points up here and down for "sort-descant".
    d["sort-ascend"] = [](QPainter& p) { Arrow(p, QPointF(16, 28), QPointF(16, 4), Ink); };
    d["sort-descant"] = [](QPainter& p) { Arrow(p, QPointF(16, 4), QPointF(16, 28), Ink); };
    // File, filter and help.
    d["file-rebuild-db"] = With(Database, [](QPainter& p) {
        p.setBrush(Qt::NoBrush);
        p.setPen(Line(Green, 3));
        // drawArc takes sixteenths of a degree: this is a 280-degree arc starting at 30 degrees,
        // leaving an 80-degree gap.
        p.drawArc(QRectF(15, 15, 14, 14), 30 * 16, 280 * 16);
    });
    d["file-option"] = Gear;
    d["file-exit"] = [](QPainter& p) {
        Shape(p, QColor(170, 120, 70), QColor(100, 60, 30));
        p.drawRect(QRectF(5, 3, 14, 26));
        // An arrow leaving the door toward the right.
        Arrow(p, QPointF(14, 16), QPointF(29, 16), Red);
    };
    d["filter-new"] = With(Funnel, Plus);
    d["filter-rename"] = With(Funnel, Pencil);
    d["filter-delete"] = With(Funnel, Cross);
    d["help-home"] = House;
    d["help-email-us"] = [](QPainter& p) {
        Shape(p, Paper, Ink);
        p.drawRect(QRectF(3, 7, 26, 18));
        // The flap: a V from the top corners down to (16,17).
        p.drawPolyline(QPolygonF({QPointF(3, 7), QPointF(16, 17), QPointF(29, 7)}));
    };
    d["help-about"] = [](QPainter& p) { Circle(p, Blue, "i"); };
    return d;
}
} // namespace

// Draws one icon at size by size pixels into file; false with a message when it cannot.
bool Draw(const TDraw& draw, int size, const QString& file) {
    // Premultiplied ARGB filled with transparent, so pixels the drawing leaves untouched stay
    // clear in the PNG.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Maps the 32-unit grid onto the image. Size 16 gives a factor of 0.5, so grid point 26 lands
    // on pixel 13.
    painter.scale(size / 32.0, size / 32.0);
    draw(painter);
    // Ends painting so the image is complete before it is saved.
    painter.end();
    // Creates the file's folder first, which the app/ subfolder needs. save picks the PNG format
    // from the file's suffix.
    QDir().mkpath(QFileInfo(file).path());
    if (image.save(file))
        return true;
    std::cerr << "cannot write " << file.toStdString() << "\n";
    return false;
}

int main(int argc, char* argv[]) {
    // A QGuiApplication has to exist before text can be drawn with QFont.
    QGuiApplication app(argc, argv);
    // The exit code is 2 for a missing folder argument, 1 when any file failed and 0 otherwise.
    if (argc < 2) {
        std::cerr << "usage: make-icons <folder>\n";
        return 2;
    }
    const QDir folder(argv[1]);
    bool written = true;
    // Each named drawing is written at 16 and 32 pixels. Draw stands before && so that one failure
    // never skips the files after it.
    for (const auto& [name, draw] : Drawings())
        for (int size : {16, 32})
            written = Draw(draw, size,
                           folder.filePath(QString("%1-%2.png").arg(name.c_str()).arg(size))) &&
                      written;
    // The application icon at the sizes that desktops look up in the hicolor theme.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        written =
            Draw(Kestrel, size, folder.filePath(QString("app/kestra-%1.png").arg(size))) && written;
    return written ? 0 : 1;
}
