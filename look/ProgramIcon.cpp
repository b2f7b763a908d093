#include "look/ProgramIcon.h"

#include <algorithm>
#include <array>
#include <map>

#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace kagirio::look {

namespace {

constexpr std::array kSizes{16, 24, 32, 48};

// QIcon's own engine reads every file as it is added, and a reader that guesses the format
// loads every image plugin first; this one knows its files are PNGs of known sizes.
class SmallIconEngine final : public QIconEngine {
  public:
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const int size : kSizes) {
            sizes << QSize(size, size);
        }
        return sizes;
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = bestSideFor(size);
        QPixmap& decoded = decoded_[side];
        if (decoded.isNull()) {
            QImageReader reader(QStringLiteral(":/kagirio/icon-%1.png").arg(side), "png");
            reader.setAutoDetectImageFormat(false);
            decoded = QPixmap::fromImage(reader.read());
        }
        if (decoded.isNull() || decoded.size() == size) {
            return decoded;
        }
        return decoded.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::min(bestSideFor(size), std::min(size.width(), size.height()));
        return QSize(side, side);
    }

    QIconEngine* clone() const override { return new SmallIconEngine; }

  private:
    // The smallest file at least as large as asked for, or the largest there is.
    static int bestSideFor(const QSize& size) {
        const int wanted = std::max(size.width(), size.height());
        for (const int side : kSizes) {
            if (side >= wanted) {
                return side;
            }
        }
        return kSizes.back();
    }

    std::map<int, QPixmap> decoded_;
};

}  // namespace

QIcon programIcon() {
    return QIcon(new SmallIconEngine);
}

}  // namespace kagirio::look
