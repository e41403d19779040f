// Palettes, the logo recolouring, the icon file and the apply step.
#include "bridge/core_bridge.h"
#include "state/appstate.h"
#include "testing/qt_app.h"
#include "theme/logo.h"
#include "theme/palette.h"
#include "theme/themes.h"
#include "vantrel_names.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Sends one pixel through recolour. The channels are rounded to 8 bits on the way, which is why
// the hue checks below allow 1.5 degrees.
QColor recoloured(const QColor& c, const char* theme) {
    QImage img(1, 1, QImage::Format_RGBA8888);
    img.setPixelColor(0, 0, c);
    return vt::logo::recolour(img, VtTheme::byId(theme)).pixelColor(0, 0);
}

QColor fromHsv(int h, double s, double v) {
    return QColor::fromHsvF(h / 360.0, s, v);
}

TEST(Logo, RecolourRules) {
    const VtTheme& ocean = VtTheme::byId("ocean");
    // Greys keep their exact colour; a transparent pixel is left alone.
    for (QColor grey :
         {QColor(255, 255, 255), QColor(128, 128, 128), QColor(0, 0, 0), QColor(200, 190, 185)})
        EXPECT_EQ(recoloured(grey, "ocean"), grey) << grey.name().toStdString();
    // A strong red, saturation 0.8, that would be recoloured if it were visible, so just its zero
    // alpha can keep it unchanged.
    QColor clear(200, 40, 40, 0);
    EXPECT_EQ(recoloured(clear, "ocean").rgba(), clear.rgba());
    // The warm band maps onto coral..amber.
    EXPECT_NEAR(recoloured(fromHsv(345, 0.6, 0.8), "ocean").hsvHueF() * 360,
                ocean.coral.hsvHueF() * 360, 1.5);
    // 30 is the far end of the ramp that starts at 345: (30 - 345 + 360) / 45 = 1, all amber.
    EXPECT_NEAR(recoloured(fromHsv(30, 0.6, 0.8), "ocean").hsvHueF() * 360,
                ocean.amber.hsvHueF() * 360, 1.5);
    // 300 is the band's lower edge, yet it lands on amber, not coral, because its place on the
    // ramp is 7 and clamps to 1.
    EXPECT_NEAR(recoloured(fromHsv(300, 0.6, 0.8), "ocean").hsvHueF() * 360,
                ocean.amber.hsvHueF() * 360, 1.5);
    // Cool parts turn by the violet's distance from 250.
    EXPECT_NEAR(recoloured(fromHsv(250, 0.6, 0.8), "ocean").hsvHueF() * 360,
                ocean.violet.hsvHueF() * 360, 1.5);
    // Silver darkens and nearly greys every recoloured pixel.
    QColor mono = recoloured(fromHsv(20, 0.8, 0.9), "mono");
    // The factors apply after the hue change: value 0.9 becomes 0.558 and saturation 0.8 becomes
    // 0.096.
    EXPECT_NEAR(mono.valueF(), 0.9 * 0.62, 0.01);
    EXPECT_NEAR(mono.hsvSaturationF(), 0.8 * 0.12, 0.02);
    // Dusk is the logo as drawn.
    EXPECT_EQ(recoloured(fromHsv(20, 0.8, 0.9), "dusk").rgba(), fromHsv(20, 0.8, 0.9).rgba());
}

TEST(Logo, IconFileHoldsThePngBehindAFixedHeader) {
    // ico copies the bytes without reading them, so ten made-up ones do for a PNG.
    QByteArray png("\x89PNG-bytes", 10);
    QByteArray ico = vt::logo::ico(png);
    ASSERT_EQ(ico.size(), 22 + png.size());
    auto u16 = [&](int at) { return qFromLittleEndian<quint16>(ico.constData() + at); };
    auto u32 = [&](int at) { return qFromLittleEndian<quint32>(ico.constData() + at); };
    EXPECT_EQ(u16(0), 0);
    EXPECT_EQ(u16(2), 1);
    EXPECT_EQ(u16(4), 1);
    EXPECT_EQ(ico[6], 0);
    EXPECT_EQ(ico[7], 0);
    EXPECT_EQ(u16(10), 1);
    EXPECT_EQ(u16(12), 32);
    EXPECT_EQ(u32(14), quint32(png.size()));
    EXPECT_EQ(u32(18), 22u);
    EXPECT_EQ(ico.mid(22), png);
}

TEST(Logo, TheAssetIsDrawnInDusk) {
    qtApp();
    QImage mark = vt::logo::mark();
    // QImage gives a null image when the resource isn't in the program or can't be decoded, so
    // check this before the pixels.
    ASSERT_FALSE(mark.isNull());
    EXPECT_GE(mark.width(), 128);
    EXPECT_EQ(mark.pixelColor(0, 0).alpha(), 0);
}

// Runs settings through the path they take in the program, from a core message by way of AppState
// to Themes, which changes the palette and the icon. Members stand in the order they depend on
// each other, since the later ones hold references to the earlier.
class ApplyTest : public ::testing::Test {
  protected:
    void SetUp() override { qtApp(); }
    // Delivers the settings as a core event and waits until they have arrived. The tests call
    // state.listen() and themes.start() before it.
    void settings(const char* json) {
        core.receive(QByteArray(R"({"t":"e","n":"playerSettings","v":)") + json + "}");
        // The change count must pass the one seen by the previous call. The stored value alone
        // would be satisfied at once by an older event.
        ASSERT_TRUE(waitFor([&] {
            return core.last(vt::names::event::playerSettings).has_value() && spy.count() > seen;
        }));
        seen = spy.count();
    }
    QStringList iconFiles() const {
        return QDir(dir.path()).entryList({"*.ico"}, QDir::Files, QDir::Name);
    }
    QTemporaryDir dir;
    CoreBridge core{nullptr};
    AppState state{core};
    Palette palette{nullptr};
    QStringList icons;
    // Just the file name is recorded, as the temporary folder differs from run to run.
    Themes themes{state, palette, dir.path(),
                  [this](const QString& p) { icons << QFileInfo(p).fileName(); }};
    QSignalSpy spy{&state, &AppState::playerSettingsChanged};
    int seen = 0;
};

TEST_F(ApplyTest, FirstStartInDuskTouchesNoIcon) {
    state.listen();
    themes.start();
    // With no settings received, the choice is still recorded as the theme id and the true-black
    // flag.
    EXPECT_EQ(themes.appliedChoice(), "dusk false");
    EXPECT_TRUE(icons.isEmpty());
    EXPECT_TRUE(iconFiles().isEmpty());
}

TEST_F(ApplyTest, TrueBlackAloneNeverTouchesTheIconAndThemeChangesDo) {
    state.listen();
    themes.start();
    // Created after start(), so the count covers just the changes the settings below cause.
    QSignalSpy accents(&palette, &Palette::themeChanged);
    settings(R"({"theme":"dusk","trueBlack":true})");
    EXPECT_TRUE(palette.trueBlackOn());
    EXPECT_EQ(palette.bg(), QColor(0, 0, 0));
    settings(R"({"theme":"dusk","trueBlack":false})");
    EXPECT_EQ(palette.bg(), QColor(0x07, 0x08, 0x0F));
    EXPECT_TRUE(icons.isEmpty());
    EXPECT_EQ(accents.count(), 0);

    settings(R"({"theme":"ocean","trueBlack":false})");
    EXPECT_EQ(palette.coral(), QColor("#4F8FBF"));
    EXPECT_EQ(icons, QStringList{"ocean-2.ico"});
    // Going back to dusk does set an icon, unlike a first start in dusk: the ocean one has to be
    // replaced.
    settings(R"({"theme":"dusk","trueBlack":false})");
    EXPECT_EQ(icons, (QStringList{"ocean-2.ico", "dusk-2.ico"}));
    // The dusk icon holds the logo as drawn, re-encoded as PNG.
    QFile dusk(dir.filePath("dusk-2.ico"));
    ASSERT_TRUE(dusk.open(QIODevice::ReadOnly));
    // Skips the 22-byte icon header to reach the PNG.
    QImage inIcon = QImage::fromData(dusk.readAll().mid(22), "PNG");
    // The PNG reader chooses its own pixel format, so both images are brought to one format before
    // they are compared.
    EXPECT_EQ(inIcon.convertToFormat(QImage::Format_RGBA8888),
              vt::logo::mark().convertToFormat(QImage::Format_RGBA8888));
}

TEST_F(ApplyTest, AnUnknownThemeUsesDuskColoursAndTheDuskIcon) {
    state.listen();
    themes.start();
    settings(R"({"theme":"neon"})");
    EXPECT_EQ(palette.theme().id, "dusk");
    EXPECT_EQ(icons, QStringList{"dusk-2.ico"});
    // The choice keeps the name as received, not the fallback's. The icon is set although the
    // colours stay those of dusk.
    EXPECT_EQ(themes.appliedChoice(), "neon false");
}

TEST_F(ApplyTest, ExistingIconFilesAreReusedNotRewritten) {
    QFile f(dir.filePath("ocean-2.ico"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Not a valid icon, so any rewriting would show in the content. The file must still be handed
    // on as the icon to use.
    f.write("mine");
    f.close();
    state.listen();
    themes.start();
    settings(R"({"theme":"ocean"})");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "mine");
    EXPECT_EQ(icons, QStringList{"ocean-2.ico"});
}

} // namespace
