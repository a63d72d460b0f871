#pragma once

#include <QString>
#include <map>

#include "core/Keyring.h"

// A keyring in memory, which can be made to stop answering between two calls.
class MemoryKeyring : public Keyring {
public:
    Reading read(const QString& key) override {
        ++reads;
        ++calls;
        if (!answering) return {Answer::Unavailable, QString()};
        const auto entry = entries.find(key);
        if (entry == entries.end()) return {Answer::NotFound, QString()};
        return {Answer::Found, entry->second};
    }
    bool write(const QString& key, const QString& secret) override {
        ++calls;
        if (!answering) return false;
        entries[key] = secret;
        return true;
    }
    bool remove(const QString& key) override {
        ++calls;
        if (!answering) return false;
        entries.erase(key);
        return true;
    }

    std::map<QString, QString> entries;
    bool answering = true;
    int reads = 0;
    int calls = 0;  // reads, writes and removals
};
