#pragma once

#include <QString>

// A store of secrets by key, such as the desktop's keyring. Every call blocks until the store
// answers or gives up. A store that does not answer is an ordinary situation (no session bus,
// no keyring running, a keyring left locked), so it is reported as a value, never thrown.
class Keyring {
public:
    enum class Answer { Found, NotFound, Unavailable };
    struct Reading {
        Answer answer = Answer::Unavailable;
        QString secret;  // when Found
    };

    virtual ~Keyring() = default;

    virtual Reading read(const QString& key) = 0;
    // False when the store did not take it.
    virtual bool write(const QString& key, const QString& secret) = 0;
    // True when the key holds nothing afterwards, also when it held nothing before.
    virtual bool remove(const QString& key) = 0;
};
