// The banner drawn sharp on screens of any scale.
#include <QImage>

#include "WindowTest.h"
#include "look/BannerPicture.h"

namespace kagirio::testing {
namespace {

TEST(BannerPictureTest, FillsItsPlaceWithAsManyPixelsAsTheScreenHasThere) {
    struct Case {
        qreal ratio;
        QSize pixels;
    };
    const Case cases[] = {{1.0, {110, 31}}, {1.5, {165, 47}}, {2.0, {220, 62}}, {3.0, {330, 93}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        const QPixmap banner = look::bannerPicture(c.ratio);
        EXPECT_EQ(banner.size(), c.pixels);
        EXPECT_EQ(banner.devicePixelRatio(), c.ratio);
        EXPECT_NEAR(banner.deviceIndependentSize().width(), 110.0, 0.5);
        EXPECT_NEAR(banner.deviceIndependentSize().height(), 31.0, 0.5);
    }
}

class BannerTest : public WindowTest {};

// Runs once more on a screen scaled by 2 (tests/windows/CMakeLists.txt): there the window must
// show the bitmap drawn at twice the size, pixel for pixel, not the small one enlarged.
TEST_F(BannerTest, MainWindowShowsTheBitmapMadeForItsScreensScale) {
    ProgramWindowsProbe& program = startLoggedIn({});
    auto* banner = control<QLabel>(program.main(), "banner");
    EXPECT_EQ(banner->size(), QSize(110, 31));
    const qreal ratio = banner->devicePixelRatioF();
    EXPECT_EQ(ratio, qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble());
    QImage drawn = program.main().grab(banner->geometry()).toImage();
    QImage made(ratio > 1 ? QStringLiteral(":/kagirio/banner@2x.png")
                          : QStringLiteral(":/kagirio/banner.png"));
    ASSERT_EQ(drawn.size(), made.size()) << "scale " << ratio;
    drawn.setDevicePixelRatio(1);
    made.setDevicePixelRatio(1);
    EXPECT_EQ(drawn.convertToFormat(QImage::Format_RGB32),
              made.convertToFormat(QImage::Format_RGB32));
}

}  // namespace
}  // namespace kagirio::testing
