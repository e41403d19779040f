#pragma once
// The logo mark and its recolouring for the colour themes. The mark is drawn in the dusk
// accents; another theme moves its warm band (hues 300..70) onto the coral→amber span and
// turns its cool parts by the violet's distance from 250. Greys stay as they are.

#include "theme/palette.h"

#include <QByteArray>
#include <QImage>

namespace vt::logo {

// The module's logo asset.
QImage mark();
// The mark in a theme's accents (dusk: unchanged).
QImage recolour(const QImage& logo, const VtTheme& theme);
QByteArray png(const QImage& image);
// A Windows-style icon file that holds the PNG as its one 256x256 image.
QByteArray ico(const QByteArray& png);

} // namespace vt::logo
