/*
 * A button that asks for a server search and reports how it ended. A click marks the search as
 * running and emits findRequested; whoever runs it must answer with showFound, showFailure or
 * searchEnded, or the button stays disabled. Enabling and emphasis are both decided in applyState,
 * which runs again at each change of the followed fields or of the search.
 */
#include "dialogs/ServerFinder.h"

#include <QLineEdit>

#include "core/Platform.h"
#include "mail/FoundServers.h"

namespace {

const QString kCaption = QStringLiteral("&Find the servers for this address");
const QString kSearchingCaption = QStringLiteral("Looking for the servers...");
// The row left below the dialog's last control holds no more.
constexpr int kHeight = 17;
constexpr int kFontHeight = 12;

QString serverLine(MailProtocol protocol, const std::optional<FoundServer>& server) {
    if (!server) return QStringLiteral("%1: none found.").arg(protocolName(protocol));
    // The three texts go in with one call of arg, so a "%1" inside one of them is not taken for a
    // place to fill.
    QString line = QStringLiteral("%1 %2, found by %3.")
                       .arg(protocolName(protocol), server->field, foundByText(*server));
    if (server->security == Security::Plain)
        line += QStringLiteral(" It offers no TLS: a password would cross the network readable.");
    if (server->login == LoginKind::OAuth)
        line += server->oauthIssuer.isEmpty()
                    ? QStringLiteral(" It asks for an OAuth 2.0 sign-in.")
                    : QStringLiteral(" It asks for an OAuth 2.0 sign-in at %1.")
                          .arg(server->oauthIssuer);
    return line;
}

}  // namespace

QString foundServersText(const DiscoveredSetup& setup) {
    // With only one server found the longer text is used, and the other server's line says "none
    // found".
    if (setup.nothingFound())
        return QStringLiteral("No servers found for %1: type them as your provider gives them.")
            .arg(setup.domain);
    return QStringLiteral(
               "Servers for %1:\n%2\n%3\n\nCheck them, type your password, then "
               "Validate.")
        .arg(setup.address, serverLine(MailProtocol::Smtp, setup.smtp),
             serverLine(MailProtocol::Pop3, setup.pop3));
}

ServerFinder::ServerFinder(QWidget* parent) : look::FlatButton(kCaption, parent) {
    setObjectName(QStringLiteral("serverFinderButton"));
    setFixedHeight(kHeight);
    setFont(look::arial(kFontHeight));
    setEnabled(false);
    // Enter validates the dialog, whichever control has the focus.
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, &ServerFinder::find);
}

// Call it once, after the three fields exist: they are not owned, must live as long as this button
// is used, and each call adds connections.
void ServerFinder::follow(QLineEdit* address, QLineEdit* smtpServer, QLineEdit* pop3Server) {
    address_ = address;
    smtpServer_ = smtpServer;
    pop3Server_ = pop3Server;
    for (QLineEdit* field : {address, smtpServer, pop3Server})
        connect(field, &QLineEdit::textChanged, this, &ServerFinder::applyState);
    applyState();
}

void ServerFinder::find() {
    searching_ = true;
    setText(kSearchingCaption);
    applyState();
    // Emitted last, so a receiver that answers at once finds the search already marked as running,
    // and nothing here undoes its answer.
    emit findRequested(address_->text());
}

void ServerFinder::showFound(const DiscoveredSetup& setup) {
    searchEnded();
    platform().message(window(), foundServersText(setup));
}

void ServerFinder::searchEnded() {
    searching_ = false;
    setText(kCaption);
    applyState();
}

void ServerFinder::showFailure(const QString& text) {
    searchEnded();
    platform().showError(window(), text);
}

void ServerFinder::applyState() {
    // There are no fields to look at before follow.
    if (!address_) return;
    // Typing during a search also comes here; searching_ keeps the button disabled until the
    // search ends.
    setEnabled(!searching_ && !addressDomain(address_->text()).isEmpty());
    QFont caption = font();
    caption.setBold(smtpServer_->text().isEmpty() && pop3Server_->text().isEmpty());
    setFont(caption);
}
