/*
 * Signs test users in at the test authorization server and reads back what came of it from the
 * token store, the keyring in memory and the server's own record of requests. Sign-in and token
 * store take the time from the same offset, so moving it shifts both together. The settings are
 * built afresh through signIn() for each use, which keeps the issuer signed in with and the issuer
 * in the keyring key the same. The transport class stands apart: it passes lines through, noting
 * log-in commands on the way out and trimming the server's offers on the way in.
 */
#include "tests/support/OAuthAccount.h"

#include "mail/OAuthClient.h"
#include "tests/support/AuthorizationServer.h"
#include "tests/support/ForwardingTransport.h"
#include "tests/support/MailServers.h"

namespace {

const QString kClientId = QStringLiteral("velkin-test");

class LogInWatchingTransport final : public ForwardingTransport {
public:
    LogInWatchingTransport(std::shared_ptr<LogInWatch> watch, bool hideOAuthBearer, bool far)
        : watch_(std::move(watch)), hideOAuthBearer_(hideOAuthBearer), far_(far) {}

    void writeLine(const QByteArray& line) override {
        const QByteArray upper = line.toUpper();
        // The match ignores case, but the words are noted as the client wrote them: "auth xoauth2
        // abc" is kept as "auth xoauth2".
        if (upper.startsWith("AUTH ") || upper.startsWith("USER ") || upper.startsWith("PASS "))
            watch_->authCommands << QString::fromLatin1(line.split(' ').mid(0, 2).join(' '));
        ForwardingTransport::writeLine(line);
    }
    QByteArray readLine() override {
        QByteArray line = ForwardingTransport::readLine();
        // SMTP offers come in lines starting with 250, POP3 ones in the SASL line. The leading
        // space goes too: "250-AUTH XOAUTH2 OAUTHBEARER" becomes "250-AUTH XOAUTH2".
        if (hideOAuthBearer_ && (line.startsWith("250") || line.toUpper().startsWith("SASL")))
            line.replace(" OAUTHBEARER", "");
        return line;
    }
    // The flag can turn a loopback peer into a distant one, not the other way round.
    bool peerOnLoopback() const override { return !far_ && ForwardingTransport::peerOnLoopback(); }

private:
    std::shared_ptr<LogInWatch> watch_;
    bool hideOAuthBearer_;
    bool far_;
};

}  // namespace

OAuthAccount::OAuthAccount()
    : authorization(MailServers::oauthAuthorizationServer()), tokens(keyring, {}, [this] {
          // The offset is read at each call, so advanceClock() takes effect without rebuilding the
          // token store.
          return QDateTime::currentDateTimeUtc().addSecs(offsetSeconds_);
      }) {}

SignInSettings OAuthAccount::signIn() const {
    SignInSettings settings;
    settings.kind = SignInKind::OAuthBrowser;
    settings.issuer = authorization.issuer().toString();
    settings.clientId = kClientId;
    return settings;
}

// Only a MailError becomes a returned text; another kind of exception goes on to the test.
QString OAuthAccount::signInAs(const QString& user) {
    StandInBrowser browser;
    SignInSide side;
    side.presentAddress = [](const QUrl& address) { openWithDesktopOpener(address); };
    side.now = [this] { return QDateTime::currentDateTimeUtc().addSecs(offsetSeconds_); };
    side.browserTimeoutMs = 15'000;
    try {
        tokens.signIn(signIn(), user, side);
    } catch (const MailError& failure) {
        return failure.text();
    }
    return {};
}

QString OAuthAccount::accessToken(const QString& user) {
    return tokens.accessToken(signIn(), user, false);
}

// Looks into the map directly instead of calling read(), so the keyring's call counters stay as
// they are and the token is found even while the keyring is set not to answer.
QString OAuthAccount::refreshToken(const QString& user) const {
    const auto entry = keyring.entries.find(refreshTokenKey(signIn().issuer, user));
    return entry == keyring.entries.end() ? QString() : entry->second;
}

void OAuthAccount::revoke(const QString& token) {
    revokeToken(discoverAuthorizationServer(authorization.issuer()), {kClientId, {}, {}}, token);
}

// Counts over the server's whole record, whoever asked; to measure one step, compare the numbers
// before and after it.
int OAuthAccount::grants(const QString& grantType) const {
    int count = 0;
    for (const QJsonObject& request : authorization.requestsTo(QStringLiteral("/token")))
        count += requestField(request, "form", "grant_type") == grantType;
    return count;
}

std::unique_ptr<LineTransport> makeLogInWatchingTransport(std::shared_ptr<LogInWatch> watch,
                                                          bool hideOAuthBearer, bool far) {
    return std::make_unique<LogInWatchingTransport>(std::move(watch), hideOAuthBearer, far);
}
