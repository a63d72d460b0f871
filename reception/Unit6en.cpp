/*
 * Builds the reception window and wires its widgets to the handlers that do the work. The
 * constructor makes the column header before the list that depends on it, then stacks five strips
 * from top to bottom: top bar, header, list, command row and title bar. The widgets are children
 * of the window or of one of its strips, so Qt deletes them with it, while the POP3 session is
 * owned through a unique_ptr. Show and close events are passed on to FormShow and FormClose.
 */
#include "reception/Unit6en.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "app/Look.h"
#include "app/Platform.h"
#include "app/ProfileFile.h"
#include "composer/Unit1en.h"
#include "mail/Pop3Session.h"
#include "reception/PeriodSpin.h"
#include "reception/ReceivedListModel.h"
#include "reception/ReceivedListView.h"

// Null until a desk is stored here; the constructor does not do it.
TReceptionen* Receptionen = nullptr;

namespace {

constexpr int kWidth = 592;
constexpr int kHeight = 375;
constexpr int kTopBarHeight = 43;
constexpr int kCommandRowHeight = 24;
constexpr int kHelpTopic = 9;

QHBoxLayout* rowLayout(QWidget* holder) {
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(2);
    return layout;
}

// A flat button at the end of a row, named and wired to its handler.
look::FlatButton* addButton(TReceptionen* desk, QHBoxLayout* row, const char* name,
                            const QString& caption, bool bold, void (TReceptionen::*handler)()) {
    // The row must already be installed on its holder, as rowLayout does, since the button takes
    // its parent from there.
    auto* button = new look::FlatButton(caption, row->parentWidget(), bold);
    button->setObjectName(QLatin1String(name));
    QObject::connect(button, &QPushButton::clicked, desk, handler);
    row->addWidget(button);
    return button;
}

}  // namespace

TReceptionen::TReceptionen(QWidget* parent)
    : QWidget(parent), POP(std::make_unique<Pop3Session>()) {
    setObjectName(QStringLiteral("Receptionen"));
    setWindowTitle(QStringLiteral("Reception Desk"));
    // CustomizeWindowHint switches off the default title bar controls, so each wanted one is
    // named. The maximize button is left out, yet the window can still be enlarged by its border.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    look::applyWindowLook(this);
    look::setHelpContext(this, kHelpTopic);
    resize(kWidth, kHeight);
    // The opening size is also the smallest: 592 by 375 can grow but not shrink.
    setMinimumSize(kWidth, kHeight);

    // The constructor only creates and connects the timer; it does not start it.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &QTimer::timeout, this, &TReceptionen::Timer1Timer);

    // Must come before the list, whose constructor takes this header.
    FilesHD = new ColumnHeader(this);
    SelectionC = new ReceivedListView(FilesHD, this);
    // Form1en may still be null here. A desk built before the composer gets no pointer to the
    // flag, and the constructor does not come back to it.
    if (Form1en) SelectionC->setHeaderPending(&Form1en->EnteteAFaire);
    SelectionC->setAccessibleName(QStringLiteral("Received velkins"));
    connect(SelectionC, &ReceivedListView::rowDoubleClicked, this,
            &TReceptionen::SelectionCDblClick);
    connect(SelectionC, &ReceivedListView::headerWriteFailed, this,
            [this](const QString& text) { platform().showError(this, text); });
    connect(FilesHD, &ColumnHeader::userResized, this, &TReceptionen::FilesHDSectionResize);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(buildTopBar());
    body->addWidget(FilesHD);
    // The stretch of 1 gives the list all the spare height when the window grows; the other strips
    // have none.
    body->addWidget(SelectionC, 1);
    body->addWidget(buildCommandRow());
    body->addWidget(buildTitleBar());

    // The body was created without a parent; adding it here hands it to the window's layout, which
    // then owns it.
    look::stripRow(this)->addLayout(body, 1);
}

// Defaulted here and not in the header, because unique_ptr needs the complete Pop3Session to
// delete it and the header only forward-declares that class.
TReceptionen::~TReceptionen() = default;

QWidget* TReceptionen::buildTopBar() {
    auto* bar = new QWidget(this);
    bar->setFixedHeight(kTopBarHeight);
    auto* layout = rowLayout(bar);

    auto* retrieval = new QVBoxLayout;
    retrieval->setContentsMargins(0, 0, 0, 0);
    retrieval->setSpacing(0);
    btRecupKorbo = new look::FlatButton(QStringLiteral("Get the &Velkins I have..."), bar, true);
    btRecupKorbo->setObjectName(QStringLiteral("btRecupKorbo"));
    connect(btRecupKorbo, &QPushButton::clicked, this, &TReceptionen::btRecupKorboClick);
    Mess = new QLabel(QStringLiteral("****"), bar);
    Mess->setObjectName(QStringLiteral("Mess"));
    Mess->setFont(look::arial(12));
    Mess->setContentsMargins(6, 0, 0, 0);
    retrieval->addWidget(btRecupKorbo, 0, Qt::AlignLeft);
    retrieval->addWidget(Mess);
    layout->addLayout(retrieval);
    layout->addSpacing(8);

    SupKorbos = new QCheckBox(QStringLiteral("&Delete Velkins on server"), bar);
    SupKorbos->setObjectName(QStringLiteral("SupKorbos"));
    SupKorbos->setFont(look::arial(13, true));
    layout->addWidget(SupKorbos);
    layout->addSpacing(8);

    Autorecup = new PeriodSpin(bar);
    Autorecup->setObjectName(QStringLiteral("Autorecup"));
    look::applyFieldLook(Autorecup, true);
    // valueChanged also fires when code sets a different value, so AutorecupChange runs then as
    // well as when the user edits the field.
    connect(Autorecup, &QSpinBox::valueChanged, this, &TReceptionen::AutorecupChange);
    layout->addWidget(look::label(QStringLiteral("Get every"), bar, Autorecup));
    layout->addWidget(Autorecup);
    layout->addWidget(look::label(QStringLiteral("minute(s)"), bar));
    layout->addSpacing(8);

    btTest = new QCheckBox(QStringLiteral("Test"), bar);
    btTest->setObjectName(QStringLiteral("btTest"));
    // An explicit hide() outlasts the showing of the window: the box stays hidden until something
    // calls show() on it.
    btTest->hide();
    layout->addWidget(btTest);
    layout->addStretch(1);
    return bar;
}

QWidget* TReceptionen::buildCommandRow() {
    auto* row = new QWidget(this);
    row->setFixedHeight(kCommandRowHeight);
    auto* layout = rowLayout(row);
    btRepondre = addButton(this, layout, "btRepondre", QStringLiteral("&Reply"), true,
                           &TReceptionen::btRepondreClick);
    btTout =
        addButton(this, layout, "btTout", QStringLiteral("ALL"), false, &TReceptionen::btToutClick);
    btRien = addButton(this, layout, "btRien", QStringLiteral("NONE"), false,
                       &TReceptionen::btRienClick);
    btSuppr = addButton(this, layout, "btSuppr", QStringLiteral("D&elete"), false,
                        &TReceptionen::btSupprClick);
    btSauv = addButton(this, layout, "btSauv", QStringLiteral("S&ave"), true,
                       &TReceptionen::btSauvClick);
    btChargeSel = addButton(this, layout, "btChargeSel", QStringLiteral("&Load"), true,
                            &TReceptionen::btChargeSelClick);
    layout->addStretch(1);
    return row;
}

QWidget* TReceptionen::buildTitleBar() {
    PanelTitreBas = new look::TitleStrip(this);
    auto* layout = rowLayout(PanelTitreBas);
    // The stretch comes before the buttons and pushes them to the right; in the command row it
    // comes after them and keeps them left.
    layout->addStretch(1);
    SpeedButton1 = addButton(this, layout, "SpeedButton1", QStringLiteral("Settings"), true,
                             &TReceptionen::SpeedButton1Click);
    btAide = addButton(this, layout, "btAide", QStringLiteral("&Help"), false,
                       &TReceptionen::btAideClick);
    btFermet = addButton(this, layout, "btFermet", QStringLiteral("&Close"), false,
                         &TReceptionen::btFermetClick);
    btQuitter = addButton(this, layout, "btQuitter", QStringLiteral("&Quit Velkin"), false,
                          &TReceptionen::btQuitterClick);
    return PanelTitreBas;
}

void TReceptionen::MarqueToutLu() {
    SelectionC->list()->markAllSeen();
}

void TReceptionen::FilesHDSectionResize(int section) {
    try {
        if (FilesHD->storeWidthsAfterResize(section)) SelectionC->refreshColumns();
    } catch (const ProfileWriteError& error) {
        // The user has already dragged the header, so the list is realigned even though the widths
        // could not be stored, and before the error box opens.
        SelectionC->refreshColumns();
        platform().showError(this, error.text());
    }
}

void TReceptionen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. Only a show made by the program runs FormShow.
    if (!event->spontaneous()) FormShow();
}

void TReceptionen::closeEvent(QCloseEvent* event) {
    // Runs before the close is accepted but cannot prevent it: the event is accepted whatever
    // FormClose does, unless it throws.
    FormClose();
    event->accept();
}
