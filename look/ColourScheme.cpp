#include "look/ColourScheme.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPalette>

namespace kagirio::look {

namespace {

double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// One step of HSL lightness, out of 1: the least change 8-bit channels can show.
constexpr float kLightnessStep = 1.0f / 255;

// Runs a step now and again each time the watched widget gets the event.
class OnEvent final : public QObject {
  public:
    OnEvent(QWidget& watched, QEvent::Type type, std::function<void()> step)
        : QObject(&watched), watched_(watched), type_(type), step_(std::move(step)) {
        step_();
        watched.installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &watched_ && event->type() == type_) {
            step_();
        }
        return false;
    }

  private:
    QWidget& watched_;
    const QEvent::Type type_;
    const std::function<void()> step_;
};

// Sets one colour of a widget's palette, leaving the others to follow the application's. A
// palette set anew sends the widget a PaletteChange, which then finds the colour already set.
void setPaletteColour(QWidget& widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette palette = widget.palette();
    if (palette.color(role) != colour) {
        palette.setColor(role, colour);
        widget.setPalette(palette);
    }
}

}  // namespace

double relativeLuminance(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) +
           0.0722 * linear(rgb.blueF());
}

double contrastRatio(const QColor& first, const QColor& second) {
    const double a = relativeLuminance(first);
    const double b = relativeLuminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor readableOn(const QColor& colour, const QColor& background) {
    const bool darkBackground =
        contrastRatio(Qt::white, background) > contrastRatio(Qt::black, background);
    if (!darkBackground || contrastRatio(colour, background) >= kReadableContrast) {
        return colour;
    }
    const QColor hsl = colour.toHsl();
    const float hue = std::max(0.0f, hsl.hslHueF());  // no hue (-1) for greys
    QColor lighter = hsl;
    for (float lightness = hsl.lightnessF(); lightness < 1.0f;) {
        lightness = std::min(1.0f, lightness + kLightnessStep);
        lighter.setHslF(hue, hsl.hslSaturationF(), lightness);
        if (contrastRatio(lighter, background) >= kReadableContrast) {
            break;
        }
    }
    return lighter.toRgb();
}

// The window keeps the background as a colour of its own palette, which its children inherit
// (their texts are measured against it); so a new application palette sets it anew. The event
// comes before the window takes the new palette, and the application's is already new.
void useButtonFaceBackground(QWidget& window) {
    new OnEvent(window, QEvent::ApplicationPaletteChange, [&window] {
        setPaletteColour(window, QPalette::Window,
                         QApplication::palette(&window).color(QPalette::Button));
    });
}

// The label's palette follows its window's, so its text is measured against the background
// its window paints.
void showInReadableColour(QLabel& label, const QColor& colour) {
    new OnEvent(label, QEvent::PaletteChange, [&label, colour] {
        const QColor background = label.palette().color(QPalette::Window);
        setPaletteColour(label, QPalette::WindowText, readableOn(colour, background));
    });
}

}  // namespace kagirio::look
