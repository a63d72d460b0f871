#pragma once

#include <QString>

// Fixed texts and addresses of the program, chosen once.
namespace appinfo {

inline const QString kTitle = QStringLiteral("Velkin 1.0");
// The desktop entry's name without ".desktop", also the icon's name (packaging/).
inline const QString kDesktopId = QStringLiteral("org.example.velkin.Velkin");
inline const QString kHelpFileName = QStringLiteral("Velkin.hlp");
inline const QString kSettingsFileName = QStringLiteral("velkin.ini");
inline const QString kAddressBookFileName = QStringLiteral("Adrsvelkin.ini");
inline const QString kGroupsFileName = QStringLiteral("Grpsvelkin.ini");
inline const QString kReceivedListFileName = QStringLiteral("Receptionen.ini");
// The unique ids of the POP3 messages met per account (see SeenIdsFile).
inline const QString kSeenIdsFileName = QStringLiteral("Uidlvelkin.ini");

// The author's address (about box) and the product page (about box and every velkin's body).
inline const QString kAuthorAddress = QStringLiteral("author@velkin.example.org");
inline const QString kProductPage = QStringLiteral("https://velkin.example.org/");

// Its presence shows the developer check boxes "Hide sig" and "Test".
inline const QString kDefaultMarkerFile = QStringLiteral("/etc/velkin/korbo.txt");

}  // namespace appinfo
