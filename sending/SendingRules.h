#pragma once

#include <QString>

// The composer's enabling rules, on plain values. Texts are taken as typed: nothing is trimmed,
// so a text of blanks counts as filled.

// The most characters a velkin's text holds, as typed in the composer.
constexpr int kVelkinTextLimit = 100;

// The address field holds an at sign, and its first at sign is not its last character.
bool addressTestPasses(const QString& address);

// Both the sender address and the SMTP server are filled.
bool settingsComplete(const QString& senderAddress, const QString& smtpServer);

enum class RecipientMode { Unique, Many };

// Which composer buttons are enabled after the enabling rule and the mode switch.
struct SendButtonStates {
    bool send = false;         // "> &Send"
    bool listAndBook = false;  // "> &List" and "> &Book"
};
// The enabling rule: the address field is enabled exactly in the one-recipient mode.
SendButtonStates enablingRule(const QString& text, const QString& address, RecipientMode mode,
                              bool settingsAreComplete);

struct ListButtonStates {
    bool sendToList = false;  // "> Send to lis&t"
    bool reset = false;       // "&Reset"
};
ListButtonStates modeSwitchRule(RecipientMode mode, bool settingsAreComplete, int listEntries);
