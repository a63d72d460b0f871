#include "core/PasswordKeeper.h"

#include <QUrl>

QString keyringKey(const AccountPassword& account) {
    return account.protocol + QStringLiteral("://") +
           QString::fromLatin1(QUrl::toPercentEncoding(account.user)) + QLatin1Char('@') +
           account.server;
}

void PasswordKeeper::fetch(AccountPassword& account) {
    Start& start = starts_[account.protocol];
    start = Start{};
    if (!account.password.isEmpty()) {
        start.known = true;
        return;
    }
    const QString key = keyringKey(account);
    const Keyring::Reading reading = keyring_.read(key);
    start.known = reading.answer != Keyring::Answer::Unavailable;
    if (reading.answer != Keyring::Answer::Found) return;
    account.password = reading.secret;
    start.foundKey = key;
}

bool PasswordKeeper::store(const AccountPassword& account) {
    Start& start = starts_[account.protocol];
    const QString key = keyringKey(account);
    const QString oldKey = start.foundKey != key ? start.foundKey : QString();
    if (account.password.isEmpty()) {
        if (!start.known) return true;
        keyring_.remove(key);
    } else {
        if (!keyring_.write(key, account.password)) return false;
    }
    if (!oldKey.isEmpty()) keyring_.remove(oldKey);
    start = Start{true, account.password.isEmpty() ? QString() : key};
    return true;
}
