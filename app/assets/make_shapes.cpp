// Draws the pictures of the settings cards' corners (Panel.qml) and the chips' nine-patch
// (ChipButton.qml), written as PNG: `vt_make_shapes <card-top|card-bottom|chip> out.png`.
//
// A card is radius 18 with a 1-px border of white at 8 % and a fill of white from 7.5 % at the
// top to 3.5 % at the bottom. The card pictures hold its top (or bottom) rows: the two corners,
// with two columns between them; Panel.qml takes the corners from them and draws the rest in
// flat colour.
// The chip is a white pill, tinted by its opacity, of radius 20.5: a chip's label and padding
// make it 40.6 px tall.

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kCardRadius = 18;

// The top (or, mirrored, the bottom) rows of a card: its corners with the border, 2 columns to
// stretch between them, and the fill at `fill` white.
QImage cardEdge(bool bottom, float fill) {
    const int edge = kCardRadius + 1, width = 2 * edge + 2, tall = 2 * edge + 2;
    QImage img(width, tall, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(1, 1, 1, fill));
    p.drawRoundedRect(QRectF(0, 0, width, tall), kCardRadius, kCardRadius);
    // The border's ring (the two outlines, filled odd-even), as a Rectangle draws its border: in
    // place of the fill, not over it (Source mode mixes by the ring's coverage alone).
    QPainterPath ring;
    ring.addRoundedRect(QRectF(0, 0, width, tall), kCardRadius, kCardRadius);
    ring.addRoundedRect(QRectF(1, 1, width - 2, tall - 2), kCardRadius - 1, kCardRadius - 1);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setBrush(QColor::fromRgbF(1, 1, 1, 0.08f));
    p.drawPath(ring);
    p.end();
    return img.copy(0, bottom ? tall - edge : 0, width, edge);
}

// A white pill as tall as a chip: two half circles and 2 columns to stretch.
QImage chip() {
    const double radius = 20.5;
    const int width = 2 * 21 + 2, tall = 41;
    QImage img(width, tall, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(0, 0, width, tall), radius, radius);
    p.end();
    return img;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: vt_make_shapes <card-top|card-bottom|chip> out.png\n");
        return 2;
    }
    QImage img;
    if (!std::strcmp(argv[1], "card-top"))
        img = cardEdge(false, 0.075f);
    else if (!std::strcmp(argv[1], "card-bottom"))
        img = cardEdge(true, 0.035f);
    else if (!std::strcmp(argv[1], "chip"))
        img = chip();
    else {
        std::fprintf(stderr, "vt_make_shapes: no picture named %s\n", argv[1]);
        return 2;
    }
    return img.save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
}
