#include "reception/Unit6en.h"

#include <QCheckBox>
#include <QLabel>
#include <QSpinBox>
#include <QTimer>

#include "app/Look.h"

TReceptionen* Receptionen = nullptr;

// Placeholder until the reception desk is built: the controls the frame reads and writes.
TReceptionen::TReceptionen(QWidget* parent) : QWidget(parent) {
    PanelTitreBas = new look::TitleStrip(this);
    SupKorbos = new QCheckBox(QStringLiteral("&Delete Velkins on server"), this);
    Autorecup = new QSpinBox(this);
    Autorecup->setRange(0, 30);
    btTest = new QCheckBox(QStringLiteral("Test"), this);
    Mess = new QLabel(this);
    Timer1 = new QTimer(this);
}
void TReceptionen::loadReceivedList(const QString&) {}
void TReceptionen::saveReceivedList(const QString&) {}
void TReceptionen::MarqueToutLu() {}
