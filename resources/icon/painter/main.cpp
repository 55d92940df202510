// Draws the program's own icons and images into resources/icon.
//
// The images are committed; run this tool again after changing a drawing:
//   cmake -DSTCR_BUILD_ICON_PAINTER=ON ... &&
//   ./stcr_icon_painter resources/icon packaging/icons/hicolor
//
// Icons are written as .ico files holding 16, 24, 32 and 48 pixel images, each
// drawn for its size, so small icons stay crisp instead of being scaled down.
// The desktop's icons (the program and its project files) are PNG files in the
// hicolor theme's layout, one per size.

#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <functional>

namespace {

using Drawing = std::function<void(QPainter &, double)>;

const QColor kOutline(40, 48, 60);
const QColor kBlue(52, 118, 196);
const QColor kLightBlue(150, 196, 236);
const QColor kGreen(58, 156, 76);
const QColor kRed(206, 58, 48);
const QColor kYellow(242, 190, 48);
const QColor kPaper(250, 250, 246);
const QColor kGrey(128, 136, 146);

// The line is 6% of the side but at least one pixel: 0.96 becomes 1 at side 16, and side 48 gives
// 2.88. Callers pass a smaller or larger side to get a thinner or thicker outline.
QPen outlinePen(double s, const QColor &colour = kOutline)
{
    QPen pen(colour, qMax(1.0, s * 0.06));
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

// The drawing is told the shorter side, so a square motif fits into an oblong image.
QImage render(const Drawing &draw, int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p, qMin(width, height));
    // Painting has to be finished before the image is read.
    p.end();
    // Painting uses premultiplied colours, but icoFile() reads the pixels directly and needs them
    // with plain alpha.
    return image.convertToFormat(QImage::Format_ARGB32);
}

// One ICONDIR with 32-bit BMP entries (BGRA rows bottom-up, then the AND mask).
QByteArray icoFile(const QList<QImage> &images)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    // The file header: a reserved zero, type 1 for icons, and the number of images.
    out << quint16(0) << quint16(1) << quint16(images.size());

    QList<QByteArray> bitmaps;
    for (const QImage &image : images) {
        QByteArray bmp;
        QDataStream b(&bmp, QIODevice::WriteOnly);
        b.setByteOrder(QDataStream::LittleEndian);
        const int w = image.width();
        const int h = image.height();
        // The mask has one bit per pixel, with rows padded to 32 bits: 4 bytes for widths 16, 24
        // and 32, and 8 bytes for 48.
        const int maskStride = ((w + 31) / 32) * 4;
        // The 40-byte bitmap header. Its height is doubled because it covers the colour rows and
        // the mask together. For side 16 the data size is 1024 + 64 = 1088 bytes.
        b << quint32(40) << qint32(w) << qint32(2 * h) << quint16(1) << quint16(32) << quint32(0)
          << quint32(w * h * 4 + maskStride * h) << qint32(0) << qint32(0) << quint32(0) << quint32(0);
        for (int y = h - 1; y >= 0; --y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < w; ++x)
                b << quint8(qBlue(line[x])) << quint8(qGreen(line[x])) << quint8(qRed(line[x]))
                  << quint8(qAlpha(line[x]));
        }
        for (int y = h - 1; y >= 0; --y) {
            QByteArray row(maskStride, 0);
            const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                // A set bit marks a fully transparent pixel, and the leftmost pixel is the highest
                // bit: x = 10 sets 0x20 in byte 1.
                if (qAlpha(line[x]) == 0)
                    row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
            }
            // Raw writing matters here: the stream operator for a QByteArray would put its length
            // in front.
            b.writeRawData(row.constData(), row.size());
        }
        bitmaps << bmp;
    }

    // The data follows the 6-byte header and one 16-byte entry per image. With four images the
    // first bitmap starts at 70; being 40 + 1088 bytes long at side 16, it puts the second at
    // 1198.
    quint32 offset = 6 + 16 * images.size();
    for (int i = 0; i < images.size(); ++i) {
        const QImage &image = images.at(i);
        // The size fields are single bytes, in which 0 stands for 256.
        out << quint8(image.width() >= 256 ? 0 : image.width()) << quint8(image.height() >= 256 ? 0 : image.height())
            << quint8(0) << quint8(0) << quint16(1) << quint16(32) << quint32(bitmaps.at(i).size()) << offset;
        offset += bitmaps.at(i).size();
    }
    for (const QByteArray &bmp : bitmaps)
        out.writeRawData(bmp.constData(), bmp.size());
    return data;
}

bool writeIco(const QString &path, const Drawing &draw)
{
    QList<QImage> images;
    for (int size : { 16, 24, 32, 48 })
        images << render(draw, size, size);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(icoFile(images));
    return true;
}

// The directory must already exist, since saving does not create it; writeThemeIcon() makes it
// beforehand.
bool writePng(const QString &path, const Drawing &draw, int width, int height)
{
    return render(draw, width, height).save(path, "PNG");
}

// THEME/NxN/CONTEXT/NAME.png for every size that desktops look up.
bool writeThemeIcon(const QDir &theme, const QString &context, const QString &name, const Drawing &draw)
{
    // A failure is remembered, but the remaining sizes are still written.
    bool ok = true;
    for (int size : { 16, 22, 24, 32, 48, 64, 128, 256 }) {
        // The first arg() fills both places of %1, so size 16 gives "16x16/apps".
        const QString dir = QStringLiteral("%1x%1/%2").arg(size).arg(context);
        ok &= theme.mkpath(dir);
        ok &= writePng(theme.filePath(dir + QLatin1Char('/') + name + QStringLiteral(".png")), draw, size, size);
    }
    return ok;
}

// --- Drawings. Each gets the painter and the side length s of its square.

void gear(QPainter &p, double s, const QColor &fill)
{
    const QPointF c(s / 2, s / 2);
    const double outer = s * 0.46, inner = s * 0.34;
    QPainterPath path;
    const int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        // The edge of each step is shortened by 0.08 radians at both ends, which makes the sides
        // of the teeth slant.
        const double a0 = (i * M_PI) / teeth, a1 = ((i + 1) * M_PI) / teeth;
        const double r = (i % 2 == 0) ? outer : inner;
        const QPointF p0 = c + QPointF(std::cos(a0 + 0.08), std::sin(a0 + 0.08)) * r;
        const QPointF p1 = c + QPointF(std::cos(a1 - 0.08), std::sin(a1 - 0.08)) * r;
        if (i == 0)
            path.moveTo(p0);
        else
            path.lineTo(p0);
        path.lineTo(p1);
    }
    path.closeSubpath();
    path.addEllipse(c, s * 0.14, s * 0.14);
    // With this rule the circle inside the outline is left unfilled and becomes the hole.
    path.setFillRule(Qt::OddEvenFill);
    p.setPen(outlinePen(s));
    p.setBrush(fill);
    p.drawPath(path);
}

void page(QPainter &p, double s)
{
    QPainterPath path;
    path.moveTo(s * 0.18, s * 0.06);
    path.lineTo(s * 0.62, s * 0.06);
    path.lineTo(s * 0.84, s * 0.28);
    path.lineTo(s * 0.84, s * 0.94);
    path.lineTo(s * 0.18, s * 0.94);
    path.closeSubpath();
    p.setPen(outlinePen(s));
    p.setBrush(kPaper);
    p.drawPath(path);
    // The fold of the cut corner, from the top edge to the right edge. It is an open line, so the
    // brush does not fill it.
    p.drawPolyline(
        QPolygonF({ QPointF(s * 0.62, s * 0.06), QPointF(s * 0.62, s * 0.28), QPointF(s * 0.84, s * 0.28) }));
}

void folder(QPainter &p, double s)
{
    p.setPen(outlinePen(s));
    p.setBrush(kYellow.darker(115));
    QPainterPath back;
    back.moveTo(s * 0.06, s * 0.22);
    back.lineTo(s * 0.36, s * 0.22);
    back.lineTo(s * 0.44, s * 0.32);
    back.lineTo(s * 0.90, s * 0.32);
    back.lineTo(s * 0.90, s * 0.84);
    back.lineTo(s * 0.06, s * 0.84);
    back.closeSubpath();
    p.drawPath(back);
    p.setBrush(kYellow);
    // The front is drawn over the back and shares its lower left corner, while its top is shifted
    // to the right, so the folder looks open.
    QPainterPath front;
    front.moveTo(s * 0.16, s * 0.44);
    front.lineTo(s * 0.98, s * 0.44);
    front.lineTo(s * 0.88, s * 0.84);
    front.lineTo(s * 0.06, s * 0.84);
    front.closeSubpath();
    p.drawPath(front);
}

// The parts are painted from back to front: the body, the two light panels, and last the dark slot
// on the upper panel.
void floppy(QPainter &p, double s, const QColor &body)
{
    p.setPen(outlinePen(s));
    p.setBrush(body);
    QPainterPath path;
    path.moveTo(s * 0.08, s * 0.08);
    path.lineTo(s * 0.78, s * 0.08);
    path.lineTo(s * 0.92, s * 0.22);
    path.lineTo(s * 0.92, s * 0.92);
    path.lineTo(s * 0.08, s * 0.92);
    path.closeSubpath();
    p.drawPath(path);
    p.setBrush(kPaper);
    p.drawRect(QRectF(s * 0.24, s * 0.08, s * 0.46, s * 0.28));
    p.setBrush(kGrey.lighter(150));
    p.drawRect(QRectF(s * 0.20, s * 0.56, s * 0.60, s * 0.36));
    p.setBrush(body.darker(130));
    // The slot is too narrow for an outline at small sizes: at side 16 it is about 2 pixels wide.
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(s * 0.52, s * 0.12, s * 0.12, s * 0.20));
}

// The rectangle gives the place and size of the sign; `s` only sets the thickness of the outline.
void plusSign(QPainter &p, double s, const QRectF &r, const QColor &fill)
{
    const double t = r.width() * 0.30;
    QPainterPath path;
    path.addRect(QRectF(r.center().x() - t / 2, r.top(), t, r.height()));
    path.addRect(QRectF(r.left(), r.center().y() - t / 2, r.width(), t));
    // Merges the two bars into one shape. Drawn separately, their outlines would cross in the
    // middle.
    path = path.simplified();
    p.setPen(outlinePen(s * 0.8));
    p.setBrush(fill);
    p.drawPath(path);
}

void arrow(QPainter &p, double s, double angleDegrees, const QColor &fill)
{
    // An upward arrow, turned about the centre.
    p.save();
    // Moves the centre to the origin for the turn and back again afterwards; a plain rotation
    // would swing the arrow about the top left corner. Positive angles turn clockwise, and 180
    // makes it point down.
    p.translate(s / 2, s / 2);
    p.rotate(angleDegrees);
    p.translate(-s / 2, -s / 2);
    QPainterPath path;
    path.moveTo(s * 0.50, s * 0.08);
    path.lineTo(s * 0.90, s * 0.50);
    path.lineTo(s * 0.64, s * 0.50);
    path.lineTo(s * 0.64, s * 0.92);
    path.lineTo(s * 0.36, s * 0.92);
    path.lineTo(s * 0.36, s * 0.50);
    path.lineTo(s * 0.10, s * 0.50);
    path.closeSubpath();
    p.setPen(outlinePen(s));
    p.setBrush(fill);
    p.drawPath(path);
    p.restore();
}

// A bent arrow pointing back to the left, or ahead to the right when mirrored.
void turnArrow(QPainter &p, double s, bool mirrored)
{
    p.save();
    if (mirrored) {
        // Maps x to s - x, so the arrow's tip at 0.06 s lands at 0.94 s.
        p.translate(s, 0);
        p.scale(-1, 1);
    }
    QPainterPath bow;
    bow.moveTo(s * 0.84, s * 0.86);
    bow.cubicTo(QPointF(s * 0.92, s * 0.42), QPointF(s * 0.66, s * 0.32), QPointF(s * 0.34, s * 0.36));
    const double width = qMax(2.0, s * 0.16);
    p.setBrush(Qt::NoBrush);
    // The curve is stroked twice, dark and wide, then blue and narrower, which leaves an outline
    // on both sides. At side 48 the widths are 13.44 and 7.68, so 2.88 shows on either side.
    p.setPen(QPen(kOutline, width + 2 * qMax(1.0, s * 0.06), Qt::SolidLine, Qt::RoundCap));
    p.drawPath(bow);
    p.setPen(QPen(kBlue, width, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(bow);
    p.setPen(outlinePen(s));
    p.setBrush(kBlue);
    // The head comes last, so that it covers the rounded end of the curve.
    p.drawPolygon(QPolygonF({ QPointF(s * 0.06, s * 0.36), QPointF(s * 0.40, s * 0.10), QPointF(s * 0.40, s * 0.62) }));
    p.restore();
}

void bus(QPainter &p, double s)
{
    p.setPen(outlinePen(s));
    p.setBrush(kBlue);
    p.drawRoundedRect(QRectF(s * 0.12, s * 0.08, s * 0.76, s * 0.74), s * 0.12, s * 0.12);
    p.setBrush(kLightBlue);
    p.drawRoundedRect(QRectF(s * 0.20, s * 0.20, s * 0.60, s * 0.28), s * 0.04, s * 0.04);
    p.setBrush(kYellow);
    p.drawEllipse(QPointF(s * 0.28, s * 0.64), s * 0.06, s * 0.06);
    p.drawEllipse(QPointF(s * 0.72, s * 0.64), s * 0.06, s * 0.06);
    p.setBrush(kOutline);
    // The wheels start where the body ends, at 0.82 s, and so stick out below it.
    p.drawRect(QRectF(s * 0.18, s * 0.82, s * 0.14, s * 0.10));
    p.drawRect(QRectF(s * 0.68, s * 0.82, s * 0.14, s * 0.10));
    p.drawRect(QRectF(s * 0.34, s * 0.11, s * 0.32, s * 0.04));
}

void busStop(QPainter &p, double s)
{
    p.setPen(outlinePen(s));
    p.setBrush(kGrey);
    // The post reaches up to 0.40 s, behind the disc that ends at 0.52 s. It has to be drawn first
    // so the disc hides its top.
    p.drawRect(QRectF(s * 0.45, s * 0.40, s * 0.10, s * 0.52));
    p.drawRect(QRectF(s * 0.30, s * 0.88, s * 0.40, s * 0.06));
    p.setBrush(kGreen);
    p.drawEllipse(QPointF(s * 0.5, s * 0.28), s * 0.24, s * 0.24);
    // The letter H is made of three strokes, not of text, so no font is needed.
    p.setPen(QPen(Qt::white, qMax(1.0, s * 0.09), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(s * 0.42, s * 0.18), QPointF(s * 0.42, s * 0.38));
    p.drawLine(QPointF(s * 0.58, s * 0.18), QPointF(s * 0.58, s * 0.38));
    p.drawLine(QPointF(s * 0.42, s * 0.28), QPointF(s * 0.58, s * 0.28));
}

void event(QPainter &p, double s)
{
    QPainterPath bolt;
    bolt.moveTo(s * 0.58, s * 0.04);
    bolt.lineTo(s * 0.20, s * 0.56);
    bolt.lineTo(s * 0.46, s * 0.56);
    bolt.lineTo(s * 0.36, s * 0.96);
    bolt.lineTo(s * 0.80, s * 0.40);
    bolt.lineTo(s * 0.54, s * 0.40);
    bolt.closeSubpath();
    p.setPen(outlinePen(s));
    p.setBrush(kYellow);
    p.drawPath(bolt);
}

// Width and height are separate because the pin need not fit a square. At 28 by 40 the head has a
// radius of 11.2 around (14, 13.44), and the tip is at (14, 39).
void pin(QPainter &p, double w, double h, const QColor &fill)
{
    // Tip at the bottom middle: the point the pin marks.
    QPainterPath path;
    const double r = w * 0.40;
    const QPointF c(w / 2, r + w * 0.08);
    // One unit is kept free below the tip for the outline.
    path.moveTo(w / 2, h - 1);
    path.cubicTo(QPointF(w / 2 - r * 0.3, h * 0.70), QPointF(c.x() - r, c.y() + r * 0.9), QPointF(c.x() - r, c.y()));
    // Starts at the left of the head and runs clockwise over the top to the right, where the
    // second curve takes over. The two curves mirror each other.
    path.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 180, -180);
    path.cubicTo(QPointF(c.x() + r, c.y() + r * 0.9), QPointF(w / 2 + r * 0.3, h * 0.70), QPointF(w / 2, h - 1));
    // The factor makes the line thicker than the pin's width alone would: about 2.35 pixels at
    // width 28.
    QPen pen = outlinePen(w * 1.4);
    p.setPen(pen);
    p.setBrush(fill);
    p.drawPath(path);
    p.setBrush(Qt::white);
    p.drawEllipse(c, r * 0.42, r * 0.42);
}

void triangle(QPainter &p, double s, bool down)
{
    QPolygonF tri;
    if (down)
        tri << QPointF(s * 0.15, s * 0.30) << QPointF(s * 0.85, s * 0.30) << QPointF(s * 0.50, s * 0.75);
    else
        tri << QPointF(s * 0.30, s * 0.15) << QPointF(s * 0.75, s * 0.50) << QPointF(s * 0.30, s * 0.85);
    // Without an outline the small shape keeps its exact corners.
    p.setPen(Qt::NoPen);
    p.setBrush(kOutline);
    p.drawPolygon(tri);
}

} // namespace

int main(int argc, char *argv[])
{
    // Qt takes its own options out of argc and argv here, so the arguments are read only
    // afterwards.
    QGuiApplication app(argc, argv);
    // The first argument is the output directory, or the current one when there is none. It is not
    // created, so it must exist.
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    auto ico = [&](const char *name, const Drawing &d) { return writeIco(out.filePath(QString::fromLatin1(name)), d); };

    // Collects the results, so one failed file does not keep the others from being drawn but still
    // shows in the exit code.
    bool ok = true;
    ok &= ico("bus.ico", bus);
    ok &= ico("settings.ico", [](QPainter &p, double s) { gear(p, s, kGrey.lighter(130)); });
    ok &= ico("settings2.ico", [](QPainter &p, double s) { gear(p, s, kBlue); });
    ok &= ico("bus_stop.ico", busStop);
    ok &= ico("event.ico", event);
    ok &= ico("file.ico", [](QPainter &p, double s) {
        page(p, s);
        plusSign(p, s, QRectF(s * 0.46, s * 0.52, s * 0.40, s * 0.40), kGreen);
    });
    ok &= ico("folder.ico", folder);
    ok &= ico("filesave.ico", [](QPainter &p, double s) { floppy(p, s, kBlue); });
    ok &= ico("filesaveas.ico", [](QPainter &p, double s) {
        floppy(p, s, kBlue);
        p.save();
        // The pencil is drawn around a new origin near the lower right corner and turned 45
        // degrees clockwise. Its point ends at about (0.60 s, 0.80 s) and the other end at about
        // (s, 0.40 s).
        p.translate(s * 0.70, s * 0.70);
        p.rotate(45);
        p.setPen(outlinePen(s));
        p.setBrush(kYellow);
        p.drawRect(QRectF(-s * 0.08, -s * 0.42, s * 0.16, s * 0.44));
        p.setBrush(kOutline);
        p.drawPolygon(QPolygonF({ QPointF(-s * 0.08, s * 0.02), QPointF(s * 0.08, s * 0.02), QPointF(0, s * 0.14) }));
        p.restore();
    });
    ok &= ico("floppy2.ico", [](QPainter &p, double s) {
        floppy(p, s, kGreen);
        // An arrow of half the side fills only the upper left quarter, as its own square starts at
        // the origin.
        arrow(p, s * 0.5, 180, kYellow);
    });
    ok &= ico("plus.ico",
        [](QPainter &p, double s) { plusSign(p, s, QRectF(s * 0.12, s * 0.12, s * 0.76, s * 0.76), kGreen); });
    ok &= ico("minus.ico", [](QPainter &p, double s) {
        p.setPen(outlinePen(s * 0.8));
        p.setBrush(kRed);
        // Nearly as thick as the bars of the plus sign, 0.22 s against 0.228 s, so the two icons
        // match.
        p.drawRect(QRectF(s * 0.12, s * 0.39, s * 0.76, s * 0.22));
    });
    ok &= ico("up.ico", [](QPainter &p, double s) { arrow(p, s, 0, kBlue); });
    ok &= ico("down.ico", [](QPainter &p, double s) { arrow(p, s, 180, kBlue); });
    ok &= ico("undo.ico", [](QPainter &p, double s) { turnArrow(p, s, false); });
    ok &= ico("redo.ico", [](QPainter &p, double s) { turnArrow(p, s, true); });
    ok &= ico("import.ico", [](QPainter &p, double s) {
        p.setPen(outlinePen(s));
        p.setBrush(kGrey.lighter(140));
        p.drawRect(QRectF(s * 0.08, s * 0.62, s * 0.84, s * 0.30));
        p.save();
        // Centres the smaller arrow: 0.2 s plus half of 0.6 s is the middle. Its tip, at about
        // 0.55 s, stays above the tray, which begins at 0.62 s.
        p.translate(s * 0.2, 0);
        arrow(p, s * 0.6, 180, kGreen);
        p.restore();
    });
    ok &= ico("map.ico", [](QPainter &p, double s) {
        QPolygonF sheet({ QPointF(s * 0.06, s * 0.18), QPointF(s * 0.34, s * 0.08), QPointF(s * 0.66, s * 0.18),
            QPointF(s * 0.94, s * 0.08), QPointF(s * 0.94, s * 0.82), QPointF(s * 0.66, s * 0.92),
            QPointF(s * 0.34, s * 0.82), QPointF(s * 0.06, s * 0.92) });
        p.setPen(outlinePen(s));
        p.setBrush(QColor(210, 232, 200));
        p.drawPolygon(sheet);
        // The two fold lines join opposite corners of the sheet's zigzag edges, so they must move
        // along with the polygon's points.
        p.drawLine(QPointF(s * 0.34, s * 0.08), QPointF(s * 0.34, s * 0.82));
        p.drawLine(QPointF(s * 0.66, s * 0.18), QPointF(s * 0.66, s * 0.92));
        p.setPen(QPen(kBlue, qMax(1.0, s * 0.07), Qt::SolidLine, Qt::RoundCap));
        p.drawPolyline(QPolygonF({ QPointF(s * 0.14, s * 0.70), QPointF(s * 0.40, s * 0.48),
            QPointF(s * 0.60, s * 0.62), QPointF(s * 0.86, s * 0.30) }));
    });
    ok &= ico("mapmark.ico", [](QPainter &p, double s) {
        p.setPen(outlinePen(s));
        p.setBrush(kGrey.lighter(150));
        p.drawEllipse(QRectF(s * 0.10, s * 0.70, s * 0.80, s * 0.24));
        p.save();
        // Puts the tip at the middle, 0.22 s plus half of 0.56 s, and just above 0.84 s, which is
        // inside the ellipse drawn before it.
        p.translate(s * 0.22, 0);
        pin(p, s * 0.56, s * 0.84, kRed);
        p.restore();
    });
    ok &= ico("play.ico", [](QPainter &p, double s) {
        p.setPen(outlinePen(s));
        p.setBrush(kGreen);
        p.drawPolygon(
            QPolygonF({ QPointF(s * 0.22, s * 0.12), QPointF(s * 0.86, s * 0.50), QPointF(s * 0.22, s * 0.88) }));
    });
    ok &= ico("delete.ico", [](QPainter &p, double s) {
        p.setPen(QPen(kRed, qMax(1.5, s * 0.16), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(s * 0.20, s * 0.20), QPointF(s * 0.80, s * 0.80));
        p.drawLine(QPointF(s * 0.80, s * 0.20), QPointF(s * 0.20, s * 0.80));
    });
    ok &= ico("check.ico", [](QPainter &p, double s) {
        page(p, s);
        p.setPen(QPen(kGreen, qMax(1.5, s * 0.14), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(
            QPolygonF({ QPointF(s * 0.30, s * 0.56), QPointF(s * 0.46, s * 0.74), QPointF(s * 0.74, s * 0.34) }));
    });
    ok &= writePng(
        out.filePath(QStringLiteral("arrow.png")), [](QPainter &p, double s) { triangle(p, s, false); }, 12, 12);
    ok &= writePng(
        out.filePath(QStringLiteral("arrow-expanded.png")), [](QPainter &p, double s) { triangle(p, s, true); }, 12,
        12);
    // The side that render() passes is ignored, since this pin has its own width and height.
    // Whatever places the marker has to count from its tip at (14, 39), not from the image's
    // centre.
    ok &= writePng(
        out.filePath(QStringLiteral("marker.png")), [](QPainter &p, double) { pin(p, 28, 40, kRed); }, 28, 40);

    // The theme icons are written only when a second directory is named; the folders below it are
    // created as needed.
    if (argc > 2) {
        const QDir theme(QString::fromLocal8Bit(argv[2]));
        ok &= writeThemeIcon(theme, QStringLiteral("apps"), QStringLiteral("stopcaster"), bus);
        // A project file: a page with the program's bus on it.
        ok &= writeThemeIcon(theme, QStringLiteral("mimetypes"), QStringLiteral("application-x-stopcaster-project"),
            [](QPainter &p, double s) {
                page(p, s);
                p.save();
                // The smaller bus reaches from 0.30 s to 0.78 s across and from 0.40 s to 0.88 s
                // down, which keeps it within the page and below the fold.
                p.translate(s * 0.30, s * 0.40);
                bus(p, s * 0.48);
                p.restore();
            });
    }
    return ok ? 0 : 1;
}
