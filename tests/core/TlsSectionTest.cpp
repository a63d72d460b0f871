/*
 * Checks the TLS section of the settings file, which keeps one line per server: reached over TLS,
 * a trusted certificate's fingerprint, or consent to log in in the clear. One table gives file
 * contents and the TlsRecord they must read as; another runs writes on a file and compares its
 * bytes. The last test mixes these writes with writeSettings() to show that the two leave each
 * other's lines alone.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>

#include "core/ProfileFile.h"
#include "core/StoredSettings.h"
#include "core/TlsSection.h"
#include "tests/support/TestFiles.h"

namespace {

const QString kFingerprint = QStringLiteral("AB:CD:EF:01");
const QString kOtherFingerprint = QStringLiteral("12:34:56:78");

class TlsSectionTest : public ::testing::Test {
protected:
    QString path() const { return dir_.filePath(QStringLiteral("velkin.ini")); }

    QTemporaryDir dir_;
};

}  // namespace

// Stands outside the unnamed namespace because GoogleTest finds it through the namespace of
// TlsRecord. A failed comparison then shows text such as: reached trusting "AB:CD:EF:01".
void PrintTo(const TlsRecord& record, std::ostream* out) {
    *out << (record.reachedOverTls ? "reached" : "not reached") << " trusting \""
         << record.trustedFingerprint.toStdString() << '"'
         << (record.clearLogInAllowed ? ", log-in in the clear allowed" : "");
}

TEST_F(TlsSectionTest, ReadsWhatTheLineOfAServerSays) {
    struct Case {
        const char* name;
        QByteArray file;
        const char* endpoint;
        TlsRecord expected;
    };
    // An empty expected record means not reached, no fingerprint and no consent. The whole
    // endpoint is the key, port included, so a line for port 465 says nothing about 587. A
    // fingerprint also counts as reached over TLS, whereas a consent does not.
    const Case cases[] = {
        {"no file", "<none>", "smtp.example.org:465", {}},
        {"no section", "[Message]\r\nDe=a@b\r\n", "smtp.example.org:465", {}},
        {"another server", "[TLS]\r\nHost pop.example.org:995=TLS\r\n", "smtp.example.org:465", {}},
        {"another port of the same host",
         "[TLS]\r\nHost smtp.example.org:465=TLS\r\n",
         "smtp.example.org:587",
         {}},
        {"reached over TLS",
         "[TLS]\r\nHost smtp.example.org:465=TLS\r\n",
         "smtp.example.org:465",
         {true, {}}},
        {"any letter case",
         "[tls]\r\nhost SMTP.example.org:465=tls\r\n",
         "smtp.example.org:465",
         {true, {}}},
        {"a trusted certificate",
         "[TLS]\r\nHost smtp.example.org:465=AB:CD:EF:01\r\n",
         "smtp.example.org:465",
         {true, kFingerprint}},
        {"a log-in in the clear allowed",
         "[TLS]\r\nHost mail.example.net:25=clear\r\n",
         "mail.example.net:25",
         {false, {}, true}},
        {"an IPv6 address in brackets",
         "[TLS]\r\nHost [2001:db8::1]:995=TLS\r\n",
         "[2001:db8::1]:995",
         {true, {}}},
        {"a second section TLS, as a hand-edited file may hold",
         "[TLS]\r\nHost pop.example.org:995=TLS\r\n[Message]\r\nDe=a@b\r\n[TLS]\r\nHost "
         "smtp.example.org:465=TLS\r\n",
         "smtp.example.org:465",
         {true, {}}},
        {"after a UTF-8 byte-order mark",
         "\xEF\xBB\xBF[TLS]\r\nHost smtp.example.org:465=TLS\r\n",
         "smtp.example.org:465",
         {true, {}}},
        {"a line emptied by hand",
         "[TLS]\r\nHost smtp.example.org:465=\r\n",
         "smtp.example.org:465",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file of the previous case must go first, or the case without a file would read it.
        QFile::remove(path());
        if (c.file != "<none>") writeFile(path(), c.file);
        EXPECT_EQ(readTlsRecord(ProfileFile(path()), QString::fromLatin1(c.endpoint)), c.expected);
    }
}

TEST_F(TlsSectionTest, WritesOneLinePerServerAndKeepsATrustedCertificate) {
    using Write = std::function<void(ProfileFile&)>;
    // These helpers only build the writes; they run later, in the loop below. The captured
    // endpoint is a pointer, which stays valid because the table passes string literals.
    const auto remember = [](const char* endpoint) {
        return Write([=](ProfileFile& f) { rememberTls(f, QString::fromLatin1(endpoint)); });
    };
    const auto allowClear = [](const char* endpoint) {
        return Write([=](ProfileFile& f) { allowClearLogIn(f, QString::fromLatin1(endpoint)); });
    };
    const auto trust = [](const char* endpoint, const QString& fingerprint) {
        // Capturing by value copies the fingerprint itself, although the parameter is a reference,
        // so the stored write does not depend on the caller's string.
        return Write([=](ProfileFile& f) {
            trustCertificate(f, QString::fromLatin1(endpoint), fingerprint);
        });
    };
    struct Case {
        const char* name;
        QByteArray before;
        QList<Write> writes;
        QByteArray after;
    };
    // The order of the writes decides these cases. CLEAR gives way to TLS, and TLS to a
    // fingerprint, but not the reverse: after remember, allowClear leaves TLS, and after trust,
    // remember leaves AB:CD:EF:01. Only another trust replaces a fingerprint here. Whatever the
    // order, the server keeps a single line.
    const Case cases[] = {
        {"a fresh file",
         "",
         {remember("smtp.example.org:465")},
         "[TLS]\r\nHost smtp.example.org:465=TLS\r\n"},
        {"after the other sections, which stay byte for byte",
         "[Message]\r\nDe=a@b\r\n[Receptionen.]\r\nSupprAuto=1\r\n",
         {remember("[2001:db8::1]:995")},
         "[Message]\r\nDe=a@b\r\n[Receptionen.]\r\nSupprAuto=1\r\n[TLS]\r\n"
         "Host [2001:db8::1]:995=TLS\r\n"},
        {"remembered twice, one line",
         "",
         {remember("smtp.example.org:465"), remember("smtp.example.org:465")},
         "[TLS]\r\nHost smtp.example.org:465=TLS\r\n"},
        {"two servers",
         "",
         {remember("smtp.example.org:465"), remember("pop.example.org:110")},
         "[TLS]\r\nHost smtp.example.org:465=TLS\r\nHost pop.example.org:110=TLS\r\n"},
        {"trust replaces the mark",
         "",
         {remember("smtp.example.org:465"), trust("smtp.example.org:465", kFingerprint)},
         "[TLS]\r\nHost smtp.example.org:465=AB:CD:EF:01\r\n"},
        {"a later mark keeps the trusted certificate",
         "",
         {trust("smtp.example.org:465", kFingerprint), remember("smtp.example.org:465")},
         "[TLS]\r\nHost smtp.example.org:465=AB:CD:EF:01\r\n"},
        {"a log-in in the clear allowed",
         "",
         {allowClear("mail.example.net:25")},
         "[TLS]\r\nHost mail.example.net:25=CLEAR\r\n"},
        {"TLS found later replaces the consent",
         "",
         {allowClear("mail.example.net:25"), remember("mail.example.net:25")},
         "[TLS]\r\nHost mail.example.net:25=TLS\r\n"},
        {"no consent for a server with TLS",
         "",
         {remember("mail.example.net:25"), allowClear("mail.example.net:25")},
         "[TLS]\r\nHost mail.example.net:25=TLS\r\n"},
        {"trusting another certificate replaces the first",
         "",
         {trust("smtp.example.org:465", kFingerprint),
          trust("smtp.example.org:465", kOtherFingerprint)},
         "[TLS]\r\nHost smtp.example.org:465=12:34:56:78\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the previous case's file, so no removal is needed. It must come before the
        // ProfileFile is used, as that works on the same path.
        writeFile(path(), c.before);
        ProfileFile file(path());
        // All writes of a case go through one ProfileFile, so a later one must take account of
        // what an earlier one stored.
        for (const Write& write : c.writes) write(file);
        // Compares bytes rather than records, which also catches a duplicate line, a changed line
        // ending or damage to another section.
        EXPECT_EQ(readFile(path()), c.after);
    }
}

// The section lives beside the keys the close writes: neither undoes the other.
TEST_F(TlsSectionTest, SurvivesTheSettingsSaveAndLeavesItsKeysAlone) {
    StoredSettings settings;
    settings.mail.smtpServer = QStringLiteral("smtps://smtp.example.org");
    settings.mail.smtpPassword = QStringLiteral("secret");
    settings.composer.text = QStringLiteral("hello");
    ProfileFile file(path());
    writeSettings(file, settings);
    // Taken before the first TLS write, so that the next comparison proves the section was added
    // at the end and no earlier byte changed.
    const QByteArray settingsOnly = readFile(path());

    rememberTls(file, QStringLiteral("smtp.example.org:465"));
    trustCertificate(file, QStringLiteral("pop.example.org:995"), kFingerprint);
    const QByteArray section =
        "[TLS]\r\nHost smtp.example.org:465=TLS\r\nHost pop.example.org:995=AB:CD:EF:01\r\n";
    EXPECT_EQ(readFile(path()), settingsOnly + section);

    // A changed value makes the second save alter the file, so it has a chance to disturb the
    // section.
    settings.composer.text = QStringLiteral("changed");
    writeSettings(file, settings);
    const QString freshPath = dir_.filePath(QStringLiteral("fresh.ini"));
    // Saving the same settings to a new file gives the expected bytes without spelling them out.
    // The old file must equal these plus the section, so the save neither moved nor rewrote it.
    ProfileFile fresh(freshPath);
    writeSettings(fresh, settings);
    EXPECT_EQ(readFile(path()), readFile(freshPath) + section);
    EXPECT_EQ(readTlsRecord(file, QStringLiteral("pop.example.org:995")),
              (TlsRecord{true, kFingerprint}));
}
