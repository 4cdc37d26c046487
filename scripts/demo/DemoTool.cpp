// Helper of scripts/demo.sh and scripts/screenshot.sh.
//
//   demo-tool pictures <storage root> <SearchId> <first PictureId> <count> <seed>
//       draws <count> real pictures for a search: a JPEG or PNG source in the search's
//       folder and an 80 x 60 JPEG thumbnail in its "thumbnails" folder, and prints one SQL
//       insert per picture for table Picture.
//   demo-tool grab <file.png> <x> <y> <width> <height>
//       saves that part of the X screen (run with QT_QPA_PLATFORM=xcb).
//   demo-tool page <file.html> <file.png> <width>
//       draws an HTML page (with its pictures) as a plain reader shows it.
#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRandomGenerator>
#include <QScreen>
#include <QTextDocument>
#include <QUrl>
#include <cstdio>
#include <iostream>

namespace {
// A small landscape: sky gradient, sun, two rows of hills, a few birds.
QImage DrawPicture(int width, int height, QRandomGenerator& random) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const int hue = random.bounded(360);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor::fromHsv(hue, 120, 230));
    sky.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 60, 255));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromHsv((hue + 180) % 360, 150, 255));
    const double sun = height * (0.08 + random.bounded(0.08));
    p.drawEllipse(QPointF(width * (0.2 + random.bounded(0.6)), height * 0.3), sun, sun);
    for (int layer = 0; layer < 2; ++layer) {
        QPainterPath hills;
        hills.moveTo(0, height);
        for (int x = 0; x <= width; x += width / 8) {
            const double top = height * (0.45 + 0.15 * layer + random.bounded(0.2));
            hills.lineTo(x, top);
        }
        hills.lineTo(width, height);
        hills.closeSubpath();
        p.setBrush(QColor::fromHsv((hue + 90 + layer * 20) % 360, 140, 170 - layer * 60));
        p.drawPath(hills);
    }
    p.setPen(QPen(QColor(40, 40, 50), qMax(1.0, width / 200.0)));
    for (int bird = 0; bird < 3; ++bird) {
        const QPointF at(width * random.bounded(1.0), height * (0.1 + random.bounded(0.25)));
        const double span = width / 40.0;
        p.drawLine(at, at + QPointF(-span, -span / 2));
        p.drawLine(at, at + QPointF(span, -span / 2));
    }
    return image;
}

int Pictures(char** argv) {
    const QString root = argv[2];
    const int searchId = atoi(argv[3]);
    const int firstId = atoi(argv[4]);
    const int count = atoi(argv[5]);
    QRandomGenerator random(atoi(argv[6]));
    const QString folder = QString("%1/%2/").arg(root).arg(searchId);
    QDir().mkpath(folder + "thumbnails");
    for (int i = 0; i < count; ++i) {
        const int id = firstId + i;
        const int width = 320 + random.bounded(5) * 80;
        const int height = 240 + random.bounded(4) * 60;
        const bool png = i % 4 == 3;
        const QString type = png ? "PNG" : "JPG";
        const QImage source = DrawPicture(width, height, random);
        const QString sourceFile = QString("%1.%2").arg(id).arg(type);
        source.save(folder + sourceFile, png ? "PNG" : "JPG", 90);
        const QImage thumb = source.scaled(80, 60, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        thumb.save(QString("%1thumbnails/%2.JPG").arg(folder).arg(id), "JPG", 90);
        // Every third picture has only its thumbnail; the others their source as well.
        const bool withSource = i % 3 != 2;
        const double found = 45000.5 + i * 0.01;
        std::printf("insert into Picture(PictureId, SearchId, SrcPicHeight, SrcPicWidth, "
                    "SrcPicSize, SrcPicUrl, SrcPicReferUrl, SrcPicDownloadDate, "
                    "SrcPicCreationDate, SrcPicBPP, SrcPicType, ThumbUrl, ThumbDownloadDate, "
                    "ThumbType, PicName, SaveAs) values (%d, %d, %d, %d, %lld, "
                    "'http://pictures.example/%d/photo%03d.%s', 'http://pictures.example/%d/', "
                    "%s, %s, %d, '%s', 'http://thumbs.example/%d.jpg', %.5f, 'JPG', "
                    "'photo%03d.%s', %s);\n",
                    id, searchId, height, width, QFileInfo(folder + sourceFile).size() / 1024,
                    searchId, i + 1, qPrintable(type.toLower()), searchId,
                    withSource ? QString::number(found + 0.001, 'f', 5).toUtf8().constData() : "0",
                    withSource ? "44900.25" : "null", withSource ? 24 : 0, qPrintable(type), id,
                    found, i + 1, qPrintable(type.toLower()),
                    withSource ? qPrintable("'" + sourceFile + "'") : "null");
        if (!withSource)
            QFile::remove(folder + sourceFile);
    }
    return 0;
}

int Grab(char** argv) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1;
    const QPixmap shot =
        screen->grabWindow(0, atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), atoi(argv[6]));
    return shot.save(argv[2], "PNG") ? 0 : 1;
}
int Page(char** argv) {
    QFile file(argv[2]);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    QTextDocument page;
    page.setBaseUrl(QUrl::fromLocalFile(QFileInfo(argv[2]).absoluteFilePath()));
    page.setHtml(QString::fromUtf8(file.readAll()));
    page.setTextWidth(atoi(argv[4]));
    QImage image(page.size().toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    page.drawContents(&painter);
    painter.end();
    return image.save(argv[3], "PNG") ? 0 : 1;
}
} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc == 7 && QString(argv[1]) == "pictures")
        return Pictures(argv);
    if (argc == 7 && QString(argv[1]) == "grab")
        return Grab(argv);
    if (argc == 5 && QString(argv[1]) == "page")
        return Page(argv);
    std::cerr << "usage: demo-tool pictures <root> <SearchId> <first id> <count> <seed>\n"
                 "       demo-tool grab <file.png> <x> <y> <width> <height>\n"
                 "       demo-tool page <file.html> <file.png> <width>\n";
    return 2;
}
