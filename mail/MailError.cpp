/*
 * Converts a caught exception to a MailError by testing its dynamic type, falling back to what()
 * read as UTF-8.
 */
#include "mail/MailError.h"

#include "core/ProfileFile.h"

MailError mailErrorOf(const std::exception& failure) {
    // Copying the object keeps its server line and failure kind, which its text alone would lose.
    if (const auto* mail = dynamic_cast<const MailError*>(&failure)) return *mail;
    if (const auto* write = dynamic_cast<const ProfileWriteError*>(&failure))
        return MailError(write->text());
    return MailError(QString::fromUtf8(failure.what()));
}
