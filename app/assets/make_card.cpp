// Draws the settings card (Panel.qml) as a nine-patch, written as PNG to argv[1]: radius 18, a
// 1-px border of white at 8 %, and a fill of white from 7.5 % at the top to 3.5 % at the
// bottom. The gradient runs down the stretched middle rows, so the card keeps it at any height.

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: vt_make_card out.png\n");
        return 2;
    }
    // Corners of radius + 1 (the arc and the border), 2 columns and 32 rows to stretch.
    const int radius = 18, edge = radius + 1, width = 2 * edge + 2, height = 2 * edge + 32;
    QImage img(width, height, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);

    QLinearGradient fill(0, edge, 0, height - edge);
    fill.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.075f));
    fill.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0.035f));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0, 0, width, height), radius, radius);

    // The border's ring (the two outlines, filled odd-even), as a Rectangle draws its border: in
    // place of the fill, not over it (Source mode mixes by the ring's coverage alone).
    QPainterPath ring;
    ring.addRoundedRect(QRectF(0, 0, width, height), radius, radius);
    ring.addRoundedRect(QRectF(1, 1, width - 2, height - 2), radius - 1, radius - 1);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setBrush(QColor::fromRgbF(1, 1, 1, 0.08f));
    p.drawPath(ring);
    p.end();
    return img.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
