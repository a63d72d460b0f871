/*
 * Builds a fixed-size, frameless box: the text on top, the two links below it, and a bottom strip
 * holding the maker's lines and the Close button. The constructor lays everything out and connects
 * the buttons. The links hand an address to the platform and leave the box open, while Close ends
 * it through accept.
 */
#include "dialogs/AboutBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QUrl>
#include <QVBoxLayout>

#include "core/AppInfo.h"
#include "core/Platform.h"
#include "dialogs/DialogParts.h"
#include "ui/Look.h"
#include "ui/ScreenCentre.h"

namespace {

constexpr int kClientWidth = 400;
constexpr int kClientHeight = 328;
constexpr int kMemoHeight = 120;

// Three lines exactly so, trailing blanks included.
const QString kAboutText = QStringLiteral(
    "Velkin is a particular email client. It allows you to send \n"
    "\"velkins\" (in french: \"korbos\"),  that is, standard emails, \n"
    "but whose SUBJECT is the message itelf.");

const QString kMakerLine = QStringLiteral("Velkin team\n2026");

}  // namespace

AboutBox::AboutBox(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    nameDialog(this, "aboutBox", QStringLiteral("About"));
    setFixedSize(kClientWidth, kClientHeight);
    centreOnScreen(this);

    auto [body, bodyLayout] = look::stripAndBody(this);

    aboutText_ = new QPlainTextEdit(kAboutText, body);
    aboutText_->setObjectName(QStringLiteral("aboutText"));
    aboutText_->setAccessibleName(QStringLiteral("About Velkin"));
    aboutText_->setReadOnly(true);
    aboutText_->setFrameShape(QFrame::NoFrame);
    aboutText_->setFixedHeight(kMemoHeight);
    // With both scroll bars off, the text has to fit the width and kMemoHeight; a longer one would
    // be cut from view with no sign of it.
    aboutText_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    aboutText_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The cursor goes on the viewport, the child widget that covers the text area and has a cursor
    // of its own.
    aboutText_->viewport()->setCursor(Qt::PointingHandCursor);
    look::applyFieldLook(aboutText_);
    bodyLayout->addWidget(aboutText_);
    // Takes the spare height, which pushes the links and the strip to the bottom.
    bodyLayout->addStretch(1);

    emailButton_ = new look::FlatButton(QStringLiteral("&Email to author..."), body, true);
    emailButton_->setObjectName(QStringLiteral("emailButton"));
    webPageButton_ = new look::FlatButton(QStringLiteral("Velkin &web page..."), body, true);
    webPageButton_->setObjectName(QStringLiteral("webPageButton"));
    for (look::FlatButton* link : {emailButton_, webPageButton_}) {
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter would press
        // one of them.
        link->setAutoDefault(false);
        bodyLayout->addWidget(link, 0, Qt::AlignRight);
    }
    bodyLayout->addSpacing(12);

    titleStrip_ = new look::TitleStrip(body);
    auto* stripLayout = new QHBoxLayout(titleStrip_);
    stripLayout->setContentsMargins(0, 0, 4, 0);
    // The spare width is shared 3 to 1 around the maker's lines: of 80 spare pixels, 60 go to
    // their left and 20 between them and the Close button.
    stripLayout->addStretch(3);
    auto* maker = new QLabel(kMakerLine, titleStrip_);
    maker->setObjectName(QStringLiteral("maker"));
    maker->setFont(look::arial(10));
    maker->setAlignment(Qt::AlignCenter);
    QPalette makerPalette = maker->palette();
    makerPalette.setColor(QPalette::WindowText, look::kTan);
    maker->setPalette(makerPalette);
    stripLayout->addWidget(maker);
    stripLayout->addStretch(1);
    closeButton_ = new look::FlatButton(QStringLiteral("&Close"), titleStrip_);
    closeButton_->setObjectName(QStringLiteral("closeButton"));
    closeButton_->setAutoDefault(false);
    stripLayout->addWidget(closeButton_);
    bodyLayout->addWidget(titleStrip_);

    connect(emailButton_, &QPushButton::clicked, this, &AboutBox::emailAuthor);
    connect(webPageButton_, &QPushButton::clicked, this, &AboutBox::openWebPage);
    connect(closeButton_, &QPushButton::clicked, this, &AboutBox::accept);
}

void AboutBox::emailAuthor() {
    // What follows "?" is the query, which holds the mail's header fields. Another subject
    // containing a blank or "&" would have to be percent-encoded here.
    platform().openUrl(QUrl(QStringLiteral("mailto:") + appinfo::kAuthorAddress +
                            QStringLiteral("?subject=Velkin!")));
}

void AboutBox::openWebPage() {
    platform().openUrl(QUrl(appinfo::kProductPage));
}

void AboutBox::setStripCaption(const QString& caption) {
    titleStrip_->setText(caption);
}
