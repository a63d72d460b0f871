/*
 * Sends requests through sendHttpRequest to a ScriptedServer, which plays a fixed list of lines,
 * and compares the status and body, or the text of the MailError thrown. A script opens with the
 * request it expects, so one exchange checks both what the client writes and how it reads the
 * answer. After the call a test waits for the server to finish and then reads its failure text,
 * which must be empty. The last test needs no server: the client has to refuse the address itself.
 */
#include <gtest/gtest.h>

#include "mail/HttpClient.h"
#include "mail/MailError.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedServer.h"

namespace {

// What the client sends for a GET of "/a?b=c", line by line.
QStringList getRequest(const QString& address) {
    // The closing "C: " is the empty line that ends the request's head.
    return {"C: GET /a?b=c HTTP/1.1", "C: Host: " + address,   "C: Accept: application/json",
            "C: Connection: close",   "C: User-Agent: Velkin", "C: "};
}

struct HttpRow {
    const char* name;
    QStringList answer;  // the server's lines after the request
    int status = 0;
    QByteArray body;
    // %PORT% is filled in by the loop, once the row's server has a port. A row with an error
    // expects status 0 and an empty body.
    QString error = {};
};

}  // namespace

TEST(HttpClient, ReadsEachFormOfBody) {
    // In the chunked row the sizes 3 and 2 give "abc" and "de", joined to "abcde"; ";ext=1" after
    // a size must not reach the body, and size 0 ends it. The too large row sends no body: the
    // announced 2000000 is already above 1 MiB, 1048576.
    const std::vector<HttpRow> rows = {
        {"counted",
         {"S: HTTP/1.1 200 OK", "S: Content-Length: 7", "S: ", "P: {\"a\":1}"},
         200,
         "{\"a\":1}"},
        {"chunked",
         {"S: HTTP/1.1 404 Not Found", "S: Transfer-Encoding: chunked", "S: ", "S: 3", "S: abc",
          "S: 2;ext=1", "S: de", "S: 0", "S: "},
         404,
         "abcde"},
        {"up to the close", {"S: HTTP/1.0 200 OK", "S: ", "P: rest", "CLOSE"}, 200, "rest"},
        {"cut short",
         {"S: HTTP/1.1 200 OK", "S: Content-Length: 50", "S: ", "P: short", "CLOSE"},
         0,
         {},
         "La connexion s'est terminée proprement."},
        {"not HTTP",
         {"S: +OK POP3 ready", "CLOSE"},
         0,
         {},
         "The answer of http://127.0.0.1:%PORT%/a could not be read: no HTTP status line."},
        {"too large",
         {"S: HTTP/1.1 200 OK", "S: Content-Length: 2000000", "S: "},
         0,
         {},
         "The answer of http://127.0.0.1:%PORT%/a could not be read: it is larger than 1 MiB."},
    };
    for (const HttpRow& row : rows) {
        // The request's lines name the port, known once the server listens: "C: *" for Host.
        QStringList script = getRequest(QString());
        script[1] = QStringLiteral("C: *");
        ScriptedServer server(script + row.answer);
        HttpRequest request;
        request.url = QUrl(QStringLiteral("http://%1/a?b=c").arg(server.address()));
        HttpResponse response;
        QString error;
        try {
            response = sendHttpRequest(request, {5'000, {}, {}});
        } catch (const MailError& failure) {
            error = failure.text();
        }
        // Works on a copy, since replace() changes the string in place and the row is const.
        EXPECT_EQ(error, QString(row.error).replace(QLatin1String("%PORT%"),
                                                    QString::number(server.port())))
            << row.name;
        EXPECT_EQ(response.status, row.status) << row.name;
        EXPECT_EQ(response.body, row.body) << row.name;
        server.waitFinished();
        EXPECT_EQ(server.failure(), QString()) << row.name;
        // Makes up for the wildcard in the script: the Host line must carry the address and port
        // really used.
        EXPECT_EQ(server.received().value(1), "Host: " + server.address()) << row.name;
    }
}

TEST(HttpClient, PostsAFormWithItsLength) {
    ScriptedServer server(
        {"C: POST /token HTTP/1.1", "C: *", "C: Accept: application/json", "C: Connection: close",
         "C: User-Agent: Velkin", "C: Content-Type: application/x-www-form-urlencoded",
         "C: Content-Length: 33", "C: ", "P: HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"});
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(QStringLiteral("http://%1/token").arg(server.address()));
    request.contentType = "application/x-www-form-urlencoded";
    // "a%20b" (5), "=" (1), "x%26y%3Dz%2B" (12), "&" (1), "code=" (5) and "%C3%A9%2F" (9) make the
    // 33 bytes announced in Content-Length.
    request.body = formBody({{QStringLiteral("a b"), QStringLiteral("x&y=z+")},
                             {QStringLiteral("code"), QStringLiteral("é/")}});
    EXPECT_EQ(request.body, "a%20b=x%26y%3Dz%2B&code=%C3%A9%2F");
    EXPECT_EQ(request.body.size(), 33);
    EXPECT_EQ(sendHttpRequest(request).status, 200);
    server.waitFinished();
    EXPECT_EQ(server.failure(), QString());
}

TEST(HttpClient, GoesInTheClearToLoopbackOnly) {
    for (const char* address : {"http://login.velkin.test/token", "http://10.0.0.1/token",
                                "http://127.0.0.1.velkin.test/token"}) {
        HttpRequest request;
        request.url = QUrl(QString::fromLatin1(address));
        try {
            sendHttpRequest(request);
            ADD_FAILURE() << address;
        } catch (const MailError& failure) {
            EXPECT_EQ(failure.text(),
                      QStringLiteral("%1 is not an https address: a sign-in goes to its server "
                                     "over a secure connection only.")
                          .arg(QString::fromLatin1(address)));
        }
    }
}
