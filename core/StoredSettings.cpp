/*
 * Maps the program's settings to keys of the settings file and back. Each key, or group of sign-in
 * keys, is a Binding that can read, write and compare its value; the readers and writers below
 * just walk the lists bindings() and signInBindings(). The two lists are apart because
 * writeSignIns needs the sign-ins alone and writeChangedSettings leaves them out. Whole-file
 * writers do their work inside ProfileFile::update, on the file object it hands them. Column
 * widths go their own way, without bindings.
 */
#include "core/StoredSettings.h"

#include <functional>
#include <vector>

#include "core/ProfileFile.h"
#include "core/Scrambling.h"

namespace {

const QString kMessageSection = QStringLiteral("Message");
// The final dot is part of the name: this section and "Reception" below are two different ones.
const QString kDeskSection = QStringLiteral("Receptionen.");
const QString kColumnsSection = QStringLiteral("Reception");
// Shared by bindings() and writeSignIns, which writes this key directly; both must name the same
// one.
const QString kSmtpAccessKey = QStringLiteral("AccessSMTP");
// Keys older versions do not know, and so leave alone.
const QString kSignInSection = QStringLiteral("SignIn");

// Columns count from 1 here, so column 3 gives "postab3".
QString columnWidthKey(int column) {
    return QStringLiteral("postab%1").arg(column);
}

// One key of the file and the value it belongs to.
struct Binding {
    // The settings are not const even for writing and comparing, because a Field hands out a plain
    // reference. Callers holding const settings therefore work on a copy.
    std::function<void(const ProfileFile&, StoredSettings&)> read;
    std::function<void(ProfileFile&, StoredSettings&)> write;
    // Whether two settings hold the same value for the key.
    std::function<bool(StoredSettings&, StoredSettings&)> same;
};

// Finds one value inside whichever settings it is given, so the same Field serves to read, write
// and compare.
template <class T>
using Field = std::function<T&(StoredSettings&)>;

// The member of one part of the settings that a key holds.
template <class Part, class T>
Field<T> field(Part StoredSettings::*part, T Part::*member) {
    // Two steps: first the part, then its member, as in s.mail.smtpServer. The member pointers are
    // captured by value, so the function outlives this call.
    return [=](StoredSettings& s) -> T& { return (s.*part).*member; };
}

template <class T>
std::function<bool(StoredSettings&, StoredSettings&)> sameIn(Field<T> field) {
    return [=](StoredSettings& a, StoredSettings& b) { return field(a) == field(b); };
}

// A missing key reads as empty text.
Binding textKey(const QString& section, const QString& key, Field<QString> field) {
    return {[=](const ProfileFile& file, StoredSettings& s) {
                field(s) = file.readString(section, key, QString());
            },
            [=](ProfileFile& file, StoredSettings& s) { file.writeString(section, key, field(s)); },
            sameIn(field)};
}

// Stored scrambled; an empty stored value stays an empty password.
Binding passwordKey(const QString& key, Field<QString> field, quint16 seed) {
    // Goes through bytes rather than text, since scrambled bytes need not be valid in any
    // encoding. The seed must be the one the password was written with, so each password keeps its
    // own in bindings(). Comparison works on the clear passwords, not on the stored bytes.
    return {[=](const ProfileFile& file, StoredSettings& s) {
                const QByteArray stored = file.readBytes(kMessageSection, key);
                field(s) =
                    stored.isEmpty() ? QString() : scrambling::passwordFromStored(stored, seed);
            },
            [=](ProfileFile& file, StoredSettings& s) {
                file.writeBytes(kMessageSection, key, scrambling::storedPassword(field(s), seed));
            },
            sameIn(field)};
}

// The default matters to reading alone: a value equal to it is still written out.
Binding flagKey(const QString& section, const QString& key, Field<bool> field, bool def) {
    return {[=](const ProfileFile& file, StoredSettings& s) {
                field(s) = file.readBool(section, key, def);
            },
            [=](ProfileFile& file, StoredSettings& s) { file.writeBool(section, key, field(s)); },
            sameIn(field)};
}

Binding integerKey(const QString& section, const QString& key, Field<int> field, int def) {
    return {
        [=](const ProfileFile& file, StoredSettings& s) {
            field(s) = file.readInteger(section, key, def);
        },
        [=](ProfileFile& file, StoredSettings& s) { file.writeInteger(section, key, field(s)); },
        sameIn(field)};
}

// Every key of both sections, in the order they are read and written.
const std::vector<Binding>& bindings() {
    // The section is part of a key's identity: "FenTop" and "FenLeft" stand in both, once for the
    // composer and once for the desk. A key's section does not tell which part of the settings it
    // fills either: "AnnounceNew" is a desk key held in MailSettings.
    const QString& m = kMessageSection;
    const QString& r = kDeskSection;
    const StoredSettings defaults;
    // Built at the first call and kept for the whole run. Position and size defaults come from the
    // structs' initializers, so a missing "FenWidth" reads as 592; the other defaults are spelled
    // out here.
    static const std::vector<Binding> all = {
        integerKey(m, QStringLiteral("FenTop"),
                   field(&StoredSettings::composer, &ComposerSettings::top), defaults.composer.top),
        integerKey(m, QStringLiteral("FenLeft"),
                   field(&StoredSettings::composer, &ComposerSettings::left),
                   defaults.composer.left),
        flagKey(m, QStringLiteral("urgent"),
                field(&StoredSettings::composer, &ComposerSettings::urgent), false),
        flagKey(m, QStringLiteral("cache"),
                field(&StoredSettings::composer, &ComposerSettings::hideRecipients), false),
        flagKey(m, QStringLiteral("VireSignature"),
                field(&StoredSettings::composer, &ComposerSettings::hideSignature), false),
        textKey(m, QStringLiteral("De"),
                field(&StoredSettings::mail, &MailSettings::senderAddress)),
        textKey(m, QStringLiteral("Nom"), field(&StoredSettings::mail, &MailSettings::senderName)),
        textKey(m, QStringLiteral("a"),
                field(&StoredSettings::composer, &ComposerSettings::address)),
        textKey(m, QStringLiteral("sujet"),
                field(&StoredSettings::composer, &ComposerSettings::text)),
        integerKey(m, kSmtpAccessKey, field(&StoredSettings::mail, &MailSettings::smtpAccess), 0),
        integerKey(m, QStringLiteral("jeucars"),
                   field(&StoredSettings::mail, &MailSettings::charsetIndex), 0),
        textKey(m, QStringLiteral("SMTP Server"),
                field(&StoredSettings::mail, &MailSettings::smtpServer)),
        textKey(m, QStringLiteral("SMTPId"), field(&StoredSettings::mail, &MailSettings::smtpUser)),
        passwordKey(QStringLiteral("SMTPp"),
                    field(&StoredSettings::mail, &MailSettings::smtpPassword),
                    scrambling::kSmtpSeed),
        textKey(m, QStringLiteral("POP3 Server"),
                field(&StoredSettings::mail, &MailSettings::pop3Server)),
        textKey(m, QStringLiteral("POP3Id"), field(&StoredSettings::mail, &MailSettings::pop3User)),
        passwordKey(QStringLiteral("POP3p"),
                    field(&StoredSettings::mail, &MailSettings::pop3Password),
                    scrambling::kPop3Seed),
        flagKey(m, QStringLiteral("confirmer"),
                field(&StoredSettings::mail, &MailSettings::confirmBeforeSending), true),

        flagKey(r, QStringLiteral("SupprAuto"),
                field(&StoredSettings::desk, &DeskSettings::deleteOnServer), false),
        integerKey(r, QStringLiteral("FenTop"), field(&StoredSettings::desk, &DeskSettings::top),
                   defaults.desk.top),
        integerKey(r, QStringLiteral("FenLeft"), field(&StoredSettings::desk, &DeskSettings::left),
                   defaults.desk.left),
        integerKey(r, QStringLiteral("FenWidth"),
                   field(&StoredSettings::desk, &DeskSettings::width), defaults.desk.width),
        integerKey(r, QStringLiteral("FenHeight"),
                   field(&StoredSettings::desk, &DeskSettings::height), defaults.desk.height),
        integerKey(r, QStringLiteral("AutoRecup"),
                   field(&StoredSettings::desk, &DeskSettings::periodMinutes), 0),
        flagKey(r, QStringLiteral("AnnounceNew"),
                field(&StoredSettings::mail, &MailSettings::announceArrivals), true),
    };
    return all;
}

// The sign-in of one server, its keys named after the protocol ("SMTP issuer"). A server that
// logs in with a password, as every one did before, adds nothing to a file that holds nothing
// of it.
Binding signInKeys(const QString& protocol, SignInSettings MailSettings::*server) {
    // For the protocol "SMTP", "issuer" becomes "SMTP issuer".
    const auto key = [protocol](const char* name) {
        return protocol + QLatin1Char(' ') + QLatin1String(name);
    };
    using Text = QString SignInSettings::*;
    // The lambdas below capture this list by value and so keep their own copies after the function
    // returns.
    const std::vector<std::pair<QString, Text>> texts = {
        {key("issuer"), &SignInSettings::issuer},
        {key("client id"), &SignInSettings::clientId},
        {key("client secret"), &SignInSettings::clientSecret},
        {key("scopes"), &SignInSettings::scopes},
        {key("token command"), &SignInSettings::tokenCommand}};
    const QString kindKey = key("sign-in");
    return {[=](const ProfileFile& file, StoredSettings& s) {
                SignInSettings& signIn = s.mail.*server;
                // A missing key gives an empty word, which signInKindOfKey turns into a password
                // log-in.
                signIn.kind = signInKindOfKey(file.readString(kSignInSection, kindKey, QString()));
                for (const auto& [name, member] : texts)
                    signIn.*member = file.readString(kSignInSection, name, QString());
            },
            [=](ProfileFile& file, StoredSettings& s) {
                const SignInSettings& signIn = s.mail.*server;
                // No value holds a line break: the default tells a missing key.
                const QString absent = QStringLiteral("\n");
                // Both conditions are needed. Once the file holds a kind, even default settings
                // are written: going back from "oauth" to a password must replace the old word and
                // empty the old texts, or the next run would read the OAuth sign-in again. A
                // password log-in with, say, an issuer typed in is not default and is written too.
                if (signIn == SignInSettings() &&
                    file.readString(kSignInSection, kindKey, absent) == absent)
                    return;
                file.writeString(kSignInSection, kindKey, signInKindKey(signIn.kind));
                for (const auto& [name, member] : texts)
                    file.writeString(kSignInSection, name, signIn.*member);
            },
            [=](StoredSettings& a, StoredSettings& b) { return a.mail.*server == b.mail.*server; }};
}

// The keys of the section "SignIn", after all others.
const std::vector<Binding>& signInBindings() {
    static const std::vector<Binding> all = {
        signInKeys(QStringLiteral("SMTP"), &MailSettings::smtpSignIn),
        signInKeys(QStringLiteral("POP3"), &MailSettings::pop3SignIn)};
    return all;
}

}  // namespace

// All keys are read from one snapshot, so the values belong to the same state of the file.
StoredSettings readSettings(const ProfileFile& file) {
    const ProfileFile once = file.snapshot();
    StoredSettings settings;
    for (const Binding& binding : bindings()) binding.read(once, settings);
    for (const Binding& binding : signInBindings()) binding.read(once, settings);
    return settings;
}

void writeSettings(ProfileFile& file, const StoredSettings& settings) {
    StoredSettings values = settings;
    file.update([&](ProfileFile& current) {
        for (const Binding& binding : bindings()) binding.write(current, values);
        for (const Binding& binding : signInBindings()) binding.write(current, values);
    });
}

// Only `mail` is filled in; the composer and desk parts hold defaults, which must not reach the
// file. That holds because the sign-in bindings touch nothing but `mail`. Adding bindings() here
// would overwrite the user's other settings.
void writeSignIns(ProfileFile& file, const MailSettings& mail) {
    StoredSettings values;
    values.mail = mail;
    file.update([&](ProfileFile& current) {
        current.writeInteger(kMessageSection, kSmtpAccessKey, mail.smtpAccess);
        for (const Binding& binding : signInBindings()) binding.write(current, values);
    });
}

// Compares `before` with `after`, not with the file: a key equal in both is left alone even if the
// file now holds something else. Sign-ins are not looked at here; they are written by
// writeSettings and writeSignIns.
void writeChangedSettings(ProfileFile& file, const StoredSettings& before,
                          const StoredSettings& after) {
    StoredSettings old = before;
    StoredSettings values = after;
    file.update([&](ProfileFile& current) {
        for (const Binding& binding : bindings())
            if (!binding.same(old, values)) binding.write(current, values);
    });
}

// The list has `count` entries whatever the file holds; -1 marks a missing width, which 0 could
// not tell from a stored one.
QList<int> readColumnWidths(const ProfileFile& file, int count) {
    QList<int> widths;
    for (int column = 1; column <= count; ++column)
        widths << file.readInteger(kColumnsSection, columnWidthKey(column), -1);
    return widths;
}

// Keys count from 1 and the list from 0: widths[0] goes to "postab1". A shorter list than before
// leaves the higher keys as they were.
void writeColumnWidths(ProfileFile& file, const QList<int>& widths) {
    for (int column = 1; column <= widths.size(); ++column)
        file.writeInteger(kColumnsSection, columnWidthKey(column), widths[column - 1]);
}
