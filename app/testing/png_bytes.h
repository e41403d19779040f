// A picture for a local server to answer with: one colour, w × h, as PNG bytes.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

#include <string>

namespace vt::testing {

inline std::string solidPng(int w, int h, const char* color) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(color));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

} // namespace vt::testing
