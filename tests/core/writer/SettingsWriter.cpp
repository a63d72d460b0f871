#include <QString>
#include <cstdio>
#include <cstdlib>

#include "core/ProfileFile.h"
#include "core/StoredSettings.h"
#include "core/TlsSection.h"

// Usage: settings_writer FILE NAME ROUNDS
// Writes into the settings file what a Velkin process writes there, ROUNDS times: a server
// reached over TLS ("Host NAME-<round>.velkin.test:25"), and every other round the whole save
// of a close. Exits 1 with the error when a write fails.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: settings_writer FILE NAME ROUNDS\n", stderr);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    const int rounds = std::atoi(argv[3]);
    try {
        for (int round = 0; round < rounds; ++round) {
            ProfileFile file(path);
            rememberTls(file, QStringLiteral("%1-%2.velkin.test:25").arg(name).arg(round));
            if (round % 2 == 1) {
                StoredSettings settings = readSettings(file);
                settings.composer.top = round;
                writeSettings(file, settings);
            }
        }
    } catch (const ProfileWriteError& error) {
        std::fprintf(stderr, "%s\n", error.text().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
