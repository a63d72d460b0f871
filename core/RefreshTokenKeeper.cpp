/*
 * Puts a session map in front of the keyring, so a token stays usable when the keyring does not
 * take it.
 */
#include "core/RefreshTokenKeeper.h"

#include <QUrl>

QString refreshTokenKey(const QString& issuer, const QString& user) {
    const QUrl url(issuer);
    // User "a@b" becomes "a%40b", so its "@" cannot pass for the separator.
    return QStringLiteral("oauth://") + QString::fromLatin1(QUrl::toPercentEncoding(user)) +
           QLatin1Char('@') + url.host().toLower() + url.path();
}

RefreshTokenKeeper::Kept RefreshTokenKeeper::keep(const QString& key, const QString& token) {
    session_[key] = token;
    return keyring_.write(key, token) ? Kept::InKeyring : Kept::ForThisSession;
}

std::optional<QString> RefreshTokenKeeper::fetch(const QString& key, Keyring::Answer* answer) {
    const auto known = session_.find(key);
    // A session hit reports Found without asking the keyring.
    if (answer) *answer = Keyring::Answer::Found;
    if (known != session_.end()) return known->second;
    const Keyring::Reading reading = keyring_.read(key);
    if (answer) *answer = reading.answer;
    // An empty secret counts as no token, though the answer stays Found.
    if (reading.answer != Keyring::Answer::Found || reading.secret.isEmpty()) return std::nullopt;
    session_[key] = reading.secret;
    return reading.secret;
}

bool RefreshTokenKeeper::forget(const QString& key) {
    // Goes even when the keyring's removal fails.
    session_.erase(key);
    return keyring_.remove(key);
}
