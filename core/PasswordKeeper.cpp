/*
 * Decides for each password whether the keyring or the settings file holds it. fetch() runs first
 * and notes per protocol where the password came from; store() uses that note to remove entries no
 * longer valid, then updates it for the next save.
 */
#include "core/PasswordKeeper.h"

#include <QUrl>

QString keyringKey(const AccountPassword& account) {
    return account.protocol + QStringLiteral("://") +
           QString::fromLatin1(QUrl::toPercentEncoding(account.user)) + QLatin1Char('@') +
           account.server;
}

bool PasswordKeeper::fetch(AccountPassword& account) {
    Start& start = starts_[account.protocol];
    start = Start{};
    if (!account.password.isEmpty()) {
        start.fromFile = true;
        return true;
    }
    if (account.server.isEmpty() && account.user.isEmpty()) return true;
    const QString key = keyringKey(account);
    const Keyring::Reading reading = keyring_.read(key);
    // NotFound is a definite answer, so the password is known to be empty. Unavailable leaves the
    // note blank, and store() then removes nothing for an empty password.
    if (reading.answer != Keyring::Answer::Found)
        return reading.answer == Keyring::Answer::NotFound;
    account.password = reading.secret;
    start.foundKey = key;
    return true;
}

bool PasswordKeeper::store(const AccountPassword& account) {
    Start& start = starts_[account.protocol];
    const QString key = keyringKey(account);
    if (account.password.isEmpty()) {
        if (!start.foundKey.isEmpty())
            keyring_.remove(start.foundKey);
        else if (start.fromFile)
            keyring_.remove(key);
        start = Start{};
        return true;
    }
    // The new entry is written before the old one goes, so a refused write loses nothing.
    if (!keyring_.write(key, account.password)) return false;
    if (!start.foundKey.isEmpty() && start.foundKey != key) keyring_.remove(start.foundKey);
    start = Start{false, key};
    return true;
}
