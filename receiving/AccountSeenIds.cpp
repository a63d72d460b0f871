#include "receiving/AccountSeenIds.h"

AccountSeenIds seenIdsOfAccount(const QString& path, const Pop3Account& account,
                                const QString& stamp,
                                std::function<void(const QString&)> saveFailed) {
    SeenIdsLoad load = loadSeenIds(path, stamp);
    AccountSeenIds seen;
    seen.notice = load.notice;
    // The damaged file was copied aside; what could be read replaces it.
    if (!load.notice.isNull()) saveSeenIds(path, load.accounts);
    seen.known.metBefore = load.accounts.value(account);
    seen.known.keep = [path, account, book = std::move(load.accounts),
                       saveFailed = std::move(saveFailed)](const QSet<QByteArray>& ids) mutable {
        // A poll that found nothing new and nothing gone leaves the file as it is.
        if (book.value(account) == ids) return;
        book.insert(account, ids);
        if (const QString failure = saveSeenIds(path, book); !failure.isEmpty())
            saveFailed(QStringLiteral("Cannot write %1: %2").arg(path, failure));
    };
    return seen;
}
