/*
 * Setting the text encodes it at once into the matrix that paint() reads later, so a colour change
 * repaints without encoding again.
 */
#include "controls/qrcode.h"

#include <QPainter>
#include <qrencode.h>

QrCode::QrCode(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(false);
}

std::vector<bool> QrCode::encode(const QString& text, int* width) {
    *width = 0;
    QByteArray utf8 = text.toUtf8();
    QRcode* code = QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_L);
    if (!code) return {};
    std::vector<bool> bits(size_t(code->width) * code->width);
    // The low bit of each libqrencode byte says whether the module is dark; the higher bits
    // describe its role and are masked off.
    for (size_t i = 0; i < bits.size(); ++i)
        bits[i] = code->data[i] & 1;
    *width = code->width;
    QRcode_free(code);
    return bits;
}

void QrCode::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    bits_ = encode(text_, &width_);
    emit textChanged();
    update();
}

void QrCode::setColor(const QColor& c) {
    if (c == color_) return;
    color_ = c;
    emit colorChanged();
    update();
}

void QrCode::paint(QPainter* painter) {
    if (width_ == 0) return;
    // The shorter side sets the cell: 290 by 400 with 29 modules gives 10, drawn from the top left
    // corner.
    double cell = std::min(width(), height()) / width_;
    painter->setPen(Qt::NoPen);
    painter->setBrush(color_);
    // Each square is 0.02 larger than its cell, so neighbours overlap and no hairline shows
    // between them.
    for (int y = 0; y < width_; ++y)
        for (int x = 0; x < width_; ++x)
            if (bits_[size_t(y) * width_ + x])
                painter->drawRect(QRectF(x * cell, y * cell, cell + 0.02, cell + 0.02));
}
