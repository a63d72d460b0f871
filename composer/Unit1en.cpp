#include "composer/Unit1en.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <functional>
#include <vector>

#include "addressbook/Unit2en.h"
#include "app/AppInfo.h"
#include "app/Look.h"
#include "app/Paths.h"
#include "app/Platform.h"
#include "app/ProfileFile.h"
#include "app/Scrambling.h"
#include "app/SettingsIo.h"
#include "app/Unit5en.h"
#include "dialogs/Unit3en.h"
#include "dialogs/Unit4en.h"
#include "reception/Unit6en.h"

TForm1en* Form1en = nullptr;

namespace {

constexpr int kWidth = 550;
constexpr int kHeight = 410;
constexpr int kCommandsWidth = 320;
// The "Get Velkins..." corner at the top right of the composer area.
constexpr int kReaderWidth = 120;
constexpr int kReaderHeight = 30;
constexpr int kReaderMargin = 4;
constexpr int kHatchAlpha = 110;

const QString kSaveWarning = QStringLiteral("Warning : adress book\ncouldn't be saved");

// A data file beside the settings file and the lists that read and write it.
struct DataFile {
    QString name;
    std::function<void(const QString&)> load;
    std::function<void(const QString&)> save;
};

// In the order they are loaded at start and saved at close.
std::vector<DataFile> dataFiles(TForm1en* composer) {
    return {
        {appinfo::kAddressBookFileName,
         [composer](const QString& path) { composer->loadAddressBook(path); },
         [composer](const QString& path) { composer->saveAddressBook(path); }},
        {appinfo::kGroupsFileName, [composer](const QString& path) { composer->loadGroups(path); },
         [composer](const QString& path) { composer->saveGroups(path); }},
        {appinfo::kReceivedListFileName,
         [](const QString& path) { Receptionen->loadReceivedList(path); },
         [](const QString& path) { Receptionen->saveReceivedList(path); }},
    };
}

QString dataFilePath(const DataFile& file) {
    return paths::dataFilePath(CheminIni, file.name);
}

// `Shape1`: a rounded rectangle with a light-tan diagonal cross-hatch that keeps itself in the
// top right corner of its parent, under the "Get Velkins..." button.
class HatchedCorner : public QWidget {
public:
    explicit HatchedCorner(QWidget* parent) : QWidget(parent) {
        setFixedSize(kReaderWidth, kReaderHeight);
        parent->installEventFilter(this);
        placeInCorner();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize) placeInCorner();
        return false;
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(look::kTan);
        // A softened hatch, so the white caption above it stays readable.
        QColor hatch = look::kTan;
        hatch.setAlpha(kHatchAlpha);
        painter.setBrush(QBrush(hatch, Qt::DiagCrossPattern));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    void placeInCorner() {
        move(parentWidget()->width() - width() - kReaderMargin, kReaderMargin);
        raise();
    }
};

}  // namespace

TForm1en::TForm1en(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("Form1en"));
    look::applyWindowLook(this);
    setMinimumSize(kWidth, kHeight);
    resize(kWidth, kHeight);
    buildFrame();
}

void TForm1en::buildFrame() {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    PanelGauche = new QWidget(this);
    PanelGauche->setObjectName(QStringLiteral("PanelGauche"));
    auto* stripLayout = new QHBoxLayout(PanelGauche);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    stripLayout->addWidget(new look::GradientStrip(PanelGauche));
    layout->addWidget(PanelGauche);

    PanelPrincipal = new QWidget(this);
    PanelPrincipal->setObjectName(QStringLiteral("PanelPrincipal"));
    auto* mainLayout = new QVBoxLayout(PanelPrincipal);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    layout->addWidget(PanelPrincipal, 1);

    PanelCentreDonnees = new QWidget(PanelPrincipal);
    PanelCentreDonnees->setObjectName(QStringLiteral("PanelCentreDonnees"));
    mainLayout->addWidget(PanelCentreDonnees, 1);

    PanelTitreBas = new look::TitleStrip(PanelPrincipal);
    auto* bottomLayout = new QHBoxLayout(PanelTitreBas);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->addStretch(1);
    PanelCentreCommandesDroit = new QWidget(PanelTitreBas);
    PanelCentreCommandesDroit->setObjectName(QStringLiteral("PanelCentreCommandesDroit"));
    PanelCentreCommandesDroit->setFixedWidth(kCommandsWidth);
    bottomLayout->addWidget(PanelCentreCommandesDroit);
    mainLayout->addWidget(PanelTitreBas);

    auto* commands = new QHBoxLayout(PanelCentreCommandesDroit);
    commands->setContentsMargins(0, 0, 4, 0);
    commands->setSpacing(2);
    SpeedButton1 =
        new look::FlatButton(QStringLiteral("S&ettings"), PanelCentreCommandesDroit, true);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    look::setHelpContext(SpeedButton1, 27);
    btAide = new look::FlatButton(QStringLiteral("&Help"), PanelCentreCommandesDroit);
    btAide->setObjectName(QStringLiteral("btAide"));
    btApropos = new look::FlatButton(QStringLiteral("About"), PanelCentreCommandesDroit);
    btApropos->setObjectName(QStringLiteral("btApropos"));
    btQuitter = new look::FlatButton(QStringLiteral("&Quit"), PanelCentreCommandesDroit);
    btQuitter->setObjectName(QStringLiteral("btQuitter"));
    for (look::FlatButton* button : {SpeedButton1, btAide, btApropos, btQuitter})
        commands->addWidget(button);

    buildComposerArea(PanelCentreDonnees);

    // Made after the composer area so that it lies above it.
    Shape1 = new HatchedCorner(PanelCentreDonnees);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    auto* cornerLayout = new QHBoxLayout(Shape1);
    cornerLayout->setContentsMargins(0, 0, 0, 0);
    Lecteur = new look::FlatButton(QStringLiteral("Get Velkins..."), Shape1, true);
    Lecteur->setObjectName(QStringLiteral("Lecteur"));
    look::setHelpContext(Lecteur, 18);
    cornerLayout->addWidget(Lecteur);

    connect(SpeedButton1, &QPushButton::clicked, this, &TForm1en::SpeedButton1Click);
    connect(btAide, &QPushButton::clicked, this, &TForm1en::btAideClick);
    connect(btApropos, &QPushButton::clicked, this, &TForm1en::btAproposClick);
    connect(btQuitter, &QPushButton::clicked, this, &TForm1en::btQuitterClick);
    connect(Lecteur, &QPushButton::clicked, this, &TForm1en::LecteurClick);
}

QByteArray TForm1en::Brouiller(const QByteArray& password, quint16 seed) {
    return scrambling::Brouiller(password, seed);
}

QByteArray TForm1en::Debrouiller(const QByteArray& scrambled, quint16 seed) {
    return scrambling::Debrouiller(scrambled, seed);
}

void TForm1en::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

// The work of the first show; the later shows (after "S&ettings" or "About") do nothing.
void TForm1en::FormShow() {
    if (!PremierAffichage) return;
    PremierAffichage = false;

    setWindowTitle(appinfo::kTitle);
    setAccessibleName(appinfo::kTitle);
    const QString stripCaption = appinfo::kTitle + QLatin1Char(' ');
    for (look::TitleStrip* strip : {PanelTitreBas, Configen->PanelTitreBas, NomGrpen->PanelTitreBas,
                                    AProposen->PanelTitreBas, Receptionen->PanelTitreBas})
        strip->setText(stripCaption);
    msq->setWindowTitle(QStringLiteral("Message ") + appinfo::kTitle);
    msq->setAccessibleName(msq->windowTitle());

    CheminIni = paths::settingsFilePath();
    settingsio::loadSettings(ProfileFile(CheminIni), {this, Configen, Receptionen});
    AdrVelkinChange();
    loadDataFiles();

    const bool developer = QFileInfo::exists(paths::markerFilePath());
    VireSignature->setVisible(developer);
    Receptionen->btTest->setVisible(developer);

    AuthPop3Faite = false;
    // No maximum size: the composer always opens at its minimum size, which is never stored.
    resize(minimumSize());
}

// Each existing data file in turn; the first one that cannot be read ends the loading, and it
// and the files not loaded after it are copied aside before the close can overwrite them.
void TForm1en::loadDataFiles() {
    const std::vector<DataFile> files = dataFiles(this);
    for (int i = 0; i < int(files.size()); ++i) {
        const QString path = dataFilePath(files[i]);
        if (!QFileInfo::exists(path)) continue;
        try {
            files[i].load(path);
        } catch (const std::exception&) {
            keepUnreadDataFiles(i);
            return;
        }
    }
    Receptionen->MarqueToutLu();
}

void TForm1en::keepUnreadDataFiles(int firstUnread) {
    const std::vector<DataFile> files = dataFiles(this);
    const QString suffix =
        QStringLiteral(".unread-") + platform().now().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    for (int i = firstUnread; i < int(files.size()); ++i) {
        const QString path = dataFilePath(files[i]);
        if (QFileInfo::exists(path) && !QFile::copy(path, path + suffix))
            dataFilesNotToOverwrite_ << path;
    }
}

// Settings check: the settings dialog comes back while the mail settings are incomplete.
void TForm1en::FormActivate() {
    if (Configen->isVisible()) return;  // already asking
    if (Configen->AdrExpediteur->text().isEmpty() || Configen->AdrSMTP->text().isEmpty())
        platform().execModal(Configen);
}

bool TForm1en::event(QEvent* event) {
    // Checked once the activation is complete, not from inside it; by then a click that
    // activated the window may have hidden it behind a dialog of its own, and the check waits
    // for the next activation.
    if (event->type() == QEvent::WindowActivate) {
        QTimer::singleShot(0, this, [this] {
            if (isVisible() && !QApplication::activeModalWidget()) FormActivate();
        });
    }
    return QWidget::event(event);
}

// The window's own background acts as its title bar: pressing on it and dragging moves the
// window. Presses on controls never get here.
void TForm1en::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && windowHandle() && windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TForm1en::SpeedButton1Click() {
    hide();
    platform().execModal(Configen);
    show();
}

void TForm1en::btAproposClick() {
    hide();
    platform().execModal(AProposen);
    show();
}

void TForm1en::btAideClick() {
    platform().showHelp(1);
}

void TForm1en::btQuitterClick() {
    close();
}

void TForm1en::LecteurClick() {
    Receptionen->show();
    Receptionen->raise();
    Receptionen->activateWindow();
}

// Shutdown: the settings first; when they cannot be written the composer stays open and no data
// file is touched. Then the data files, and the program ends.
void TForm1en::closeEvent(QCloseEvent* event) {
    if (shutdownDone_) {
        event->accept();
        return;
    }
    try {
        ProfileFile file(CheminIni);
        settingsio::saveSettings(file, {this, Configen, Receptionen});
    } catch (const ProfileWriteError& error) {
        platform().showError(this, error.text());
        event->ignore();
        return;
    }
    saveDataFiles();
    shutdownDone_ = true;
    event->accept();
    QCoreApplication::quit();
}

// The first file that cannot be saved ends the saving, with one warning whichever it was.
void TForm1en::saveDataFiles() {
    try {
        for (const DataFile& file : dataFiles(this)) {
            const QString path = dataFilePath(file);
            if (!dataFilesNotToOverwrite_.contains(path)) file.save(path);
        }
    } catch (const std::exception&) {
        platform().message(this, kSaveWarning);
    }
}
