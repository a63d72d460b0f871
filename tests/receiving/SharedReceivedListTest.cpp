#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <memory>

#include "receiving/SharedReceivedList.h"
#include "tests/support/QtPrinters.h"

namespace {

QSet<QString> entriesWithoutFlag(const QString& path) {
    QSet<QString> entries;
    for (const ReceivedRow& row : readReceivedListFile(path)) entries << row.text.mid(1);
    return entries;
}

}  // namespace

// The windows hold the received list from their start to their close while `velkin fetch
// --merge` adds to the file: the close keeps what the fetch added, and the fetch's marks on the
// rows the desk left alone, while the desk's own changes win on the rows it changed.
TEST(SharedReceivedList, TheDeskWritesItsChangesOnTopOfWhatAFetchAddedMeanwhile) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("Receptionen.ini"));
    writeReceivedListFile(path, {{"0old", false}, {"0kept", false}, {"0gone", false}});
    const QList<ReceivedRow> loaded = readReceivedListFile(path);

    addToReceivedListFile(path, {QStringLiteral("0fetched")});
    // The desk checked one row, deleted another and retrieved one of its own.
    saveReceivedListFile(path, loaded, {{"0old", true}, {"0kept", false}, {"0desk", false}});

    EXPECT_EQ(readReceivedListFile(path),
              (QList<ReceivedRow>{
                  {"0old", true}, {"1kept", false}, {"0desk", false}, {"0fetched", false}}));
}

// Two processes change the file at once, many times: no entry of either is lost.
TEST(SharedReceivedList, ADeskAndAFetchWritingAtOnceLoseNoEntry) {
    constexpr int kRounds = 150;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("Receptionen.ini"));
    const QStringList modes = {QStringLiteral("desk"), QStringLiteral("fetch")};

    std::vector<std::unique_ptr<QProcess>> writers;
    for (const QString& mode : modes) {
        auto& writer = writers.emplace_back(std::make_unique<QProcess>());
        writer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer->start(
            QCoreApplication::applicationDirPath() + QStringLiteral("/received_list_writer"),
            {path, mode, mode, QString::number(kRounds)});
    }
    for (const auto& writer : writers) {
        ASSERT_TRUE(writer->waitForFinished(120'000));
        EXPECT_EQ(writer->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(writer->exitCode(), 0);
    }

    const QSet<QString> entries = entriesWithoutFlag(path);
    QStringList lost;
    for (const QString& mode : modes)
        for (int round = 0; round < kRounds; ++round)
            if (!entries.contains(QStringLiteral("%1-%2").arg(mode).arg(round)))
                lost << QStringLiteral("%1-%2").arg(mode).arg(round);
    EXPECT_EQ(lost.join(QLatin1Char(' ')).toStdString(), "") << "lost";
}
