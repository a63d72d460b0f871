/*
 * Drives the OAuth sign-in against a TestAuthorizationServer: finding its metadata, getting tokens
 * through the browser or another device, then refreshing, revoking and keeping them. The current
 * time and the user's part come in from the tests, through arguments and the callbacks of
 * SignInSide, so expiry times can be checked exactly. A flow starts the server, discovers its
 * metadata, signs in, and then compares the requests the server recorded with what the client
 * should have sent. Tests that go through the browser set up a StandInBrowser first, because
 * browserSide() hands the address to the desktop opener.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QTimeZone>
#include <QUrlQuery>
#include <thread>

#include "core/RefreshTokenKeeper.h"
#include "mail/LoopbackRedirect.h"
#include "mail/OAuthSasl.h"
#include "mail/OAuthSignIn.h"
#include "mail/OAuthTokenSource.h"
#include "tests/support/AuthorizationServer.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/MemoryKeyring.h"
#include "tests/support/QtPrinters.h"

namespace {

const QString kUser = QStringLiteral("alice@velkin.test");
// A fixed moment given as the current time, so that an expiry is an exact sum, such as kNow plus
// 3600 s.
const QDateTime kNow(QDate(2025, 3, 5), QTime(14, 7, 9), Qt::UTC);

// The scopes are a list here and travel joined by a space: the authorize request must show "mail
// offline".
OAuthClientId testClient() {
    return {QStringLiteral("velkin-test"),
            QString(),
            {QStringLiteral("mail"), QStringLiteral("offline")}};
}

// The browser's sign-in, the stand-in browser approving at once.
SignInSide browserSide() {
    SignInSide side;
    // A failed ASSERT_TRUE leaves only this lambda: the test is marked as failed, but signIn
    // itself goes on.
    side.presentAddress = [](const QUrl& address) { ASSERT_TRUE(openWithDesktopOpener(address)); };
    side.now = [] { return kNow; };
    side.browserTimeoutMs = 15'000;
    return side;
}

// Works out the S256 challenge of PKCE apart from the program: the SHA-256 of the verifier in
// URL-safe base64 without padding. The 32 bytes of the hash give 43 characters.
QString base64UrlSha256(const QString& text) {
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Signs in through the browser and returns the tokens.
OAuthTokens signInAs(const TestAuthorizationServer& server, const QString& user) {
    // Discovers the metadata anew at each call, so the server also records that request; the tests
    // pick theirs out by path.
    const AuthorizationServer metadata = discoverAuthorizationServer(server.issuer());
    return signIn(metadata, {testClient(), user}, browserSide());
}

}  // namespace

TEST(SignIn, FindsTheMetadataByEitherWellKnownAddress) {
    struct Row {
        const char* name;
        QStringList options;
        QStringList pathsAsked;
        QString error;
    };
    // The second address is asked only after the first has failed, so the paths asked are part of
    // what a row expects. When both are missing, the error names the issuer and the status.
    const std::vector<Row> rows = {
        {"RFC 8414 first", {}, {"/.well-known/oauth-authorization-server"}, {}},
        {"OpenID discovery when the first is missing",
         {"--without", "rfc8414"},
         {"/.well-known/oauth-authorization-server", "/.well-known/openid-configuration"},
         {}},
        {"neither",
         {"--without", "rfc8414", "--without", "openid"},
         {"/.well-known/oauth-authorization-server", "/.well-known/openid-configuration"},
         "%1 publishes no authorization server metadata (HTTP status 404)."},
    };
    for (const Row& row : rows) {
        TestAuthorizationServer server(row.options);
        ASSERT_TRUE(server.started());
        QString error;
        try {
            const AuthorizationServer metadata = discoverAuthorizationServer(server.issuer());
            EXPECT_EQ(metadata.tokenEndpoint, QUrl(server.issuer().toString() + "/token"))
                << row.name;
            EXPECT_TRUE(metadata.offersDeviceFlow()) << row.name;
        } catch (const OAuthError& failure) {
            error = failure.text();
        }
        // The issuer's address is known only once the server runs. arg() is kept from the empty
        // string, which has no %1 to replace and would make Qt print a warning.
        const QString expected =
            row.error.isEmpty() ? QString() : row.error.arg(server.issuer().toString());
        EXPECT_EQ(error, expected) << row.name;
        QStringList asked;
        // Takes the path of each recorded request in order, so a repeated or needless one fails
        // the comparison too.
        for (const QJsonObject& request : server.requests())
            asked.append(request.value(QLatin1String("path")).toString());
        EXPECT_EQ(asked, row.pathsAsked) << row.name;
    }
}

TEST(SignIn, RefusesAnIssuerInTheClearBeyondLoopback) {
    try {
        // No server is started for this address: the refusal has to come from its form, as a
        // failed connection would give another text.
        discoverAuthorizationServer(QUrl(QStringLiteral("http://login.velkin.test/")));
        FAIL() << "no error";
    } catch (const OAuthError& failure) {
        EXPECT_EQ(failure.text(), QStringLiteral("The issuer must be an https address without "
                                                 "query: http://login.velkin.test/"));
    }
}

TEST(SignIn, GetsTokensThroughTheBrowserWithPkce) {
    TestAuthorizationServer server;
    ASSERT_TRUE(server.started());
    StandInBrowser browser;
    const OAuthTokens tokens = signInAs(server, kUser);
    EXPECT_TRUE(tokens.accessToken.startsWith(QLatin1String("at-")));
    EXPECT_TRUE(tokens.refreshToken.startsWith(QLatin1String("rt-")));
    // Without --access-lifetime the server gives 3600 s, counted from the time that side.now
    // returns.
    EXPECT_EQ(tokens.expiresAt, kNow.addSecs(3600));

    const QList<QJsonObject> authorize = server.requestsTo(QStringLiteral("/authorize"));
    const QList<QJsonObject> token = server.requestsTo(QStringLiteral("/token"));
    // ASSERT rather than EXPECT, because the lists are indexed below and a missing entry must end
    // the test here.
    ASSERT_EQ(authorize.size(), 1);
    ASSERT_EQ(token.size(), 1);
    EXPECT_EQ(browser.opened().size(), 1);
    EXPECT_EQ(requestField(authorize[0], "query", "login_hint"), kUser);
    EXPECT_EQ(requestField(authorize[0], "query", "scope"), QStringLiteral("mail offline"));
    EXPECT_EQ(requestField(authorize[0], "query", "client_id"), QStringLiteral("velkin-test"));
    EXPECT_EQ(requestField(authorize[0], "query", "code_challenge_method"), QStringLiteral("S256"));
    EXPECT_GE(requestField(authorize[0], "query", "state").size(), 22);
    // The port is not known beforehand, so the test checks only that there is one and later that
    // the token request repeats the same address.
    const QUrl redirect(requestField(authorize[0], "query", "redirect_uri"));
    EXPECT_EQ(redirect.scheme(), QStringLiteral("http"));
    EXPECT_EQ(redirect.host(), QStringLiteral("127.0.0.1"));
    EXPECT_GT(redirect.port(), 0);
    // The exchange proves the verifier behind the challenge, over the same redirect address.
    const QString verifier = requestField(token[0], "form", "code_verifier");
    // A verifier of 43 characters is the shortest that PKCE allows.
    EXPECT_EQ(verifier.size(), 43);
    EXPECT_EQ(base64UrlSha256(verifier), requestField(authorize[0], "query", "code_challenge"));
    EXPECT_EQ(requestField(token[0], "form", "grant_type"), QStringLiteral("authorization_code"));
    EXPECT_EQ(requestField(token[0], "form", "redirect_uri"), redirect.toString());
    // Two sign-ins never share a verifier or a state.
    signInAs(server, kUser);
    // The server goes on recording across sign-ins: index 0 is the first one and index 1 the
    // second.
    const QList<QJsonObject> again = server.requestsTo(QStringLiteral("/authorize"));
    ASSERT_EQ(again.size(), 2);
    EXPECT_NE(requestField(again[1], "query", "state"), requestField(again[0], "query", "state"));
    EXPECT_NE(requestField(again[1], "query", "code_challenge"),
              requestField(again[0], "query", "code_challenge"));
}

TEST(SignIn, ReportsTheUsersRefusal) {
    TestAuthorizationServer server;
    ASSERT_TRUE(server.started());
    StandInBrowser browser;
    try {
        signInAs(server, QStringLiteral("refuses@velkin.test"));
        FAIL() << "no error";
    } catch (const OAuthError& failure) {
        // A refusal has a kind of its own, apart from SignInAgain, and its text carries both the
        // server's error code and its description.
        EXPECT_EQ(failure.kind(), OAuthError::Kind::Refused);
        EXPECT_EQ(failure.text(),
                  QStringLiteral("The sign-in was refused: access_denied: The user said no"));
    }
    // A refused sign-in has no code to exchange, so the token endpoint must not have been asked.
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/token")).isEmpty());
}

TEST(SignIn, TheLoopbackListenerTakesOnlyItsPathAndState) {
    LoopbackRedirect redirect;
    // The path to visit is read from the redirect address instead of being written out here, so
    // the test does not depend on how it is chosen.
    const QUrl base(redirect.redirectUri());
    EXPECT_EQ(base.host(), QStringLiteral("127.0.0.1"));
    struct Visit {
        QString pathAndQuery;
        int status;
    };
    // The 404s are, in turn, a foreign path, a wrong state, a missing state, and the right code
    // and state on a wrong path. The good visit stands last because it ends awaitCode; those
    // before it show that a refused visit does not end the wait.
    const QList<Visit> visits = {
        {QStringLiteral("/favicon.ico"), 404},
        {base.path() + QStringLiteral("?code=forged&state=other"), 404},
        {base.path() + QStringLiteral("?code=forged"), 404},
        {QStringLiteral("/elsewhere?code=c&state=expected"), 404},
        {base.path() + QStringLiteral("?code=the-code&state=expected"), 200},
    };
    QList<int> statuses;
    // awaitCode holds this thread until the right visit comes, so the visits have to be made from
    // another one.
    std::thread visitor([&] {
        for (const Visit& visit : visits) {
            HttpRequest request;
            request.url = QUrl(
                QStringLiteral("http://127.0.0.1:%1%2").arg(base.port()).arg(visit.pathAndQuery));
            statuses.append(sendHttpRequest(request).status);
        }
    });
    const QString code = redirect.awaitCode("expected", 10'000);
    // The visitor thread fills statuses, so the list may be read only after this join.
    visitor.join();
    EXPECT_EQ(code, QStringLiteral("the-code"));
    QList<int> expected;
    for (const Visit& visit : visits) expected.append(visit.status);
    EXPECT_EQ(statuses, expected);
}

TEST(SignIn, GivesUpWhenTheBrowserNeverComesBack) {
    LoopbackRedirect redirect;
    try {
        // Nobody visits the address, so the wait must end by itself after 300 ms, with the kind
        // that asks the user to start over.
        redirect.awaitCode("expected", 300);
        FAIL() << "no error";
    } catch (const OAuthError& failure) {
        EXPECT_EQ(failure.kind(), OAuthError::Kind::SignInAgain);
        EXPECT_EQ(failure.text(), QStringLiteral("No sign-in came back from the browser in "
                                                 "time: sign in again."));
    }
}

TEST(SignIn, OnAnotherDeviceWhereTheServerOffersNoBrowserSignIn) {
    // Leaves the authorization endpoint out of the metadata. That alone must lead signIn to the
    // device flow, as side.device keeps its default and no presentAddress is set.
    TestAuthorizationServer server({QStringLiteral("--no-browser")});
    ASSERT_TRUE(server.started());
    const AuthorizationServer metadata = discoverAuthorizationServer(server.issuer());
    EXPECT_FALSE(metadata.authorizationEndpoint.isValid());
    DeviceAuthorization shown;
    int waits = 0;
    SignInSide side;
    side.now = [] { return kNow; };
    // Kept outside the lambda, because the wait callback needs the address for the approval and
    // the checks below need the codes.
    side.presentDeviceCode = [&](const DeviceAuthorization& device) { shown = device; };
    // The user approves on the other device after the first poll.
    side.wait = [&](int seconds) {
        // The wait is checked and counted but not slept, so the polls follow each other at once.
        EXPECT_EQ(seconds, 1);
        // signIn waits before each poll. After wait 1 the poll finds no approval yet; wait 2
        // approves first, so the second poll gets the tokens: two waits and two polls.
        if (++waits == 2) {
            HttpRequest approval;
            approval.url = shown.verificationUriComplete;
            EXPECT_EQ(sendHttpRequest(approval).status, 200);
        }
        return true;
    };
    const OAuthTokens tokens = signIn(metadata, {testClient(), kUser}, side);
    EXPECT_EQ(shown.userCode, QStringLiteral("WDJB-MJHT"));
    EXPECT_EQ(shown.verificationUri, QUrl(server.issuer().toString() + "/device"));
    EXPECT_TRUE(tokens.accessToken.startsWith(QLatin1String("at-")));
    EXPECT_EQ(waits, 2);
    const QList<QJsonObject> polls = server.requestsTo(QStringLiteral("/token"));
    ASSERT_EQ(polls.size(), 2);
    for (const QJsonObject& poll : polls) {
        EXPECT_EQ(requestField(poll, "form", "grant_type"),
                  QStringLiteral("urn:ietf:params:oauth:grant-type:device_code"));
        // Both polls must carry the device code handed out at the start, not the user code shown
        // to the user.
        EXPECT_EQ(requestField(poll, "form", "device_code"), shown.deviceCode);
    }
}

// The way the sign-in takes, from the side's choice and what the server offers.
TEST(SignIn, TakesAnotherDeviceAsTheSideChoosesWhereTheServerOffersIt) {
    TestAuthorizationServer server;
    ASSERT_TRUE(server.started());
    const AuthorizationServer both = discoverAuthorizationServer(server.issuer());
    // The variants are copies of the real metadata with one endpoint blanked, which is how signIn
    // sees that a way is not offered.
    AuthorizationServer browserOnly = both;
    browserOnly.deviceAuthorizationEndpoint = QUrl();
    AuthorizationServer deviceOnly = both;
    deviceOnly.authorizationEndpoint = QUrl();
    const QString noDevice =
        QStringLiteral("%1 offers no sign-in from another device.").arg(server.issuer().toString());
    struct Row {
        SignInDevice device;
        // Refers to one of the three local objects above, which outlive the rows.
        const AuthorizationServer& server;
        // "browser", "device" or the text of the error expected.
        QString way;
    };
    // ThisOne prefers the browser and falls back on the device; AnotherWhereOffered prefers the
    // device and falls back on the browser. Another has no fallback: without a device endpoint it
    // fails, even though the browser is offered.
    const QList<Row> rows = {
        {SignInDevice::ThisOne, both, QStringLiteral("browser")},
        {SignInDevice::ThisOne, deviceOnly, QStringLiteral("device")},
        {SignInDevice::AnotherWhereOffered, both, QStringLiteral("device")},
        {SignInDevice::AnotherWhereOffered, browserOnly, QStringLiteral("browser")},
        {SignInDevice::Another, both, QStringLiteral("device")},
        {SignInDevice::Another, browserOnly, noDevice},
    };
    struct Shown {};  // ends the sign-in once its way is known
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.device));
        QString way;
        SignInSide side;
        side.device = row.device;
        side.now = [] { return kNow; };
        // Notes the way before throwing. The exception then passes out through signIn, so no
        // sign-in has to be completed for a row.
        side.presentAddress = [&way](const QUrl&) {
            way = QStringLiteral("browser");
            throw Shown{};
        };
        side.presentDeviceCode = [&way](const DeviceAuthorization&) {
            way = QStringLiteral("device");
            throw Shown{};
        };
        try {
            signIn(row.server, {testClient(), kUser}, side);
        } catch (const Shown&) {
        } catch (const MailError& failure) {
            // An error counts as the way taken, so an expected one and a surprising one meet the
            // same comparison below.
            way = failure.text();
        }
        EXPECT_EQ(way, row.way);
    }
}

TEST(SignIn, RefreshesAnExpiredAccessTokenAndKeepsTheRefreshTokenInTheKeyring) {
    // With 600 s, kNow + 500 leaves 100 s and kNow + 560 leaves 40 s, one on each side of the last
    // minute in which the source refreshes.
    TestAuthorizationServer server({QStringLiteral("--access-lifetime"), QStringLiteral("600")});
    ASSERT_TRUE(server.started());
    StandInBrowser browser;
    const AuthorizationServer metadata = discoverAuthorizationServer(server.issuer());
    const OAuthTokens first = signIn(metadata, {testClient(), kUser}, browserSide());
    MemoryKeyring keyring;
    RefreshTokenKeeper keeper(keyring);
    const QString key = refreshTokenKey(server.issuer().toString(), kUser);
    OAuthTokenSource source(metadata, testClient(), key, keeper);
    // adopt() passes the refresh token on to the keeper and reports where it ended up.
    EXPECT_EQ(source.adopt(first), RefreshTokenKeeper::Kept::InKeyring);
    EXPECT_EQ(keyring.entries[key], first.refreshToken);

    // Still valid well before the expiry: no request.
    EXPECT_EQ(source.accessToken(kNow.addSecs(500)), first.accessToken);
    // The one request is the code exchange of the sign-in; a refresh would make it two.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/token")).size(), 1);
    // Within the last minute: refreshed.
    const QString second = source.accessToken(kNow.addSecs(560));
    EXPECT_NE(second, first.accessToken);
    // The new lifetime counts from the moment of the refresh, 560 s after kNow, and not from the
    // old expiry at 600 s.
    EXPECT_EQ(source.expiresAt(), kNow.addSecs(560 + 600));
    const QList<QJsonObject> token = server.requestsTo(QStringLiteral("/token"));
    ASSERT_EQ(token.size(), 2);
    EXPECT_EQ(requestField(token[1], "form", "grant_type"), QStringLiteral("refresh_token"));
    EXPECT_EQ(requestField(token[1], "form", "refresh_token"), first.refreshToken);
    // The server gave no new refresh token: the old one stays.
    EXPECT_EQ(keyring.entries[key], first.refreshToken);

    // Another run of the program finds it in the keyring.
    RefreshTokenKeeper nextRun(keyring);
    // Shares only the keyring with the first source, as after a restart. It was given no tokens,
    // so it has to fetch the refresh token by the same key and trade it for an access token.
    OAuthTokenSource nextSource(metadata, testClient(), key, nextRun);
    EXPECT_TRUE(nextSource.accessToken(kNow).startsWith(QLatin1String("at-")));
}

TEST(SignIn, ARevokedRefreshTokenAsksToSignInAgain) {
    TestAuthorizationServer server;
    ASSERT_TRUE(server.started());
    StandInBrowser browser;
    const AuthorizationServer metadata = discoverAuthorizationServer(server.issuer());
    const OAuthTokens tokens = signIn(metadata, {testClient(), kUser}, browserSide());
    MemoryKeyring keyring;
    RefreshTokenKeeper keeper(keyring);
    const QString key = refreshTokenKey(server.issuer().toString(), kUser);
    OAuthTokenSource source(metadata, testClient(), key, keeper);
    source.adopt(tokens);
    // Revokes at the server without telling the source, which still holds the token and finds out
    // only when it next uses it.
    revokeToken(metadata, testClient(), tokens.refreshToken);
    // value(0) gives an empty object when no request came, so the check fails instead of reading
    // past the list.
    EXPECT_EQ(requestField(server.requestsTo(QStringLiteral("/revoke")).value(0), "form", "token"),
              tokens.refreshToken);
    try {
        // accessToken() would not do here: the adopted token is still valid at kNow and would be
        // returned without asking the server, so the revocation would go unnoticed.
        source.renewedAccessToken(kNow);
        FAIL() << "no error";
    } catch (const OAuthError& failure) {
        EXPECT_EQ(failure.kind(), OAuthError::Kind::SignInAgain);
        EXPECT_EQ(failure.text(),
                  QStringLiteral("The sign-in with %1 is no longer valid (invalid_grant: "
                                 "refresh token revoked): sign in again.")
                      .arg(server.issuer().toString()));
        // The text quotes the server's reason, but must not hold the token itself.
        EXPECT_FALSE(failure.text().contains(tokens.refreshToken));
    }
    // Forgotten, so the next session does not try it again.
    EXPECT_EQ(keyring.entries.count(key), 0u);
    try {
        // The adopted access token has not expired at kNow, yet it must not be handed out any more
        // once the refresh was refused.
        source.accessToken(kNow);
        FAIL() << "no error";
    } catch (const OAuthError& failure) {
        EXPECT_EQ(failure.kind(), OAuthError::Kind::SignInAgain);
    }
}

TEST(SignIn, WithoutAKeyringTheRefreshTokenLastsTheSessionOnly) {
    AbsentKeyring keyring;
    RefreshTokenKeeper keeper(keyring);
    // Without a keyring keep() still succeeds, and its result says that the token will not outlast
    // the session.
    EXPECT_EQ(keeper.keep(QStringLiteral("k"), QStringLiteral("rt-1")),
              RefreshTokenKeeper::Kept::ForThisSession);
    EXPECT_EQ(keeper.fetch(QStringLiteral("k")), QStringLiteral("rt-1"));
    // A second keeper over the same absent keyring finds nothing, which shows that the token lives
    // in the first keeper alone.
    EXPECT_EQ(RefreshTokenKeeper(keyring).fetch(QStringLiteral("k")), std::nullopt);
    keeper.forget(QStringLiteral("k"));
    EXPECT_EQ(keeper.fetch(QStringLiteral("k")), std::nullopt);
    // The user's "@" becomes %40, so that it cannot be confused with the "@" before the host. The
    // host is lower-cased while the path is kept, so spellings of the host that differ in case
    // share one key.
    EXPECT_EQ(refreshTokenKey(QStringLiteral("https://Login.Example/tenant/v2"),
                              QStringLiteral("a@b.test")),
              QStringLiteral("oauth://a%40b.test@login.example/tenant/v2"));
}

TEST(SignIn, AnUnreachableAuthorizationServerIsSaidSo) {
    TestAuthorizationServer server;
    ASSERT_TRUE(server.started());
    // Must come before stop(): the refresh below needs the endpoints of a server that has since
    // gone.
    const AuthorizationServer metadata = discoverAuthorizationServer(server.issuer());
    server.stop();
    // Runs a step that must fail as unreachable. ADD_FAILURE, unlike FAIL, does not return, and
    // the helper is used for both steps so that they report alike.
    const auto expectUnreachable = [&](const std::function<void()>& step) {
        try {
            step();
            ADD_FAILURE() << "no error";
        } catch (const OAuthError& failure) {
            EXPECT_EQ(failure.kind(), OAuthError::Kind::Unreachable);
            EXPECT_EQ(failure.failure(), MailFailure::Unreachable);
            EXPECT_TRUE(failure.text().startsWith(
                QStringLiteral("The authorization server %1").arg(server.issuer().toString())))
                << failure.text().toStdString();
            // 111 is the number Linux gives a refused connection, and the system's message is
            // expected in French, so the check depends on the language the tests run in.
            EXPECT_TRUE(failure.text().endsWith(
                QStringLiteral("cannot be reached: Erreur de socket # 111\r\nConnexion refusée.")))
                << failure.text().toStdString();
        }
    };
    expectUnreachable([&] { discoverAuthorizationServer(server.issuer()); });
    // The token's value does not matter, since the request cannot reach the server.
    expectUnreachable([&] { refreshTokens(metadata, testClient(), QStringLiteral("rt-x"), kNow); });
}

TEST(SignIn, AServerThatRefusesTheTokenGetsOneRenewedToken) {
    TestAuthorizationServer server;
    ASSERT_TRUE(server.started());
    StandInBrowser browser;
    const AuthorizationServer metadata = discoverAuthorizationServer(server.issuer());
    MemoryKeyring keyring;
    RefreshTokenKeeper keeper(keyring);
    OAuthTokenSource source(metadata, testClient(), QStringLiteral("k"), keeper);
    source.adopt(signIn(metadata, {testClient(), kUser}, browserSide()));
    QStringList tried;
    const auto now = [] { return kNow; };
    // Refused once, accepted with the renewed token.
    logInRenewingOnce(source, now, [&](const QString& token) {
        tried.append(token);
        // TokenRefused is what makes logInRenewingOnce renew the token and call again. The list
        // holds one token only during the first call, so the second returns normally.
        if (tried.size() == 1) throw TokenRefused(QStringLiteral("refused"), {}, {});
    });
    ASSERT_EQ(tried.size(), 2);
    // The first token had not expired, so a different second one shows that the refusal itself
    // forced the renewal.
    EXPECT_NE(tried[0], tried[1]);
    // Refused twice: the second refusal is the user's to see.
    tried.clear();
    // This login refuses each time, so the limit of one renewal is what ends it: two tries, then
    // the exception reaches the caller.
    EXPECT_THROW(logInRenewingOnce(source, now,
                                   [&](const QString& token) {
                                       tried.append(token);
                                       throw TokenRefused(QStringLiteral("refused"), {}, {});
                                   }),
                 TokenRefused);
    EXPECT_EQ(tried.size(), 2);
}
