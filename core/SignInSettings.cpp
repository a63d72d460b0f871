/*
 * Ties each sign-in kind to its settings-file word and its display name through one constant
 * table, which the lookups below walk. The members of SignInSettings split the typed scopes and
 * command into words and tell what a sign-in still lacks.
 */
#include "core/SignInSettings.h"

#include <QProcess>
#include <array>

namespace {

struct KindNames {
    SignInKind kind;
    const char* key;
    const char* name;
};

// Rows stand in SignInKind order, since signInKindNames lists them as they come. The first row is
// also the fallback of signInKindKey.
constexpr std::array kKinds = {
    KindNames{SignInKind::Password, "password", "Password"},
    KindNames{SignInKind::OAuthBrowser, "oauth", "OAuth: sign in with the browser"},
    KindNames{SignInKind::OAuthCommand, "token-command", "OAuth: token command"},
};

}  // namespace

QStringList SignInSettings::scopeList() const {
    return scopes.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QStringList SignInSettings::tokenCommandWords() const {
    return QProcess::splitCommand(tokenCommand);
}

// Reports the first lack only. An empty client secret or scope list is no lack, and a password
// log-in passes every test.
QString SignInSettings::missing() const {
    if (kind == SignInKind::OAuthCommand && tokenCommandWords().isEmpty())
        return QStringLiteral("no token command is set");
    if (kind == SignInKind::OAuthBrowser && issuer.trimmed().isEmpty())
        return QStringLiteral("no authorization server (issuer) is set");
    if (kind == SignInKind::OAuthBrowser && clientId.trimmed().isEmpty())
        return QStringLiteral("no client id is set");
    return {};
}

QString signInKindKey(SignInKind kind) {
    for (const KindNames& names : kKinds)
        if (names.kind == kind) return QLatin1String(names.key);
    return QLatin1String(kKinds[0].key);
}

// Outer blanks and case do not count: " OAuth " reads as OAuthBrowser.
SignInKind signInKindOfKey(const QString& key) {
    for (const KindNames& names : kKinds)
        if (key.trimmed().compare(QLatin1String(names.key), Qt::CaseInsensitive) == 0)
            return names.kind;
    return SignInKind::Password;
}

QStringList signInKindNames() {
    QStringList names;
    for (const KindNames& kind : kKinds) names << QLatin1String(kind.name);
    return names;
}
