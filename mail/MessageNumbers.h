#pragma once

#include <QList>

// The numbers of the messages a retrieval reads, in order: a whole mailbox (1 to its count)
// without a list of its numbers, since a server may announce billions of messages, or a chosen
// few.
class MessageNumbers {
public:
    static MessageNumbers upTo(int count) {
        MessageNumbers all;
        all.count_ = count > 0 ? count : 0;
        return all;
    }
    MessageNumbers(QList<int> chosen) : chosen_(std::move(chosen)), count_(-1) {}

    qsizetype size() const { return count_ < 0 ? chosen_.size() : count_; }
    bool isEmpty() const { return size() == 0; }
    int operator[](qsizetype i) const { return count_ < 0 ? chosen_[i] : int(i + 1); }

private:
    MessageNumbers() = default;

    QList<int> chosen_;
    int count_ = 0;  // -1: the chosen ones
};
