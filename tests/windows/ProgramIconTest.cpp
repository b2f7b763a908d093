// The window icon: every size a title bar asks for is built in and drawn at its own size.
#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include "look/ProgramIcon.h"

namespace kagirio::testing {
namespace {

TEST(ProgramIconTest, OffersTheSmallSizesEachFromItsOwnPicture) {
    const QIcon icon = look::programIcon();
    const QList<QSize> sizes{{16, 16}, {24, 24}, {32, 32}, {48, 48}};
    EXPECT_EQ(icon.availableSizes(), sizes);
    for (const QSize& size : sizes) {
        const QImage drawn = icon.pixmap(size).toImage();
        EXPECT_EQ(drawn.size(), size);
        EXPECT_TRUE(drawn.hasAlphaChannel()) << size.width();
        EXPECT_NE(drawn.pixel(size.width() / 2, size.height() / 2), 0u) << size.width();
    }
    // A size between two pictures comes from the larger one, scaled down, never up.
    EXPECT_EQ(icon.pixmap(QSize(20, 20)).size(), QSize(20, 20));
    EXPECT_EQ(icon.actualSize(QSize(64, 64)), QSize(48, 48));
}

}  // namespace
}  // namespace kagirio::testing
