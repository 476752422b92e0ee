// One-off generator of Brindle's images (logo, program icon, folder icons); its output is committed.
//
// Build and run from the repository root (writes the PNGs into resources/):
//   g++ -std=c++20 -fPIC resources/draw_images.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/draw_images
//   QT_QPA_PLATFORM=offscreen /tmp/draw_images resources
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>


namespace {

const QColor amber(0xE8, 0xA3, 0x3D);
const QColor amber_light(0xF6, 0xCB, 0x7A);
const QColor stripe(0x7A, 0x4A, 0x1E);
const QColor ink(0x3B, 0x24, 0x10);
const QColor metal(0xC9, 0xCD, 0xD2);
const QColor metal_dark(0x6B, 0x71, 0x78);

QImage blank(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The program icon: an amber tile with the brindle's dark stripes, opened by a zipper down its middle.
QImage program_icon(int size)
{
    QImage image = blank(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);

    QPainterPath tile;
    tile.addRoundedRect(QRectF(3, 3, 58, 58), 12, 12);
    QLinearGradient fill(0, 3, 0, 61);
    fill.setColorAt(0, amber_light);
    fill.setColorAt(1, amber);
    p.fillPath(tile, fill);

    p.save();
    p.setClipPath(tile);
    p.setPen(Qt::NoPen);
    p.setBrush(stripe);
    for (int i = 0; i < 4; ++i) {
        const double y = 10 + i * 14;
        QPainterPath band;
        band.moveTo(0, y);
        band.cubicTo(10, y - 5, 18, y + 6, 26, y + 1);
        band.lineTo(26, y + 5);
        band.cubicTo(16, y + 9, 9, y + 2, 0, y + 7);
        band.closeSubpath();
        p.drawPath(band);
        QPainterPath mirrored;
        mirrored.moveTo(64, y + 4);
        mirrored.cubicTo(54, y - 1, 46, y + 9, 38, y + 4);
        mirrored.lineTo(38, y + 8);
        mirrored.cubicTo(47, y + 12, 55, y + 5, 64, y + 10);
        mirrored.closeSubpath();
        p.drawPath(mirrored);
    }
    p.restore();

    // zipper teeth, alternating left and right of the middle line
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 9; ++i) {
        const double y = 8 + i * 5;
        p.setBrush(i % 2 == 0 ? metal : metal_dark);
        p.drawRect(QRectF(i % 2 == 0 ? 28 : 32, y, 4, 3));
    }
    // the open lower part of the zipper and its pull tab
    p.setBrush(ink);
    QPainterPath gap;
    gap.moveTo(31, 52);
    gap.lineTo(24, 61);
    gap.lineTo(40, 61);
    gap.closeSubpath();
    p.drawPath(gap);
    p.setBrush(metal);
    p.setPen(QPen(metal_dark, 1.5));
    p.drawRoundedRect(QRectF(26.5, 47, 11, 8), 2, 2);
    p.drawRoundedRect(QRectF(29, 54, 6, 7), 2, 2);

    p.setPen(QPen(ink, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tile);
    return image;
}

// A 16-pixel-wide folder; open shows the front flap tilted, closed a flat front.
QImage folder_icon(int height, bool open)
{
    QImage image = blank(16, height);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double bottom = height - 1.5;
    const QColor back(0xC8, 0x8A, 0x2E);
    const QColor front(0xF2, 0xC1, 0x5B);
    const QColor edge(0x7A, 0x4A, 0x1E);

    QPainterPath rear;
    rear.moveTo(0.5, 3.5);
    rear.lineTo(5.5, 3.5);
    rear.lineTo(7, 5);
    rear.lineTo(13.5, 5);
    rear.lineTo(13.5, bottom);
    rear.lineTo(0.5, bottom);
    rear.closeSubpath();
    p.setPen(QPen(edge, 1));
    p.setBrush(back);
    p.drawPath(rear);

    QPainterPath flap;
    if (open) {
        flap.moveTo(3, 7.5);
        flap.lineTo(15.5, 7.5);
        flap.lineTo(13, bottom);
        flap.lineTo(0.5, bottom);
    } else {
        flap.moveTo(0.5, 6.5);
        flap.lineTo(13.5, 6.5);
        flap.lineTo(13.5, bottom);
        flap.lineTo(0.5, bottom);
    }
    flap.closeSubpath();
    p.setBrush(front);
    p.drawPath(flap);
    return image;
}

// The banner: the icon, the name and a short promise, on a light amber band with brindle stripes.
QImage logo()
{
    const int w = 244;
    const int h = 54;
    QImage image = blank(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    QPainterPath band;
    band.addRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 8, 8);
    QLinearGradient fill(0, 0, w, 0);
    fill.setColorAt(0, QColor(0xFF, 0xF4, 0xDF));
    fill.setColorAt(1, amber_light);
    p.fillPath(band, fill);
    p.save();
    p.setClipPath(band);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(stripe.red(), stripe.green(), stripe.blue(), 60));
    for (int i = 0; i < 6; ++i) {
        const double x = 190 + i * 11;
        QPainterPath s;
        s.moveTo(x, 0);
        s.cubicTo(x + 6, 18, x - 4, 36, x + 4, h);
        s.lineTo(x + 8, h);
        s.cubicTo(x, 36, x + 10, 18, x + 5, 0);
        s.closeSubpath();
        p.drawPath(s);
    }
    p.restore();
    p.setPen(QPen(stripe, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(band);

    p.drawImage(QPointF(6, 5), program_icon(44));

    QFont name(QStringLiteral("Liberation Sans"));
    name.setPixelSize(27);
    name.setBold(true);
    p.setFont(name);
    p.setPen(ink);
    p.drawText(QRectF(58, 3, 180, 32), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Brindle"));

    QFont tag(QStringLiteral("Liberation Sans"));
    tag.setPixelSize(11);
    tag.setItalic(true);
    p.setFont(tag);
    p.setPen(stripe);
    p.drawText(QRectF(59, 33, 180, 16), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("ZIP files, opened the easy way"));
    return image;
}

bool save(const QImage& image, const QString& folder, const QString& name)
{
    const QString path = folder + QLatin1Char('/') + name;
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    bool ok = save(logo(), folder, QStringLiteral("logo.png"));
    for (int size : { 16, 32, 48, 64, 128, 256 }) {
        ok = save(program_icon(size), folder, QStringLiteral("brindle_%1.png").arg(size)) && ok;
    }
    ok = save(folder_icon(16, true), folder, QStringLiteral("folder_open_16x16.png")) && ok;
    ok = save(folder_icon(15, true), folder, QStringLiteral("folder_open_16x15.png")) && ok;
    ok = save(folder_icon(16, false), folder, QStringLiteral("folder_closed_16x16.png")) && ok;
    return ok ? 0 : 1;
}
