#pragma once

#include <QString>
#include <QStringList>

// A program the user names that prints an access token (a password manager, a provider's
// tool). It runs without a shell: the program and its arguments as given. Its first output line
// is the token; its output is a secret, never logged or shown, not even in its errors.
inline constexpr int kTokenCommandTimeoutMs = 30'000;

// Runs the command and gives the token. Throws MailError when it cannot be started, does not
// finish within timeoutMs (it is then killed; the failure is a time-out), fails or prints no
// token. The program ending
// (the off-thread work stopped) kills it too.
QString runTokenCommand(const QStringList& programAndArguments,
                        int timeoutMs = kTokenCommandTimeoutMs);
