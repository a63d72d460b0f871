/*
 * Checks that scrambled passwords keep their stored form and survive the settings file. The first
 * tests call scramble() and unscramble() directly with bytes and a seed. The StoredPasswordTest
 * cases take the whole path: storedPassword() makes the bytes, one ProfileFile writes them, a
 * second one reads them and passwordFromStored() returns the text. The GuardTest cases try
 * guarded() and unguarded() alone, with no seed. Inputs whose scrambled form must have an awkward
 * shape are searched for by findPassword().
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>
#include <optional>

#include "core/ProfileFile.h"
#include "core/Scrambling.h"

using namespace scrambling;

namespace {

const quint16 kSeeds[] = {kSmtpSeed, kPop3Seed};

// 151 is odd, so the first 256 bytes are all different: 7, 158, 53 and so on, each value once. A
// length of 255 misses just one value, and 300 starts the series again.
QByteArray everyByte(int length) {
    QByteArray bytes;
    for (int i = 0; i < length; ++i) bytes += char((i * 151 + 7) & 0xFF);
    return bytes;
}

TEST(ScramblingTest, SettingsFilesOfEarlierRunsStillRead) {
    // Changing a constant would make every stored password unreadable.
    EXPECT_NE(kSmtpSeed, kPop3Seed);
    // Fixed results are needed here: a round trip would still succeed if both directions changed
    // together, yet files already on disk would no longer read.
    EXPECT_EQ(scramble("secret", kSmtpSeed), QByteArray::fromHex("293C25019CD3"));
    EXPECT_EQ(scramble("secret", kPop3Seed), QByteArray::fromHex("B54721FAF092"));
}

TEST(ScramblingTest, UnscramblingGivesEveryByteStringBack) {
    QByteArray allValues;
    for (int b = 0; b < 256; ++b) allValues += char(b);
    // The lengths lie around 256, where a counter held in one byte would wrap. The zero bytes need
    // an explicit size or a literal that keeps it, since a plain C string would end at the first
    // one.
    const QByteArray passwords[] = {
        QByteArray(),   QByteArrayLiteral("\0"), QByteArray(10, '\0'), allValues,
        everyByte(255), everyByte(256),          everyByte(300),       QByteArray(300, '\xFF'),
    };
    for (const quint16 seed : kSeeds) {
        for (const QByteArray& password : passwords) {
            // The size names the failing case, as the bytes themselves may hold NULs and control
            // characters.
            SCOPED_TRACE(password.size());
            const QByteArray scrambled = scramble(password, seed);
            EXPECT_EQ(scrambled.size(), password.size());
            EXPECT_EQ(unscramble(scrambled, seed), password);
        }
    }
}

TEST(ScramblingTest, KeyStreamDependsOnlyOnEarlierBytes) {
    const QByteArray password = everyByte(300);
    // Seeds 0 and 0xFFFF are the ends of the 16-bit range, added to the two in use.
    for (const quint16 seed : {kSmtpSeed, kPop3Seed, quint16(0), quint16(0xFFFF)}) {
        SCOPED_TRACE(seed);
        const QByteArray whole = scramble(password, seed);
        // Nothing precedes the first byte, so its key is the seed's high byte alone. everyByte()
        // starts with 7: seed 0 leaves it 7, seed 0xFFFF gives 7 ^ 0xFF = 0xF8.
        EXPECT_EQ(quint8(whole[0]), quint8(password[0]) ^ (seed >> 8));
        // Scrambling a prefix must equal the prefix of the whole, so neither the total length nor
        // a later byte may enter the key. With n = 0 both sides are empty.
        for (const int n : {0, 1, 2, 255, 256, 299})
            EXPECT_EQ(scramble(password.left(n), seed), whole.left(n)) << n;

        QByteArray lastChanged = password;
        // XOR with a value other than zero is sure to change the byte. Its 299 predecessors stay
        // the same, so only the last scrambled byte may differ.
        lastChanged[299] = char(lastChanged[299] ^ 0x5A);
        const QByteArray changed = scramble(lastChanged, seed);
        EXPECT_EQ(changed.left(299), whole.left(299));
        EXPECT_NE(changed[299], whole[299]);
    }
}

TEST(ScramblingTest, SeedsScrambleDifferently) {
    EXPECT_NE(scramble("password", kSmtpSeed), scramble("password", kPop3Seed));
    // Reading with the other server's seed must not give the password, so a caller has to pass the
    // same seed both ways.
    EXPECT_NE(unscramble(scramble("password", kSmtpSeed), kPop3Seed), "password");
}

// Characters whose UTF-8 forms start with many different lead bytes: with a given seed the first
// scrambled byte depends only on the first byte of the password.
QList<QString> candidateCharacters() {
    QList<QString> characters;
    for (char32_t c = 0x20; c < 0x7F; ++c) characters.append(QString::fromUcs4(&c, 1));
    for (char32_t c = 0xA0; c < 0x800; c += 7) characters.append(QString::fromUcs4(&c, 1));
    // The surrogates 0xD800 to 0xDFFF are skipped: alone they are no characters and have no UTF-8
    // form, so the password would not come back.
    for (char32_t c = 0x800; c < 0xFFFE; c += 211)
        if (c < 0xD800 || c > 0xDFFF) characters.append(QString::fromUcs4(&c, 1));
    // Beyond 0xFFFF the UTF-8 form takes four bytes, here with the lead byte 0xF0, which none of
    // the ranges above gives.
    const char32_t emoji = 0x1F600;
    characters.append(QString::fromUcs4(&emoji, 1));
    return characters;
}

// A password of one or two characters whose scrambled form matches.
std::optional<QString> findPassword(quint16 seed,
                                    const std::function<bool(const QByteArray&)>& matches) {
    // Built once and shared by all calls, as the search runs for every seed and shape.
    static const QList<QString> characters = candidateCharacters();
    for (const QString& first : characters)
        if (matches(scramble(first.toUtf8(), seed))) return first;
    // Pairs are tried only when no single character fits: about 650 characters make over 400,000
    // pairs. One character can already give several scrambled bytes, so it may also meet a
    // condition on the last byte.
    for (const QString& first : characters)
        for (const QString& second : characters)
            if (matches(scramble((first + second).toUtf8(), seed))) return first + second;
    return std::nullopt;
}

class StoredPasswordTest : public ::testing::Test {
protected:
    // Through a real settings file, as a restart does.
    QString afterRestart(const QString& password, quint16 seed) {
        // Both seeds use the same file and key, so a call replaces the value of the one before.
        // Writer and reader are separate objects, which leaves the file as the only link between
        // them.
        const QString path = dir_.filePath(QStringLiteral("velkin.ini"));
        ProfileFile(path).writeBytes("Message", "SMTPp", storedPassword(password, seed));
        return passwordFromStored(ProfileFile(path).readBytes("Message", "SMTPp"), seed);
    }

    QTemporaryDir dir_;
};

TEST_F(StoredPasswordTest, ScrambledBytesTheLineCannotCarryAreGuarded) {
    // front() and back() need at least one byte; findPassword() never tries an empty password.
    const auto first = [](const QByteArray& s) { return s.front(); };
    const auto last = [](const QByteArray& s) { return s.back(); };
    const struct {
        const char* name;
        std::function<bool(const QByteArray&)> matches;
    } cases[] = {
        {"CR", [](const QByteArray& s) { return s.contains('\r'); }},
        {"LF", [](const QByteArray& s) { return s.contains('\n'); }},
        {"NUL", [](const QByteArray& s) { return s.contains('\0'); }},
        {"leading blank", [&](const QByteArray& s) { return first(s) == ' '; }},
        {"trailing blank", [&](const QByteArray& s) { return last(s) == ' '; }},
        {"leading tab", [&](const QByteArray& s) { return first(s) == '\t'; }},
        {"trailing tab", [&](const QByteArray& s) { return last(s) == '\t'; }},
        {"enclosing double quotes",
         [&](const QByteArray& s) { return s.size() >= 2 && first(s) == '"' && last(s) == '"'; }},
        {"enclosing single quotes",
         [&](const QByteArray& s) { return s.size() >= 2 && first(s) == '\'' && last(s) == '\''; }},
    };
    // The shapes are searched for with each seed, because a password that scrambles to a leading
    // blank under one seed gives other bytes under the other.
    for (const quint16 seed : kSeeds) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const auto password = findPassword(seed, c.matches);
            // Must be an ASSERT: the lines below dereference the optional.
            ASSERT_TRUE(password) << "no short password scrambles to this";
            // A difference from the bare scrambled bytes shows that the guard was applied; the
            // round trip alone would not tell.
            EXPECT_NE(storedPassword(*password, seed), scramble(password->toUtf8(), seed));
            EXPECT_EQ(afterRestart(*password, seed), *password);
        }
    }
}

TEST_F(StoredPasswordTest, PlainScrambledBytesAreStoredAsTheyAre) {
    // No guard needed: the stored value is the scrambled form, even when it is not valid UTF-8.
    const auto plain = [](const QByteArray& s) {
        // Decoding replaces invalid bytes, so encoding again gives other bytes: a lone 0xFF comes
        // back as EF BF BD.
        const bool validUtf8 = QString::fromUtf8(s).toUtf8() == s;
        return valueReadBack(s) == s && !s.startsWith("{b64}") && !validUtf8;
    };
    for (const quint16 seed : kSeeds) {
        const auto password = findPassword(seed, plain);
        ASSERT_TRUE(password);
        EXPECT_EQ(storedPassword(*password, seed), scramble(password->toUtf8(), seed));
        EXPECT_EQ(afterRestart(*password, seed), *password);
    }
}

TEST_F(StoredPasswordTest, EveryPasswordComesBack) {
    QString allLatin1;
    // Holds NUL, CR and LF too. In UTF-8 the upper 128 characters take two bytes each, so the 256
    // characters become 384 bytes.
    for (int c = 0; c < 256; ++c) allLatin1 += QChar(c);
    const QString passwords[] = {
        QStringLiteral("pw-alice"),           QStringLiteral(" padded "),
        QStringLiteral("\"quoted\""),         QStringLiteral("a=b"),
        QStringLiteral("Mötley Crüe 日本 €"), allLatin1,
        QString(255, QLatin1Char('x')),       QString(3000, QChar(0xE9)),
    };
    for (const quint16 seed : kSeeds) {
        for (const QString& password : passwords) {
            SCOPED_TRACE(password.left(12).toStdString());
            EXPECT_EQ(afterRestart(password, seed), password);
        }
    }
}

TEST_F(StoredPasswordTest, EmptyStaysEmpty) {
    EXPECT_EQ(storedPassword(QString(), kSmtpSeed), QByteArray());
    EXPECT_EQ(passwordFromStored(QByteArray(), kSmtpSeed), QString());
    EXPECT_EQ(afterRestart(QString(), kPop3Seed), QString());
}

// Bytes that happen to begin with the mark would be taken for guarded ones on reading if they were
// stored bare. They therefore get a guard of their own, and unguarded() must remove exactly that
// one layer.
TEST(GuardTest, ScrambledBytesThatLookGuardedAreGuardedThemselves) {
    const QByteArray scrambled[] = {
        QByteArrayLiteral("{b64}"),
        QByteArrayLiteral("{b64}c2VjcmV0"),
        QByteArrayLiteral("{b64}not base64!"),
        QByteArrayLiteral("{b64"),
        QByteArrayLiteral("\0\r\n \"'"),
        everyByte(300),
    };
    for (const QByteArray& bytes : scrambled) {
        SCOPED_TRACE(bytes.toStdString());
        const QByteArray stored = guarded(bytes);
        EXPECT_EQ(valueReadBack(stored), stored) << "the line carries it back";
        EXPECT_EQ(unguarded(stored), bytes);
    }
}

TEST(GuardTest, PlainValueStartingLikeTheMarkIsReadAsItIs) {
    // Only a foreign file holds this: the rest is no base64, so it is scrambled bytes.
    EXPECT_EQ(unguarded("{b64}not base64!"), "{b64}not base64!");
    EXPECT_EQ(unguarded("plain"), "plain");
}

}  // namespace
