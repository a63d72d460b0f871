/*
 * Ties each key of the two sections to a pair of functions, one moving the value from the file to
 * a control and one moving it back. Small factories build the pairs by kind of value, and
 * bindings() lists them once. loadSettings() and saveSettings() walk that same list, so the two
 * directions cannot drift apart in keys or order. The pairs hold plain pointers, so the windows
 * must exist for as long as the call runs.
 */
#include "app/SettingsIo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <functional>
#include <vector>

#include "app/ProfileFile.h"
#include "app/Scrambling.h"
#include "composer/Unit1en.h"
#include "dialogs/Unit3en.h"
#include "reception/Unit6en.h"

namespace settingsio {
namespace {

const QString kMessageSection = QStringLiteral("Message");
const QString kDeskSection = QStringLiteral("Receptionen.");

// The reception desk never opens smaller than this, whatever the file says.
constexpr int kDeskMinWidth = 592;
constexpr int kDeskMinHeight = 375;

// One key of the file and the control (or window geometry) it belongs to.
struct Binding {
    std::function<void(const ProfileFile&)> load;
    std::function<void(ProfileFile&)> save;
};

Binding textKey(const QString& section, const QString& key, QLineEdit* field) {
    // The lambdas copy the section, the key and the pointer, since the references passed in may
    // end before the binding is used. A missing key empties the field.
    return {
        [=](const ProfileFile& file) { field->setText(file.readString(section, key, QString())); },
        [=](ProfileFile& file) { file.writeString(section, key, field->text()); }};
}

// Stored scrambled; an empty stored value stays an empty password.
Binding passwordKey(const QString& section, const QString& key, QLineEdit* field, quint16 seed) {
    // Goes through the byte functions because scrambled data need not be valid text. One binding
    // carries the seed for both directions: a password scrambled with one seed must be read with
    // the same one.
    return {[=](const ProfileFile& file) {
                const QByteArray stored = file.readBytes(section, key);
                field->setText(stored.isEmpty() ? QString()
                                                : scrambling::passwordFromStored(stored, seed));
            },
            [=](ProfileFile& file) {
                file.writeBytes(section, key, scrambling::storedPassword(field->text(), seed));
            }};
}

Binding flagKey(const QString& section, const QString& key, QCheckBox* box, bool def) {
    return {[=](const ProfileFile& file) { box->setChecked(file.readBool(section, key, def)); },
            [=](ProfileFile& file) { file.writeBool(section, key, box->isChecked()); }};
}

// A stored index outside the list leaves the list with no selected item.
Binding indexKey(const QString& section, const QString& key, QComboBox* list) {
    return {[=](const ProfileFile& file) {
                const int index = file.readInteger(section, key, 0);
                // With three items, a stored 2 selects the last, while 3 gives -1. That -1 is what
                // saving then writes, and it loads as -1 again, so an empty selection survives the
                // round trip. An empty list gives -1 even for the default 0.
                list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
            },
            [=](ProfileFile& file) { file.writeInteger(section, key, list->currentIndex()); }};
}

// For values reached through a getter and a setter, such as a window's position. The number is
// passed on as read, so any limit belongs in set.
Binding integerKey(const QString& section, const QString& key, int def, std::function<int()> get,
                   std::function<void(int)> set) {
    return {[=](const ProfileFile& file) { set(file.readInteger(section, key, def)); },
            [=](ProfileFile& file) { file.writeInteger(section, key, get()); }};
}

// Every key of both sections, in the order they are read and written.
std::vector<Binding> bindings(const SettingsWindows& w) {
    TForm1en* composer = w.composer;
    TConfigen* settings = w.settings;
    TReceptionen* desk = w.desk;
    const QString& m = kMessageSection;
    const QString& r = kDeskSection;
    // Each geometry key changes one coordinate and takes the other from the window as it stands,
    // so top and left, or width and height, do not undo each other. A stored width of 300 becomes
    // 592 through qMax, while 800 stays 800.
    return {
        integerKey(
            m, QStringLiteral("FenTop"), 10, [composer] { return composer->y(); },
            [composer](int top) { composer->move(composer->x(), top); }),
        integerKey(
            m, QStringLiteral("FenLeft"), 10, [composer] { return composer->x(); },
            [composer](int left) { composer->move(left, composer->y()); }),
        flagKey(m, QStringLiteral("urgent"), composer->Urgent, false),
        flagKey(m, QStringLiteral("cache"), composer->cache, false),
        flagKey(m, QStringLiteral("VireSignature"), composer->VireSignature, false),
        textKey(m, QStringLiteral("De"), settings->AdrExpediteur),
        textKey(m, QStringLiteral("Nom"), settings->NomExpediteur),
        textKey(m, QStringLiteral("a"), composer->AdrVelkin),
        textKey(m, QStringLiteral("sujet"), composer->LibVelkin),
        indexKey(m, QStringLiteral("AccessSMTP"), settings->AccessSMTP),
        indexKey(m, QStringLiteral("jeucars"), settings->cCharset),
        textKey(m, QStringLiteral("SMTP Server"), settings->AdrSMTP),
        textKey(m, QStringLiteral("SMTPId"), settings->UserIDSMTP),
        passwordKey(m, QStringLiteral("SMTPp"), settings->PassSMTP, scrambling::kSmtpSeed),
        textKey(m, QStringLiteral("POP3 Server"), settings->AdrPOP3),
        textKey(m, QStringLiteral("POP3Id"), settings->UserIDPOP3),
        passwordKey(m, QStringLiteral("POP3p"), settings->PassPOP3, scrambling::kPop3Seed),
        flagKey(m, QStringLiteral("confirmer"), settings->confirmer, true),

        flagKey(r, QStringLiteral("SupprAuto"), desk->SupKorbos, false),
        integerKey(
            r, QStringLiteral("FenTop"), 0, [desk] { return desk->y(); },
            [desk](int top) { desk->move(desk->x(), top); }),
        integerKey(
            r, QStringLiteral("FenLeft"), 0, [desk] { return desk->x(); },
            [desk](int left) { desk->move(left, desk->y()); }),
        integerKey(
            r, QStringLiteral("FenWidth"), kDeskMinWidth, [desk] { return desk->width(); },
            [desk](int width) { desk->resize(qMax(width, kDeskMinWidth), desk->height()); }),
        integerKey(
            r, QStringLiteral("FenHeight"), kDeskMinHeight, [desk] { return desk->height(); },
            [desk](int height) { desk->resize(desk->width(), qMax(height, kDeskMinHeight)); }),
        // Setting the value fires the desk's period handler, which arms its timer.
        integerKey(
            r, QStringLiteral("AutoRecup"), 0, [desk] { return desk->Autorecup->value(); },
            [desk](int minutes) { desk->Autorecup->setValue(minutes); }),
    };
}

}  // namespace

void loadSettings(const ProfileFile& file, const SettingsWindows& windows) {
    // The list is built afresh for each call, and the loop keeps that temporary alive until its
    // end.
    for (const Binding& binding : bindings(windows)) binding.load(file);
}

void saveSettings(ProfileFile& file, const SettingsWindows& windows) {
    // Must come before the first save, as a write otherwise saves the whole file by itself;
    // saveHeldWrites() then follows the last one.
    file.holdWrites();
    for (const Binding& binding : bindings(windows)) binding.save(file);
    file.saveHeldWrites();
}

}  // namespace settingsio
