/*
 * Checks how the address book and groups files are read from disk into a result that pairs the
 * content with an optional fault. Each test writes raw bytes into a temporary folder, reads them
 * back and looks at both halves. An absent file counts as empty, a damaged one keeps what precedes
 * the damage, and a path that cannot be read throws.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "core/BookFile.h"
#include "core/GroupsFile.h"
#include "tests/support/TestFiles.h"

namespace {

class DataFiles : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    QTemporaryDir dir;
};

TEST_F(DataFiles, AMissingFileHoldsNothingAndAWholeOneIsReadWhole) {
    EXPECT_EQ(readBookFile(path("absent")).whole(), QStringList());
    EXPECT_TRUE(readGroupsFile(path("absent")).whole().isEmpty());

    writeFile(path("book"), "a@x\r\nb@x\r\n");
    EXPECT_EQ(readBookFile(path("book")).whole(), (QStringList{"a@x", "b@x"}));
    writeFile(path("groups"), "friends\r\n\ta@x\r\n");
    EXPECT_EQ(writeTreeText(readGroupsFile(path("groups")).whole()), "friends\r\n\ta@x\r\n");
}

// What was read stays available; the fault names the file and what stopped the reading, the
// same text wherever it is shown.
TEST_F(DataFiles, AFileReadInPartKeepsItsStartAndNamesTheFault) {
    // The length 15 takes in the literal's own closing NUL: 5 bytes for the first line, 3 for b@x,
    // then the NUL at offset 8, so 15 - 8 = 7 bytes stay unread.
    writeFile(path("book"), QByteArray("a@x\r\nb@x\0c@x\r\n", 15));
    const DataFileRead<QStringList> book = readBookFile(path("book"));
    EXPECT_EQ(book.content, (QStringList{"a@x", "b@x"}));
    ASSERT_TRUE(book.unread);
    EXPECT_EQ(book.unread->text(),
              path("book") +
                  ": a NUL byte at byte 8 ends the text; the 7 bytes from there on "
                  "were not read");
    // whole() is for callers that cannot work with a part, so it throws although content holds two
    // lines.
    EXPECT_THROW(book.whole(), DataFileError);

    // Three tabs straight after a level 1 line skip a level; reading stops there, so the
    // well-formed "later" is not in the content either.
    writeFile(path("groups"), "friends\r\n\ta@x\r\n\t\t\tb@x\r\nlater\r\n");
    const DataFileRead<QList<TextNode>> groups = readGroupsFile(path("groups"));
    EXPECT_EQ(writeTreeText(groups.content), "friends\r\n\ta@x\r\n");
    ASSERT_TRUE(groups.unread);
    EXPECT_EQ(groups.unread->path(), path("groups"));
    EXPECT_EQ(groups.unread->fault(), QStringLiteral("Invalid level 3 for \"b@x\""));
}

TEST_F(DataFiles, AFileThatCannotBeReadThrowsNamingIt) {
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    try {
        readGroupsFile(path("folder"));
        FAIL() << "a folder read as a groups file";
    } catch (const DataFileError& error) {
        EXPECT_EQ(error.path(), path("folder"));
        EXPECT_TRUE(error.text().startsWith(path("folder") + ": ")) << error.text().toStdString();
        EXPECT_FALSE(error.fault().isEmpty());
    }
}

}  // namespace
