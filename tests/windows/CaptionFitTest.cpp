// Every text of the windows fits its place whatever Japanese font the desktop puts in place of
// the windows' fonts, judged by the pixels drawn: the captions of the buttons, the labels and
// the rows of the title list are drawn whole, inside their own place, touching no other
// control or text. Captions shrink no further than they must, a row or column of buttons
// together, and no control moves or changes size for any of it.
#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include <QFontInfo>
#include <QImage>
#include <QStyle>
#include <QStyleOptionButton>

#include "WindowTest.h"
#include "look/CaptionFit.h"
#include "look/CaptionText.h"
#include "look/WindowStyle.h"
#include "ui/PasswordPrompt.h"

namespace kagirio::testing {
namespace {

using look::FontFamilies;

// The windows' fonts mapped to one family each while it lives.
class FontsInUse {
  public:
    explicit FontsInUse(const look::FontFamilies& families)
        : replaced_(look::replaceFontSubstitutions(families)) {}
    ~FontsInUse() { look::replaceFontSubstitutions(replaced_); }
    FontsInUse(const FontsInUse&) = delete;
    FontsInUse& operator=(const FontsInUse&) = delete;

  private:
    look::FontFamilies replaced_;
};

// The Japanese families of the fonts the program's packages install, each with its own fixed
// face and with DejaVu Sans Mono, which a desktop may have for the fixed captions.
const look::FontFamilies kFamilies[] = {
    {{QStringLiteral("IPAPGothic")}, {QStringLiteral("IPAGothic")}},
    {{QStringLiteral("IPAPGothic")}, {QStringLiteral("DejaVu Sans Mono")}},
    {{QStringLiteral("Noto Sans CJK JP")}, {QStringLiteral("Noto Sans Mono CJK JP")}},
    {{QStringLiteral("Noto Sans CJK JP")}, {QStringLiteral("DejaVu Sans Mono")}},
};

const QString kLongTitle = QStringLiteral("とても長いタイトルのついたオンラインバンキングの口座");
// Titles that reach high and low: brackets, descenders, full-width letters.
const char* const kTallTitles[] = {"（株）ショッピング", "gmail jp", "会社のＶＰＮ"};

// ---- Pixels

// The pixels a text adds to what `canvas` draws, in its coordinates: drawn with the text and
// without it, compared.
using Ink = std::vector<QPoint>;

QImage picture(QWidget& canvas) {
    return canvas.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

Ink inkOf(QWidget& canvas, const std::function<void(bool)>& showText) {
    showText(true);
    const QImage with = picture(canvas);
    showText(false);
    const QImage without = picture(canvas);
    showText(true);
    Ink ink;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            if (with.pixel(x, y) != without.pixel(x, y)) {
                ink.emplace_back(x, y);
            }
        }
    }
    return ink;
}

QRect bounds(const Ink& ink) {
    QRect box;
    for (const QPoint& pixel : ink) {
        box |= QRect(pixel, QSize(1, 1));
    }
    return box;
}

std::string describe(const QRect& box) {
    return std::to_string(box.width()) + "x" + std::to_string(box.height()) + "+" +
           std::to_string(box.x()) + "+" + std::to_string(box.y());
}

// Why the ink does not fit: drawn smaller than unclipped (cut), or reaching outside `room`.
std::string cutOrOutside(const Ink& ink, const QRect& unclipped, const QRect& room) {
    const QRect drawn = bounds(ink);
    if (ink.empty()) {
        return "draws nothing";
    }
    // Across, a text that falls between pixels inks one column more or less.
    if (drawn.height() != unclipped.height() || std::abs(drawn.width() - unclipped.width()) > 1) {
        return "cut: drawn " + describe(drawn) + " of " + describe(unclipped);
    }
    if (!room.contains(drawn)) {
        return "drawn at " + describe(drawn) + " outside " + describe(room);
    }
    return "";
}

// ---- Controls

bool isSizedToText(const QLabel& label) {
    return label.frameWidth() == 0 && label.pixmap().isNull();
}

Ink inkOf(QLabel& label) {
    const QString text = label.text();
    return inkOf(*label.parentWidget(), [&](bool on) { label.setText(on ? text : QString()); });
}

Ink inkOf(QPushButton& button) {
    const QString text = button.text();
    return inkOf(*button.parentWidget(), [&](bool on) { button.setText(on ? text : QString()); });
}

// Where a twin of the control draws its text with all the room it wants.
template <typename Control>
QRect unclippedInk(const Control& control) {
    Control twin;
    twin.setStyle(control.style());
    twin.setText(control.text());
    twin.setFont(control.font());
    twin.setPalette(control.palette());
    if constexpr (std::is_same_v<Control, QLabel>) {
        twin.setTextFormat(control.textFormat());
        twin.setAlignment(control.alignment());
    }
    twin.resize(control.sizeHint() + QSize(60, 40));
    const QString text = control.text();
    return bounds(inkOf(twin, [&](bool on) { twin.setText(on ? text : QString()); }));
}

// The place a control takes that no other text may touch: a label's text where it is drawn,
// any other control's rectangle.
QRect placeTaken(QWidget& control) {
    auto* label = qobject_cast<QLabel*>(&control);
    if (label != nullptr && isSizedToText(*label)) {
        return label->text().isEmpty() ? QRect() : bounds(inkOf(*label));
    }
    return control.geometry();
}

std::string touchesAnother(const Ink& ink, QWidget& control) {
    for (QWidget* other :
         control.parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other == &control || !other->isVisible()) {
            continue;
        }
        const QRect taken = placeTaken(*other);
        if (std::any_of(ink.begin(), ink.end(),
                        [&taken](const QPoint& pixel) { return taken.contains(pixel); })) {
            return std::string("touches ") + other->metaObject()->className() + " " +
                   other->objectName().toStdString() + " " + describe(taken);
        }
    }
    return "";
}

std::string misfit(QLabel& label) {
    const Ink ink = inkOf(label);
    const QRect room = isSizedToText(label)
                           ? label.parentWidget()->rect()
                           : label.contentsRect().translated(label.pos()).adjusted(1, 1, -1, -1);
    const std::string outside = cutOrOutside(ink, unclippedInk(label), room);
    const std::string why = outside.empty() ? touchesAnother(ink, label) : outside;
    return why.empty() ? why
                       : why + " (label " + describe(label.geometry()) + " at " +
                             std::to_string(QFontInfo(label.font()).pixelSize()) + " pixels)";
}

std::string misfit(QPushButton& button) {
    QStyleOptionButton option;
    option.initFrom(&button);
    const QRect inside =
        button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
    return cutOrOutside(inkOf(button), unclippedInk(button), inside.translated(button.pos()));
}

// ---- Sizes

// Whether a caption's width fits inside its frame, a pixel clear of it on each side: the rule
// for buttons and framed labels, whose glyphs may be narrower than the room the text takes.
int frameInside(const QPushButton& button) {
    QStyleOptionButton option;
    option.initFrom(&button);
    return button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button).width();
}

int frameInside(const QLabel& label) {
    return label.contentsRect().width();
}

bool widthFits(const QPushButton& button) {
    return look::captionWidth(button.font(), button.text()) + 2 <= frameInside(button);
}

bool widthFits(const QLabel& label) {
    return look::labelTextWidth(label.font(), label.text()) + 2 <= frameInside(label);
}

// Whether the control would fit at its present size: by its width in a frame, by pixels for a
// label sized to its text.
template <typename Control>
bool fitsAsItIs(Control& control) {
    if constexpr (std::is_same_v<Control, QLabel>) {
        if (isSizedToText(control)) {
            return misfit(control).empty();
        }
    }
    return widthFits(control);
}

int fullPixels(const QWidget& control) {
    return QFontInfo(control.window()->font()).pixelSize();
}

int pixels(const QWidget& control) {
    return QFontInfo(control.font()).pixelSize();
}

void setPixels(QWidget& control, int size) {
    QFont font = control.font();
    font.setPixelSize(size);
    control.setFont(font);
    if (auto* label = qobject_cast<QLabel*>(&control); label != nullptr && isSizedToText(*label)) {
        label->adjustSize();
    }
}

// Buttons that touch stand in one row or column and share one size.
std::vector<std::vector<QPushButton*>> buttonGroups(QWidget& window) {
    std::vector<std::vector<QPushButton*>> groups;
    for (QPushButton* button : window.findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
        std::vector<QPushButton*> joined{button};
        for (auto group = groups.begin(); group != groups.end();) {
            const bool touches = std::any_of(group->begin(), group->end(), [&](QPushButton* b) {
                return b->geometry().adjusted(-1, -1, 1, 1).intersects(button->geometry());
            });
            if (touches) {
                joined.insert(joined.end(), group->begin(), group->end());
                group = groups.erase(group);
            } else {
                ++group;
            }
        }
        groups.push_back(joined);
    }
    return groups;
}

// The controls fit; where drawn smaller than the window's font, one pixel larger (all of them
// together) would not have fitted: the look changes only where it must.
template <typename Control>
void expectFitAtTheLargestSize(const std::vector<Control*>& controls) {
    std::string names;
    for (Control* control : controls) {
        names += control->text().toStdString() + " ";
        EXPECT_EQ(misfit(*control), "") << control->text().toStdString();
        EXPECT_GE(pixels(*control), look::kSmallestCaptionPixels);
        EXPECT_EQ(pixels(*control), pixels(*controls.front())) << names << "differ in size";
    }
    Control& first = *controls.front();
    const bool cut = first.text().endsWith(QChar(u'…'));
    if (pixels(first) >= fullPixels(first) || cut) {
        return;
    }
    const int size = pixels(first);
    const std::map<Control*, QRect> places = [&] {
        std::map<Control*, QRect> saved;
        for (Control* control : controls) {
            saved[control] = control->geometry();
            setPixels(*control, size + 1);
        }
        return saved;
    }();
    EXPECT_TRUE(std::any_of(controls.begin(), controls.end(),
                            [](Control* control) { return !fitsAsItIs(*control); }))
        << names << "are drawn at " << size << " pixels, smaller than they need";
    for (Control* control : controls) {
        setPixels(*control, size);
        control->setGeometry(places.at(control));
    }
}

// Labels stacked line under line at one left edge are the lines of one text and share a size.
std::vector<std::vector<QLabel*>> labelGroups(QWidget& window) {
    std::vector<std::vector<QLabel*>> groups;
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty()) {
            continue;
        }
        const auto stacked = std::find_if(groups.begin(), groups.end(), [&](const auto& group) {
            const QLabel& last = *group.back();
            return isSizedToText(*label) && isSizedToText(last) && last.x() == label->x() &&
                   std::abs(last.y() - label->y()) <= fullPixels(*label);
        });
        if (stacked != groups.end()) {
            stacked->push_back(label);
        } else {
            groups.push_back({label});
        }
    }
    return groups;
}

void expectTextsFit(QWidget& window) {
    for (const auto& group : buttonGroups(window)) {
        expectFitAtTheLargestSize(group);
    }
    for (const auto& group : labelGroups(window)) {
        expectFitAtTheLargestSize(group);
    }
}

// Each row of the list that is in view draws its title whole and inside its own row.
void expectRowsFit(QListWidget& list) {
    QWidget& viewport = *list.viewport();
    for (int row = 0; row < list.count(); ++row) {
        QListWidgetItem& item = *list.item(row);
        const QRect rect = list.visualItemRect(&item);
        if (!viewport.rect().contains(rect)) {
            continue;
        }
        const QString text = item.text();
        SCOPED_TRACE(text.toStdString());
        const Ink ink = inkOf(viewport, [&](bool on) { item.setText(on ? text : QString()); });

        QListWidget twin;
        twin.setFont(list.font());
        twin.resize(list.width() + 200, 200);
        auto* const twinItem = new QListWidgetItem(text, &twin);
        twinItem->setSizeHint(QSize(0, 100));
        twin.show();  // a list lays out its rows only once shown
        const QRect unclipped = bounds(
            inkOf(*twin.viewport(), [&](bool on) { twinItem->setText(on ? text : QString()); }));
        EXPECT_EQ(cutOrOutside(ink, unclipped, rect), "") << "row " << row;
    }
}

// ---- Layout

// The window's size and every control's place; labels by their position alone, since they size
// themselves to their text.
using Layout = std::map<std::string, QRect>;

void record(const char* name, const QWidget& window, Layout* layout) {
    (*layout)[name] = window.geometry();
    int index = 0;
    for (const QWidget* control : window.findChildren<QWidget*>()) {
        const std::string key = std::string(name) + "/" + std::to_string(index++) + " " +
                                control->metaObject()->className();
        const auto* label = qobject_cast<const QLabel*>(control);
        const bool sizesItself = label != nullptr && isSizedToText(*label);
        (*layout)[key] = sizesItself ? QRect(control->pos(), QSize()) : control->geometry();
    }
}

class CaptionFitTest : public WindowTest {
  protected:
    MainWindow& mainWindow() { return program->main(); }
    QLabel* titleDisplay() { return control<QLabel>(mainWindow(), "titleDisplay"); }
    ProgramWindowsProbe* program = nullptr;
};

// Each window in the states that show the most texts: the login window saying "LOGIN
// INCORRECT", the main window showing a title with descenders among tall titles, the editor in
// both modes, the first-start prompt.
TEST_F(CaptionFitTest, EveryTextFitsItsPlaceWithEachJapaneseFontAndNoControlMoves) {
    std::vector<Layout> layouts;
    for (const look::FontFamilies& families : kFamilies) {
        const std::string family = families.proportional.front().toStdString();
        SCOPED_TRACE(family + ", " + families.fixed.front().toStdString());
        const FontsInUse fonts(families);
        Layout& layout = layouts.emplace_back();
        writeTaskFile("");
        writeSettings("30000");
        std::vector<store::Entry> entries = {{"メール", "*", "me", "pw"}};
        for (const char* title : kTallTitles) {
            entries.push_back({title, "*", "me", "pw"});
        }
        writeEntries("", entries);
        program = &start();
        ASSERT_EQ(QFontInfo(program->login().font()).family().toStdString(), family);

        login(QStringLiteral("wrong"));
        expectTextsFit(program->login());
        record("login", program->login(), &layout);

        login(QString());
        clickRow(2);
        expectTextsFit(mainWindow());
        expectRowsFit(*control<QListWidget>(mainWindow(), "titleList"));
        record("main", mainWindow(), &layout);

        type(mainWindow(), QStringLiteral("a"));
        expectTextsFit(program->editor());
        record("editor", program->editor(), &layout);
        desktop.answer({QStringLiteral("yes")});
        type(mainWindow(), QStringLiteral("c"));
        expectTextsFit(program->editor());
        record("editor in change mode", program->editor(), &layout);

        ui::PasswordPrompt prompt(QStringLiteral("このソフトを使う時のパスワードを入力！"),
                                  [](const QString&) { return true; });
        prompt.show();
        expectTextsFit(prompt);
        record("prompt", prompt, &layout);
        prompt.hide();
        desktop.takeShown();
        stop();
    }
    for (const Layout& layout : layouts) {
        EXPECT_EQ(layout, layouts.front());
    }
}

// The blank columns between the first two letters a caption draws.
int gapAfterFirstLetter(const Ink& ink) {
    std::vector<bool> inked;
    const QRect box = bounds(ink);
    inked.resize(box.width());
    for (const QPoint& pixel : ink) {
        inked[pixel.x() - box.x()] = true;
    }
    const auto firstGap = std::find(inked.begin(), inked.end(), false);
    return static_cast<int>(std::find(firstGap, inked.end(), true) - firstGap);
}

// "ＨＰ" reads as one word, not as "H P", also with a face that gives each full-width letter
// a full em.
TEST_F(CaptionFitTest, FullWidthLettersAreSetCloseWithEachJapaneseFont) {
    for (const look::FontFamilies& families : kFamilies) {
        SCOPED_TRACE(families.proportional.front().toStdString());
        const FontsInUse fonts(families);
        program = &startLoggedIn({{"メール", "*", "me", "pw"}});
        auto& button = *control<QPushButton>(mainWindow(), "openUrlButton");
        ASSERT_TRUE(button.text().startsWith(QStringLiteral("ＨＰ")));
        EXPECT_LE(gapAfterFirstLetter(inkOf(button)), 2);
        stop();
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
        EXPECT_EQ(misfit(display), "");
        EXPECT_EQ(display.font().pixelSize() < fullSize, c.shrunk);
        if (c.cut) {
            EXPECT_EQ(display.font().pixelSize(), look::kSmallestCaptionPixels);
            EXPECT_TRUE(display.text().endsWith(QChar(u'…')));
            EXPECT_TRUE(c.title.startsWith(display.text().chopped(1)));
        } else {
            EXPECT_EQ(display.text(), c.title);
        }
    }
}

}  // namespace
}  // namespace kagirio::testing
