#include <gtest/gtest.h>

#include "core/MailSettings.h"
#include "core/ProfileFile.h"
#include "core/StoredSettings.h"
#include "tests/cli/VelkinProcess.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WindowSetFixture.h"

namespace {

const QString kUnknownServer = QStringLiteral("nohost.invalid");
const QString kNotFound = QStringLiteral("Cannot find the server \"nohost.invalid\".");

}  // namespace

// Every command meets a server name that is not found the same way: the name in the text and the
// status 68. The names are made unknown by a library preloaded into the program, so no lookup
// leaves the machine.
class UnknownHost : public DataFolderFixture {
protected:
    void SetUp() override {
        DataFolderFixture::SetUp();
        StoredSettings settings;
        settings.mail.senderAddress = QStringLiteral("alice@velkin.test");
        settings.mail.smtpServer = kUnknownServer;
        settings.mail.pop3Server = kUnknownServer + QStringLiteral(":995");
        settings.mail.pop3User = QStringLiteral("alice");
        settings.mail.pop3Password = QStringLiteral("not-asked");
        ProfileFile file(dataFile(QStringLiteral("velkin.ini")));
        writeSettings(file, settings);
    }

    VelkinRun run(const QStringList& arguments) {
        // The preloaded library comes before the sanitizer's runtime in a sanitizer build.
        const QString sanitizerOptions = qEnvironmentVariable("ASAN_OPTIONS");
        return runVelkin(
            QStringList{QStringLiteral("--data-dir"), dataDir.path()} + arguments,
            {QStringLiteral("LD_PRELOAD=" VELKIN_UNKNOWN_HOSTS_LIBRARY),
             QStringLiteral("ASAN_OPTIONS=") + sanitizerOptions +
                 QStringLiteral(":verify_asan_link_order=0"),
             QStringLiteral("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/velkin-test-bus")});
    }
};

TEST_F(UnknownHost, EveryCommandNamesTheServerAndExits68) {
    const struct {
        const char* name;
        QStringList arguments;
        bool onStandardOutput;  // the check reports there; the others say it on standard error
    } rows[] = {
        {"send", {"send", "bob@velkin.test", "--", "hi"}, false},
        {"fetch", {"fetch"}, false},
        {"check", {"check"}, true},
        {"check of the given servers", {"check", "--smtp", "nohost.invalid:587"}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const VelkinRun result = run(row.arguments);
        EXPECT_EQ(result.exitCode, 68) << result.err.toStdString();
        EXPECT_TRUE((row.onStandardOutput ? result.out : result.err).contains(kNotFound))
            << "out: " << result.out.toStdString() << "\nerr: " << result.err.toStdString();
        EXPECT_FALSE((result.out + result.err).contains(QStringLiteral("Erreur de socket")));
    }
}

// The check says what to look at, and does not try the other ports of a host it cannot find.
TEST_F(UnknownHost, TheCheckAdvisesOnTheNameAlone) {
    const VelkinRun result = run({QStringLiteral("check")});
    EXPECT_TRUE(result.out.contains(QStringLiteral("check the host name of the SMTP server")))
        << result.out.toStdString();
    EXPECT_TRUE(result.out.contains(QStringLiteral("check the host name of the POP3 server")))
        << result.out.toStdString();
    EXPECT_FALSE(result.out.contains(QStringLiteral(":465"))) << result.out.toStdString();
    EXPECT_FALSE(result.out.contains(QStringLiteral("nothing answers")))
        << result.out.toStdString();
}
