#include "cli/ExitCodes.h"

#include "mail/MailError.h"

namespace {

// SMTP reply codes that refuse the authentication rather than the message.
bool isLoginRefusal(const QString& line) {
    return line.startsWith(QLatin1String("530")) || line.startsWith(QLatin1String("534")) ||
           line.startsWith(QLatin1String("535")) || line.startsWith(QLatin1String("538"));
}

}  // namespace

int exitCodeOf(const MailError& error) {
    switch (error.failure()) {
        case MailFailure::TimedOut:
            return EX_TEMPFAIL;
        case MailFailure::Unreachable:
        case MailFailure::TlsRefused:
        case MailFailure::NoSecureLogIn:
            return EX_UNAVAILABLE;
        case MailFailure::HostNotFound:
            return EX_NOHOST;
        case MailFailure::RecipientsRefused:
            // Its line is a lasting refusal's when there is one.
            return error.serverLine().startsWith(QLatin1Char('4')) ? EX_TEMPFAIL : EX_NOUSER;
        case MailFailure::SignInAgain:
            return EX_NOPERM;
        case MailFailure::Other:
            break;
    }
    const QString& line = error.serverLine();
    if (line.startsWith(QLatin1Char('4'))) return EX_TEMPFAIL;
    // A POP3 server refuses only the log-in in the dialogues this program holds.
    if (line.startsWith(QLatin1String("-ERR")) || isLoginRefusal(line)) return EX_NOPERM;
    if (line.startsWith(QLatin1String("55"))) return EX_NOUSER;
    return EX_UNAVAILABLE;
}
