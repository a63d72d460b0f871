/*
 * Builds the part of the main window where a message is written and its recipients are chosen, and
 * handles its clicks, keys and drops. A change of text or mode leads to the rule functions, whose
 * answers switch the buttons on and off; the widgets themselves hold the state. Addresses reach
 * the recipient list from the address field or by a drop, with AjoutSansDoublon keeping out
 * doubles. The area must be built before any handler runs, and Configen must exist by then, as its
 * fields are read for the rules.
 */
#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTreeWidget>
#include <functional>

#include "app/Look.h"
#include "app/Platform.h"
#include "composer/ComposerRules.h"
#include "composer/TypingLimit.h"
#include "composer/Unit1en.h"
#include "dialogs/Unit3en.h"

namespace {

// The most that TypingLimit lets into the text field, which becomes the e-mail subject.
constexpr int kVelkinTextLimit = 100;

// Hands the events of one object to a function; it consumes those the function says it handled.
class EventHook : public QObject {
public:
    // The hook is a child of the object it watches and is deleted with it, so callers create it
    // with new and keep no pointer.
    EventHook(QObject* watched, std::function<bool(QEvent*)> handle)
        : QObject(watched), handle_(std::move(handle)) {
        watched->installEventFilter(this);
    }

protected:
    // True stops the event here; false passes it on to the watched object as usual.
    bool eventFilter(QObject*, QEvent* event) override { return handle_(event); }

private:
    std::function<bool(QEvent*)> handle_;
};

// An item view may start its drags from its viewport; the list or tree itself is the source.
QObject* dragSource(const QDropEvent* event) {
    // Null when the drag comes from another program. The accepting rules must cope with that.
    QObject* source = event->source();
    if (source && !qobject_cast<QAbstractItemView*>(source))
        if (auto* view = qobject_cast<QAbstractItemView*>(source->parent())) return view;
    return source;
}

// Accepts or refuses drags over a target by a rule on their source and runs `drop` on a drop.
void takeDrops(QWidget* target, std::function<bool(QObject*)> accepts,
               std::function<void(QObject*)> drop) {
    // Without this Qt sends the target no drag events, and the hook would have nothing to judge.
    target->setAcceptDrops(true);
    new EventHook(target, [target, accepts, drop](QEvent* event) {
        switch (event->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                auto* drag = static_cast<QDropEvent*>(event);
                // The same test runs again on the drop. A disabled target refuses, so the
                // recipient list takes nothing while a single recipient is chosen.
                if (target->isEnabled() && accepts(dragSource(drag))) {
                    // With a move, the item view that started the drag would remove its own item
                    // afterwards; a copy leaves the source list whole.
                    drag->setDropAction(Qt::CopyAction);
                    drag->accept();
                } else {
                    drag->ignore();
                }
                // Handled even when refused; otherwise the item view's or line edit's own drag
                // code would run and could decide differently.
                return true;
            }
            case QEvent::Drop: {
                auto* dropped = static_cast<QDropEvent*>(event);
                if (target->isEnabled() && accepts(dragSource(dropped))) {
                    dropped->setDropAction(Qt::CopyAction);
                    dropped->accept();
                    drop(dragSource(dropped));
                } else {
                    dropped->ignore();
                }
                return true;
            }
            default:
                return false;
        }
    });
}

QCheckBox* checkBox(const QString& caption, const char* name, QWidget* parent) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

look::FlatButton* flatButton(const QString& caption, const char* name, int helpContext,
                             QWidget* parent) {
    auto* button = new look::FlatButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    look::setHelpContext(button, helpContext);
    return button;
}

QLineEdit* textField(const char* name, int helpContext, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    look::applyFieldLook(field, true);
    look::setHelpContext(field, helpContext);
    return field;
}

}  // namespace

// Creates the widgets in their starting state first and connects the signals last, so that setting
// up a widget does not call a handler while others are still missing. The starting state is set by
// hand and has to match what chxUniqueClick would give for a single recipient.
void TForm1en::buildComposerArea(QWidget* area) {
    // Top to bottom: the text, the options, the single recipient, then the list beside the book.
    // The top right corner stays free for "Get Velkins...".
    LibVelkin = textField("LibVelkin", 11, area);
    new TypingLimit(kVelkinTextLimit, LibVelkin);
    look::label(QStringLiteral("Velkin text ( = email subject ) "), area, LibVelkin)
        ->setGeometry(8, 8, 300, 18);
    LibVelkin->setGeometry(8, 36, 489, 24);

    Urgent = checkBox(QStringLiteral("Urgent"), "Urgent", area);
    look::setHelpContext(Urgent, 12);
    Urgent->setGeometry(8, 66, 80, 20);
    VireSignature = checkBox(QStringLiteral("Hide sig"), "VireSignature", area);
    VireSignature->setGeometry(96, 66, 80, 20);
    cache = checkBox(QStringLiteral("Hide Recipients (BCC)"), "cache", area);
    look::setHelpContext(cache, 13);
    cache->setGeometry(184, 66, 200, 20);

    chxUnique = new QRadioButton(QStringLiteral("Unique Recipient"), area);
    chxUnique->setObjectName(QStringLiteral("chxUnique"));
    look::setHelpContext(chxUnique, 14);
    // Matches the disabled, maroon recipient list below.
    chxUnique->setChecked(true);
    chxUnique->setGeometry(8, 92, 200, 20);

    AdrVelkin = textField("AdrVelkin", 15, area);
    AdrVelkin->setAccessibleName(QStringLiteral("Recipient address"));
    AdrVelkin->setGeometry(8, 116, 252, 24);
    sbEnvoiAdr = flatButton(QStringLiteral("> &Send"), "sbEnvoiAdr", 19, area);
    sbEnvoiAdr->setGeometry(266, 116, 76, 24);
    sbListeAdr = flatButton(QStringLiteral("> &List"), "sbListeAdr", 20, area);
    sbListeAdr->setGeometry(344, 116, 76, 24);
    sbCarnetAdr = flatButton(QStringLiteral("> &Book"), "sbCarnetAdr", 21, area);
    sbCarnetAdr->setGeometry(422, 116, 76, 24);

    chxMultiples = new QRadioButton(QStringLiteral("Many Recipients"), area);
    chxMultiples->setObjectName(QStringLiteral("chxMultiples"));
    look::setHelpContext(chxMultiples, 16);
    chxMultiples->setGeometry(8, 148, 200, 20);
    // The group is exclusive by default: checking one mode unchecks the other.
    auto* modes = new QButtonGroup(area);
    modes->addButton(chxUnique);
    modes->addButton(chxMultiples);

    lbDestin = new QListWidget(area);
    lbDestin->setObjectName(QStringLiteral("lbDestin"));
    lbDestin->setAccessibleName(QStringLiteral("Recipients list"));
    look::setHelpContext(lbDestin, 17);
    // addItem therefore puts an entry at its sorted place, not at the end, and row numbers shift.
    lbDestin->setSortingEnabled(true);
    look::applyFieldLook(lbDestin);
    look::setFieldBackground(lbDestin, look::kMaroon);
    lbDestin->setEnabled(false);
    lbDestin->setGeometry(8, 172, 240, 164);
    sbEnvoiListe = flatButton(QStringLiteral("> Send to lis&t"), "sbEnvoiListe", 19, area);
    sbEnvoiListe->setGeometry(8, 342, 120, 26);
    sbInitDestin = flatButton(QStringLiteral("&Reset"), "sbInitDestin", 22, area);
    sbInitDestin->setGeometry(172, 342, 76, 26);
    // Off until a text change or a mode switch brings the rules into play.
    for (QWidget* button : {sbEnvoiAdr, sbListeAdr, sbCarnetAdr, sbEnvoiListe, sbInitDestin})
        button->setEnabled(false);

    auto* book = new QWidget(area);
    book->setObjectName(QStringLiteral("PanelCarnet"));
    book->setGeometry(257, 172, 240, 196);
    // Comes before the tab order and the key hooks, which look at lbCourriels and lbGroupes.
    buildAddressBookArea(book);

    // The Tab key visits the fields and lists first, then the options, then the buttons, which is
    // not their order on screen.
    QWidget* order[] = {LibVelkin,  AdrVelkin,    lbDestin,    lbCourriels,  lbGroupes,
                        chxUnique,  chxMultiples, Urgent,      cache,        VireSignature,
                        sbEnvoiAdr, sbListeAdr,   sbCarnetAdr, sbEnvoiListe, sbInitDestin};
    QWidget* previous = nullptr;
    for (QWidget* widget : order) {
        if (!widget) continue;  // the book and the groups are someone else's and may be missing
        // `previous` stays put when a widget is missing, so the chain closes over the gap: without
        // lbGroupes, lbCourriels leads straight to chxUnique.
        if (previous) setTabOrder(previous, widget);
        previous = widget;
    }

    // Both fields share one slot because the rule weighs the two texts together.
    connect(LibVelkin, &QLineEdit::textChanged, this, &TForm1en::AdrVelkinChange);
    connect(AdrVelkin, &QLineEdit::textChanged, this, &TForm1en::AdrVelkinChange);
    for (QRadioButton* mode : {chxUnique, chxMultiples})
        connect(mode, &QRadioButton::toggled, this, [this](bool checked) {
            // A switch toggles both buttons, one off and one on; reacting to the checked one alone
            // runs the handler once.
            if (checked) chxUniqueClick();
        });
    connect(sbEnvoiAdr, &QPushButton::clicked, this, &TForm1en::sbEnvoiAdrClick);
    connect(sbListeAdr, &QPushButton::clicked, this, &TForm1en::sbListeAdrClick);
    connect(sbCarnetAdr, &QPushButton::clicked, this, &TForm1en::sbCarnetAdrClick);
    connect(sbEnvoiListe, &QPushButton::clicked, this, &TForm1en::sbEnvoiListeClick);
    connect(sbInitDestin, &QPushButton::clicked, this, &TForm1en::sbInitDestinClick);

    for (QListWidget* list : {lbDestin, lbCourriels}) {
        if (!list) continue;
        new EventHook(list, [this, list](QEvent* event) {
            if (event->type() != QEvent::KeyRelease) return false;
            const auto* key = static_cast<QKeyEvent*>(event);
            // A held key sends repeated releases marked as auto-repeat. Skipping them asks the
            // question once, when the key is really let go.
            if (key->key() == Qt::Key_Delete && !key->isAutoRepeat()) lbDestinKeyUp(list);
            return false;
        });
    }

    // Item views take their drags on the viewport.
    takeDrops(
        lbDestin->viewport(),
        [this](QObject* source) { return acceptsListDrop(source) || source == lbGroupes; },
        [this](QObject* source) { lbDestinDragDrop(source); });
    takeDrops(
        AdrVelkin, [this](QObject* source) { return acceptsListDrop(source); },
        [this](QObject* source) { AdrVelkinDragDrop(source); });
}

namespace {

// Looking at one button is enough, as the two exclude each other.
RecipientMode recipientMode(const QRadioButton* many) {
    return many->isChecked() ? RecipientMode::Many : RecipientMode::Unique;
}

// Reads the fields of Configen at each call, so the rules follow what they hold at that moment.
bool mailSettingsComplete() {
    return settingsComplete(Configen->AdrExpediteur->text(), Configen->AdrSMTP->text());
}

}  // namespace

// Takes the mode from whether AdrVelkin is enabled, not from the radio buttons, so a mode switch
// has to enable or disable that field before calling this.
void TForm1en::AdrVelkinChange() {
    const SendButtonStates states =
        enablingRule(LibVelkin->text(), AdrVelkin->text(),
                     AdrVelkin->isEnabled() ? RecipientMode::Unique : RecipientMode::Many,
                     mailSettingsComplete());
    sbEnvoiAdr->setEnabled(states.send);
    sbListeAdr->setEnabled(states.listAndBook);
    sbCarnetAdr->setEnabled(states.listAndBook);
}

// The order matters: the two fields are switched first, because AdrVelkinChange and the colours
// both depend on their enabled state.
void TForm1en::chxUniqueClick() {
    const RecipientMode mode = recipientMode(chxMultiples);
    AdrVelkin->setEnabled(mode == RecipientMode::Unique);
    lbDestin->setEnabled(mode == RecipientMode::Many);
    const ListButtonStates states = modeSwitchRule(mode, mailSettingsComplete(), lbDestin->count());
    sbEnvoiListe->setEnabled(states.sendToList);
    sbInitDestin->setEnabled(states.reset);
    AdrVelkinChange();
    for (QWidget* field : {static_cast<QWidget*>(AdrVelkin), static_cast<QWidget*>(lbDestin)})
        look::setFieldBackground(field, field->isEnabled() ? look::kCream : look::kMaroon);
}

// To be called when the list's contents may have changed, since the rule depends on the count. The
// send button is left alone.
void TForm1en::updateResetButton() {
    sbInitDestin->setEnabled(
        modeSwitchRule(recipientMode(chxMultiples), mailSettingsComplete(), lbDestin->count())
            .reset);
}

// Compares the exact text, letter case included, so "Ann" and "ann" can both be in the list. A
// double is answered with a beep and the list stays as it was.
void TForm1en::AjoutSansDoublon(QListWidget* list, const QString& text) {
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text() == text) {
            platform().beep();
            return;
        }
    }
    list->addItem(text);
}

void TForm1en::sbListeAdrClick() {
    AjoutSansDoublon(lbDestin, AdrVelkin->text());
    // Emptying the field fires textChanged, so AdrVelkinChange sets the buttons anew. The field is
    // emptied even when the address was already listed.
    AdrVelkin->clear();
}

void TForm1en::sbInitDestinClick() {
    // An empty list has nothing to lose, so no question is asked.
    if (lbDestin->count() == 0) return;
    if (platform().confirm(this, QStringLiteral("Clear all list ?"))) lbDestin->clear();
    updateResetButton();
}

// Serves both the recipient list and lbCourriels. The current item is null when there is none, for
// example in an empty list.
void TForm1en::lbDestinKeyUp(QListWidget* list) {
    QListWidgetItem* current = list->currentItem();
    if (!current) return;
    // Deleting a QListWidgetItem also takes it out of its list, so no separate removal is needed.
    if (platform().confirm(this, QStringLiteral("Delete ?"))) delete current;
}

// Lets in any list widget and refuses a null source, for which qobject_cast gives null. lbGroupes
// is not covered, so the recipient list's rule names it separately.
bool TForm1en::acceptsListDrop(QObject* source) const {
    return qobject_cast<QListWidget*>(source) != nullptr;
}

// A list gives its current item. An entry of lbDestin dropped on its own list is found as a
// double, so it just beeps. A drop from lbGroupes does the same as a double click there.
void TForm1en::lbDestinDragDrop(QObject* source) {
    if (auto* list = qobject_cast<QListWidget*>(source)) {
        if (const QListWidgetItem* current = list->currentItem())
            AjoutSansDoublon(lbDestin, current->text());
    } else if (source == lbGroupes) {
        lbGroupesDblClick();
    }
    // After both branches, as either may have added the first entry.
    updateResetButton();
}

void TForm1en::AdrVelkinDragDrop(QObject* source) {
    // The accepting rule lets in any list, but only lbCourriels fills the field. The second test
    // covers a null source, which would equal a missing lbCourriels.
    if (source != lbCourriels || !lbCourriels) return;
    if (const QListWidgetItem* current = lbCourriels->currentItem())
        AdrVelkin->setText(current->text());
}
