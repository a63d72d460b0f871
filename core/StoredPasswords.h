#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QThread>
#include <memory>

#include "core/MailSettings.h"
#include "core/OffThread.h"
#include "core/PasswordKeeper.h"

// The two mail passwords' way to and from the keyring during one run. At start the passwords
// the settings file left empty are read on a thread of their own, so a slow or locked keyring
// never holds the windows; at the close they are stored there, within a deadline, since a keyring
// that does not answer (an unlock prompt nobody sees) must not hold the program's end.
class StoredPasswords : public QObject {
    Q_OBJECT
public:
    explicit StoredPasswords(Keyring& keyring, QObject* parent = nullptr);
    // Stops a reading still under way and waits for its thread.
    ~StoredPasswords() override;

    // Starts reading the keyring for the passwords `fromFile` holds empty; `fetched` tells what
    // was found, once, on this object's thread.
    void startFetch(const MailSettings& fromFile);
    // Waits for the reading to end, at most until `deadline`, the windows still served; a
    // reading still under way then is given up, and what it did not read stays empty. Has
    // `fetched` told.
    void finishFetch(QDeadlineTimer deadline);
    // Stores both passwords (after finishFetch) off the UI thread, giving up at `deadline`;
    // empties in `toFile` the ones the keyring took, which the settings file then keeps empty.
    // The others stay in `toFile`, for the settings file to keep scrambled.
    void store(MailSettings& toFile, QDeadlineTimer deadline);

signals:
    void fetched(const QString& smtpPassword, const QString& pop3Password);

private:
    void tell();

    PasswordKeeper keeper_;
    std::unique_ptr<QThread> fetch_;
    std::shared_ptr<WorkStop> fetchStop_;
    // Filled by the fetch's thread; read here only once it has ended.
    AccountPassword smtp_;
    AccountPassword pop3_;
    bool told_ = false;
};

// The passwords a run without windows could not learn.
struct UnknownPasswords {
    bool smtp = false;
    bool pop3 = false;
};
// For a run without windows: fills the passwords `settings` holds empty from the keyring, waiting
// for its answer. Tells which ones stay unknown because the keyring did not answer.
UnknownPasswords fetchPasswordsNow(Keyring& keyring, MailSettings& settings);
