#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace look {
class FlatButton;
class TitleStrip;
}  // namespace look

// The about box: three lines about the program, a mail link and the product page.
class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);

    void setStripCaption(const QString& caption);

private:
    void emailAuthor();
    void openWebPage();

    QPlainTextEdit* aboutText_ = nullptr;
    look::FlatButton* emailButton_ = nullptr;
    look::FlatButton* webPageButton_ = nullptr;
    look::FlatButton* closeButton_ = nullptr;
    look::TitleStrip* titleStrip_ = nullptr;
};
