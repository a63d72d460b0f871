#pragma once

#include <QString>

#include "ui/Look.h"

class QLineEdit;
struct DiscoveredSetup;

// The settings dialog's "Find the servers for this address": asks for a search of the servers of
// the sender address, waits while the application runs it, then says what was found and where
// from. Enabled while the address has a domain to search; emphasised while both server fields
// are empty, as at the first start.
class ServerFinder : public look::FlatButton {
    Q_OBJECT
public:
    explicit ServerFinder(QWidget* parent = nullptr);

    // The fields it follows: the sender address, and the two server fields.
    void follow(QLineEdit* address, QLineEdit* smtpServer, QLineEdit* pop3Server);

    // What the search found, the server fields already filled with it: said in a message box.
    void showFound(const DiscoveredSetup& setup);
    // The search ended with nothing to say (the dialog was left meanwhile), or failed with `text`.
    void searchEnded();
    void showFailure(const QString& text);

signals:
    void findRequested(const QString& address);

private:
    void find();
    void applyState();

    QLineEdit* address_ = nullptr;
    QLineEdit* smtpServer_ = nullptr;
    QLineEdit* pop3Server_ = nullptr;
    bool searching_ = false;
};

// What the message box says of a search: each server found, how it is reached and where it was
// found, or that none was.
QString foundServersText(const DiscoveredSetup& setup);
