#include "core/Scrambling.h"

#include "core/ProfileFile.h"
#include "core/StoredText.h"

namespace scrambling {

// Chosen once: a settings file written with other values does not read back.
const quint16 kSmtpSeed = 0x5A3C;
const quint16 kPop3Seed = 0xC671;

namespace {

constexpr quint16 kMultiplier = 0x6B2D;
constexpr quint16 kAddend = 0x3F19;

// Starts a stored password whose scrambled bytes are kept in base64 because the settings
// file's line could not carry them back as they are.
const QByteArray kGuardMark = QByteArrayLiteral("{b64}");

quint16 nextKey(quint16 key, quint8 scrambledByte) {
    return quint16((quint16(key + scrambledByte) * kMultiplier + kAddend) & 0xFFFF);
}

}  // namespace

QByteArray scramble(const QByteArray& password, quint16 seed) {
    QByteArray scrambled(password.size(), Qt::Uninitialized);
    quint16 key = seed;
    for (qsizetype i = 0; i < password.size(); ++i) {
        scrambled[i] = char(quint8(password[i]) ^ quint8(key >> 8));
        key = nextKey(key, quint8(scrambled[i]));
    }
    return scrambled;
}

QByteArray unscramble(const QByteArray& scrambled, quint16 seed) {
    QByteArray password(scrambled.size(), Qt::Uninitialized);
    quint16 key = seed;
    for (qsizetype i = 0; i < scrambled.size(); ++i) {
        password[i] = char(quint8(scrambled[i]) ^ quint8(key >> 8));
        key = nextKey(key, quint8(scrambled[i]));
    }
    return password;
}

QByteArray guarded(const QByteArray& scrambled) {
    if (scrambled.startsWith(kGuardMark) || valueReadBack(scrambled) != scrambled)
        return kGuardMark + scrambled.toBase64();
    return scrambled;
}

QByteArray unguarded(const QByteArray& stored) {
    if (!stored.startsWith(kGuardMark)) return stored;
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(kGuardMark.size()),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // Not ours after all: a plain scrambled value that happens to start like the mark.
    return decoded ? *decoded : stored;
}

QByteArray storedPassword(const QString& password, quint16 seed) {
    if (password.isEmpty()) return {};
    return guarded(scramble(password.toUtf8(), seed));
}

QString passwordFromStored(const QByteArray& stored, quint16 seed) {
    if (stored.isEmpty()) return {};
    return decodeStoredText(unscramble(unguarded(stored), seed));
}

}  // namespace scrambling
