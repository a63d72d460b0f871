#pragma once

#include <QSystemTrayIcon>

// The program's icon in the desktop's tray, where there is one: the count of unseen velkins in
// its tooltip, a click for the reception desk.
class UnseenTrayIcon : public QSystemTrayIcon {
    Q_OBJECT
public:
    explicit UnseenTrayIcon(QObject* parent = nullptr);
    void setUnseenCount(int count);

signals:
    void deskRequested();
};

// The tooltip's text for a count of unseen velkins.
QString unseenTrayText(int count);
