/*
 * Makes a throwaway certificate authority and a set of server identities for TLS tests, by running
 * the openssl program in a temporary folder. The constructor does the work as a chain that ends at
 * the first step to fail: the authority comes first because signing needs its key and files, then
 * the signed identities, the self-signed ones, and the file permissions last. Whether the
 * certificates count as available is judged by the failure text left behind. The getters merely
 * build paths into the folder, which is removed with the object, so paths must not outlive it.
 */
#include "tests/support/TestCertificates.h"

#include <grp.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

constexpr int kOpensslTimeoutMs = 30'000;
// Covers both loopback addresses and the name, so the check of the host name passes whichever of
// them a client connects to.
const char kLoopbackNames[] = "subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost\n";
// Signed by the same authority but for another name, so on loopback the host name is what doesn't
// match.
const char kOtherHostName[] = "subjectAltName=DNS:other.velkin.test\n";

// A minimal authority for `openssl ca`, which, unlike `openssl x509`, can set any dates.
const char kAuthorityConf[] = R"([ca]
default_ca = test
[test]
database = @DIR@/index.txt
new_certs_dir = @DIR@/issued
serial = @DIR@/serial
default_md = sha256
policy = any
unique_subject = no
[any]
commonName = supplied
)";

// Runs openssl to its end; false with its output when it fails.
bool openssl(const QStringList& args, QString& output) {
    QProcess process;
    // Puts the error messages of openssl into the same output, which run() quotes in the failure.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), args);
    const bool finished = process.waitForStarted() && process.waitForFinished(kOpensslTimeoutMs);
    output = QString::fromLocal8Bit(process.readAll());
    // A program that couldn't be started has printed nothing, so the reason has to come from
    // QProcess.
    if (!finished) output += process.errorString();
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// With "-nodes" the key is stored without a pass phrase; otherwise openssl would ask for one.
const QStringList kNewKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};

}  // namespace

struct TestCertificates::Impl {
    QTemporaryDir folder;
    QString failure;

    QString path(const QString& name) const { return folder.filePath(name); }
    // The makers below write under the same two names, so "server" stands for server.crt and
    // server.key.
    Identity identity(const QString& name) const {
        return {path(name + ".crt"), path(name + ".key")};
    }

    // A short write counts as a failure too. Empty bytes are fine and leave an empty file, as
    // index.txt needs.
    bool write(const QString& name, const QByteArray& bytes) {
        QFile file(path(name));
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) return true;
        failure = "Cannot write " + file.fileName() + ": " + file.errorString();
        return false;
    }

    bool run(const QStringList& args) {
        QString output;
        if (openssl(args, output)) return true;
        failure = "openssl " + args.join(' ') + " failed:\n" + output;
        return false;
    }

    // `openssl ca` wants its database, serial file and output folder to exist before it signs
    // anything: the database starts empty and the first serial number is 01. The configuration
    // gets the folder's real path, as its name differs from run to run.
    bool makeAuthority() {
        QByteArray conf(kAuthorityConf);
        conf.replace("@DIR@", QFile::encodeName(folder.path()));
        return QDir(folder.path()).mkdir("issued") && write("ca.cnf", conf) &&
               write("index.txt", {}) && write("serial", "01\n") &&
               write("loopback.ext", kLoopbackNames) && write("other.ext", kOtherHostName) &&
               run(QStringList{"req", "-x509"}
                   << kNewKey
                   << QStringList{"-days", "30", "-subj", "/CN=Velkin test authority", "-keyout",
                                  path("ca.key"), "-out", path("ca.crt")});
    }

    // Takes two runs: the first makes the key and a signing request, the second has the authority
    // sign it. "-batch" leaves out the questions openssl would ask, and the dates go last so that
    // a caller can choose any period.
    bool makeSigned(const QString& name, const QString& extensions, const QStringList& dates) {
        return run(QStringList{"req"}
                   << kNewKey
                   << QStringList{"-subj", "/CN=" + name, "-keyout", path(name + ".key"), "-out",
                                  path(name + ".csr")}) &&
               run(QStringList{"ca", "-batch", "-notext", "-config", path("ca.cnf"), "-cert",
                               path("ca.crt"), "-keyfile", path("ca.key"), "-in",
                               path(name + ".csr"), "-out", path(name + ".crt"), "-extfile",
                               path(extensions)}
                   << dates);
    }

    // "-addext" takes the extension itself and not a file, hence the trimmed line feed. No
    // authority is involved, so trusting ca.crt doesn't cover these.
    bool makeSelfSigned(const QString& name) {
        return run(QStringList{"req", "-x509"}
                   << kNewKey
                   << QStringList{"-days", "30", "-subj", "/CN=" + name, "-addext",
                                  QString::fromLatin1(kLoopbackNames).trimmed(), "-keyout",
                                  path(name + ".key"), "-out", path(name + ".crt")});
    }

    // The servers read the keys as their own users (Dovecot as dovecot, Postfix as root).
    bool letServersRead() {
        // Null where the system has no such group; the keys then keep their group, and the
        // permissions are set all the same.
        const group* dovecot = ::getgrnam("dovecot");
        // Others may pass through the folder to a file they know by name, but cannot list it.
        QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                                 QFileDevice::ExeOther);
        for (const QString& name : QDir(folder.path()).entryList({"*.key"})) {
            // The owner stays the same and just the group changes, which lets Dovecot read through
            // the group permission set below.
            if (dovecot &&
                ::chown(QFile::encodeName(path(name)).constData(), ::geteuid(), dovecot->gr_gid)) {
                failure = "Cannot give " + path(name) + " to the group dovecot";
                return false;
            }
            QFile::setPermissions(path(name), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadGroup);
        }
        for (const QString& name : QDir(folder.path()).entryList({"*.crt"}))
            QFile::setPermissions(path(name), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadGroup | QFileDevice::ReadOther);
        return true;
    }
};

TestCertificates::TestCertificates() : d(new Impl) {
    if (!d->folder.isValid()) {
        d->failure = "Cannot make a folder for the certificates: " + d->folder.errorString();
        return;
    }
    const QStringList now = {"-days", "30"};
    // Order matters, as each && stops the chain at the first failure. The "expired" identity has
    // the right names and authority but ran from 1 January to 1 February 2020, so its dates are
    // its one flaw.
    if (d->makeAuthority() && d->makeSigned("server", "loopback.ext", now) &&
        d->makeSigned("other", "other.ext", now) &&
        d->makeSigned("expired", "loopback.ext",
                      {"-startdate", "20200101000000Z", "-enddate", "20200201000000Z"}) &&
        d->makeSelfSigned("self") && d->makeSelfSigned("self2"))
        d->letServersRead();
}

TestCertificates::~TestCertificates() {
    delete d;
}

// Made at the first call, which therefore takes the time of the openssl runs, and kept until the
// program exits.
const TestCertificates& TestCertificates::shared() {
    static const TestCertificates certificates;
    return certificates;
}

bool TestCertificates::available() const {
    return d->failure.isEmpty();
}

QString TestCertificates::whyUnavailable() const {
    return d->failure;
}

QString TestCertificates::authorityFile() const {
    return d->path("ca.crt");
}

TestCertificates::Identity TestCertificates::server() const {
    return d->identity("server");
}

TestCertificates::Identity TestCertificates::otherHost() const {
    return d->identity("other");
}

TestCertificates::Identity TestCertificates::expired() const {
    return d->identity("expired");
}

TestCertificates::Identity TestCertificates::selfSigned() const {
    return d->identity("self");
}

TestCertificates::Identity TestCertificates::otherSelfSigned() const {
    return d->identity("self2");
}

// Empty when openssl fails, for instance because the certificate file isn't there.
QString TestCertificates::sha256Fingerprint(const Identity& identity) {
    QString output;
    if (!openssl({"x509", "-in", identity.certificateFile, "-noout", "-fingerprint", "-sha256"},
                 output))
        return {};
    // openssl prints a label, an equals sign and the digest: "sha256 Fingerprint=ab:cd" gives
    // "AB:CD".
    return output.section('=', 1).trimmed().toUpper();
}
