/*
 * Builds the reception desk window in its constructor and keeps what must outlast it: column
 * widths go through the settings file, while the place, size, delete box and period travel as one
 * DeskSettings value. The list is given the header when it is created, asks for stored widths
 * through a callback, and signals once the header is built so the widths are written back. Buttons
 * and boxes call handlers of the same class. A single timer paces retrieval: a changed period arms
 * it, a show starts it again if it is idle, and a close event stops it.
 */
#include "reception/ReceptionDesk.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "core/Platform.h"
#include "core/ProfileFile.h"
#include "core/StoredSettings.h"
#include "mail/Pop3Session.h"
#include "receiving/ReceivedListModel.h"
#include "reception/ColumnHeader.h"
#include "reception/PeriodSpin.h"
#include "reception/ReceivedListView.h"
#include "ui/Look.h"

namespace {

// Both the first size and the minimum; restore() also uses them as the floor for a stored size.
constexpr int kWidth = 592;
constexpr int kHeight = 375;
constexpr int kTopBarHeight = 43;
constexpr int kCommandRowHeight = 24;
constexpr int kHelpTopic = 9;

// Installs the layout on `holder`, which is why addButton can find a button's parent through
// row->parentWidget().
QHBoxLayout* rowLayout(QWidget* holder) {
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(2);
    return layout;
}

// A flat button at the end of a row, named and wired to its handler.
look::FlatButton* addButton(ReceptionDesk* desk, QHBoxLayout* row, const char* name,
                            const QString& caption, bool bold, void (ReceptionDesk::*handler)()) {
    auto* button = new look::FlatButton(caption, row->parentWidget(), bold);
    button->setObjectName(QLatin1String(name));
    QObject::connect(button, &QPushButton::clicked, desk, handler);
    row->addWidget(button);
    return button;
}

}  // namespace

// The session exists from the start because a retrieval dereferences pop3_ without a check. The
// header is created before the list, whose constructor takes it.
ReceptionDesk::ReceptionDesk(QWidget* parent)
    : QWidget(parent), pop3_(std::make_unique<Pop3Session>()) {
    setObjectName(QStringLiteral("receptionDesk"));
    setWindowTitle(QStringLiteral("Reception Desk"));
    // CustomizeWindowHint drops the default title bar hints, so only those listed here apply; the
    // window gets no maximize button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    look::applyWindowLook(this);
    look::setHelpContext(this, kHelpTopic);
    resize(kWidth, kHeight);
    setMinimumSize(kWidth, kHeight);

    retrievalTimer_ = new QTimer(this);
    retrievalTimer_->setObjectName(QStringLiteral("retrievalTimer"));
    connect(retrievalTimer_, &QTimer::timeout, this, &ReceptionDesk::retrieveOnTimer);

    columnHeader_ = new ColumnHeader(this);
    receivedList_ = new ReceivedListView(columnHeader_, this);
    receivedList_->setAccessibleName(QStringLiteral("Received velkins"));
    connect(receivedList_, &ReceivedListView::rowDoubleClicked, this,
            &ReceptionDesk::toggleSelected);
    // The callback asks settingsFile_ for the path each time it runs, so setSettingsFile may be
    // called after construction.
    receivedList_->setStoredColumnWidths([this] {
        return readColumnWidths(ProfileFile(settingsFile_()), ColumnHeader::kStoredSections);
    });
    // Written once the paint that built the header is over, so a failure can open its box.
    connect(
        receivedList_, &ReceivedListView::headerBuilt, this,
        [this] { writeColumnWidths(ColumnHeader::kStoredSections); }, Qt::QueuedConnection);
    connect(columnHeader_, &ColumnHeader::userResized, this, &ReceptionDesk::storeColumnWidths);
    watchUnseenCount();

    // The order of the calls is the order from top to bottom. Only the list has a stretch factor,
    // so it takes the extra height when the window grows.
    auto* body = new QVBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(buildTopBar());
    body->addWidget(columnHeader_);
    body->addWidget(receivedList_, 1);
    body->addWidget(buildCommandRow());
    body->addWidget(buildTitleBar());

    look::stripRow(this)->addLayout(body, 1);
}

// Defined here, where Pop3Session is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
ReceptionDesk::~ReceptionDesk() = default;

QWidget* ReceptionDesk::buildTopBar() {
    auto* bar = new QWidget(this);
    bar->setFixedHeight(kTopBarHeight);
    auto* layout = rowLayout(bar);

    auto* retrieval = new QVBoxLayout;
    retrieval->setContentsMargins(0, 0, 0, 0);
    retrieval->setSpacing(0);
    getVelkinsButton_ =
        new look::FlatButton(QStringLiteral("Get the &Velkins I have..."), bar, true);
    getVelkinsButton_->setObjectName(QStringLiteral("getVelkinsButton"));
    connect(getVelkinsButton_, &QPushButton::clicked, this, &ReceptionDesk::retrieveByHand);
    statusLabel_ = new QLabel(QStringLiteral("****"), bar);
    statusLabel_->setObjectName(QStringLiteral("statusLabel"));
    statusLabel_->setTextFormat(Qt::PlainText);  // it quotes the servers
    statusLabel_->setFont(look::arial(12));
    statusLabel_->setContentsMargins(6, 0, 0, 0);
    retrieval->addWidget(getVelkinsButton_, 0, Qt::AlignLeft);
    retrieval->addWidget(statusLabel_);
    layout->addLayout(retrieval);
    layout->addSpacing(8);

    deleteOnServerBox_ = new QCheckBox(QStringLiteral("&Delete Velkins on server"), bar);
    deleteOnServerBox_->setObjectName(QStringLiteral("deleteOnServerBox"));
    deleteOnServerBox_->setFont(look::arial(13, true));
    // Copies the box into the atomic that the retrieval reads through its deleteKept callback, so
    // that code never touches the widget itself, and a click during a retrieval counts from the
    // next read.
    connect(deleteOnServerBox_, &QCheckBox::toggled, this,
            [this](bool checked) { deleteOnServer_ = checked; });
    layout->addWidget(deleteOnServerBox_);
    layout->addSpacing(8);

    periodSpin_ = new PeriodSpin(bar);
    periodSpin_->setObjectName(QStringLiteral("periodSpin"));
    look::applyFieldLook(periodSpin_, true);
    // Connected after the spin box is built, so its initial value does not reach applyPeriod; only
    // later changes do.
    connect(periodSpin_, &QSpinBox::valueChanged, this, &ReceptionDesk::applyPeriod);
    layout->addWidget(look::label(QStringLiteral("Get every"), bar, periodSpin_));
    layout->addWidget(periodSpin_);
    layout->addWidget(look::label(QStringLiteral("minute(s)"), bar));
    layout->addSpacing(8);

    testModeBox_ = new QCheckBox(QStringLiteral("Test"), bar);
    testModeBox_->setObjectName(QStringLiteral("testModeBox"));
    // Hidden until setDeveloperMode(true).
    testModeBox_->hide();
    layout->addWidget(testModeBox_);
    layout->addStretch(1);
    return bar;
}

QWidget* ReceptionDesk::buildCommandRow() {
    auto* row = new QWidget(this);
    row->setFixedHeight(kCommandRowHeight);
    auto* layout = rowLayout(row);
    replyButton_ = addButton(this, layout, "replyButton", QStringLiteral("&Reply"), true,
                             &ReceptionDesk::reply);
    checkAllButton_ = addButton(this, layout, "checkAllButton", QStringLiteral("ALL"), false,
                                &ReceptionDesk::checkAll);
    checkNoneButton_ = addButton(this, layout, "checkNoneButton", QStringLiteral("NONE"), false,
                                 &ReceptionDesk::checkNone);
    deleteButton_ = addButton(this, layout, "deleteButton", QStringLiteral("D&elete"), false,
                              &ReceptionDesk::deleteChecked);
    saveButton_ = addButton(this, layout, "saveButton", QStringLiteral("S&ave"), true,
                            &ReceptionDesk::saveList);
    loadButton_ = addButton(this, layout, "loadButton", QStringLiteral("&Load"), true,
                            &ReceptionDesk::loadList);
    layout->addStretch(1);
    return row;
}

QWidget* ReceptionDesk::buildTitleBar() {
    titleStrip_ = new look::TitleStrip(this);
    auto* layout = rowLayout(titleStrip_);
    layout->addStretch(1);
    // The handler here is a signal: the click is passed on to whoever is connected to
    // settingsRequested. The quit button works the same way.
    settingsButton_ = addButton(this, layout, "settingsButton", QStringLiteral("Settings"), true,
                                &ReceptionDesk::settingsRequested);
    helpButton_ = addButton(this, layout, "helpButton", QStringLiteral("&Help"), false,
                            &ReceptionDesk::showHelp);
    // hide() raises no close event, so periodic retrieval goes on after this button, whereas
    // closing the window from its title bar stops the timer in closeEvent.
    closeButton_ = addButton(this, layout, "closeButton", QStringLiteral("&Close"), false,
                             &ReceptionDesk::hide);
    quitButton_ = addButton(this, layout, "quitButton", QStringLiteral("&Quit Velkin"), false,
                            &ReceptionDesk::quitRequested);
    return titleStrip_;
}

void ReceptionDesk::markAllSeen() {
    receivedList_->list()->markAllSeen();
}

// Does nothing unless the header accepts the resize as settled. With 8 sections, the last one
// written is number 7.
void ReceptionDesk::storeColumnWidths(int section) {
    if (!columnHeader_->settleAfterResize(section)) return;
    // Every section from the first titled one to the last.
    writeColumnWidths(columnHeader_->count() - 1);
    receivedList_->refreshColumns();
}

// A ProfileWriteError ends in an error box and the widths on screen stay as they are; other
// exceptions pass to the caller. The leading :: picks the free function, since the plain name
// would find this method.
void ReceptionDesk::writeColumnWidths(int last) {
    try {
        ProfileFile file(settingsFile_());
        ::writeColumnWidths(file, columnHeader_->widths(last));
    } catch (const ProfileWriteError& error) {
        platform().showError(this, error.text());
    }
}

// Spontaneous shows come from the window system, such as a return from the minimized state; they
// leave the timer and the status text alone.
void ReceptionDesk::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The timer runs again after a failure stopped it; the status line starts empty.
    if (event->spontaneous()) return;
    // start() on a running timer would begin the wait again. With a period of 10 minutes and 7
    // gone, reopening the window must leave 3 to wait, hence the isActive() test.
    if (periodSpin_->value() > 0 && !retrievalTimer_->isActive()) retrievalTimer_->start();
    statusLabel_->clear();
}

// Stops periodic retrieval until the next show starts the timer again or a new period arms it.
void ReceptionDesk::closeEvent(QCloseEvent* event) {
    retrievalTimer_->stop();
    event->accept();
}

// Destroys the previous session, so it must not be called while retrieving() is true: a running
// retrieval holds a reference to that object.
void ReceptionDesk::setPop3Transport(std::unique_ptr<LineTransport> transport) {
    pop3_ = std::make_unique<Pop3Session>(std::move(transport));
}

// Changes visibility only; the check mark, which retrieve() reads, stays as it was.
void ReceptionDesk::setDeveloperMode(bool on) {
    testModeBox_->setVisible(on);
}

void ReceptionDesk::setStripCaption(const QString& caption) {
    titleStrip_->setText(caption);
}

// The values are matched by position, with y() ahead of x(). Both include the window frame while
// width() and height() leave it out, just as move() and resize() expect in restore().
DeskSettings ReceptionDesk::settings() const {
    return {deleteOnServerBox_->isChecked(), y(), x(), width(), height(), periodSpin_->value()};
}

void ReceptionDesk::restore(const DeskSettings& settings) {
    // A change of state fires toggled, which brings deleteOnServer_ into line; with no change the
    // two already agree.
    deleteOnServerBox_->setChecked(settings.deleteOnServer);
    // The place is applied as stored, but the size is raised to the minimum: a stored 300 by 500
    // becomes 592 by 500.
    move(settings.left, settings.top);
    // Never smaller than its first size, whatever the file says.
    resize(qMax(settings.width, kWidth), qMax(settings.height, kHeight));
    // Setting the value fires the period handler, which arms the timer.
    periodSpin_->setValue(settings.periodMinutes);
}
