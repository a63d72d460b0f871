#pragma once

#include <QString>
#include <functional>

#include "receiving/SeenIdsFile.h"
#include "receiving/VelkinRetrieval.h"

// The ids file's part in one retrieval of one account: the ids met before, read from the file,
// and their keeping, written whole with the other accounts' ids as they were read, unless they
// did not change.
struct AccountSeenIds {
    KnownIds known;
    // For the user when the file could not be read whole (null otherwise). The file is written
    // again at once with what could be read, so the next retrieval does not tell it again.
    QString notice;
};

// `saveFailed` gets the text of a failure to write the file, on the worker thread.
AccountSeenIds seenIdsOfAccount(const QString& path, const Pop3Account& account,
                                const QString& stamp,
                                std::function<void(const QString&)> saveFailed);
