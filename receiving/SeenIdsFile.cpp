/*
 * Keeps the ids met per account in a text file, turning the file into a hash of id sets and back.
 * Reading gathers one account at a time and hands it over only when its section closes with the
 * announced number of id lines, so a damaged section leaves nothing behind. Loading adds the file
 * handling and a notice for the user, and saving replaces the whole file with what the writer
 * builds.
 */
#include "receiving/SeenIdsFile.h"

#include <QFile>
#include <algorithm>
#include <optional>

#include "core/SafeFile.h"
#include "core/StoredText.h"
#include "mail/Pop3Answers.h"

namespace {

const QByteArray kAccountWord = "account ";

struct AccountLine {
    Pop3Account account;
    qsizetype idCount = 0;
};

// "account <n> <endpoint> <user>"; none when the line is not of that form.
std::optional<AccountLine> accountLineOf(const QByteArray& line) {
    if (!line.startsWith(kAccountWord)) return std::nullopt;
    // Splitting at each blank and joining the tail again keeps blanks inside the user name: "2
    // host:110 ann b" gives the count 2, the endpoint "host:110" and the user "ann b".
    const QList<QByteArray> parts = line.mid(kAccountWord.size()).split(' ');
    if (parts.size() < 3) return std::nullopt;
    const QByteArray& number = parts[0];
    // Digits only, because toLongLong would also take a sign or surrounding blanks. A number too
    // large for it is turned down through the fits flag.
    if (number.isEmpty() ||
        !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    bool fits = false;
    const qsizetype idCount = number.toLongLong(&fits);
    const QByteArray user = parts.mid(2).join(' ');
    if (!fits || parts[1].isEmpty() || user.isEmpty()) return std::nullopt;
    return AccountLine{{QString::fromUtf8(parts[1]), decodeStoredText(user)}, idCount};
}

// The account being read and the ids read for it so far.
struct Section {
    AccountLine head;
    QSet<QByteArray> ids;
    qsizetype lines = 0;
};

}  // namespace

size_t qHash(const Pop3Account& account, size_t seed) {
    return qHashMulti(seed, account.endpoint, account.user);
}

SeenIdsRead readSeenIds(const QByteArray& bytes) {
    SeenIdsRead read;
    Section section;
    bool inSection = false;
    int lineNumber = 0;
    // Keeps the first damage only, since one bad line often makes the lines after it look wrong as
    // well.
    const auto damaged = [&](const char* what) {
        if (read.damage.isEmpty())
            read.damage = QStringLiteral("line %1: %2").arg(lineNumber).arg(QLatin1String(what));
    };
    // Ends the current section, if one is open. After "account 2 ..." with a single id, the next
    // account line finds 1 line instead of 2, reports the damage under its own line number and
    // drops that id.
    const auto close = [&] {
        if (!inSection) return;
        inSection = false;
        if (section.lines != section.head.idCount) {
            damaged("an account with fewer ids than its line says");
            return;
        }
        // Taken whole unless the same account came before (a file edited by hand).
        QSet<QByteArray>& ids = read.accounts[section.head.account];
        if (ids.isEmpty())
            ids.swap(section.ids);
        else
            ids.unite(section.ids);
    };
    // Each line ends with LF; text after the last LF is a line all the same.
    for (qsizetype start = 0; start < bytes.size();) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0) end = bytes.size();
        QByteArrayView line(bytes.constData() + start, end - start);
        // For a last line without LF this goes one past the size, which still ends the loop.
        start = end + 1;
        ++lineNumber;
        // Lets a file saved with CR LF line ends read the same.
        if (line.endsWith('\r')) line.chop(1);
        if (line.startsWith(kAccountWord)) {
            // Must come before the new head overwrites the section, or the previous account would
            // be lost.
            close();
            if (const std::optional<AccountLine> head = accountLineOf(line.toByteArray())) {
                // The room reserved next is capped at half the bytes left, as an id line takes at
                // least a character and its LF; a huge announced count thus cannot claim memory
                // the file does not justify.
                section = Section{*head, {}, 0};
                // Room for the ids announced, as far as the rest of the file can hold them.
                section.ids.reserve(std::min(head->idCount, (bytes.size() - start) / 2));
                inSection = true;
            } else {
                damaged("an unreadable account line");
            }
            continue;
        }
        // The order matters: the section's count means something only while a section is open.
        // After a fault the following lines land in the first case, and the damage already noted
        // stands.
        const char* fault = !inSection                ? "a line outside any account"
                            : !isUsableUniqueId(line) ? "a line that is no id"
                            : section.lines == section.head.idCount
                                ? "an account with more ids than its line says"
                                : nullptr;
        if (!fault) {
            section.ids.insert(line.toByteArray());
            // Counts lines, not distinct ids, so an id given twice still matches a count of 2
            // although the set holds it once.
            ++section.lines;
            continue;
        }
        // The account's ids cannot be trusted any more: drop them, and what follows up to the
        // next account line.
        damaged(fault);
        inSection = false;
    }
    // The last account has no account line after it to close it.
    close();
    return read;
}

QByteArray writeSeenIds(const SeenIdsBook& book) {
    QList<Pop3Account> accounts = book.keys();
    // A hash has no fixed order; sorting accounts and ids makes equal books give equal bytes.
    std::sort(accounts.begin(), accounts.end(), [](const Pop3Account& a, const Pop3Account& b) {
        return std::tie(a.endpoint, a.user) < std::tie(b.endpoint, b.user);
    });
    QByteArray bytes;
    for (const Pop3Account& account : accounts) {
        const QByteArray endpoint = account.endpoint.toUtf8();
        const QByteArray user = account.user.toUtf8();
        const auto breaksLine = [](char c) { return c == '\n' || c == '\r'; };
        // A blank in the endpoint would shift into the user name on reading, and a line break
        // would split the account line, so such accounts are skipped.
        if (endpoint.isEmpty() || endpoint.contains(' ') || user.isEmpty() ||
            std::any_of(endpoint.begin(), endpoint.end(), breaksLine) ||
            std::any_of(user.begin(), user.end(), breaksLine))
            continue;
        const QSet<QByteArray> accountIds = book.value(account);
        QList<QByteArray> ids;
        ids.reserve(accountIds.size());
        qsizetype idBytes = 0;
        for (const QByteArray& id : accountIds) {
            if (!isUsableUniqueId(id)) continue;
            ids.append(id);
            idBytes += id.size() + 1;
        }
        if (ids.isEmpty()) continue;
        std::sort(ids.begin(), ids.end());
        // The count is taken after unusable ids were left out: it must equal the lines that
        // follow, or readSeenIds drops the account.
        bytes += kAccountWord + QByteArray::number(ids.size()) + ' ' + endpoint + ' ' + user + '\n';
        bytes.reserve(bytes.size() + idBytes);
        for (const QByteArray& id : std::as_const(ids)) bytes.append(id).append('\n');
    }
    return bytes;
}

SeenIdsLoad loadSeenIds(const QString& path, const QString& stamp) {
    SeenIdsLoad load;
    QFile file(path);
    if (!file.exists()) return load;
    QString fault;
    if (file.open(QIODevice::ReadOnly)) {
        SeenIdsRead read = readSeenIds(file.readAll());
        // Checked after readAll, which returns what it got even on an error. A read error goes
        // before the damage, which may merely follow from the missing rest.
        if (file.error() != QFileDevice::NoError) fault = file.errorString();
        load.accounts = std::move(read.accounts);
        if (fault.isEmpty()) fault = read.damage;
    } else {
        fault = file.errorString();
    }
    if (fault.isEmpty()) return load;
    // QFile::copy does not overwrite, so an existing copy with the same stamp stays and the notice
    // says none could be kept.
    const QString copy = path + QStringLiteral(".unread-") + stamp;
    const QString kept = QFile::copy(path, copy) ? QStringLiteral("a copy was kept as %1").arg(copy)
                                                 : QStringLiteral("no copy could be kept");
    // All three values go into one arg call, so a "%1" inside the path or the fault is not itself
    // replaced.
    load.notice = QStringLiteral(
                      "%1 could not be read whole (%2); %3. Velkins already listed may be "
                      "listed once more.")
                      .arg(path, fault, kept);
    return load;
}

QString saveSeenIds(const QString& path, const SeenIdsBook& book) {
    return writeFileWithoutSync(path, writeSeenIds(book),
                                QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
