#pragma once

#include <QString>
#include <QWidget>
#include <memory>

class ColumnHeader;
class Pop3Session;
class QCheckBox;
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
    ~TReceptionen() override;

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

    // ---- the rest of the window ----
    look::FlatButton* btRecupKorbo = nullptr;  // "Get the &Velkins I have..."
    ColumnHeader* FilesHD = nullptr;
    look::FlatButton* btRepondre = nullptr;    // "&Reply"
    look::FlatButton* btTout = nullptr;        // "ALL"
    look::FlatButton* btRien = nullptr;        // "NONE"
    look::FlatButton* btSuppr = nullptr;       // "D&elete"
    look::FlatButton* btSauv = nullptr;        // "S&ave"
    look::FlatButton* btChargeSel = nullptr;   // "&Load"
    look::FlatButton* SpeedButton1 = nullptr;  // "Settings"
    look::FlatButton* btAide = nullptr;        // "&Help"
    look::FlatButton* btFermet = nullptr;      // "&Close"
    look::FlatButton* btQuitter = nullptr;     // "&Quit Velkin"

    // ---- retrieval (Retrieval.cpp) ----
    void btRecupKorboClick();
    void Timer1Timer();
    void AutorecupChange();
    void FormShow();
    void FormClose();
    bool retrieving() const { return retrieving_; }

    // ---- saved lists (SavedLists.cpp) ----
    void btSauvClick();
    void btChargeSelClick();

    // ---- reply and list commands (ReplyCommands.cpp) ----
    void btRepondreClick();
    void btToutClick();
    void btRienClick();
    void btSupprClick();
    void SelectionCDblClick();
    void btFermetClick();
    void btQuitterClick();
    void SpeedButton1Click();
    void btAideClick();

    void FilesHDSectionResize(int section);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildTopBar();
    QWidget* buildCommandRow();
    QWidget* buildTitleBar();
    void runTestMode();

    std::unique_ptr<Pop3Session> POP;  // reused by every retrieval
    bool retrieving_ = false;
    QString lastSavedName_;   // shown by the save dialog the next time
    QString lastLoadedName_;  // shown by the open dialog the next time
};

extern TReceptionen* Receptionen;
