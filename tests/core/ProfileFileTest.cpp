/*
 * Checks the reader and writer of the INI-style settings file, mostly by comparing exact bytes or
 * values from tables. Reading is lenient about case, blanks, quotes, line ends and encoding, and
 * falls back to the caller's default. Writing changes one line in place and leaves unknown content
 * where it stands. Further tests cover file permissions, failures, several accessors on one file,
 * writes held back until one save, and the number of bytes read from disk. The text replacement
 * helper is tested at the end.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <optional>

#include "core/ProfileFile.h"
#include "core/StoredSettings.h"

namespace {

class ProfileFileTest : public ::testing::Test {
protected:
    // Nothing is created here; tests that need an absent file rely on that.
    QString path(const QString& name = QStringLiteral("velkin.ini")) const {
        return dir_.filePath(name);
    }
    // Replaces the whole file and returns its path, so the call can sit inside a constructor. The
    // QFile closes when the function ends, which flushes the bytes before anyone reads them.
    // EXPECT is used because ASSERT cannot be used in a function that returns a value.
    QString withFile(const QByteArray& bytes) const {
        QFile file(path());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path();
    }
    // Reads past the class under test, so that line ends and encoding are compared as they are on
    // disk.
    QByteArray fileBytes() const {
        QFile file(path());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    QTemporaryDir dir_;
};

struct ReadCase {
    const char* name;
    QByteArray file;
    const char* section;
    const char* key;
    QString expected;  // "DEF" is the caller's default
};

TEST_F(ProfileFileTest, ReadsTextValues) {
    // Longer than the 2047 characters that a text value may have when read. The accented twin
    // takes 6000 bytes for its 3000 characters, so a limit counted in bytes would give a shorter
    // text.
    const QByteArray longValue(3000, 'a');
    const QByteArray longAccented = QString(3000, QChar(0xE9)).toUtf8();
    const QByteArray cyrillic = QStringLiteral("Привет").toUtf8();
    // Blanks around a value go first and then one pair of matching quotes, so blanks inside quotes
    // survive. Only the first equals sign splits a line: "a=b=c" is key a with the value "b=c". An
    // empty value counts as found and does not give the default. When a section name appears
    // twice, the first match wins, but a key missing from the first section is still found in the
    // second.
    const ReadCase cases[] = {
        {"plain", "[Message]\r\nDe=me@x.org\r\n", "Message", "De", "me@x.org"},
        {"blanks and tabs around the value dropped", "[Message]\r\nsujet= \t hi there \t \r\n",
         "Message", "sujet", "hi there"},
        {"blanks around the key and the section", " [ Message ] \r\n  De  =x\r\n", "Message", "De",
         "x"},
        {"double quotes removed", "[Message]\r\nsujet=\"  quoted  \"\r\n", "Message", "sujet",
         "  quoted  "},
        {"single quotes removed", "[Message]\r\nsujet='it'\r\n", "Message", "sujet", "it"},
        {"only one pair removed", "[Message]\r\nsujet=\"\"x\"\"\r\n", "Message", "sujet", "\"x\""},
        {"mismatched quotes kept", "[Message]\r\nsujet=\"x'\r\n", "Message", "sujet", "\"x'"},
        {"a lone quote kept", "[Message]\r\nsujet=\"\r\n", "Message", "sujet", "\""},
        {"quote on one side kept", "[Message]\r\nsujet=\"x\r\n", "Message", "sujet", "\"x"},
        {"equals sign inside the value", "[Message]\r\na=b=c\r\n", "Message", "a", "b=c"},
        {"empty value is not the default", "[Message]\r\nDe=\r\n", "Message", "De", ""},
        {"section and key in other case", "[mESSAGE]\r\nsmtp SERVER=mail\r\n", "Message",
         "SMTP Server", "mail"},
        {"missing key", "[Message]\r\nDe=x\r\n", "Message", "Nom", "DEF"},
        {"missing section", "[Message]\r\nDe=x\r\n", "Other", "De", "DEF"},
        {"key of another section not taken", "[Other]\r\nDe=x\r\n[Message]\r\n", "Message", "De",
         "DEF"},
        {"key before any section not taken", "De=x\r\n[Message]\r\n", "Message", "De", "DEF"},
        {"\"Reception\" is not \"Receptionen.\"", "[Reception]\r\nFenTop=5\r\n", "Receptionen.",
         "FenTop", "DEF"},
        {"first of two equal keys", "[Message]\r\nDe=one\r\nde=two\r\n", "Message", "De", "one"},
        {"first of two equal sections", "[Message]\r\nDe=one\r\n[Message]\r\nDe=two\r\n", "Message",
         "De", "one"},
        {"a key of the second section of a name",
         "[Message]\r\nDe=one\r\n[Other]\r\n[message]\r\nNom=two\r\n", "Message", "Nom", "two"},
        {"a UTF-8 byte-order mark before the first section", "\xEF\xBB\xBF[Message]\r\nDe=x\r\n",
         "Message", "De", "x"},
        {"line feeds only", "[Message]\nDe=x\nNom=y\n", "Message", "Nom", "y"},
        {"no final line end", "[Message]\r\nNom=y", "Message", "Nom", "y"},
        {"line without equals sign ignored", "[Message]\r\nDe\r\nNom=y\r\n", "Message", "De",
         "DEF"},
        {"cut at 2047 characters", "[Message]\r\nsujet=" + longValue + "\r\n", "Message", "sujet",
         QString(2047, QLatin1Char('a'))},
        {"cut counts characters, not bytes", "[Message]\r\nsujet=" + longAccented + "\r\n",
         "Message", "sujet", QString(2047, QChar(0xE9))},
        {"UTF-8 value", "[Message]\r\nNom=" + cyrillic + "\r\n", "Message", "Nom",
         QStringLiteral("Привет")},
        {"Windows-1252 value of an older installation", "[Message]\r\nNom=Ren\xE9 \x80\r\n",
         "Message", "Nom", QStringLiteral("René €")},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ProfileFile profile(withFile(c.file));
        EXPECT_EQ(profile.readString(c.section, c.key, QStringLiteral("DEF")), c.expected);
    }
}

TEST_F(ProfileFileTest, MissingOrUnreadableFileGivesDefaults) {
    const ProfileFile missing(path(QStringLiteral("absent.ini")));
    EXPECT_EQ(missing.readString("Message", "De", "DEF"), "DEF");
    EXPECT_EQ(missing.readInteger("Message", "FenTop", 10), 10);
    EXPECT_TRUE(missing.readBool("Message", "confirmer", true));
    EXPECT_EQ(missing.readBytes("Message", "SMTPp"), QByteArray());

    // A folder under the file's name exists but cannot be opened as a file, which must end in
    // defaults just like an absent file.
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("folder.ini")));
    const ProfileFile unreadable(path(QStringLiteral("folder.ini")));
    EXPECT_EQ(unreadable.readInteger("Message", "FenTop", 10), 10);
}

TEST_F(ProfileFileTest, ReadsIntegers) {
    // Hexadecimal may start with "0x", "x" or "$" in either case, after an optional sign: "-$10"
    // is -16. A value outside the 32-bit range gives the default and does not wrap, so "$80000000"
    // (2147483648) yields 10. The whole text must be a number; "12abc" is not read as 12.
    const struct {
        const char* stored;
        int expected;  // default 10
    } cases[] = {
        {"20", 20},
        {"0", 0},
        {"007", 7},
        {"-5", -5},
        {"+7", 7},
        {" 42 ", 42},
        {"\"42\"", 42},
        {"0x20", 32},
        {"0X20", 32},
        {"x1f", 31},
        {"X1F", 31},
        {"$ff", 255},
        {"-$10", -16},
        {"-0x10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"0x7FFFFFFF", 2147483647},
        {"2147483648", 10},
        {"-2147483649", 10},
        {"$80000000", 10},
        {"99999999999999999999", 10},
        {"0x", 10},
        {"$", 10},
        {"x", 10},
        {"-", 10},
        {"", 10},
        {"12abc", 10},
        {"0x1g", 10},
        {"1 2", 10},
        {"1.5", 10},
        {"true", 10},
        {"--1", 10},
        {"$-5", 10},
        {"\xD9\xA3", 10},  // an Arabic-Indic digit is no digit here
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // The value is the last thing in the file, without a line end. For the empty row the key
        // is present with nothing after "=", and that too gives the default.
        const ProfileFile profile(withFile(QByteArray("[Message]\r\nFenTop=") + c.stored));
        EXPECT_EQ(profile.readInteger("Message", "FenTop", 10), c.expected);
    }
}

TEST_F(ProfileFileTest, ReadsFlags) {
    // Flags follow the integer rules: zero is false, any other number is true, and what is no
    // number gives the default. Even the words "true" and "false" are no numbers, so "false" with
    // a default of true reads as true.
    const struct {
        const char* stored;
        bool withDefaultFalse;
        bool withDefaultTrue;
    } cases[] = {
        {"1", true, true},  {"0", false, false},   {"2", true, true},     {"5", true, true},
        {"-1", true, true}, {"0x0", false, false}, {"true", false, true}, {"false", false, true},
        {"", false, true},  {"yes", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const ProfileFile profile(withFile(QByteArray("[Message]\r\nurgent=") + c.stored));
        EXPECT_EQ(profile.readBool("Message", "urgent", false), c.withDefaultFalse);
        EXPECT_EQ(profile.readBool("Message", "urgent", true), c.withDefaultTrue);
    }
}

// One row of the write table: the file before, the calls to make, and the complete bytes expected
// afterwards.
struct WriteCase {
    const char* name;
    // An empty file and no file at all are different starting points, hence the optional.
    std::optional<QByteArray> before;  // no value: no file
    std::function<void(ProfileFile&)> write;
    QByteArray after;
};

TEST_F(ProfileFileTest, WritesLinesInPlace) {
    // A replaced line keeps the spelling of its key and loses the blanks around it. A new key goes
    // behind the section's last line but before the blank line that separates it from the next
    // section. CR and LF in a value become one blank each, so "a\r\n[Message]" is stored as "a
    // [Message]" and cannot open a section. The rest of the file is preserved, though line ends
    // are normalised to CR LF.
    const WriteCase cases[] = {
        {"fresh file: section, then keys in writing order", std::nullopt,
         [](ProfileFile& p) {
             p.writeInteger("Message", "FenTop", -5);
             p.writeBool("Message", "urgent", true);
             p.writeBool("Message", "cache", false);
             p.writeInteger("Receptionen.", "FenWidth", 592);
             p.writeString("Message", "De", "me@x.org");
         },
         "[Message]\r\nFenTop=-5\r\nurgent=1\r\ncache=0\r\nDe=me@x.org\r\n"
         "[Receptionen.]\r\nFenWidth=592\r\n"},
        {"existing key replaced where it stands, its case kept",
         "[MESSAGE]\r\nfentop=1\r\nDe=x\r\n",
         [](ProfileFile& p) { p.writeInteger("Message", "FenTop", 20); },
         "[MESSAGE]\r\nfentop=20\r\nDe=x\r\n"},
        {"blanks around the old key dropped with its line", "[Message]\r\n  De = old \r\n",
         [](ProfileFile& p) { p.writeString("Message", "De", "new"); }, "[Message]\r\nDe=new\r\n"},
        {"new key after the section's last line, before its blank separator",
         "[Message]\r\nDe=x\r\n\r\n[Other]\r\nk=v\r\n",
         [](ProfileFile& p) { p.writeString("Message", "Nom", "N"); },
         "[Message]\r\nDe=x\r\nNom=N\r\n\r\n[Other]\r\nk=v\r\n"},
        {"new key of an empty section", "[Message]\r\n[Other]\r\n",
         [](ProfileFile& p) { p.writeString("Message", "Nom", "N"); },
         "[Message]\r\nNom=N\r\n[Other]\r\n"},
        {"unknown lines, keys and sections kept",
         "; comment\r\n[Zzz]\r\nodd line\r\nk=v\r\n[Message]\r\nUnknown=1\r\n",
         [](ProfileFile& p) { p.writeString("Message", "De", "x"); },
         "; comment\r\n[Zzz]\r\nodd line\r\nk=v\r\n[Message]\r\nUnknown=1\r\nDe=x\r\n"},
        {"line feeds and a missing last line end become CR LF", "[Message]\nDe=x\nNom=y",
         [](ProfileFile& p) { p.writeString("Message", "De", "z"); },
         "[Message]\r\nDe=z\r\nNom=y\r\n"},
        {"text written as it is, blanks and quotes included", std::nullopt,
         [](ProfileFile& p) { p.writeString("Message", "sujet", " \"hi\" "); },
         "[Message]\r\nsujet= \"hi\" \r\n"},
        {"line breaks in a value cannot add lines", std::nullopt,
         [](ProfileFile& p) { p.writeString("Message", "sujet", "a\r\n[Message]\nDe=evil"); },
         "[Message]\r\nsujet=a  [Message] De=evil\r\n"},
        {"a NUL ends a value", std::nullopt,
         [](ProfileFile& p) { p.writeBytes("Message", "SMTPp", QByteArrayLiteral("ab\0cd")); },
         "[Message]\r\nSMTPp=ab\r\n"},
        {"a key of the second section of a name replaced where it stands",
         "[Message]\r\nDe=x\r\n[Message]\r\nNom=old\r\n",
         [](ProfileFile& p) { p.writeString("Message", "Nom", "new"); },
         "[Message]\r\nDe=x\r\n[Message]\r\nNom=new\r\n"},
        {"a new key goes to the first section of its name", "[Message]\r\nDe=x\r\n[Message]\r\n",
         [](ProfileFile& p) { p.writeString("Message", "Nom", "N"); },
         "[Message]\r\nDe=x\r\nNom=N\r\n[Message]\r\n"},
        {"a byte-order mark is read past and not written back", "\xEF\xBB\xBF[Message]\r\nDe=x\r\n",
         [](ProfileFile& p) { p.writeString("Message", "De", "y"); }, "[Message]\r\nDe=y\r\n"},
        {"text as UTF-8", std::nullopt,
         [](ProfileFile& p) { p.writeString("Message", "Nom", QStringLiteral("René")); },
         "[Message]\r\nNom=Ren\xC3\xA9\r\n"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one path, so the file left by the previous row has to go; otherwise a
        // fresh-file row would start with old keys.
        QFile::remove(path());
        if (c.before) withFile(*c.before);
        ProfileFile profile(path());
        c.write(profile);
        EXPECT_EQ(fileBytes(), c.after);
    }
}

TEST_F(ProfileFileTest, TextsComeBackAsTheLineFormatAllows) {
    // Values are written as given, and the reading rules then apply to them. Outer blanks and one
    // pair of outer quotes are therefore lost on the way back, and 2100 characters return as 2047.
    const struct {
        QString written;
        QString read;
    } cases[] = {
        {QStringLiteral("plain text"), QStringLiteral("plain text")},
        {QStringLiteral("  padded  "), QStringLiteral("padded")},
        {QStringLiteral("\"quoted\""), QStringLiteral("quoted")},
        {QStringLiteral("a=b; [c]"), QStringLiteral("a=b; [c]")},
        {QStringLiteral("日本語 – ünïcödé"), QStringLiteral("日本語 – ünïcödé")},
        {QString(2100, QLatin1Char('z')), QString(2047, QLatin1Char('z'))},
    };
    ProfileFile profile(path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written.left(20).toStdString());
        profile.writeString("Message", "sujet", c.written);
        // A new accessor is used for reading, so the value has to come from the file and not from
        // the writer's memory.
        EXPECT_EQ(ProfileFile(path()).readString("Message", "sujet", "DEF"), c.read);
    }
}

TEST_F(ProfileFileTest, RawBytesAreNeitherDecodedNorCut) {
    QByteArray raw;
    // The bytes run from 0x80 to 0xFF over and over. They hold no NUL, CR or LF that would end the
    // value, and they are not valid UTF-8, so any decoding on the way would change them. With 3000
    // bytes the text limit of 2047 is passed as well.
    for (int i = 0; i < 3000; ++i) raw += char(0x80 + i % 0x80);
    ProfileFile(path()).writeBytes("Message", "SMTPp", raw);
    EXPECT_EQ(ProfileFile(path()).readBytes("Message", "SMTPp"), raw);
}

TEST_F(ProfileFileTest, FileIsForItsOwnerOnly) {
    // The owner's, the group's and the others' bits, leaving out those of the current user.
    const QFileDevice::Permissions modeBits(0x7077);
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    ProfileFile(path()).writeString("Message", "De", "x");
    EXPECT_EQ(QFile::permissions(path()) & modeBits, ownerOnly) << "fresh file";

    // The file is opened up to the group and others first, because a rewrite must narrow the
    // rights again and not carry the old ones over.
    QFile::setPermissions(path(), ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    ProfileFile(path()).writeString("Message", "De", "y");
    EXPECT_EQ(QFile::permissions(path()) & modeBits, ownerOnly) << "rewritten file";
}

TEST_F(ProfileFileTest, FailedWriteNamesTheFile) {
    // A regular file takes the place of the parent folder, so the write fails whatever rights the
    // user running the test has.
    withFile("not a folder");
    const QString inside = path() + QStringLiteral("/velkin.ini");
    ProfileFile profile(inside);
    try {
        profile.writeString("Message", "De", "x");
        FAIL() << "no error";
    } catch (const ProfileWriteError& error) {
        // The message ends with the full path, so the user can tell which file was refused.
        EXPECT_EQ(error.text(), QStringLiteral("Impossible d'écrire dans ") + inside);
    }
}

TEST_F(ProfileFileTest, UnreadableFileIsNotReplacedByOneKey) {
    // What exists but cannot be read must not be taken for an empty file; a write would then leave
    // one key in place of everything that was there.
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("velkin.ini")));
    ProfileFile profile(path());
    EXPECT_THROW(profile.writeString("Message", "De", "x"), ProfileWriteError);
    EXPECT_TRUE(QFileInfo(path()).isDir());
}

TEST_F(ProfileFileTest, TwoAccessorsOfOneFileKeepEachOthersKeys) {
    // Both accessors are built while the file is absent, so neither can know the other's keys from
    // its construction.
    ProfileFile composer(path());
    ProfileFile desk(path());
    composer.writeInteger("Message", "FenTop", 3);
    desk.writeInteger("Reception", "postab1", 120);
    // The write that matters: composer wrote before desk did, and saving what it knew at that time
    // would erase postab1.
    composer.writeInteger("Message", "FenLeft", 4);
    EXPECT_EQ(desk.readInteger("Message", "FenLeft", 0), 4);
    EXPECT_EQ(composer.readInteger("Reception", "postab1", -1), 120);
}

TEST_F(ProfileFileTest, HeldWritesGiveTheBytesOfSingleWritesInOneWrite) {
    struct Write {
        const char* section;
        const char* key;
        QByteArray value;
    };
    const QList<Write> writes = {
        {"Message", "FenTop", "12"},          {"Message", "De", "me@velkin.test"},
        {"message", "DE", "again"},           {"Receptionen.", "FenWidth", "700"},
        {"Message", "sujet", "two\r\nlines"}, {"New", "k", ""},
    };
    // An empty file, one with a blank separator and unknown keys, and one with bare line feeds and
    // no final line end: these are the places where held and single writes could come apart.
    const QByteArray files[] = {
        "",
        "[Message]\r\nDe=old\r\n\r\n[Other]\r\nunknown=kept\r\n",
        "; comment\nstray line\n[Receptionen.]\nFenWidth=1\n[Message]\nFenTop=3",
    };
    for (const QByteArray& start : files) {
        SCOPED_TRACE(start.toStdString());
        const QString single = path(QStringLiteral("single.ini"));
        const QString held = path(QStringLiteral("held.ini"));
        // Both files start with the same bytes; each QFile closes at the end of its round, before
        // an accessor opens the path.
        for (const QString& name : {single, held}) {
            QFile file(name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(start);
        }
        ProfileFile singleFile(single);
        // The reference: each call here goes to the file on its own.
        for (const Write& w : writes) singleFile.writeBytes(w.section, w.key, w.value);

        ProfileFile heldFile(held);
        // From here on the writes change the accessor's memory alone, until saveHeldWrites() puts
        // them in the file.
        heldFile.holdWrites();
        for (const Write& w : writes) heldFile.writeBytes(w.section, w.key, w.value);
        EXPECT_EQ(heldFile.readBytes("Message", "De"), "again") << "reads see the held writes";
        QFile before(held);
        ASSERT_TRUE(before.open(QIODevice::ReadOnly));
        // Read with a separate QFile, since the accessor itself already answers with the held
        // values.
        EXPECT_EQ(before.readAll(), start) << "nothing written before the save";
        heldFile.saveHeldWrites();

        QFile a(single), b(held);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        // The two files are compared with each other, so this holds the two ways of writing
        // together without fixing the layout; the table of single writes does that.
        EXPECT_EQ(b.readAll(), a.readAll());
    }
}

namespace {

// The bytes this process has read from files so far, as the kernel counts them.
qint64 bytesReadSoFar() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
    return -1;
}

}  // namespace

// Reading or saving every key of the settings reads the file once, however large it is: a read
// per key made a 50 MB file cost seconds.
TEST_F(ProfileFileTest, AllTheSettingsCostOneReadingOfTheFile) {
    QByteArray bytes = "[Message]\r\nDe=me@velkin.test\r\n[Unknown]\r\n";
    // About 50 bytes a line make roughly 5 MB, against which other small reads of the process
    // hardly count.
    for (int line = 0; line < 100'000; ++line)
        bytes += "key" + QByteArray::number(line) + "=a value kept as it is, unknown to Velkin\r\n";
    withFile(bytes);
    ProfileFile file(path());
    // Taken after the accessor is built, so the counter covers what the settings calls read.
    const qint64 before = bytesReadSoFar();
    ASSERT_GE(before, 0) << "no /proc/self/io";

    StoredSettings settings = readSettings(file);
    EXPECT_EQ(settings.mail.senderAddress, QStringLiteral("me@velkin.test"));
    const qint64 afterReading = bytesReadSoFar();
    // One full reading stays under the bound, whereas a second one would reach twice the size and
    // fail.
    EXPECT_LT(afterReading - before, 2 * bytes.size());

    settings.composer.top = 42;
    writeSettings(file, settings);
    // Saving may read the file once more to merge into it, but not once per key.
    EXPECT_LT(bytesReadSoFar() - afterReading, 2 * bytes.size());
    // The composer's top position is stored as FenTop in the Message section, so this confirms
    // that the save really happened.
    EXPECT_EQ(file.readInteger("Message", "FenTop", 0), 42);
    // The last of the unknown keys must have survived the rewrite.
    EXPECT_EQ(file.readString("Unknown", "key99999", {}),
              QStringLiteral("a value kept as it is, unknown to Velkin"));
}

TEST(ReplaceAllTest, ReplacesEveryOccurrenceOnce) {
    const struct {
        const char* source;
        const char* search;
        const char* replacement;
        const char* expected;
    } cases[] = {
        {"/opt/velkin/velkin.ini", "velkin.ini", "Adrsvelkin.ini", "/opt/velkin/Adrsvelkin.ini"},
        {"/home/u/velkin.ini.d/velkin.ini", "velkin.ini", "Grpsvelkin.ini",
         "/home/u/Grpsvelkin.ini.d/Grpsvelkin.ini"},
        {"/opt/Velkin.INI/velkin.ini", "velkin.ini", "X", "/opt/Velkin.INI/X"},
        {"aaa", "aa", "X", "Xa"},
        {"abab", "ab", "abab", "abababab"},
        {"velkin.ini", "velkin.ini", "", ""},
        {"nothing here", "velkin.ini", "X", "nothing here"},
        {"abc", "", "X", "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(replaceAll(c.source, c.search, c.replacement), QString(c.expected));
    }
}

}  // namespace
