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

}  // namespace
}  // namespace kagirio::ui
