#pragma once

#include <QList>
#include <QString>

#include "core/MailSettings.h"

class ProfileFile;

// The composer's own keys of the section "Message".
struct ComposerSettings {
    int top = 10;
    int left = 10;
    bool urgent = false;
    bool hideRecipients = false;
    bool hideSignature = false;
    QString address;
    QString text;
};

// The reception desk's keys, section "Receptionen.".
struct DeskSettings {
    bool deleteOnServer = false;
    int top = 0;
    int left = 0;
    int width = 592;
    int height = 375;
    int periodMinutes = 0;
};

// Everything the settings file keeps between runs, apart from the received list's column widths.
struct StoredSettings {
    ComposerSettings composer;
    MailSettings mail;
    DeskSettings desk;
};

// Every key in file order, each with its default when missing or unreadable; the file is read
// once.
StoredSettings readSettings(const ProfileFile& file);
// Every key in file order, all in one whole-file write on top of the file as it stands on disk
// (what another process wrote meanwhile stays); when it fails (ProfileWriteError) the file stays
// as it was.
void writeSettings(ProfileFile& file, const StoredSettings& settings);
// Only the keys whose values differ between `before` and `after`, with the values of `after`, in
// one whole-file write as above: every other line of the file stays as it is.
void writeChangedSettings(ProfileFile& file, const StoredSettings& before,
                          const StoredSettings& after);

// How each server is logged in to (the SMTP access mode and both sign-ins) and nothing else, on
// top of the file as it stands, for a command that signs in. Throws ProfileWriteError.
void writeSignIns(ProfileFile& file, const MailSettings& mail);

// The received list's column widths, section "Reception": "postab1" holds the first titled
// column's, and so on. Written apart from the other keys, whenever the columns change. Missing
// or unreadable widths read as -1; writes throw ProfileWriteError.
QList<int> readColumnWidths(const ProfileFile& file, int count);
void writeColumnWidths(ProfileFile& file, const QList<int>& widths);
