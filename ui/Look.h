#pragma once

#include <QColor>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

// The one look shared by every window: gradient strip, maroon body, light-tan labels,
// light-tan fields with maroon text, flat white-captioned buttons, the yellow title strip.
namespace look {

inline const QColor kTan{240, 202, 166};
inline const QColor kMaroon{128, 0, 0};
inline const QColor kCream{255, 251, 240};
inline const QColor kYellow{255, 255, 0};
inline const QColor kWhite{255, 255, 255};

constexpr int kStripWidth = 45;  // left gradient strip
constexpr int kGradientBands = 43;
constexpr int kTitleStripHeight = 35;

// Arial at a pixel height (a metric-compatible face stands in where Arial is missing).
QFont arial(int pixelHeight, bool bold = false, bool italic = false);

// Colour of band i (0..bands-1), interpolated linearly from tan to maroon.
QColor gradientBand(int index, int bands = kGradientBands);

// Maroon background, light-tan Arial 13-pixel text: the window body.
void applyWindowLook(QWidget* window);
// Light-tan background, maroon text (bold when asked): text fields and lists.
void applyFieldLook(QWidget* field, bool bold = false);
// Background of an enabled (cream) or disabled (maroon) field after a mode switch.
void setFieldBackground(QWidget* field, const QColor& background);

// The gradient strip: 43 full-height bands across its width.
class GradientStrip : public QWidget {
public:
    explicit GradientStrip(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Flat button with a white Arial caption.
class FlatButton : public QPushButton {
public:
    FlatButton(const QString& caption, QWidget* parent = nullptr, bool bold = false);
};

// The bottom strip: the title in large yellow italics, left-aligned.
class TitleStrip : public QLabel {
public:
    explicit TitleStrip(QWidget* parent = nullptr);
};

// The window's own row layout, without margins or spacing, with the gradient strip
// already at its left: the caller adds the body beside it (with stretch 1).
QHBoxLayout* stripRow(QWidget* window);
// The strip and, beside it, a body widget whose margin-free column the caller fills.
struct StripBody {
    QWidget* widget;
    QVBoxLayout* column;
};
StripBody stripAndBody(QWidget* window);

// A light-tan label with a buddy (so its text becomes the buddy's accessible name).
QLabel* label(const QString& text, QWidget* parent, QWidget* buddy = nullptr, bool bold = false);

// Help context of a control, used by F1 (0 or absent: none).
void setHelpContext(QWidget* widget, int topic);
int helpContext(const QWidget* widget);

}  // namespace look
