// The windows on a light and on a dark colour scheme, and when the scheme changes while they
// are open.
#include <QApplication>
#include <QPalette>

#include "WindowTest.h"
#include "look/ColourScheme.h"

namespace kagirio::testing {
namespace {

using look::contrastRatio;
using look::kReadableContrast;
using look::readableOn;

// The three captions in colours of their own.
const QColor kNavy(0, 0, 128);    // the version
const QColor kTeal(0, 128, 128);  // the title display
const QColor kRed(255, 0, 0);     // "LOGIN INCORRECT"

const QColor kLightFace(239, 239, 239);
const QColor kDarkFace(53, 53, 53);

// A dark scheme as a desktop gives it: light texts, a dark window and a button face of its own,
// which the windows take as their background.
QPalette darkPalette() {
    QPalette palette(kDarkFace);
    palette.setColor(QPalette::Window, QColor(35, 35, 35));
    return palette;
}

// Puts the application's palette back when the test ends.
class PaletteKept {
  public:
    PaletteKept() : kept_(QApplication::palette()) {}
    ~PaletteKept() { QApplication::setPalette(kept_); }
    PaletteKept(const PaletteKept&) = delete;
    PaletteKept& operator=(const PaletteKept&) = delete;

  private:
    const QPalette kept_;
};

// The window's background as drawn, at a corner no control covers.
QColor drawnBackground(QWidget& window) {
    return window.grab().toImage().pixelColor(window.width() - 1, window.height() - 1);
}

TEST(ContrastTest, ColoursMadeForLightBackgroundsStayThereAndGetLighterOnDarkOnes) {
    EXPECT_NEAR(look::contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(look::contrastRatio(kTeal, kTeal), 1.0, 1e-9);
    // Teal on the usual light grey is about 4.2:1; a lighter teal would read worse there.
    EXPECT_LT(look::contrastRatio(kTeal, kLightFace), look::kReadableContrast);
    EXPECT_EQ(look::readableOn(kTeal, kLightFace), kTeal);
    EXPECT_EQ(look::readableOn(kRed, Qt::black), kRed);  // 5.3:1 already

    for (const QColor& colour : {kNavy, kTeal, kRed}) {
        SCOPED_TRACE(colour.name().toStdString());
        const QColor lighter = look::readableOn(colour, kDarkFace);
        EXPECT_GE(look::contrastRatio(lighter, kDarkFace), look::kReadableContrast);
        EXPECT_EQ(lighter.hslHue(), colour.hslHue());
        // The least step that reads: one step less does not.
        QColor lessLight = lighter.toHsl();
        lessLight.setHsl(lessLight.hslHue(), lessLight.hslSaturation(), lessLight.lightness() - 1);
        EXPECT_LT(look::contrastRatio(lessLight, kDarkFace), look::kReadableContrast);
    }
}

class ColourSchemeTest : public WindowTest {};

// The windows are made on a dark scheme; the desktop then switches to a light one and back.
TEST_F(ColourSchemeTest, ColouredCaptionsReadOnADarkSchemeAndKeepTheirColoursOnALightOne) {
    const PaletteKept kept;
    QPalette light = QApplication::palette();
    light.setColor(QPalette::Button, kLightFace);
    light.setColor(QPalette::Window, Qt::white);
    QApplication::setPalette(darkPalette());
    ProgramWindowsProbe& program = startLoggedIn({{"銀行", "*", "me", "pw"}});
    clickRow(0);
    struct Caption {
        QWidget* window;
        const char* label;
        QColor colour;
    };
    const Caption captions[] = {
        {&program.main(), "versionLabel", kNavy},
        {&program.main(), "titleDisplay", kTeal},
        {&program.login(), "incorrectLabel", kRed},
    };
    struct Scheme {
        QPalette palette;
        QColor face;
    };
    const Scheme schemes[] = {
        {darkPalette(), kDarkFace}, {light, kLightFace}, {darkPalette(), kDarkFace}};
    for (const Scheme& scheme : schemes) {
        QApplication::setPalette(scheme.palette);
        QCoreApplication::processEvents();  // the widgets hear of a new palette through the loop
        for (const Caption& caption : captions) {
            SCOPED_TRACE(::testing::Message()
                         << caption.label << " on " << scheme.face.name().toStdString());
            const QColor background = drawnBackground(*caption.window);
            EXPECT_EQ(background, scheme.face);
            const QColor text = control<QLabel>(*caption.window, caption.label)
                                    ->palette()
                                    .color(QPalette::WindowText);
            if (scheme.face == kLightFace) {
                EXPECT_EQ(text, caption.colour);
            } else {
                EXPECT_GE(look::contrastRatio(text, background), look::kReadableContrast);
                EXPECT_EQ(text.hslHue(), caption.colour.hslHue());
                EXPECT_GT(text.lightness(), caption.colour.lightness());
            }
        }
    }
}

}  // namespace
}  // namespace kagirio::testing
