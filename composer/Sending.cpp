/*
 * Connects the main window's two send buttons to sendVelkin: each click handler calls send, which
 * builds an adapter over the composer and an environment of transport, clock and header language.
 * The adapter reads the message fields from the composer but the mail settings from the widgets of
 * the global Configen, and shows progress in the global msq, so both must exist before a send. A
 * factory set through setSendingTransportFactory applies to sends started after it.
 */
#include "composer/Sending.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>

#include "app/Look.h"
#include "app/Platform.h"
#include "app/Unit5en.h"
#include "composer/Unit1en.h"
#include "dialogs/Unit3en.h"

namespace {

// Returns a reference to one function-local static, made on first use, so
// setSendingTransportFactory can replace the factory in place; until then it makes socket
// transports.
TransportFactory& transportFactory() {
    static TransportFactory factory = [] { return makeSocketTransport(); };
    return factory;
}

// The composer, the settings dialog and the progress box as one send sees them.
class ComposerSendingUi : public SendingUi {
public:
    explicit ComposerSendingUi(TForm1en& composer) : composer_(composer) {}

    // FormActivate opens the settings dialog modally when the sender address or SMTP server is
    // empty, and returns at once if that dialog is already visible. It asks once, so the values
    // may still be incomplete afterwards.
    void checkSettings() override { composer_.FormActivate(); }

    SendValues readValues() override {
        SendValues values;
        values.text = composer_.LibVelkin->text();
        values.address = composer_.AdrVelkin->text();
        for (int i = 0; i < composer_.lbDestin->count(); ++i)
            values.recipients << composer_.lbDestin->item(i)->text();
        values.urgent = composer_.Urgent->isChecked();
        values.hideRecipients = composer_.cache->isChecked();
        values.hideSig = composer_.VireSignature->isChecked();
        values.senderAddress = Configen->AdrExpediteur->text();
        values.senderName = Configen->NomExpediteur->text();
        const int charset = Configen->cCharset->currentIndex();
        // The index is -1 when nothing is selected; the charset then keeps the default of
        // SendValues.
        if (charset >= 0) values.charset = Configen->cCharset->itemText(charset);
        values.smtpServer = Configen->AdrSMTP->text();
        // Passed on as a position in the combo box, so reordering its entries changes the mode a
        // send gets.
        values.accessMode = Configen->AccessSMTP->currentIndex();
        values.smtpUser = Configen->UserIDSMTP->text();
        values.smtpPassword = Configen->PassSMTP->text();
        values.pop3Server = Configen->AdrPOP3->text();
        values.pop3User = Configen->UserIDPOP3->text();
        values.pop3Password = Configen->PassPOP3->text();
        values.confirm = Configen->confirmer->isChecked();
        return values;
    }

    bool confirm(const QString& question) override {
        return platform().confirm(&composer_, question);
    }
    void setComposerEnabled(bool enabled) override { composer_.setEnabled(enabled); }
    void setStepText(const QString& text) override { msq->setStepText(text); }
    void showProgress() override { msq->showBox(); }
    void hideProgress() override { msq->hideBox(); }
    void pumpMessages() override { ::pumpMessages(); }
    void setSendEnabled(bool enabled) override { composer_.sbEnvoiAdr->setEnabled(enabled); }
    void setSendToListEnabled(bool enabled) override {
        composer_.sbEnvoiListe->setEnabled(enabled);
    }
    void reapplySendRule() override { composer_.AdrVelkinChange(); }
    // The flag lives in the composer, so it outlasts this adapter, and a login noted by one send
    // is still seen by the next.
    bool pop3LoginDone() const override { return composer_.AuthPop3Faite; }
    void setPop3LoginDone() override { composer_.AuthPop3Faite = true; }
    void showMessage(const QString& text) override { platform().message(&composer_, text); }
    void showError(const QString& text) override { platform().showError(&composer_, text); }

private:
    TForm1en& composer_;
};

void send(SendKind kind, TForm1en& composer) {
    ComposerSendingUi ui(composer);
    SendEnvironment environment;
    environment.transport = transportFactory();
    environment.now = [] {
        const QDateTime now = platform().now();
        return SendingTime{now, now.offsetFromUtc()};
    };
    environment.language = headerLanguageOf(QLocale::system().name());
    sendVelkin(kind, ui, environment);
}

}  // namespace

void setSendingTransportFactory(TransportFactory factory) {
    transportFactory() = std::move(factory);
}

void TForm1en::sbEnvoiAdrClick() {
    send(SendKind::OneAddress, *this);
}

void TForm1en::sbEnvoiListeClick() {
    send(SendKind::List, *this);
}
