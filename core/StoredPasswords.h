#pragma once

#include <QObject>
#include <QThread>
#include <memory>

#include "core/MailSettings.h"
#include "core/PasswordKeeper.h"

// The two mail passwords' way to and from the keyring during one run. At start the passwords
// the settings file left empty are read on a thread of their own, so a slow or locked keyring
// never holds the windows; at the close they are stored before the settings file is written.
class StoredPasswords : public QObject {
    Q_OBJECT
public:
    explicit StoredPasswords(Keyring& keyring, QObject* parent = nullptr);
    // Waits for a reading still under way.
    ~StoredPasswords() override;

    // Starts reading the keyring for the passwords `fromFile` holds empty; `fetched` tells what
    // was found, once, on this object's thread.
    void startFetch(const MailSettings& fromFile);
    // Waits for the reading to end, the windows still served, and has `fetched` told.
    void finishFetch();
    // Stores both passwords (after finishFetch), off the UI thread; empties in `toFile` the ones
    // the keyring took, which the settings file then keeps empty.
    void store(MailSettings& toFile);

signals:
    void fetched(const QString& smtpPassword, const QString& pop3Password);

private:
    void tell();

    PasswordKeeper keeper_;
    std::unique_ptr<QThread> fetch_;
    // Filled by the fetch's thread; read here only once it has ended.
    AccountPassword smtp_;
    AccountPassword pop3_;
    bool told_ = false;
};

// For a run without windows: fills the passwords `settings` holds empty from the keyring, waiting
// for its answer.
void fetchPasswordsNow(Keyring& keyring, MailSettings& settings);
