#include <QString>
#include <cstdio>
#include <cstdlib>

#include "receiving/SharedReceivedList.h"

// Usage: received_list_writer FILE fetch|desk NAME ROUNDS
// Changes the received list file as a Velkin process does, ROUNDS times, each time with a new
// entry "0NAME-<round>": "fetch" adds it as `velkin fetch --merge` does; "desk" keeps the list in
// memory as the windows do, read once at the start, and writes it back after each entry. Exits 1
// with the error when a change fails.
int main(int argc, char** argv) {
    if (argc != 5) {
        std::fputs("usage: received_list_writer FILE fetch|desk NAME ROUNDS\n", stderr);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const bool desk = QString::fromLocal8Bit(argv[2]) == QLatin1String("desk");
    const QString name = QString::fromLocal8Bit(argv[3]);
    const int rounds = std::atoi(argv[4]);
    try {
        QList<ReceivedRow> loaded;
        QList<ReceivedRow> shown;
        for (int round = 0; round < rounds; ++round) {
            const QString entry = QStringLiteral("0%1-%2").arg(name).arg(round);
            if (!desk) {
                addToReceivedListFile(path, {entry});
                continue;
            }
            shown.append({entry, false});
            saveReceivedListFile(path, loaded, shown);
            loaded = shown;
        }
    } catch (const DataFileError& error) {
        std::fprintf(stderr, "%s\n", error.text().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
