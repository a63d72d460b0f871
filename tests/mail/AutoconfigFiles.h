#pragma once

#include <QByteArray>

// Provider files in the autoconfig format for the tests: one POP3 and one SMTP server of which
// the elements are given, after an IMAP server the program leaves aside.
inline QByteArray autoconfigFile(const QByteArray& pop3, const QByteArray& smtp,
                                 const QByteArray& extra = {}) {
    return "<?xml version=\"1.0\"?>\n<clientConfig version=\"1.1\"><emailProvider "
           "id=\"velkin.test\"><domain>velkin.test</domain>"
           "<incomingServer type=\"imap\"><hostname>imap.velkin.test</hostname><port>993</port>"
           "<socketType>SSL</socketType><authentication>password-cleartext</authentication>"
           "</incomingServer>"
           "<incomingServer type=\"pop3\">" +
           pop3 + "</incomingServer><outgoingServer type=\"smtp\">" + smtp +
           "</outgoingServer></emailProvider>" + extra + "</clientConfig>";
}

inline QByteArray serverElements(const QByteArray& host, const QByteArray& port,
                                 const QByteArray& socket, const QByteArray& authentication,
                                 const QByteArray& user = "%EMAILADDRESS%") {
    return "<hostname>" + host + "</hostname><port>" + port + "</port><socketType>" + socket +
           "</socketType><authentication>" + authentication + "</authentication><username>" + user +
           "</username>";
}
