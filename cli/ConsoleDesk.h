#pragma once

#include "receiving/VelkinRetrieval.h"

// The retrieval as a script runs it: the velkins are gathered, the steps go to standard error
// when verbose.
class ConsoleDesk : public RetrievalDesk {
public:
    explicit ConsoleDesk(bool verbose) : verbose_(verbose) {}

    const QStringList& entries() const { return entries_; }
    const QList<HeaderFields>& velkins() const { return velkins_; }

    void setStatus(const QString& text) override;
    void setStepText(const QString&) override {}
    void addEntries(const QStringList& entries) override { entries_ << entries; }
    void addVelkins(const QList<HeaderFields>& velkins) override { velkins_ << velkins; }
    void hideProgress() override {}
    void pump() override {}

private:
    bool verbose_;
    QStringList entries_;
    QList<HeaderFields> velkins_;
};
