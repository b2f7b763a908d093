#include <gtest/gtest.h>

#include <QImage>

namespace kagirio::ui {
namespace {

// The artwork is linked in as Qt resources; a static link must still register them.
TEST(ArtworkTest, IconAndBannerAreBuiltInAtTheirSizes) {
    const QImage icon(QStringLiteral(":/kagirio/icon.png"));
    const QImage banner(QStringLiteral(":/kagirio/banner.png"));
    EXPECT_EQ(icon.size(), QSize(256, 256));
    EXPECT_EQ(banner.size(), QSize(110, 31));
    EXPECT_TRUE(icon.hasAlphaChannel());
}

// Small sizes of the window icon, drawn from the same picture, so the title bar and the task
// bar need not scale the large one down.
TEST(ArtworkTest, WindowIconIsBuiltInAtItsSmallSizes) {
    for (const int size : {16, 24, 32, 48}) {
        const QImage icon(QStringLiteral(":/kagirio/icon-%1.png").arg(size));
        EXPECT_EQ(icon.size(), QSize(size, size)) << size;
        EXPECT_TRUE(icon.hasAlphaChannel()) << size;
    }
}

// Qt's @2x lookup (QIcon's, for one) finds the banner for a screen scaled by 2 by its name beside
// banner.png, and reads it as drawn at that scale: twice the pixels in the same 110 x 31 place.
TEST(ArtworkTest, BannerForScreensScaledByTwoSitsBesideTheBanner) {
    const QImage banner(QStringLiteral(":/kagirio/banner@2x.png"));
    EXPECT_EQ(banner.size(), QSize(220, 62));
    EXPECT_EQ(banner.devicePixelRatio(), 2.0);
    EXPECT_EQ(banner.deviceIndependentSize(), QSizeF(110, 31));
}

}  // namespace
}  // namespace kagirio::ui
