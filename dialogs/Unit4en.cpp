/*
 * Builds the about box, a frameless window of fixed size with a read-only text, two link buttons
 * and a bottom strip. The constructor creates everything and connects the buttons; the links hand
 * a mail address or the product page to the platform layer, and Close accepts the dialog.
 */
#include "dialogs/Unit4en.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QUrl>
#include <QVBoxLayout>

#include "app/AppInfo.h"
#include "app/Look.h"
#include "app/Platform.h"
#include "dialogs/ScreenCentre.h"

TAProposen* AProposen = nullptr;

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

// Without a frame there is no title bar to close the box by, so it needs its own Close button
// beside the Esc key; the window title still serves as the accessible name.
TAProposen::TAProposen(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("AProposen"));
    setWindowTitle(QStringLiteral("About"));
    setAccessibleName(windowTitle());
    look::applyWindowLook(this);
    setFixedSize(kClientWidth, kClientHeight);
    centreOnScreen(this);

    auto [body, bodyLayout] = look::stripAndBody(this);

    Memo1 = new QPlainTextEdit(kAboutText, body);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setAccessibleName(QStringLiteral("About Velkin"));
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setFixedHeight(kMemoHeight);
    // With both scroll bars off, the text has to fit into kMemoHeight; the end of a longer one
    // would be out of view.
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport lies over the editor and has a cursor of its own, so the hand has to be set
    // there.
    Memo1->viewport()->setCursor(Qt::PointingHandCursor);
    look::applyFieldLook(Memo1);
    bodyLayout->addWidget(Memo1);
    bodyLayout->addStretch(1);

    courriel = new look::FlatButton(QStringLiteral("&Email to author..."), body, true);
    courriel->setObjectName(QStringLiteral("courriel"));
    ouaibe = new look::FlatButton(QStringLiteral("Velkin &web page..."), body, true);
    ouaibe->setObjectName(QStringLiteral("ouaibe"));
    for (look::FlatButton* link : {courriel, ouaibe}) {
        link->setAutoDefault(false);
        bodyLayout->addWidget(link, 0, Qt::AlignRight);
    }
    bodyLayout->addSpacing(12);

    PanelTitreBas = new look::TitleStrip(body);
    auto* stripLayout = new QHBoxLayout(PanelTitreBas);
    stripLayout->setContentsMargins(0, 0, 4, 0);
    // The spare width is shared 3 to 1 around the maker line: of 80 pixels, 60 go to its left and
    // 20 between it and Close.
    stripLayout->addStretch(3);
    auto* maker = new QLabel(kMakerLine, PanelTitreBas);
    maker->setObjectName(QStringLiteral("maker"));
    maker->setFont(look::arial(10));
    maker->setAlignment(Qt::AlignCenter);
    QPalette makerPalette = maker->palette();
    makerPalette.setColor(QPalette::WindowText, look::kTan);
    maker->setPalette(makerPalette);
    stripLayout->addWidget(maker);
    stripLayout->addStretch(1);
    btQuitter = new look::FlatButton(QStringLiteral("&Close"), PanelTitreBas);
    btQuitter->setObjectName(QStringLiteral("btQuitter"));
    btQuitter->setAutoDefault(false);
    stripLayout->addWidget(btQuitter);
    bodyLayout->addWidget(PanelTitreBas);

    connect(courriel, &QPushButton::clicked, this, &TAProposen::courrielClick);
    connect(ouaibe, &QPushButton::clicked, this, &TAProposen::ouaibeClick);
    connect(btQuitter, &QPushButton::clicked, this, &TAProposen::btQuitterClick);
}

// In the subject an & would start another mail header and a # would end the query, so such
// characters would need percent-encoding.
void TAProposen::courrielClick() {
    platform().openUrl(QUrl(QStringLiteral("mailto:") + appinfo::kAuthorAddress +
                            QStringLiteral("?subject=Velkin!")));
}

void TAProposen::ouaibeClick() {
    platform().openUrl(QUrl(appinfo::kProductPage));
}

void TAProposen::btQuitterClick() {
    accept();
}
