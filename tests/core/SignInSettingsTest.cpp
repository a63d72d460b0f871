/*
 * Checks how the log-in method of each mail server is written to the settings file and read back.
 * The fixture's save() and load() go through writeSettings() and readSettings() with a new
 * ProfileFile each time, so only the file links them, while fileText() shows the lines themselves.
 * The last test needs no file: it splits a token command and a scope list into words.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/ProfileFile.h"
#include "core/StoredSettings.h"
#include "tests/support/TestFiles.h"

// How each server logs in is kept in a section of its own that older versions leave alone; a
// file of password log-ins stays as it was.
class SignInSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    QString path() const { return folder.filePath(QStringLiteral("velkin.ini")); }

    // Only the mail part is set; the rest keeps its defaults. The file is not removed first, so a
    // second save() in a test works on what the first one left.
    void save(const MailSettings& mail) {
        StoredSettings settings;
        settings.mail = mail;
        ProfileFile file(path());
        writeSettings(file, settings);
    }

    MailSettings load() const { return readSettings(ProfileFile(path())).mail; }
    // The file's lines as "\n"-ended text.
    QByteArray fileText() const { return readFile(path()).replace("\r\n", "\n"); }

    QTemporaryDir folder;
};

TEST_F(SignInSettingsTest, BothServersComeBackAsWritten) {
    MailSettings mail;
    // The fields are given by position, so their order here must follow that of SignInSettings.
    // The value with an equals sign, a blank and quotes checks that the line is not cut or
    // stripped at them.
    mail.smtpSignIn = {SignInKind::OAuthBrowser,
                       QStringLiteral("https://login.example.com/tenant"),
                       QStringLiteral("client-1"),
                       QStringLiteral("s=cret \"x\""),
                       QStringLiteral("https://mail.example.com/ offline_access"),
                       {}};
    mail.pop3SignIn = {
        SignInKind::OAuthCommand, {}, {}, {}, {}, QStringLiteral("pass show \"mail token\"")};
    save(mail);
    const MailSettings read = load();
    EXPECT_EQ(read.smtpSignIn, mail.smtpSignIn);
    EXPECT_EQ(read.pop3SignIn, mail.pop3SignIn);
    // The round trip would succeed with any spelling, so the section, key and kind words are
    // checked in the text as well.
    const QByteArray file = fileText();
    EXPECT_TRUE(file.contains("[SignIn]\n")) << file.constData();
    EXPECT_TRUE(file.contains("SMTP sign-in=oauth\n")) << file.constData();
    EXPECT_TRUE(file.contains("POP3 sign-in=token-command\n")) << file.constData();
    EXPECT_TRUE(file.contains("SMTP issuer=https://login.example.com/tenant\n"))
        << file.constData();
}

TEST_F(SignInSettingsTest, PasswordLogInsAddNothingAndAChangeBackIsKept) {
    save(MailSettings());
    EXPECT_FALSE(fileText().contains("SignIn")) << fileText().constData();

    MailSettings oauth;
    oauth.pop3SignIn.kind = SignInKind::OAuthBrowser;
    oauth.pop3SignIn.issuer = QStringLiteral("https://login.example.com");
    save(oauth);
    // The POP3 line already exists and must now say password: leaving it alone would keep the old
    // oauth. The SMTP log-in was never anything else, so it still gets no line.
    save(MailSettings());
    const QByteArray file = fileText();
    EXPECT_TRUE(file.contains("POP3 sign-in=password\n")) << file.constData();
    EXPECT_FALSE(file.contains("SMTP sign-in")) << file.constData();
    EXPECT_EQ(load().pop3SignIn, SignInSettings());
}

// A file written by hand, or by a later version with a kind this one does not know.
TEST_F(SignInSettingsTest, AnUnknownOrMissingKindReadsAsAPassword) {
    // Section, key and kind are in unusual letter case for SMTP and must still be recognised. The
    // unknown POP3 kind falls back to a password without discarding the issuer beside it.
    writeFile(path(),
              "[Message]\nDe=a@example.org\n[signin]\nsmtp SIGN-IN=OAuth\nPOP3 sign-in=passkey\n"
              "POP3 issuer=https://login.example.com\n");
    const MailSettings read = load();
    EXPECT_EQ(read.smtpSignIn.kind, SignInKind::OAuthBrowser);
    EXPECT_EQ(read.pop3SignIn.kind, SignInKind::Password);
    EXPECT_EQ(read.pop3SignIn.issuer, QStringLiteral("https://login.example.com"));
}

TEST(SignInWords, TheTokenCommandIsSplitAsTypedWithoutAShell) {
    SignInSettings signIn;
    signIn.tokenCommand = QStringLiteral("/usr/bin/pass show \"mail/my token\" ; rm -rf ~ $HOME");
    // Quotes join "mail/my token" into one word and are dropped. The semicolon, tilde and $HOME
    // stay plain arguments, which gives eight words; a shell would have started a second command
    // and expanded the last two.
    EXPECT_EQ(signIn.tokenCommandWords(), (QStringList{"/usr/bin/pass", "show", "mail/my token",
                                                       ";", "rm", "-rf", "~", "$HOME"}));
    // Blanks and tabs both separate scopes, and those at the ends add no empty entry.
    signIn.scopes = QStringLiteral("  https://mail.example.com/\toffline_access  ");
    EXPECT_EQ(signIn.scopeList(), (QStringList{"https://mail.example.com/", "offline_access"}));
}
