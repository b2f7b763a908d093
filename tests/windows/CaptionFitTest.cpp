// Every caption fits its control whatever Japanese font the desktop puts in place of the
// windows' fonts, and no control moves or changes size for it.
#include <algorithm>
#include <map>

#include <QFontInfo>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionButton>

#include "WindowTest.h"
#include "ui/PasswordPrompt.h"
#include "windows/CaptionFit.h"
#include "windows/WindowStyle.h"

namespace kagirio::testing {
namespace {

using windows::FontFamilies;

// The windows' fonts mapped to one family each while it lives.
class FontsInUse {
  public:
    explicit FontsInUse(const FontFamilies& families)
        : replaced_(windows::replaceFontSubstitutions(families)) {}
    ~FontsInUse() { windows::replaceFontSubstitutions(replaced_); }
    FontsInUse(const FontsInUse&) = delete;
    FontsInUse& operator=(const FontsInUse&) = delete;

  private:
    FontFamilies replaced_;
};

// The Japanese families of the fonts the program's packages install, each with its own fixed
// face and with DejaVu Sans Mono, which a desktop may have for the fixed captions.
const FontFamilies kFamilies[] = {
    {{QStringLiteral("IPAPGothic")}, {QStringLiteral("IPAGothic")}},
    {{QStringLiteral("IPAPGothic")}, {QStringLiteral("DejaVu Sans Mono")}},
    {{QStringLiteral("Noto Sans CJK JP")}, {QStringLiteral("Noto Sans Mono CJK JP")}},
    {{QStringLiteral("Noto Sans CJK JP")}, {QStringLiteral("DejaVu Sans Mono")}},
};

const QString kLongTitle = QStringLiteral("とても長いタイトルのついたオンラインバンキングの口座");

// Where a label's text is drawn, in its parent's coordinates: across its advance, and down from
// the top of its glyphs to the baseline; `lowest` is the last row a glyph or the underline
// reaches.
struct TextPlace {
    QRect body;
    int lowest;
};

TextPlace textPlace(const QLabel& label) {
    const QFontMetrics metrics(label.font());
    const QRect drawn = label.style()->itemTextRect(metrics, label.contentsRect(),
                                                    label.alignment(), true, label.text());
    const int baseline = label.y() + drawn.top() + metrics.ascent();
    const QRect glyphs = metrics.tightBoundingRect(label.text());
    const int underline =
        label.font().underline() ? metrics.underlinePos() + metrics.lineWidth() - 1 : 0;
    const QPoint topLeft(label.x() + drawn.left(), baseline + glyphs.top());
    const QRect body(
        topLeft, QPoint(topLeft.x() + metrics.horizontalAdvance(label.text()) - 1, baseline - 1));
    return {body, baseline + std::max(glyphs.bottom(), underline)};
}

bool isSizedToText(const QLabel& label) {
    return label.frameWidth() == 0 && label.pixmap().isNull();
}

// The place a control takes that a label's text must keep out of.
QRect placeTaken(const QWidget& control) {
    const auto* label = qobject_cast<const QLabel*>(&control);
    if (label != nullptr && isSizedToText(*label)) {
        return label->text().isEmpty() ? QRect() : textPlace(*label).body;
    }
    return control.geometry();
}

// Why the caption would not fit with the font; empty when it fits.
std::string misfit(const QPushButton& button, const QFont& font) {
    QStyleOptionButton option;
    option.initFrom(&button);
    if (button.autoDefault()) {
        option.features |= QStyleOptionButton::AutoDefaultButton;
    }
    const QRect inside =
        button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
    const int width = QFontMetrics(font).size(Qt::TextShowMnemonic, button.text()).width();
    return width + 2 <= inside.width() ? "" : "wider than the inside of its frame";
}

std::string misfit(const QLabel& label, const QFont& font) {
    if (!isSizedToText(label)) {
        const int width = QFontMetrics(font).horizontalAdvance(label.text());
        return width + 2 <= label.contentsRect().width() ? ""
                                                         : "wider than the inside of its frame";
    }
    // The label as it would be with the font: one sized to its text grows with a larger font.
    QLabel twin(label.text());
    twin.setAlignment(label.alignment());
    twin.setFont(font);
    twin.setGeometry(label.geometry());
    if (font != label.font()) {
        twin.adjustSize();
    }
    const QWidget& parent = *label.parentWidget();
    const TextPlace place = textPlace(twin);
    if (!parent.rect().contains(place.body)) {
        return "past the window's edge";
    }
    if (place.lowest >= parent.height()) {
        return "below the window's edge";
    }
    for (const QWidget* other : parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other != &label && place.body.intersects(placeTaken(*other))) {
            return std::string("runs into ") + other->metaObject()->className() + " " +
                   other->objectName().toStdString();
        }
    }
    return "";
}

// The caption fits, and if it is drawn smaller than the window's font, one pixel larger would
// not have fitted: the look changes only where it must.
template <typename Control>
void expectFitsAtTheLargestSize(const Control& control) {
    const std::string text = control.text().toStdString();
    const QFont font = control.font();
    const int pixels = QFontInfo(font).pixelSize();
    EXPECT_EQ(misfit(control, font), "") << text;
    EXPECT_GE(pixels, windows::kSmallestCaptionPixels) << text;
    const bool cut = control.text().endsWith(QChar(u'…'));
    if (pixels < QFontInfo(control.window()->font()).pixelSize() && !cut) {
        QFont larger = font;
        larger.setPixelSize(pixels + 1);
        EXPECT_NE(misfit(control, larger), "") << text << " is drawn smaller than it needs";
    }
}

void expectCaptionsFit(const QWidget& window) {
    for (const QPushButton* button : window.findChildren<QPushButton*>()) {
        expectFitsAtTheLargestSize(*button);
    }
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            expectFitsAtTheLargestSize(*label);
        }
    }
}

// The window's size and every control's place; labels by their position alone, since they size
// themselves to their text.
using Layout = std::map<std::string, QRect>;

void record(const char* name, const QWidget& window, Layout* layout) {
    (*layout)[name] = window.geometry();
    int index = 0;
    for (const QWidget* control : window.findChildren<QWidget*>()) {
        const std::string key = std::string(name) + "/" + std::to_string(index++) + " " +
                                control->metaObject()->className();
        const bool sizesItself = qobject_cast<const QLabel*>(control) != nullptr &&
                                 isSizedToText(*qobject_cast<const QLabel*>(control));
        (*layout)[key] = sizesItself ? QRect(control->pos(), QSize()) : control->geometry();
    }
}

class CaptionFitTest : public WindowTest {
  protected:
    MainWindow& mainWindow() { return program->main(); }
    QLabel* titleDisplay() { return control<QLabel>(mainWindow(), "titleDisplay"); }
    ProgramWindows* program = nullptr;
};

// Each window in the states that show the most captions: the login window saying "LOGIN
// INCORRECT", the main window showing a long title, the editor in both modes, the first-start
// prompt.
TEST_F(CaptionFitTest, EveryCaptionFitsItsControlWithEachJapaneseFontAndNoControlMoves) {
    std::vector<Layout> layouts;
    for (const FontFamilies& families : kFamilies) {
        const std::string family = families.proportional.front().toStdString();
        SCOPED_TRACE(family + ", " + families.fixed.front().toStdString());
        const FontsInUse fonts(families);
        Layout& layout = layouts.emplace_back();
        writeTaskFile("");
        writeSettings("30000");
        writeEntries("",
                     {{"メール", "*", "me", "pw"}, {kLongTitle.toStdString(), "*", "me", "pw"}});
        program = &start();
        ASSERT_EQ(QFontInfo(program->login().font()).family().toStdString(), family);

        login(QStringLiteral("wrong"));
        expectCaptionsFit(program->login());
        record("login", program->login(), &layout);

        login(QString());
        clickRow(1);
        expectCaptionsFit(mainWindow());
        record("main", mainWindow(), &layout);

        type(mainWindow(), QStringLiteral("a"));
        expectCaptionsFit(program->editor());
        record("editor", program->editor(), &layout);
        desktop.answer({QStringLiteral("yes")});
        type(mainWindow(), QStringLiteral("c"));
        expectCaptionsFit(program->editor());
        record("editor in change mode", program->editor(), &layout);

        ui::PasswordPrompt prompt(QStringLiteral("このソフトを使う時のパスワードを入力！"),
                                  [](const QString&) { return true; });
        prompt.show();
        expectCaptionsFit(prompt);
        record("prompt", prompt, &layout);
        prompt.hide();
        desktop.takeShown();
        stop();
    }
    for (const Layout& layout : layouts) {
        EXPECT_EQ(layout, layouts.front());
    }
}

// At the window's right edge a title has little room: it is drawn smaller, and a title too long
// even then is cut with "…" (the list shows it whole). The next title starts afresh.
TEST_F(CaptionFitTest, TitleDisplayShrinksThenCutsALongTitleAndNeverRunsPastTheWindow) {
    struct Case {
        QString title;
        bool shrunk;
        bool cut;
    };
    const Case cases[] = {
        {QStringLiteral("仮想専用回線接続用"), true, false},  // 9 characters of 1 em
        {kLongTitle, true, true},
        {QStringLiteral("ネット銀行"), false, false},
        {QStringLiteral("<b>太字</b>"), false, false},  // shown as typed, not as markup
    };
    std::vector<store::Entry> entries;
    for (const Case& c : cases) {
        entries.push_back({c.title.toStdString(), "*", "me", "pw"});
    }
    program = &startLoggedIn(entries);
    const int fullSize = mainWindow().font().pixelSize();
    for (int row = 0; row < static_cast<int>(std::size(cases)); ++row) {
        const Case& c = cases[row];
        SCOPED_TRACE(c.title.toStdString());
        clickRow(row);
        QLabel& display = *titleDisplay();
        const int advance = QFontMetrics(display.font()).horizontalAdvance(display.text());
        EXPECT_LE(display.x() + advance, mainWindow().width());
        EXPECT_LE(advance, display.width());
        EXPECT_EQ(display.font().pixelSize() < fullSize, c.shrunk);
        if (c.cut) {
            EXPECT_EQ(display.font().pixelSize(), windows::kSmallestCaptionPixels);
            EXPECT_TRUE(display.text().endsWith(QChar(u'…')));
            EXPECT_TRUE(c.title.startsWith(display.text().chopped(1)));
        } else {
            EXPECT_EQ(display.text(), c.title);
        }
    }
}

}  // namespace
}  // namespace kagirio::testing
