#pragma once

#include <QByteArray>
#include <QList>
#include <deque>

// How far a client may run ahead of a server that offers PIPELINING (RFC 2449 for POP3,
// RFC 2920 for SMTP). While the client writes, the server may itself be blocked writing answers
// the client is not reading yet; if the unanswered commands outgrew what the two sockets'
// buffers hold, each side would wait on the other for ever. Linux gives a TCP socket at least
// 4 KiB of buffer each way, so commands kept within that bound always fit; the count keeps the
// answers owed (and the work lost when the server closes mid-batch) small.
struct WindowLimits {
    int commands = 0;
    qsizetype bytes = 0;
};

// The commands sent and not yet answered, oldest first. Answers come back in the order of the
// commands, so each answer belongs to the oldest command still in the window.
template <class Command>
class PipelineWindow {
public:
    explicit PipelineWindow(WindowLimits limits) : limits_(limits) {}

    // Topping up only once half the window is answered sends the commands in batches, one
    // write for many, instead of one write per answer read.
    bool wantsMore() const {
        return int(entries_.size()) <= limits_.commands / 2 && bytes_ <= limits_.bytes / 2;
    }

    // Adds the command whose line (without CR LF) is `line` when it fits, and appends the line
    // to `batch`; an empty window takes any one command, however long.
    bool admit(const Command& command, const QByteArray& line, QList<QByteArray>& batch) {
        const qsizetype size = line.size() + 2;
        if (!entries_.empty() &&
            (int(entries_.size()) >= limits_.commands || bytes_ + size > limits_.bytes))
            return false;
        entries_.push_back({command, size});
        bytes_ += size;
        batch.append(line);
        return true;
    }

    bool isEmpty() const { return entries_.empty(); }
    int size() const { return int(entries_.size()); }
    qsizetype bytes() const { return bytes_; }

    // The command the next answer belongs to, taken out of the window. Not on an empty window.
    Command takeOldest() {
        const Entry oldest = entries_.front();
        entries_.pop_front();
        bytes_ -= oldest.size;
        return oldest.command;
    }

private:
    struct Entry {
        Command command;
        qsizetype size;
    };

    WindowLimits limits_;
    std::deque<Entry> entries_;
    qsizetype bytes_ = 0;
};
