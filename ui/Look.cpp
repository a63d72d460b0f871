/*
 * Gives widgets their common colours and fonts and builds the parts that windows share. Most
 * colours are set by copying a widget's palette, changing roles and setting it back, whereas
 * FlatButton uses a style sheet. stripAndBody() builds on stripRow(), which starts a window's
 * layout with the gradient strip. Help contexts are kept as a dynamic property on the widget
 * itself.
 */
#include "ui/Look.h"

#include <QPainter>

namespace look {

QFont arial(int pixelHeight, bool bold, bool italic) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

QColor gradientBand(int index, int bands) {
    const auto lerp = [&](int from, int to) {
        // Multiplying before dividing keeps the integer steps even and makes the last band exactly
        // maroon. Of 43 bands, band 21 has red 240 + (128 - 240) * 21 / 42 = 184. A single band
        // stays tan, which also avoids dividing by zero.
        return bands <= 1 ? from : from + (to - from) * index / (bands - 1);
    };
    return QColor(lerp(kTan.red(), kMaroon.red()), lerp(kTan.green(), kMaroon.green()),
                  lerp(kTan.blue(), kMaroon.blue()));
}

void applyWindowLook(QWidget* window) {
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, kMaroon);
    palette.setColor(QPalette::WindowText, kTan);
    palette.setColor(QPalette::Base, kTan);
    palette.setColor(QPalette::Text, kMaroon);
    palette.setColor(QPalette::Button, kMaroon);
    palette.setColor(QPalette::ButtonText, kWhite);
    window->setPalette(palette);
    // A child widget does not paint its background by default, so the maroon would not show on one
    // without this.
    window->setAutoFillBackground(true);
    window->setFont(arial(13));
}

void applyFieldLook(QWidget* field, bool bold) {
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, kTan);
    palette.setColor(QPalette::Text, kMaroon);
    palette.setColor(QPalette::Window, kTan);
    palette.setColor(QPalette::WindowText, kMaroon);
    palette.setColor(QPalette::Button, kTan);
    palette.setColor(QPalette::ButtonText, kMaroon);
    field->setPalette(palette);
    // Starting from the field's own font changes only the weight and keeps its family and size.
    QFont font = field->font();
    font.setBold(bold);
    field->setFont(font);
}

void setFieldBackground(QWidget* field, const QColor& background) {
    QPalette palette = field->palette();
    // The disabled group is set too, so a disabled field shows these colours instead of greyed
    // ones.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, background);
        // The text colour follows the background to stay readable: tan on maroon, maroon on
        // anything else.
        palette.setColor(group, QPalette::Text, background == kMaroon ? kTan : kMaroon);
    }
    field->setPalette(palette);
}

GradientStrip::GradientStrip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("gradientStrip"));
    setFixedWidth(kStripWidth);
    // Qt skips clearing the background for this widget, so paintEvent() must cover every pixel.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void GradientStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int w = width();
    for (int i = 0; i < kGradientBands; ++i) {
        // Neighbouring bands share an edge computed from the same formula, so rounding leaves no
        // gap. At width 45, band 20 covers 20 to 21 and band 21 covers 21 to 23, and the last band
        // ends at 45.
        const int left = w * i / kGradientBands;
        const int right = w * (i + 1) / kGradientBands;
        painter.fillRect(left, 0, right - left, height(), gradientBand(i));
    }
}

FlatButton::FlatButton(const QString& caption, QWidget* parent, bool bold)
    : QPushButton(caption, parent) {
    setFlat(true);
    setFont(arial(13, bold));
    setCursor(Qt::PointingHandCursor);
    // The transparent border at rest reserves its pixel, so the caption does not shift when the
    // hover or focus border appears. The border colour repeats kTan as a literal and must be
    // changed along with it.
    setStyleSheet(QStringLiteral(
        "QPushButton { color: white; background: transparent; border: 1px solid transparent;"
        " padding: 2px 6px; }"
        "QPushButton:hover { border: 1px solid rgb(240,202,166); }"
        "QPushButton:focus { border: 1px dotted rgb(240,202,166); }"
        "QPushButton:pressed { background: rgb(96,0,0); }"
        "QPushButton:disabled { color: rgb(176,112,112); }"));
    // remove() edits the string in place, hence the copy; "&Send" is announced as "Send".
    QString spoken = caption;
    setAccessibleName(spoken.remove(QLatin1Char('&')));
}

TitleStrip::TitleStrip(QWidget* parent) : QLabel(QStringLiteral("Velkin X.Y "), parent) {
    setObjectName(QStringLiteral("titleStrip"));
    setTextFormat(Qt::PlainText);
    setFont(arial(27, false, true));
    setFixedHeight(kTitleStripHeight);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, kYellow);
    setPalette(palette);
}

QLabel* label(const QString& text, QWidget* parent, QWidget* buddy, bool bold) {
    auto* result = new QLabel(text, parent);
    result->setTextFormat(Qt::PlainText);
    result->setFont(arial(13, bold));
    QPalette palette = result->palette();
    palette.setColor(QPalette::WindowText, kTan);
    result->setPalette(palette);
    if (buddy) {
        // The buddy takes the focus when the label's "&" shortcut is pressed.
        result->setBuddy(buddy);
        QString spoken = text;
        spoken.remove(QLatin1Char('&'));
        // A name the control already has is kept.
        if (buddy->accessibleName().isEmpty()) buddy->setAccessibleName(spoken.trimmed());
    }
    return result;
}

void setHelpContext(QWidget* widget, int topic) {
    widget->setProperty("helpContext", topic);
}

int helpContext(const QWidget* widget) {
    // An unset property converts to 0, so 0 cannot serve as a real topic number.
    return widget->property("helpContext").toInt();
}

QHBoxLayout* stripRow(QWidget* window) {
    // This installs the layout on the window, which must not have one yet.
    auto* row = new QHBoxLayout(window);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new GradientStrip(window));
    return row;
}

StripBody stripAndBody(QWidget* window) {
    auto* row = stripRow(window);
    auto* body = new QWidget(window);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The stretch gives the body all the width beside the fixed strip. The window owns both body
    // and column, so the caller deletes neither.
    row->addWidget(body, 1);
    return {body, column};
}

}  // namespace look
