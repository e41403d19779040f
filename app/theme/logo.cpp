/*
 * Moves the logo's coloured pixels onto a theme's accents and packs images as PNG or icon bytes.
 * recolour takes each pixel to HSV, changes its hue there and writes it back, leaving alpha alone;
 * hues are in degrees, the other channels 0 to 1. Packing takes two steps, since ico wraps bytes
 * that are already PNG, such as those from png. Nothing is kept between calls.
 */
#include "theme/logo.h"

#include <QBuffer>
#include <QtEndian>
#include <algorithm>
#include <cmath>

namespace vt::logo {

QImage mark() {
    return QImage(QStringLiteral(":/qt/qml/Vantrel/assets/images/app_logo_mark.png"));
}

namespace {

struct Hsv {
    double h, s, v;
};

// The largest channel picks the third of the colour circle, the other two the place in it. Grey
// has no hue and gets 0; black gets saturation 0 without dividing by zero.
Hsv toHsv(double r, double g, double b) {
    double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    double h = 0;
    if (d > 0) {
        if (mx == r)
            h = 60 * std::fmod((g - b) / d, 6.0);
        else if (mx == g)
            h = 60 * ((b - r) / d + 2);
        else
            h = 60 * ((r - g) / d + 4);
    }
    // fmod keeps the sign, so a red with more blue than green comes out negative: (1, 0, 0.5)
    // gives -30, which becomes 330.
    if (h < 0) h += 360;
    return {h, mx == 0 ? 0 : d / mx, mx};
}

// The inverse of toHsv. Hue 30, saturation 0.5, value 0.8 gives chroma 0.4, x 0.2 and m 0.4, so
// the colour is (0.8, 0.6, 0.4).
void fromHsv(const Hsv& c, double& r, double& g, double& b) {
    double chroma = c.s * c.v;
    double hp = c.h / 60.0;
    double x = chroma * (1 - std::fabs(std::fmod(hp, 2.0) - 1));
    double m = c.v - chroma;
    double rr = 0, gg = 0, bb = 0;
    switch (static_cast<int>(hp) % 6) {
    case 0:
        rr = chroma, gg = x;
        break;
    case 1:
        rr = x, gg = chroma;
        break;
    case 2:
        gg = chroma, bb = x;
        break;
    case 3:
        gg = x, bb = chroma;
        break;
    case 4:
        rr = x, bb = chroma;
        break;
    default:
        rr = chroma, bb = x;
        break;
    }
    r = rr + m, g = gg + m, b = bb + m;
}

double hueOf(const QColor& c) {
    return toHsv(c.redF(), c.greenF(), c.blueF()).h;
}

} // namespace

QImage recolour(const QImage& logo, const VtTheme& theme) {
    if (theme.id == QLatin1String("dusk")) return logo;
    // The loop needs the bytes as R, G, B, A with colours not multiplied by alpha. scanLine
    // detaches shared pixels, so the caller's image stays unchanged.
    QImage img = logo.convertToFormat(QImage::Format_RGBA8888);
    double coralHue = hueOf(theme.coral), amberHue = hueOf(theme.amber),
           violetHue = hueOf(theme.violet);
    bool mono = theme.id == QLatin1String("mono");
    for (int y = 0; y < img.height(); ++y) {
        uchar* px = img.scanLine(y);
        for (int x = 0; x < img.width(); ++x, px += 4) {
            if (px[3] == 0) continue;
            Hsv c = toHsv(px[0] / 255.0, px[1] / 255.0, px[2] / 255.0);
            // Near-greys have no dependable hue: (200, 190, 185) has saturation 0.075 and is
            // skipped.
            if (c.s < 0.15) continue;
            double h;
            if (c.h >= 300 || c.h <= 70) {
                // Hue 345 gives 0, 7.5 gives 0.5 and 30 gives 1. The rest of the band clamps to 1,
                // even 300, where 315 / 45 is 7.
                double t = std::clamp(std::fmod(c.h - 345 + 360, 360.0) / 45.0, 0.0, 1.0);
                // Goes the short way round the circle: from 350 to 36 the step is +46, not -314.
                h = coralHue + (std::fmod(amberHue - coralHue + 540, 360.0) - 180) * t;
            } else {
                h = c.h - 250 + violetHue;
            }
            // Both branches can fall below 0 but not below -180, so adding one turn is enough
            // before fmod.
            c.h = std::fmod(h + 360, 360.0);
            if (mono) {
                c.v *= 0.62;
                c.s *= 0.12;
            }
            double r, g, b;
            fromHsv(c, r, g, b);
            px[0] = uchar(std::lround(r * 255)), px[1] = uchar(std::lround(g * 255)),
            px[2] = uchar(std::lround(b * 255));
        }
    }
    return img;
}

QByteArray png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray ico(const QByteArray& png) {
    // 6 bytes of file header and a 16-byte entry for the one image. The zero fill already sets the
    // reserved fields and the width and height bytes.
    QByteArray out(22, '\0');
    auto put16 = [&](int at, quint16 v) { qToLittleEndian(v, out.data() + at); };
    auto put32 = [&](int at, quint32 v) { qToLittleEndian(v, out.data() + at); };
    put16(2, 1);  // icon
    put16(4, 1);  // one image, 0x0 means 256x256
    put16(10, 1); // colour planes
    put16(12, 32);
    put32(14, quint32(png.size()));
    // The image data starts right behind the 22 header bytes.
    put32(18, 22);
    return out + png;
}

} // namespace vt::logo
