#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace look {
class FlatButton;
class TitleStrip;
}  // namespace look

// The composer: the main window. Its frame (start-up, frame buttons, shutdown) lives in
// Unit1en.cpp; the composer area, the sending, the address book and the groups each have
// their handlers in a file of their own folder.
class TForm1en : public QWidget {
    Q_OBJECT
public:
    explicit TForm1en(QWidget* parent = nullptr);

    // Program-wide flags.
    bool PremierAffichage = true;  // first show pending
    bool EnteteAFaire = true;      // received list header still to build
    bool AuthPop3Faite = false;    // POP3 log-in before sending done in this run
    bool AnnulGroupe = false;      // the group editor was cancelled

    // ---- frame ----
    QWidget* PanelGauche = nullptr;
    QWidget* PanelPrincipal = nullptr;
    QWidget* PanelCentreDonnees = nullptr;
    QWidget* PanelCentreCommandesDroit = nullptr;
    look::TitleStrip* PanelTitreBas = nullptr;
    look::FlatButton* SpeedButton1 = nullptr;  // "S&ettings"
    look::FlatButton* btAide = nullptr;        // "&Help"
    look::FlatButton* btApropos = nullptr;     // "About"
    look::FlatButton* btQuitter = nullptr;     // "&Quit"
    look::FlatButton* Lecteur = nullptr;       // "Get Velkins..."
    QWidget* Shape1 = nullptr;

    // ---- composer area ----
    QLineEdit* LibVelkin = nullptr;
    QCheckBox* Urgent = nullptr;
    QCheckBox* cache = nullptr;
    QCheckBox* VireSignature = nullptr;
    QRadioButton* chxUnique = nullptr;
    QLineEdit* AdrVelkin = nullptr;
    look::FlatButton* sbEnvoiAdr = nullptr;   // "> &Send"
    look::FlatButton* sbListeAdr = nullptr;   // "> &List"
    look::FlatButton* sbCarnetAdr = nullptr;  // "> &Book"
    QRadioButton* chxMultiples = nullptr;
    QListWidget* lbDestin = nullptr;
    look::FlatButton* sbEnvoiListe = nullptr;  // "> Send to lis&t"
    look::FlatButton* sbInitDestin = nullptr;  // "&Reset"

    // ---- address book and groups ----
    QListWidget* lbCourriels = nullptr;
    QTreeWidget* lbGroupes = nullptr;
    look::FlatButton* sbAjoutGroupe = nullptr;  // "Add..."
    look::FlatButton* SpeedButton2 = nullptr;   // "Updt..."

    // ---- frame handlers (Unit1en.cpp) ----
    void FormShow();
    void FormActivate();
    void btQuitterClick();
    void btAideClick();
    void btAproposClick();
    void SpeedButton1Click();
    void LecteurClick();

    // ---- password scrambling ----
    static QByteArray Brouiller(const QByteArray& password, quint16 seed);
    static QByteArray Debrouiller(const QByteArray& scrambled, quint16 seed);

    // ---- composer area handlers (ComposerArea.cpp) ----
    void AdrVelkinChange();
    void chxUniqueClick();
    void sbListeAdrClick();
    void sbInitDestinClick();
    void lbDestinKeyUp(QListWidget* list);  // Delete key in lbDestin or lbCourriels
    bool acceptsListDrop(QObject* source) const;
    void lbDestinDragDrop(QObject* source);
    void AdrVelkinDragDrop(QObject* source);
    void AjoutSansDoublon(QListWidget* list, const QString& text);
    void updateResetButton();  // "&Reset" rule of the mode switch

    // ---- sending (Sending.cpp) ----
    void sbEnvoiAdrClick();
    void sbEnvoiListeClick();

    // ---- address book (AddressBook.cpp) ----
    void sbCarnetAdrClick();
    void lbCourrielsDblClick();
    void loadAddressBook(const QString& path);  // throws on a file that cannot be read
    void saveAddressBook(const QString& path);  // throws on failure

    // ---- groups (Groups.cpp) ----
    void sbAjoutGroupeClick(QObject* sender);
    void lbGroupesKeyDown(int key);
    void lbGroupesDblClick();
    void loadGroups(const QString& path);  // throws on a file that cannot be read or parsed
    void saveGroups(const QString& path);  // throws on failure

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // ---- frame internals (Unit1en.cpp) ----
    void loadDataFiles();
    void keepUnreadDataFiles(int firstUnread);
    void saveDataFiles();
    // Data files that could not be read at start and could not be copied aside either: the
    // close leaves them as they are rather than overwrite what they hold.
    QStringList dataFilesNotToOverwrite_;
    bool shutdownDone_ = false;  // the close already wrote everything; later closes just close

    // Each builds its own controls inside the given parent and wires their handlers.
    void buildFrame();
    void buildComposerArea(QWidget* area);     // ComposerArea.cpp
    void buildAddressBookArea(QWidget* area);  // AddressBook.cpp + Groups.cpp
};

extern TForm1en* Form1en;
