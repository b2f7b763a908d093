#include "look/BannerPicture.h"

#include <cmath>

namespace kagirio::look {

namespace {
// Qt reads a bitmap named "@2x" as drawn for a device pixel ratio of 2. QPixmap does not look
// for it by itself beside the plain one, so it is asked for by name.
const QString kBanner = QStringLiteral(":/kagirio/banner.png");
const QString kBannerAtTwice = QStringLiteral(":/kagirio/banner@2x.png");
}  // namespace

QPixmap bannerPicture(qreal devicePixelRatio) {
    // Named as PNG: Qt's own reader then decodes it, and no image plugin is loaded to guess.
    if (devicePixelRatio <= 1.0) {
        return QPixmap(kBanner, "PNG");
    }
    QPixmap atTwice(kBannerAtTwice, "PNG");
    if (devicePixelRatio == atTwice.devicePixelRatio()) {
        return atTwice;
    }
    const QSizeF onScreen = atTwice.deviceIndependentSize();
    QPixmap scaled =
        atTwice.scaled(QSize(static_cast<int>(std::lround(onScreen.width() * devicePixelRatio)),
                             static_cast<int>(std::lround(onScreen.height() * devicePixelRatio))),
                       Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(devicePixelRatio);
    return scaled;
}

}  // namespace kagirio::look
