// Draws the Games tab's section pictures, written as PNG: `vt_make_gamezone <retro|pc> out.png`.
//
// Each is 1024 x 640 (the card's 1.6 shape), on the section's own diagonal gradient, so the card
// looks the same while the picture loads. Retro: a pixel-art evening (a banded sun, stepped hills
// and stars on a coarse pixel grid, with scan lines). PC: rows of game covers leaning back into
// the distance under a soft light. Drawn here rather than kept in the tree, as the other pictures
// of the interface are.

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 640;

void diagonal(QPainter& p, QColor from, QColor to) {
    QLinearGradient g(0, 0, kWidth, kHeight);
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.fillRect(0, 0, kWidth, kHeight, g);
}

// A small fixed generator, so every build draws the same picture.
struct Steps {
    unsigned state = 12345;
    int next(int below) {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 16) % static_cast<unsigned>(below));
    }
};

QImage retro() {
    QImage img(kWidth, kHeight, QImage::Format_RGB32);
    QPainter p(&img);
    diagonal(p, QColor("#6A2BD9"), QColor("#E8457C"));
    constexpr int px = 16; // one "pixel" of the art
    Steps steps;
    // Stars in the upper half.
    for (int i = 0; i < 40; ++i) {
        const int x = steps.next(kWidth / px) * px, y = steps.next(kHeight / (2 * px)) * px;
        p.fillRect(x, y, px / 2, px / 2, QColor(255, 255, 255, 90 + steps.next(120)));
    }
    // The sun: a disc of pixels, cut by widening bands towards its foot.
    const int cx = kWidth * 2 / 3, cy = kHeight / 2, r = 150;
    for (int y = cy - r; y < cy + r; y += px)
        for (int x = cx - r; x < cx + r; x += px) {
            const double dx = x + px / 2 - cx, dy = y + px / 2 - cy;
            if (dx * dx + dy * dy > r * r) continue;
            const int band = (y - cy) / px;
            if (band > 0 && band % 3 == 2) continue;
            const double t = double(y - (cy - r)) / (2 * r);
            p.fillRect(x, y, px, px, QColor::fromRgbF(1.0, 0.85 - 0.45 * t, 0.35 + 0.1 * t, 0.92));
        }
    // Two ranges of stepped hills, the nearer darker.
    for (int layer = 0; layer < 2; ++layer) {
        const int base = kHeight * (layer == 0 ? 62 : 74) / 100;
        const QColor shade = layer == 0 ? QColor(58, 18, 92) : QColor(24, 8, 44);
        int h = 0;
        for (int x = 0; x < kWidth; x += px) {
            h = std::max(0, std::min(9, h + steps.next(3) - 1));
            const int top = base - h * px;
            p.fillRect(x, top, px, kHeight - top, shade);
        }
    }
    // Scan lines, as an old set draws them.
    for (int y = 0; y < kHeight; y += 4)
        p.fillRect(0, y, kWidth, 1, QColor(0, 0, 0, 40));
    return img;
}

QImage pc() {
    QImage img(kWidth, kHeight, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    diagonal(p, QColor("#0B5CD5"), QColor("#17B5C9"));
    // Rows of covers, smaller and fainter the farther back they stand.
    const QColor tints[] = {QColor("#7FD3FF"), QColor("#FFFFFF"), QColor("#9BE7E0"),
                            QColor("#B9C8FF")};
    for (int row = 3; row >= 0; --row) {       // back to front
        const double depth = 1.0 - row * 0.18; // 1 in front
        const double coverH = 250 * depth, coverW = coverH * 0.72, gap = 22 * depth;
        const double bottom = kHeight * 1.02 - row * 150.0;
        const double shift = -40.0 - row * 47.0;
        for (int i = 0; i < 12; ++i) {
            const double x = shift + i * (coverW + gap);
            if (x > kWidth) break;
            QPainterPath cover;
            cover.addRoundedRect(QRectF(x, bottom - coverH, coverW, coverH), 12 * depth,
                                 12 * depth);
            const QColor tint = tints[(i + row) % 4];
            // Opaque, mixed into the card's blue the more the farther back.
            const double mix = 0.18 + 0.22 * depth;
            const QColor fill = QColor::fromRgbF(0.05 * (1 - mix) + tint.redF() * mix,
                                                 0.30 * (1 - mix) + tint.greenF() * mix,
                                                 0.70 * (1 - mix) + tint.blueF() * mix);
            p.fillPath(cover, fill);
            p.setPen(QPen(QColor(255, 255, 255, static_cast<int>(90 * depth)), 2));
            p.drawPath(cover);
        }
    }
    // A soft light from the upper right.
    QRadialGradient light(kWidth * 0.8, kHeight * 0.1, kWidth * 0.6);
    light.setColorAt(0, QColor(255, 255, 255, 70));
    light.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(0, 0, kWidth, kHeight, light);
    return img;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vt_make_gamezone <retro|pc> out.png\n");
        return 2;
    }
    const bool isRetro = std::strcmp(argv[1], "retro") == 0;
    if (!isRetro && std::strcmp(argv[1], "pc") != 0) {
        std::fprintf(stderr, "unknown picture: %s\n", argv[1]);
        return 2;
    }
    const QImage img = isRetro ? retro() : pc();
    return img.save(argv[2], "PNG") ? 0 : 1;
}
