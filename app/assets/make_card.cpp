// Draws the settings card (Panel.qml) as a nine-patch, written as PNG to argv[1]: radius 18, a
// 1-px border of white at 8 %, and a fill of white from 7.5 % at the top to 3.5 % at the
// bottom. The gradient runs down the stretched middle rows, so the card keeps it at any height.

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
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
    p.end();

    // The border's ring (the two outlines, filled odd-even), drawn apart: a Rectangle draws its
    // border in place of the fill, not over it.
    QPainterPath ring;
    ring.addRoundedRect(QRectF(0, 0, width, height), radius, radius);
    ring.addRoundedRect(QRectF(1, 1, width - 2, height - 2), radius - 1, radius - 1);
    QImage border(img.size(), QImage::Format_ARGB32_Premultiplied);
    border.fill(Qt::transparent);
    {
        QPainter b(&border);
        b.setRenderHint(QPainter::Antialiasing);
        b.setPen(Qt::NoPen);
        b.setBrush(QColor::fromRgbF(1, 1, 1, 0.08f));
        b.drawPath(ring);
    }

    // Where the ring covers a pixel, its colour replaces the fill by the ring's coverage.
    for (int y = 0; y < height; ++y) {
        auto* out = reinterpret_cast<QRgb*>(img.scanLine(y));
        const auto* ringRow = reinterpret_cast<const QRgb*>(border.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const double cover = qAlpha(ringRow[x]) / (0.08 * 255);
            if (cover <= 0) continue;
            const double c = std::min(1.0, cover);
            auto mix = [c](int ringPart, int fillPart) {
                return int(ringPart + (1 - c) * fillPart + 0.5);
            };
            const QRgb f = out[x], r = ringRow[x];
            out[x] = qRgba(mix(qRed(r), qRed(f)), mix(qGreen(r), qGreen(f)),
                           mix(qBlue(r), qBlue(f)), mix(qAlpha(r), qAlpha(f)));
        }
    }
    return img.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
