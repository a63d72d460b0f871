/*
 * Runs a retrieval for the desk, started by a button or by the timer, and reports back through a
 * small adapter that forwards status, entries and progress to the widgets. The timer is stopped
 * for the duration and started again only after success, so the period counts from the end of one
 * retrieval to the start of the next.
 */
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>

#include "app/Platform.h"
#include "app/Unit5en.h"
#include "dialogs/Unit3en.h"
#include "mail/MailError.h"
#include "reception/ReceivedListModel.h"
#include "reception/ReceivedListView.h"
#include "reception/RetrievalCore.h"
#include "reception/Unit6en.h"

namespace {

constexpr int kMillisecondsPerMinute = 60 * 1000;

// The reception desk as the retrieval sees it.
class DeskSteps : public RetrievalDesk {
public:
    explicit DeskSteps(TReceptionen& desk) : desk_(desk) {}
    void setStatus(const QString& text) override { desk_.Mess->setText(text); }
    void setStepText(const QString& text) override {
        // The progress box is optional: without one, the step text is dropped.
        if (msq) msq->setStepText(text);
    }
    void addEntries(const QStringList& entries) override {
        desk_.SelectionC->list()->addAll(entries);
    }
    void hideProgress() override {
        if (msq) msq->hideBox();
    }
    void pump() override { pumpMessages(); }

private:
    TReceptionen& desk_;
};

}  // namespace

void TReceptionen::btRecupKorboClick() {
    // A retrieval started while another one waits on the network would close the other's
    // connection under it: the second request is dropped.
    if (retrieving_) return;
    // Set before any work, because pump() can deliver a click or timer event that enters this
    // method again.
    retrieving_ = true;
    Timer1->stop();
    // Runs before entries are added, so earlier ones lose their new mark and those of this
    // retrieval keep theirs.
    MarqueToutLu();

    // Null means success. The test below uses isNull(), so even an empty message counts as a
    // failure.
    QString failure;
    if (btTest->isChecked()) {
        runTestMode();
    } else {
        try {
            RetrievalRequest request;
            request.settings = {Configen->AdrPOP3->text(), Configen->UserIDPOP3->text(),
                                Configen->PassPOP3->text()};
            // Read once here; clicking the box later does not affect this retrieval.
            request.deleteKept = SupKorbos->isChecked();
            request.localUtcOffsetSeconds = platform().now().offsetFromUtc();
            DeskSteps steps(*this);
            Mess->setText(retrieveVelkins(*POP, request, steps));
        } catch (const MailError& error) {
            failure = error.text();
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
    }
    retrieving_ = false;
    if (!failure.isNull()) {
        platform().showError(this, failure);
        return;  // the timer stays off until the period changes or the window is shown
    }
    if (Autorecup->value() > 0) Timer1->start();
}

void TReceptionen::runTestMode() {
    for (const QString& entry : testModeEntries(platform().now().date()))
        SelectionC->list()->add(entry);
    Mess->setText(retrievalStatus(0, QString()));
}

void TReceptionen::Timer1Timer() {
    btRecupKorboClick();
}

// A period of 5 gives 300000 ms. Zero must stop the timer, since a zero interval would fire on
// every pass of the event loop.
void TReceptionen::AutorecupChange() {
    const int period = Autorecup->value();
    Timer1->setInterval(period * kMillisecondsPerMinute);
    if (period > 0)
        Timer1->start();
    else
        Timer1->stop();
}

void TReceptionen::FormShow() {
    // A timer already running is left alone, so showing the window does not lengthen the current
    // wait.
    if (Autorecup->value() > 0 && !Timer1->isActive()) Timer1->start();
    Mess->clear();
}

void TReceptionen::FormClose() {
    Timer1->stop();
}
