/*
 * Starts a private Dovecot and Postfix pair on loopback ports and lets tests fill, read and wait
 * on their mailboxes. The constructor does the whole start: it sweeps the folders of dead runs,
 * picks ports, writes the configurations, starts Dovecot, then Postfix, and waits for each
 * greeting. A failure is kept as text, so available() has to be asked before the servers are used.
 * From then on the Maildirs are the meeting point: Postfix delivers into them, dropMessage()
 * writes to them directly, Dovecot serves them, and the counting methods list their files.
 */
#include "tests/support/MailServers.h"

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>
#include <algorithm>
#include <cerrno>
#include <mutex>

#include "core/SafeFile.h"
#include "tests/support/AuthorizationServer.h"
#include "tests/support/TestCertificates.h"

namespace {

// The Postfix configuration spells this domain out instead of using a placeholder, so a change
// here must be made there too.
const QString kDomain = QStringLiteral("velkin.test");
// The user file, the Postfix mailbox map and the Maildir folders are all built from this list; a
// name added here gets all three.
const QStringList kUsers = {"alice", "bob", "carol", "dave"};
// Every instance lives in a folder named after the process that started it, so a later run can
// tell the leftovers of a crashed run from the folders of a run still going.
const QString kFolderPrefix = QStringLiteral("velkin-mailservers-");
// Starting Postfix includes its own configuration check, which takes a few seconds.
constexpr int kStartTimeoutMs = 60'000;
// How long a server may take to end after SIGTERM before it gets SIGKILL.
constexpr int kStopTimeoutMs = 10'000;
constexpr int kStartAttempts = 3;

// Dovecot: POP3 only, on one loopback port, users from a passwd-file, mail owned by `mail`.
const char kDovecotConf[] = R"(instance_name = velkin-test-@PORT@
base_dir = @ROOT@/dovecot
state_dir = @ROOT@/dovecot-state
log_path = @ROOT@/dovecot.log
protocols = pop3
listen = 127.0.0.1
@DOVECOT_TLS@
disable_plaintext_auth = no
auth_mechanisms = plain login@OAUTH_MECHANISMS@
auth_failure_delay = 0
first_valid_uid = @UID@
first_valid_gid = @GID@
mail_location = maildir:~/Maildir
mail_fsync = never
mail_max_userip_connections = 100
passdb {
  driver = passwd-file
  args = @ROOT@/users
  mechanisms = plain login
}
@OAUTH_PASSDB@
userdb {
  driver = passwd-file
  args = @ROOT@/users
}
service pop3-login {
  inet_listener pop3 {
    address = 127.0.0.1
    port = @PORT@
  }
  inet_listener pop3s {
    address = 127.0.0.1
    port = @TLS_PORT@
  }
}
service auth {
  unix_listener auth-postfix {
    mode = 0660
    user = postfix
    group = postfix
  }
}
# Tests log in with wrong passwords on purpose; no growing delay for the next ones.
service anvil {
  unix_listener anvil-auth-penalty {
    mode = 0
  }
}
)";

// Postfix: accepts mail for the users' addresses only, delivers it into the Dovecot Maildirs,
// relays nowhere and looks up no names.
const char kPostfixMainCf[] = R"(compatibility_level = 3.6
queue_directory = @ROOT@/postfix-queue
data_directory = @ROOT@/postfix-data
maillog_file = @ROOT@/postfix.log
maillog_file_prefixes = @ROOT@
myhostname = mail.velkin.test
mydomain = velkin.test
myorigin = velkin.test
mydestination =
inet_interfaces = 127.0.0.1
inet_protocols = ipv4
relayhost =
alias_maps =
alias_database =
local_recipient_maps =
default_transport = error:this test server delivers only to its own mailboxes
relay_transport = error:this test server delivers only to its own mailboxes
local_transport = error:this test server delivers only to its own mailboxes
virtual_alias_maps =
virtual_mailbox_domains = velkin.test
virtual_mailbox_base = @ROOT@/mail
virtual_mailbox_maps = texthash:@ROOT@/mailboxes
virtual_uid_maps = static:@UID@
virtual_gid_maps = static:@GID@
virtual_minimum_uid = @UID@
smtpd_relay_restrictions = reject_unauth_destination
smtpd_sasl_auth_enable = yes
smtpd_sasl_type = dovecot
smtpd_sasl_path = @ROOT@/dovecot/auth-postfix
@POSTFIX_TLS@
smtpd_peername_lookup = no
smtp_dns_support_level = disabled
smtpd_recipient_limit = 5000
smtpd_error_sleep_time = 0
in_flow_delay = 0
biff = no
append_dot_mydomain = no
)";

// No smtp, relay, lmtp or local client service: nothing can leave the machine.
const char kPostfixMasterCf[] = R"(127.0.0.1:@PORT@ inet n - n - - smtpd
pickup     unix n - n 60 1 pickup
cleanup    unix n - n - 0 cleanup
qmgr       unix n - n 300 1 qmgr
rewrite    unix - - n - - trivial-rewrite
bounce     unix - - n - 0 bounce
defer      unix - - n - 0 bounce
trace      unix - - n - 0 bounce
verify     unix - - n - 1 verify
flush      unix n - n 1000? 0 flush
proxymap   unix - - n - - proxymap
proxywrite unix - - n - 1 proxymap
showq      unix n - n - - showq
error      unix - - n - - error
retry      unix - - n - - error
discard    unix - - n - - discard
virtual    unix - n n - - virtual
anvil      unix - - n - 1 anvil
scache     unix - - n - 1 scache
postlog    unix-dgram n - n - 1 postlogd
@POSTFIX_TLS_SERVICES@)";

// What the TLS configuration adds; the plain one turns TLS off.
const char kDovecotTls[] = R"(ssl = yes
ssl_cert = <@CERT@
ssl_key = <@KEY@)";
// "may" offers STARTTLS on the plain port without demanding it; the wrapper-mode service overrides
// it with "encrypt" for its own port.
const char kPostfixTls[] = R"(smtpd_tls_security_level = may
smtpd_tls_cert_file = @CERT@
smtpd_tls_key_file = @KEY@)";
// Without tlsmgr smtpd has no entropy for TLS and drops wrapper-mode connections.
const char kPostfixTlsServices[] =
    R"(127.0.0.1:@TLS_PORT@ inet n - n - - smtpd -o smtpd_tls_wrappermode=yes -o smtpd_tls_security_level=encrypt
tlsmgr     unix - - n 1000? 1 tlsmgr
)";

// The tokens of XOAUTH2 and OAUTHBEARER are checked by introspection (RFC 7662) at the test
// authorization server; passwords keep their own passdb.
const char kDovecotOAuthPassdb[] = R"(passdb {
  driver = oauth2
  mechanisms = xoauth2 oauthbearer
  args = @ROOT@/oauth2.conf
})";
// Written to disk in every configuration, but Dovecot is pointed to it only by the passdb block
// above, which is left out without an introspection URL.
const char kDovecotOAuthConf[] = R"(introspection_mode = post
introspection_url = @INTROSPECTION_URL@
force_introspection = yes
username_attribute = username
active_attribute = active
active_value = true
)";

// The values a configuration text is filled in with.
struct Filling {
    QString root;
    quint16 port = 0;
    quint16 tlsPort = 0;  // 0: no implicit-TLS listener
    uid_t uid = 0;
    gid_t gid = 0;
    QString introspectionUrl = {};  // empty: no OAuth log-in
};

// Fills in the placeholders in a fixed order: the TLS and OAuth blocks go in first because they
// carry placeholders of their own. @POSTFIX_TLS_SERVICES@, for example, brings in @TLS_PORT@, and
// @OAUTH_PASSDB@ brings in @ROOT@; replaced later, they would reach the servers unfilled.
QByteArray filledIn(const char* text, const Filling& filling) {
    const bool tls = filling.tlsPort != 0;
    QByteArray out(text);
    out.replace("@DOVECOT_TLS@", tls ? kDovecotTls : "ssl = no");
    out.replace("@POSTFIX_TLS@", tls ? kPostfixTls : "smtpd_tls_security_level = none");
    out.replace("@POSTFIX_TLS_SERVICES@", tls ? kPostfixTlsServices : "");
    // The certificate is asked for only with TLS, so the plain configuration works where no
    // certificates can be made.
    if (tls) {
        const TestCertificates::Identity identity = TestCertificates::shared().server();
        out.replace("@CERT@", QFile::encodeName(identity.certificateFile));
        out.replace("@KEY@", QFile::encodeName(identity.keyFile));
    }
    const bool oauth = !filling.introspectionUrl.isEmpty();
    out.replace("@OAUTH_MECHANISMS@", oauth ? " xoauth2 oauthbearer" : "");
    out.replace("@OAUTH_PASSDB@", oauth ? kDovecotOAuthPassdb : "");
    out.replace("@INTROSPECTION_URL@", filling.introspectionUrl.toUtf8());
    // Becomes 0 without TLS, and Dovecot opens no listener for a port of 0, so the pop3s block can
    // stay in the text.
    out.replace("@TLS_PORT@", QByteArray::number(filling.tlsPort));
    out.replace("@ROOT@", filling.root.toUtf8());
    out.replace("@PORT@", QByteArray::number(filling.port));
    out.replace("@UID@", QByteArray::number(filling.uid));
    out.replace("@GID@", QByteArray::number(filling.gid));
    return out;
}

QString localPart(const QString& address) {
    return address.section('@', 0, 0);
}

// Binds port 0 on loopback and gives the port back; the server takes it over right after.
quint16 freeLoopbackPort() {
    QTcpServer probe;
    // A result of 0 means that no port could be bound. The probe closes as it goes out of scope,
    // which frees the port for the server.
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

QString readText(const QString& path) {
    QFile file(path);
    // A missing file reads as empty text: runningServer() then sees no pid, and failed() leaves
    // the log out.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// Runs a command to its end; false with its output when it fails.
bool run(const QString& program, const QStringList& args, QString& output) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    // Both servers put themselves in the background, so the started command is expected to end
    // while the server lives on.
    const bool finished = process.waitForStarted() && process.waitForFinished(kStartTimeoutMs);
    output = QString::fromLocal8Bit(process.readAll());
    // Covers the cases in which the program gives no reason itself: it could not be started or it
    // ran out of time.
    if (!finished) output += process.errorString();
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Waits until a server on the port answers with its greeting.
bool greets(quint16 port, const QByteArray& start, QString& seen) {
    // Opens a new connection each round, since a refused or closed one cannot be used again. An
    // unexpected line does not end the wait; the last line or socket error stays in `seen` for the
    // failure text. The time limit is checked between rounds, so the last round may run past it.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kStartTimeoutMs) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(1000)) {
            // A greeting may arrive in pieces; this goes on until a whole line is there or nothing
            // more comes for five seconds.
            while (!socket.canReadLine() && socket.waitForReadyRead(5000)) {
            }
            const QByteArray line = socket.readLine().trimmed();
            if (line.startsWith(start)) return true;
            seen = QString::fromUtf8(line);
        } else {
            seen = socket.errorString();
        }
        QThread::msleep(100);
    }
    return false;
}

// A server's process from its pid file, only while it still runs the named program (a stale
// file may name a process that has since been reused for something else).
pid_t runningServer(const QString& pidFile, const QByteArray& program) {
    // An empty or unreadable pid file converts to 0, which counts as no server. Negative numbers
    // must go too, because kill() takes them as process groups.
    const pid_t pid = readText(pidFile).trimmed().toInt();
    if (pid <= 0) return 0;
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    // Searches the whole command line, not just the program name: Postfix's daemon is called
    // "master" and is recognised by the "postfix" in its path or its -c folder.
    if (!cmdline.open(QIODevice::ReadOnly) || !cmdline.readAll().contains(program)) return 0;
    return pid;
}

void stopServer(const QString& pidFile, const QByteArray& program) {
    const pid_t pid = runningServer(pidFile, program);
    if (pid == 0) return;
    ::kill(pid, SIGTERM);
    // Signal 0 is not delivered; it only tells whether the process still exists. The server is no
    // child of this process, so waitpid() could not be used to wait for it.
    QElapsedTimer clock;
    clock.start();
    while (::kill(pid, 0) == 0 && clock.elapsed() < kStopTimeoutMs) QThread::msleep(20);
    if (::kill(pid, 0) == 0) ::kill(pid, SIGKILL);
}

// Needs nothing but the folder, so it works for this run's servers and for those of a dead run
// alike. The paths follow from base_dir and queue_directory in the configurations. A server that
// never started has no pid file and is passed over.
void stopServersIn(const QString& root) {
    stopServer(root + "/dovecot/master.pid", "dovecot");
    stopServer(root + "/postfix-queue/pid/master.pid", "postfix");
}

// Stops the servers of runs that ended without stopping them (a crash, a kill) and removes
// their folders.
void sweepLeftovers() {
    const QDir temp(QDir::tempPath());
    for (const QString& name : temp.entryList({kFolderPrefix + "*"}, QDir::Dirs)) {
        // The pid sits between the prefix and the next dash: "velkin-mailservers-4711-Ab12Cd"
        // gives 4711.
        const pid_t owner = name.mid(kFolderPrefix.size()).section('-', 0, 0).toInt();
        // Only ESRCH proves that the owner is gone. An EPERM would mean that it exists under
        // another user, so its folder has to stay.
        if (owner <= 0 || owner == ::getpid() || ::kill(owner, 0) == 0 || errno != ESRCH) continue;
        const QString root = temp.filePath(name);
        // Before the removal, because the pid files that lead to the servers are inside the
        // folder.
        stopServersIn(root);
        QDir(root).removeRecursively();
    }
}

// Maildir file names that Dovecot numbers in the order they were dropped: it sorts new files by
// the seconds and microseconds at the start of their names.
struct MaildirStamp {
    qint64 seconds = 0;
    qint64 micros = 0;
    // Compares the members in the order they are declared, so seconds must stay before micros: {5,
    // 999999} comes before {6, 0}.
    auto operator<=>(const MaildirStamp&) const = default;
};

// Reads "1700000000.M250P17Q3.velkin" as {1700000000, 250}. Other fields may stand before the M,
// as in "1700000000.V8I42M250.host", but not a further dot. A name without an M part gets 0
// microseconds, and one that does not match at all gets {0, 0} and sorts first.
MaildirStamp stampOf(const QString& fileName) {
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)\\.(?:[^.]*?M(\\d+))?"));
    const auto match = pattern.match(fileName);
    return {match.captured(1).toLongLong(), match.captured(2).toLongLong()};
}

}  // namespace

struct MailServers::Impl {
    // Removes itself with everything in it when Impl is destroyed, so the servers have to be
    // stopped before that.
    QTemporaryDir folder{QDir::tempPath() + "/" + kFolderPrefix + QString::number(::getpid()) +
                         "-XXXXXX"};
    // Stays empty until the folder is known to be good; the destructor takes an empty root as a
    // sign that no server was started.
    QString root;
    uid_t mailUid = 0;
    gid_t mailGid = 0;
    bool withTls = false;
    QString introspectionUrl;
    QHash<QString, QString> uidlFormats;  // per address, when not Dovecot's own
    quint16 smtpPort = 0;
    quint16 pop3Port = 0;
    quint16 smtpsPort = 0;  // 0 in the plain configuration
    quint16 pop3sPort = 0;
    // Doubles as the state: empty means that the servers can be used. A failed attempt sets it and
    // a later successful one clears it.
    QString failure;
    // Guards lastDrop and dropCount, so that drops from several threads get different, rising
    // names.
    std::mutex dropLock;
    MaildirStamp lastDrop;
    int dropCount = 0;

    QString maildir(const QString& address) const {
        return root + "/mail/" + kDomain + "/" + localPart(address) + "/Maildir";
    }

    void start();
    bool prepareFolders();
    bool prepareMailboxes();
    QByteArray usersFile() const;
    QString homeOf(const QString& user) const;
    bool preparePostfixFolders();
    bool makeFolder(const QString& path, uid_t uid, gid_t gid, mode_t mode);
    bool writeFiles(const QList<std::pair<QString, QByteArray>>& files);
    bool startDovecot();
    bool startPostfix();
    QString takeOwnership(const QString& path) const;
    QStringList messageFiles(const QString& address) const;
    QString failed(const QString& what, const QString& output, const QString& logPath) const {
        QString text = what + "\n" + output.trimmed();
        const QString log = readText(logPath).trimmed();
        if (!log.isEmpty()) text += "\n" + log;
        return text;
    }
};

// Runs the whole start and leaves the outcome in `failure`. The checks that no retry could change
// come first; only the part that depends on free ports is repeated.
void MailServers::Impl::start() {
    if (::geteuid() != 0) {
        failure = "The private mail servers need root to run (they deliver as the user 'mail').";
        return;
    }
    const passwd* mail = ::getpwnam("mail");
    if (mail == nullptr) {
        failure = "The system has no user 'mail' to own the test mailboxes.";
        return;
    }
    // Copied out at once: the record belongs to the C library, and the later look-up of the user
    // "postfix" may overwrite it.
    mailUid = mail->pw_uid;
    mailGid = mail->pw_gid;
    sweepLeftovers();
    if (!folder.isValid()) {
        failure = "Cannot make a folder for the mail servers: " + folder.errorString();
        return;
    }
    root = folder.path();
    // A port found free may be taken before the server binds it; then the start fails without
    // a word in the servers' logs. Another try on new ports gets past that.
    for (int attempt = 1; attempt <= kStartAttempts; ++attempt) {
        // Not retried: a folder or file that cannot be made now would fail on other ports as well.
        if (!prepareFolders()) return;
        if (startDovecot() && startPostfix()) {
            // Drops the text of an earlier attempt, which would otherwise make available() answer
            // false for running servers.
            failure.clear();
            return;
        }
        // Dovecot may be up although Postfix failed. It must end before the next attempt writes
        // new ports into the same folder, and after the last attempt nothing may be left running.
        stopServersIn(root);
    }
}

QString MailServers::Impl::takeOwnership(const QString& path) const {
    if (::chown(QFile::encodeName(path).constData(), mailUid, mailGid) != 0)
        return "Cannot give " + path + " to the user 'mail': " + qt_error_string(errno);
    return {};
}

bool MailServers::Impl::prepareFolders() {
    // The servers' unprivileged processes must reach their sockets and the mailboxes.
    QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                    QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                    QFileDevice::ExeOther);
    // Picked anew on each attempt, since a port lost to another program is what the retry is for.
    pop3Port = freeLoopbackPort();
    smtpPort = freeLoopbackPort();
    if (withTls) {
        const TestCertificates& certificates = TestCertificates::shared();
        if (!certificates.available()) {
            failure = certificates.whyUnavailable();
            return false;
        }
        pop3sPort = freeLoopbackPort();
        smtpsPort = freeLoopbackPort();
    }
    // Each server gets its own filling because both configurations use the same names, @PORT@ and
    // @TLS_PORT@, for different ports. The SMTP one carries no introspection URL, as only
    // Dovecot's texts refer to it.
    const Filling pop3{root, pop3Port, pop3sPort, mailUid, mailGid, introspectionUrl};
    const Filling smtp{root, smtpPort, smtpsPort, mailUid, mailGid};
    // The order matters: preparePostfixFolders() makes the "postfix" folder that main.cf and
    // master.cf are written into. The first step to fail stops the rest, so `failure` names the
    // real cause.
    return prepareMailboxes() && preparePostfixFolders() &&
           writeFiles({
               {"dovecot.conf", filledIn(kDovecotConf, pop3)},
               {"oauth2.conf", filledIn(kDovecotOAuthConf, pop3)},
               {"postfix/main.cf", filledIn(kPostfixMainCf, smtp)},
               {"postfix/master.cf", filledIn(kPostfixMasterCf, smtp)},
           });
}

// Makes one level only, so callers list parents before children. A folder that already exists is
// accepted, because a second attempt walks through the same tree. The chmod() is needed although
// mkdir() takes a mode: the umask cuts that one, so with 022 a wanted 0730 would become 0710.
bool MailServers::Impl::makeFolder(const QString& path, uid_t uid, gid_t gid, mode_t mode) {
    const QByteArray name = QFile::encodeName(path);
    if ((::mkdir(name.constData(), mode) != 0 && errno != EEXIST) ||
        ::chown(name.constData(), uid, gid) != 0 || ::chmod(name.constData(), mode) != 0) {
        failure = "Cannot make the folder " + path + ": " + qt_error_string(errno);
        return false;
    }
    return true;
}

bool MailServers::Impl::writeFiles(const QList<std::pair<QString, QByteArray>>& files) {
    for (const auto& [name, bytes] : files) {
        // The servers' own users read them.
        const auto readable = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ReadGroup | QFileDevice::ReadOther;
        // The names are relative to the root, and an empty text from writeFileSafely() means
        // success.
        if (QString error = writeFileSafely(root + "/" + name, bytes, readable); !error.isEmpty()) {
            failure = "Cannot write " + name + ": " + error;
            return false;
        }
    }
    return true;
}

// Builds the whole file anew each time, one line per user, with the fields of a passwd file:
// address, password, uid, gid, an empty field, the home folder, another empty field and the extra
// settings. For Dovecot it serves as both passdb and userdb.
QByteArray MailServers::Impl::usersFile() const {
    QByteArray users;
    for (const QString& user : kUsers) {
        const QString address = user + "@" + kDomain;
        const QString format = uidlFormats.value(address);
        // Dovecot takes a setting returned by the user database over its configuration's. The
        // user file's fields are expanded once by the log-in: "%%" leaves the "%" for POP3.
        const QString extra = format.isEmpty() ? QString()
                                               : QStringLiteral("userdb_pop3_uidl_format=") +
                                                     QString(format).replace('%', "%%");
        // `extra` goes in with the last arg() call because it may hold percent signs: a format of
        // "%08Xu" arrives as "%%08Xu", and a further arg() could take part of it for a place to
        // fill.
        users += QStringLiteral("%1:{PLAIN}%2:%3:%4::%5::%6\n")
                     .arg(address, password(address))
                     .arg(mailUid)
                     .arg(mailGid)
                     .arg(homeOf(user), extra)
                     .toUtf8();
    }
    return users;
}

// Has to agree with maildir(), which builds the same path with "/Maildir" added; Dovecot finds the
// mail through this home folder, the tests through maildir().
QString MailServers::Impl::homeOf(const QString& user) const {
    return root + "/mail/" + kDomain + "/" + user;
}

bool MailServers::Impl::prepareMailboxes() {
    QByteArray mailboxes;
    // Parents come first, as makeFolder() makes a single level at a time.
    QStringList folders = {root + "/mail", root + "/mail/" + kDomain};
    for (const QString& user : kUsers) {
        const QString address = user + "@" + kDomain;
        const QString home = homeOf(user);
        // The path is relative to virtual_mailbox_base, and its closing slash makes Postfix
        // deliver in Maildir format instead of appending to one mbox file.
        mailboxes += QStringLiteral("%1 %2/%3/Maildir/\n").arg(address, kDomain, user).toUtf8();
        folders << home << home + "/Maildir";
        for (const char* sub : {"/Maildir/new", "/Maildir/cur", "/Maildir/tmp"})
            folders << home + sub;
    }
    for (const QString& path : folders) {
        // Closed to all but the user "mail", under whose ids both Postfix's delivery and Dovecot's
        // mail access run.
        if (!makeFolder(path, mailUid, mailGid, 0700)) return false;
    }
    return writeFiles({{"users", usersFile()}, {"mailboxes", mailboxes}});
}

// The queue folders `postfix start` would make after checks that take seconds; made here, the
// master daemon starts at once.
bool MailServers::Impl::preparePostfixFolders() {
    const passwd* postfix = ::getpwnam("postfix");
    const group* postdrop = ::getgrnam("postdrop");
    if (postfix == nullptr || postdrop == nullptr) {
        failure = "The system has no user 'postfix' or no group 'postdrop' (is Postfix installed?)";
        return false;
    }
    const uid_t owner = postfix->pw_uid;
    const QString queue = root + "/postfix-queue";
    // The modes differ on purpose: the group "postdrop" may enter maildrop and create files there
    // but not list them (0730), and may only pass through public (0710). The configuration, the
    // queue's top folder and pid belong to root, since the master daemon runs as root.
    if (!makeFolder(root + "/postfix", 0, 0, 0755) ||
        !makeFolder(root + "/postfix-data", owner, postfix->pw_gid, 0700) ||
        !makeFolder(queue, 0, 0, 0755) || !makeFolder(queue + "/pid", 0, 0, 0755) ||
        !makeFolder(queue + "/maildrop", owner, postdrop->gr_gid, 0730) ||
        !makeFolder(queue + "/public", owner, postdrop->gr_gid, 0710))
        return false;
    for (const char* name : {"active", "bounce", "corrupt", "defer", "deferred", "flush", "hold",
                             "incoming", "private", "saved", "trace"}) {
        if (!makeFolder(queue + "/" + name, owner, 0, 0700)) return false;
    }
    return true;
}

// A command that ends well is not proof enough: the port may belong to another program, so the
// POP3 greeting decides. On failure the text joins the last answer, the command's output and the
// log.
bool MailServers::Impl::startDovecot() {
    QString output;
    const bool started = run("dovecot", {"-c", root + "/dovecot.conf"}, output);
    QString seen;
    if (started && greets(pop3Port, "+OK", seen)) return true;
    failure = failed(
        "Dovecot did not start (POP3 on 127.0.0.1:" + QString::number(pop3Port) + "): " + seen,
        output, root + "/dovecot.log");
    return false;
}

bool MailServers::Impl::startPostfix() {
    QString output;
    QString daemons;
    // The daemon folder differs between systems, so postconf is asked for it; -h prints the bare
    // value, and trimmed() takes off its line end. With -w the master's command returns once the
    // daemon in the background has initialized, or with an error if it could not.
    const bool started =
        run("postconf", {"-c", root + "/postfix", "-h", "daemon_directory"}, daemons) &&
        run(daemons.trimmed() + "/master", {"-c", root + "/postfix", "-w"}, output);
    // When postconf itself fails, its error text is in `daemons`, so both outputs go into the
    // failure text.
    output = daemons + output;
    QString seen;
    if (started && greets(smtpPort, "220", seen)) return true;
    failure = failed(
        "Postfix did not start (SMTP on 127.0.0.1:" + QString::number(smtpPort) + "): " + seen,
        output, root + "/postfix.log");
    return false;
}

// Looks in new and cur, because Dovecot moves a message to cur once it has seen it, and returns
// the paths oldest first. The stamps are compared as numbers: M9 comes before M10, which a sort by
// name would turn round. Equal stamps fall back to the path.
QStringList MailServers::Impl::messageFiles(const QString& address) const {
    QList<std::pair<MaildirStamp, QString>> found;
    for (const char* sub : {"/new", "/cur"}) {
        const QDir dir(maildir(address) + sub);
        for (const QString& name : dir.entryList(QDir::Files))
            found.append({stampOf(name), dir.filePath(name)});
    }
    std::sort(found.begin(), found.end());
    QStringList paths;
    for (const auto& entry : found) paths << entry.second;
    return paths;
}

// Rewrites the user file with the format for this address and keeps those set earlier for others.
// An empty format brings back the one from Dovecot's configuration. The servers keep running; only
// log-ins made after the return are sure to see the change.
bool MailServers::setPop3UidlFormat(const QString& address, const QString& format) {
    d->uidlFormats.insert(address, format);
    if (!d->writeFiles({{"users", d->usersFile()}})) return false;
    // Dovecot looks whether the user file changed at most once a second: a log-in within the
    // second of an earlier one would still get the old settings.
    QThread::msleep(1100);
    return true;
}

// Started by the first call, which blocks until the servers answer or the start has failed, and
// kept until the program ends. Tests share the mailboxes, so what one leaves there the next one
// finds.
MailServers& MailServers::shared() {
    static MailServers servers(false);
    return servers;
}

// A second pair with its own folder and ports, beside the plain one, and started only when a test
// asks for it.
MailServers& MailServers::sharedTls() {
    static MailServers servers(true);
    return servers;
}

TestAuthorizationServer& MailServers::oauthAuthorizationServer() {
    static TestAuthorizationServer server;
    return server;
}

MailServers& MailServers::sharedOAuth() {
    // The authorization server is made first, so it ends after the mail servers.
    static MailServers servers(
        false, oauthAuthorizationServer().issuer().toString() + QStringLiteral("/introspect"));
    return servers;
}

// A failed start does not throw; the object exists all the same and whyUnavailable() tells the
// reason.
MailServers::MailServers(bool withTls, const QString& introspectionUrl) : d(new Impl) {
    d->withTls = withTls;
    d->introspectionUrl = introspectionUrl;
    d->start();
}

MailServers::~MailServers() {
    // Must come before the delete, which removes the folder and with it the pid files needed to
    // find the servers.
    if (!d->root.isEmpty()) stopServersIn(d->root);
    delete d;
}

bool MailServers::available() const {
    return d->failure.isEmpty();
}

QString MailServers::whyUnavailable() const {
    return d->failure;
}

QString MailServers::smtpAddress() const {
    return QStringLiteral("127.0.0.1:%1").arg(d->smtpPort);
}

QString MailServers::pop3Address() const {
    return QStringLiteral("127.0.0.1:%1").arg(d->pop3Port);
}

// Usable only in the TLS configuration; the port is 0 in the others. The scheme in the text marks
// the connection as TLS from its first byte.
QString MailServers::smtpsAddress() const {
    return QStringLiteral("smtps://127.0.0.1:%1").arg(d->smtpsPort);
}

QString MailServers::pop3sAddress() const {
    return QStringLiteral("pop3s://127.0.0.1:%1").arg(d->pop3sPort);
}

// Derived from the address, and usersFile() calls it too, so log-ins match the user file without
// any stored list.
QString MailServers::password(const QString& address) {
    return "pw-" + localPart(address);
}

// Removes the message files only; the folders and what Dovecot keeps beside them in the Maildir
// stay.
void MailServers::clearMailbox(const QString& address) {
    for (const char* sub : {"/new", "/cur", "/tmp"}) {
        QDir dir(d->maildir(address) + sub);
        for (const QString& name : dir.entryList(QDir::Files)) dir.remove(name);
    }
}

// Puts a message into the mailbox without going through Postfix. The name is settled under the
// lock and the file is written outside it, so parallel drops wait for each other only briefly. Any
// failure ends the test program, as a missing message would only show up later as a puzzling
// count.
void MailServers::dropMessage(const QString& address, const QByteArray& rawMessage) {
    MaildirStamp stamp;
    int serial = 0;
    {
        const std::lock_guard lock(d->dropLock);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // The clock gives milliseconds, so 1700000000123 becomes {1700000000, 123000}.
        stamp = {now / 1000, (now % 1000) * 1000};
        // When the clock has not passed the last stamp, the new one is set a microsecond after it:
        // three drops in one millisecond get 123000, 123001 and 123002. This also keeps the order
        // when the clock is set back. After 999999 it carries into the next second.
        if (!(d->lastDrop < stamp)) {
            stamp = d->lastDrop;
            if (++stamp.micros == 1'000'000) stamp = {stamp.seconds + 1, 0};
        }
        d->lastDrop = stamp;
        serial = ++d->dropCount;
    }
    // The Maildir way: written whole under tmp, then moved into new.
    const QString name = QStringLiteral("%1.M%2P%3Q%4.velkin")
                             .arg(stamp.seconds)
                             .arg(stamp.micros)
                             .arg(::getpid())
                             .arg(serial);
    const QString box = d->maildir(address);
    QFile file(box + "/tmp/" + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(rawMessage) != rawMessage.size())
        qFatal("Cannot write a message into %s: %s", qPrintable(box),
               qPrintable(file.errorString()));
    // Writes out what QFile still buffers, so the file is complete before it moves.
    file.close();
    // Done while the file is still in tmp: once it is in new, Dovecot may pick it up at any moment
    // and has to be able to read it as "mail".
    if (QString error = d->takeOwnership(file.fileName()); !error.isEmpty())
        qFatal("%s", qPrintable(error));
    if (!file.rename(box + "/new/" + name))
        qFatal("Cannot move a message into %s/new: %s", qPrintable(box),
               qPrintable(file.errorString()));
}

int MailServers::messageCount(const QString& address) const {
    return d->messageFiles(address).size();
}

QList<QByteArray> MailServers::messages(const QString& address) const {
    QList<QByteArray> texts;
    for (const QString& path : d->messageFiles(address)) {
        QFile file(path);
        // A file that cannot be opened is passed over, for example when Dovecot renames it after
        // the listing, so the result may be shorter than messageCount().
        if (file.open(QIODevice::ReadOnly)) texts << file.readAll();
    }
    return texts;
}

namespace {

// Asks the condition before the clock, so one that already holds succeeds even with a time-out of
// 0, and it is asked once more after the last sleep.
template <typename Done>
bool pollUntil(Done done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QThread::msleep(20);
    }
    return true;
}

}  // namespace

// Satisfied by n or more, for tests that wait for deliveries into a mailbox that may hold others.
bool MailServers::waitForMessages(const QString& address, int n, int timeoutMs) const {
    return pollUntil([&] { return messageCount(address) >= n; }, timeoutMs);
}

// Wants exactly n, so it can also wait for messages to be deleted. It returns at the first match;
// a message arriving later is not noticed.
bool MailServers::waitForMessageCount(const QString& address, int n, int timeoutMs) const {
    return pollUntil([&] { return messageCount(address) == n; }, timeoutMs);
}

// The log covers the whole life of this instance, so a test sees the lines of earlier tests too.
QString MailServers::smtpLog() const {
    return readText(d->root + "/postfix.log");
}

QByteArray MailServers::generatedMessage(int number, bool velkin) {
    const QByteArray n = QByteArray::number(number);
    QByteArray subject = velkin ? "[T] Velkin number " + n : "Newsletter issue " + n;
    // Every third of these gets an encoded subject with a non-ASCII letter, so number 3 decodes to
    // "[T] Café numéro 3".
    if (velkin && number % 3 == 0) subject = "[T] =?ISO-8859-1?Q?Caf=E9_num=E9ro_" + n + "?=";
    // One minute per number, so dates rise with the numbers and are the same in every run: number
    // 1 is at 08:01 and number 60 at 09:00.
    const QDateTime date =
        QDateTime(QDate(2024, 3, 1), QTime(8, 0), QTimeZone::utc()).addSecs(qint64(number) * 60);
    const QByteArray dateText = date.toString("ddd, d MMM yyyy hh:mm:ss +0000").toLatin1();
    return "Return-Path: <sender" + n + "@example.test>\r\n" +
           "Received: from relay.example.test (relay.example.test [192.0.2.10])\r\n" +
           "\tby mail.velkin.test (Postfix) with ESMTP id " + n + "\r\n" +
           "\tfor <someone@velkin.test>; " + dateText + "\r\n" +
           "Received: from client.example.test (client.example.test [192.0.2.20])\r\n" +
           "\tby relay.example.test with ESMTP id R" + n + "; " + dateText + "\r\n" +
           "Message-ID: <" + n + ".generated@example.test>\r\n" + "Date: " + dateText + "\r\n" +
           "From: \"Sender " + n + "\" <sender" + n + "@example.test>\r\n" +
           "To: someone@velkin.test\r\n" + "Subject: " + subject + "\r\n" +
           "MIME-Version: 1.0\r\n" + "Content-Type: text/plain; charset=ISO-8859-1\r\n" +
           "Content-Transfer-Encoding: 8bit\r\n" + "X-Mailer: Generator 1.0\r\n" + "\r\n" +
           "Body of message " + n + ".\r\n" + "A second line.\r\n";
}

QList<int> MailServers::fillMailbox(const QString& address, int count, double velkinShare) {
    QList<int> velkins;
    for (int i = 0; i < count; ++i) {
        // Spreads the velkins evenly: message i is one when the running share crosses a whole.
        const bool velkin = int((i + 1) * velkinShare) > int(i * velkinShare);
        // Counted from 1, like POP3 message numbers; the two agree only if the mailbox was empty
        // before.
        if (velkin) velkins << i + 1;
        dropMessage(address, generatedMessage(i + 1, velkin));
    }
    // Logs in once so that Dovecot does the slow work of indexing the new files here and not
    // during the test's own first log-in.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, d->pop3Port);
    socket.waitForConnected();
    socket.write(
        ("USER " + address + "\r\nPASS " + password(address) + "\r\nSTAT\r\nQUIT\r\n").toUtf8());
    // Dovecot takes the new files in while answering PASS; QUIT's answer means it is done.
    while (socket.waitForReadyRead(kStartTimeoutMs)) {
        // Dovecot's answer to QUIT. The loop also ends when the connection closes or nothing
        // arrives in time; the list is returned in either case.
        if (socket.readAll().contains("Logging out")) break;
    }
    return velkins;
}
