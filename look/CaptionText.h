#pragma once

class QFont;
class QString;
class QWidget;

namespace kagirio::look {

// Captions with their full-width letters and brackets ("ＨＰ（&HomePage）") set close, as a
// proportional Japanese face sets them. A face that gives each of them a full em, such as Noto
// Sans CJK JP, would otherwise draw "ＨＰ" as "H P"; a face that sets them close already (IPA P
// Gothic) draws exactly as before.

// The width a button's caption takes, its mnemonic marks ("&") left out.
int captionWidth(const QFont& font, const QString& caption);
// The width a label's text takes.
int labelTextWidth(const QFont& font, const QString& text);
// Draws the control's caption (a button's or a label's) that way.
void setFullWidthFormsClose(QWidget& control);
// While one lives, what fitting measures is remembered: the windows' own captions, measured at
// each size tried against every other. A title shown is never remembered: it is the user's.
class RememberedMeasures {
  public:
    RememberedMeasures() { ++active_; }
    ~RememberedMeasures() { --active_; }
    RememberedMeasures(const RememberedMeasures&) = delete;
    RememberedMeasures& operator=(const RememberedMeasures&) = delete;
    static bool active() { return active_ > 0; }

  private:
    static inline int active_ = 0;
};
// What a text measured in this font is remembered under: the face the font is drawn in (a
// font asked for by name may be drawn in another face once the substitutions change), its
// size and style. Ends with a line break, so a text can follow.
QString measureKey(const QFont& font);

}  // namespace kagirio::look
