#include "look/WindowStyle.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QWidget>

#include "look/CaptionText.h"
#include "look/ColourScheme.h"
#include "ui/ScreenClamp.h"

namespace kagirio::look {

namespace {
const QString kProportionalFamily = QStringLiteral("ＭＳ Ｐゴシック");
const QString kFixedFamily = QStringLiteral("ＭＳ ゴシック");
constexpr int kFontPixels = 12;

QFont fontOf(const QString& family) {
    QFont font(family);
    font.setPixelSize(kFontPixels);
    return font;
}

QFont proportionalFont() {
    return fontOf(kProportionalFamily);  // every window's font
}

// A few fixed captions of our own, ASCII and "■" and "→", which the face that stands in for it
// holds: drawn in that face alone. Looking for faces to fall back on (for text such as titles,
// where any character may come) costs milliseconds before the login window shows.
QFont fixedFont() {
    QFont font = fontOf(kFixedFamily);
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}
// The Japanese faces draw the code points of "\" and "~" as "¥" and "‾", as Shift_JIS fonts
// do. In a login or a password each is the ASCII character it holds (and copies as), so the
// fields with values take ASCII from DejaVu Sans Mono, which draws them as such and tells "l",
// "1" and "I" apart; the rest falls back to the windows' font. Without that face the fields
// look as the others do.
QFont valueFont() {
    QFont font = proportionalFont();
    font.setFamilies({QStringLiteral("DejaVu Sans Mono"), kProportionalFamily});
    return font;
}

// The application's style, but with "*" as the mask character. A proxy style is far cheaper
// at start than a style sheet, which brings in the whole style sheet engine.
class AsteriskStyle final : public QProxyStyle {
  public:
    // A base of its own: a proxy owns its base, so it must not take the application's.
    AsteriskStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter) {
            return u'*';
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};
}  // namespace

void installFontSubstitutions() {
    QFont::insertSubstitutions(kProportionalFamily,
                               {QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP")});
    // The fixed font draws only short captions, ASCII but for "■" and "→": an ASCII
    // monospace face serves them, so the windows open a single Japanese font file. Each one
    // costs megabytes of resident pages and milliseconds before the login window shows. The
    // Japanese faces stay behind it for a desktop without that face.
    QFont::insertSubstitutions(
        kFixedFamily,
        {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("IPAGothic"),
         QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("Noto Sans CJK JP")});
}

void styleWindow(QWidget& window, const QString& caption, QSize clientSize, QPoint position) {
    window.setWindowTitle(caption);
    window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint);
    window.setFixedSize(clientSize);
    window.move(position);
    ui::keepInsideScreen(window);
    useButtonFaceBackground(window);
    window.setAutoFillBackground(true);
    window.setFont(proportionalFont());
}

QLabel* makeLabel(QWidget& window, const QString& text, QPoint at) {
    auto* label = new QLabel(text, &window);
    setFullWidthFormsClose(*label);
    label->move(at);
    label->adjustSize();  // labels size themselves to their text
    return label;
}

QPushButton* makeButton(QWidget& window, const char* name, const QString& text, QRect geometry) {
    auto* button = new QPushButton(text, &window);
    setFullWidthFormsClose(*button);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    button->setFocusPolicy(Qt::NoFocus);  // no tab stop
    return button;
}

void useFixedFont(QLabel& label) {
    label.setFont(fixedFont());
    label.adjustSize();
}

void useValueFont(QLineEdit& field) {
    field.setFont(valueFont());
}

void maskWithAsterisks(QLineEdit& field) {
    field.setEchoMode(QLineEdit::Password);
    auto* style = new AsteriskStyle;
    style->setParent(&field);
    field.setStyle(style);
}

void giveHandCursor(QWidget& control) {
    control.setCursor(Qt::PointingHandCursor);
}

void bringForward(QWidget& window) {
    window.show();
    window.raise();
    window.activateWindow();
}

FontFamilies replaceFontSubstitutions(const FontFamilies& families) {
    const FontFamilies replaced{QFont::substitutes(kProportionalFamily),
                                QFont::substitutes(kFixedFamily)};
    QFont::removeSubstitutions(kProportionalFamily);
    QFont::removeSubstitutions(kFixedFamily);
    QFont::insertSubstitutions(kProportionalFamily, families.proportional);
    QFont::insertSubstitutions(kFixedFamily, families.fixed);
    return replaced;
}

}  // namespace kagirio::look
