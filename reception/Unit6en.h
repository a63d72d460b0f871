#pragma once

#include <QWidget>

class QCheckBox;
class QHeaderView;
class QLabel;
class QSpinBox;
class QTimer;

namespace look {
class FlatButton;
class TitleStrip;
}  // namespace look

class ReceivedListView;  // the list `SelectionC` (reception/ReceivedListView.h)

// The reception desk: the received list, retrieval, saved lists, reply and list commands.
class TReceptionen : public QWidget {
    Q_OBJECT
public:
    explicit TReceptionen(QWidget* parent = nullptr);

    look::TitleStrip* PanelTitreBas = nullptr;
    QCheckBox* SupKorbos = nullptr;  // "&Delete Velkins on server"
    QSpinBox* Autorecup = nullptr;   // retrieval period in minutes
    QCheckBox* btTest = nullptr;     // "Test", shown only with the marker file
    QLabel* Mess = nullptr;          // status line
    QTimer* Timer1 = nullptr;
    ReceivedListView* SelectionC = nullptr;

    // The received list file, read at the composer's first show and written at its close.
    void loadReceivedList(const QString& path);  // throws on a file that cannot be read
    void saveReceivedList(const QString& path);  // throws on failure
    void MarqueToutLu();
};

extern TReceptionen* Receptionen;
