// Draws Vantrel's logo mark in the dusk accents: a broad V whose arms run from coral to
// amber, a violet orbit dot in its notch and a small white glint. Written as PNG to argv[1].

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: vt_make_logo out.png\n");
        return 2;
    }
    const int size = 256;
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    QPainterPath v;
    v.moveTo(28, 44);
    v.lineTo(86, 44);
    v.lineTo(128, 160);
    v.lineTo(170, 44);
    v.lineTo(228, 44);
    v.lineTo(154, 220);
    v.quadTo(128, 240, 102, 220);
    v.closeSubpath();
    QLinearGradient warm(28, 44, 228, 220);
    warm.setColorAt(0, QColor("#B4707C"));
    warm.setColorAt(1, QColor("#C2A274"));
    p.fillPath(v, warm);

    p.setPen(Qt::NoPen);
    QLinearGradient cool(104, 52, 152, 100);
    cool.setColorAt(0, QColor("#6E6290"));
    cool.setColorAt(1, QColor("#8A7DB0"));
    p.setBrush(cool);
    p.drawEllipse(QPointF(128, 78), 24, 24);

    p.setBrush(QColor(255, 255, 255, 230));
    p.drawEllipse(QPointF(120, 70), 6, 6);
    p.end();
    return img.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
