/*
 * Checks that a save which fails leaves the file on disk as it was, reports the failure, and
 * leaves no temporary file. FullDisk supplies a folder and runs a given call while there is no
 * room; the tests write an original first, try a replacement under that condition, and compare the
 * bytes. Writers of whole files report by a returned text that is empty on success, while
 * ProfileFile throws ProfileWriteError. Two further tests cover writing through a symbolic link
 * and into a folder that does not exist.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

#include "core/LineText.h"
#include "core/ProfileFile.h"
#include "core/SafeFile.h"
#include "core/TreeText.h"
#include "receiving/ReceivedListFile.h"
#include "receiving/SeenIdsFile.h"
#include "tests/support/FullDisk.h"
#include "tests/support/QtPrinters.h"

namespace {

// Returns a marker instead of an empty array when the file cannot be opened, so a file that has
// vanished never compares equal to one that is meant to be empty.
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Hidden files are included because temporary and lock files may start with a dot. Sorting is by
// character code, which puts capitals before small letters: "Uidlvelkin.ini" comes before
// "march.kbo".
QStringList filesIn(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// A settings file of about 300 bytes, as a configured program leaves it.
QByteArray configuredSettings() {
    // A hex escape runs on for as long as hex digits follow, so "\x02secret" works only because
    // "s" is not one; a word starting with a to f would be swallowed into the escape.
    return "[Message]\r\nFenTop=10\r\nFenLeft=10\r\nurgent=0\r\ncache=0\r\nVireSignature=0\r\n"
           "De=me@velkin.test\r\nNom=Me\r\na=you@velkin.test\r\nsujet=hello\r\nAccessSMTP=1\r\n"
           "jeucars=0\r\nSMTP Server=smtp.velkin.test\r\nSMTPId=me\r\nSMTPp=\x01\x02secret\r\n"
           "POP3 Server=pop.velkin.test\r\nPOP3Id=me\r\nPOP3p=\x03\x04secret\r\nconfirmer=1\r\n"
           "[Receptionen.]\r\nSupprAuto=0\r\nFenTop=0\r\nFenLeft=0\r\nFenWidth=592\r\n"
           "FenHeight=375\r\nAutoRecup=0\r\n";
}

}  // namespace

// Each data file, written whole when it is saved, over a version already on the disk.
TEST(FullDisk, AFailedDataFileWriteLeavesTheOriginalAndSaysSo) {
    // Original and replacement must differ in each case, or a write that wrongly went through
    // could not be told from one that left the file alone.
    struct Case {
        const char* name;
        QString file;
        QByteArray original;
        QByteArray replacement;
        // The ids file is not waited onto the disk; a full disk stops its write all the same.
        bool waitsForDisk = true;
    };
    // The originals are made from the first two of these addresses and the replacements from all
    // three, so the new file is the longer one, as after adding an entry.
    const QStringList book = {"ann@velkin.test", "bob@velkin.test", "cy@velkin.test"};
    const Pop3Account bob{"pop.velkin.test:110", "bob@velkin.test"};
    const QList<TextNode> groups = {
        {"friends", {{"ann@velkin.test", {}}, {"bob@velkin.test", {}}}}};
    const QList<ReceivedRow> received = {
        {"0202403051407Ann\tAnn\t05/03/2024 14:07\t[T] hi\t", true},
        {"1202403041200Bob\tBob\t04/03/2024 12:00\t[T] yo\t"}};
    const Case cases[] = {
        {"address book", "Adrsvelkin.ini", writeLineText(book.mid(0, 2)), writeLineText(book)},
        {"groups", "Grpsvelkin.ini", writeTreeText({{"old", {}}}), writeTreeText(groups)},
        {"received list", "Receptionen.ini", writeReceivedList(received.mid(0, 1)),
         writeReceivedList(received)},
        {"saved list", "march.kbo", writeSavedList({"one"}), writeSavedList({"one", "two"})},
        {"unique ids", "Uidlvelkin.ini", writeSeenIds({{bob, {"a1"}}}),
         writeSeenIds({{bob, {"a1", "a2"}}}), false},
    };
    // One disk serves all the cases, so their files pile up in it and are all expected in the
    // listing at the end.
    FullDisk disk;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = disk.path(c.file);
        ASSERT_TRUE(disk.put(c.file, c.original));
        QString failure;
        // The same call is made twice, first without room and then with room, so the second result
        // shows that the failed attempt left nothing in the way of a later save.
        const auto write = [&c, &path] {
            return c.waitsForDisk ? writeFileSafely(path, c.replacement)
                                  : writeFileWithoutSync(path, c.replacement);
        };
        disk.whileFull([&] { failure = write(); });
        // Only the start of the message is fixed: the path, then a line break. What follows is the
        // system's reason, which may differ with the way the full disk is simulated.
        EXPECT_TRUE(failure.startsWith(QStringLiteral("Impossible d'écrire dans ") + path + '\n'))
            << failure.toStdString();
        EXPECT_EQ(bytesOf(path), c.original);
        std::printf("%-14s %4lld bytes before, %4lld after a failed write of %lld\n", c.name,
                    qint64(c.original.size()), qint64(bytesOf(path).size()),
                    qint64(c.replacement.size()));
        // Once there is room again the same write succeeds.
        EXPECT_EQ(write(), QString());
        EXPECT_EQ(bytesOf(path), c.replacement);
    }
    // Listing the whole folder, hidden files included, would show a leftover from the failed or
    // the repeated writes under any name.
    EXPECT_EQ(filesIn(disk.path(QString())),
              (QStringList{"Adrsvelkin.ini", "Grpsvelkin.ini", "Receptionen.ini", "Uidlvelkin.ini",
                           "march.kbo"}))
        << "no temporary file is left behind";
    std::printf("full disk simulated by %s\n", disk.isTmpfs() ? "a full tmpfs" : "a size limit");
}

TEST(FullDisk, AFailedSettingsSaveLeavesTheFileAsItWas) {
    FullDisk disk;
    const QString path = disk.path(QStringLiteral("velkin.ini"));
    ASSERT_TRUE(disk.put(QStringLiteral("velkin.ini"), configuredSettings()));
    ProfileFile file(path);
    // Holding the writes gathers both changes for a single saveHeldWrites(), so the failure has to
    // strike the file as a whole; neither of the two keys may turn up in it.
    file.holdWrites();
    file.writeString("Message", "sujet", "a new text");
    file.writeInteger("Receptionen.", "AutoRecup", 5);
    try {
        disk.whileFull([&] { file.saveHeldWrites(); });
        // Reached only when the save returns normally, which would mean that the user is never
        // told of the loss.
        ADD_FAILURE() << "the save reported no error";
    } catch (const ProfileWriteError& error) {
        // Compared in full: this error names the path without a reason after it, unlike the text
        // returned by writeFileSafely().
        EXPECT_EQ(error.text(), QStringLiteral("Impossible d'écrire dans ") + path);
    }
    EXPECT_EQ(bytesOf(path), configuredSettings());
    std::printf("settings file  %4lld bytes before, %4lld after a failed save\n",
                qint64(configuredSettings().size()), qint64(bytesOf(path).size()));
    // A single key written on its own fails the same way.
    EXPECT_THROW(disk.whileFull([&] { file.writeString("Message", "De", "x"); }),
                 ProfileWriteError);
    // Checked again after the single write, which takes effect at once because nothing is being
    // held any more.
    EXPECT_EQ(bytesOf(path), configuredSettings());
    // No temporary file is left behind; the lock file stays, as it always does.
    EXPECT_EQ(filesIn(disk.path(QString())), (QStringList{".velkin.ini.lock", "velkin.ini"}));
}

// Replacing a file by renaming a new one over its name would turn the link into a plain file and
// leave the real one with the old text. The write therefore has to land on the target, and both
// halves are checked.
TEST(SafeFile, ReplacesTheTargetOfALinkAndKeepsTheLink) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("real.ini"));
    const QString link = dir.filePath(QStringLiteral("velkin.ini"));
    ASSERT_EQ(writeFileSafely(target, "old"), QString());
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_EQ(writeFileSafely(link, "new"), QString());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(bytesOf(target), "new");
}

TEST(SafeFile, AMissingFolderIsAFailureNamingTheFile) {
    QTemporaryDir dir;
    // The folder "missing" is never created, and the write is expected to fail instead of creating
    // it.
    const QString path = dir.filePath(QStringLiteral("missing/velkin.ini"));
    const QString failure = writeFileSafely(path, "x");
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Impossible d'écrire dans ") + path + '\n'))
        << failure.toStdString();
}
