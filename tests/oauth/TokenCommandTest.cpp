/*
 * Runs real programs through runTokenCommand and compares the token, or the text of the MailError,
 * with one table. Some commands print a known secret before they fail, to show that the error does
 * not quote their output.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "mail/MailError.h"
#include "mail/TokenCommand.h"
#include "tests/support/QtPrinters.h"

namespace {

const QString kSecret = QStringLiteral("s3cret-output");

struct CommandRow {
    const char* name;
    QStringList command;
    QString token;  // expected, when it succeeds
    QString error;  // expected, when it fails
    int timeoutMs = 5'000;
};

}  // namespace

TEST(TokenCommand, FirstLineIsTheTokenAndTheOutputNeverShows) {
    // The doubled backslashes leave \n for printf itself to expand. In the hanging row a full
    // first line is already out, yet the run fails: a token counts only once the command has
    // ended. exec puts sleep in the place of sh, so a single process has to be stopped.
    const std::vector<CommandRow> rows = {
        {"the first line", {"printf", "tok-1\\nsecond line\\n"}, "tok-1", {}},
        {"without a line end", {"printf", "tok-2"}, "tok-2", {}},
        {"no shell: the arguments are taken as they are",
         {"echo", "$HOME;", "`id`"},
         "$HOME; `id`",
         {}},
        {"a failure: the status, not the output",
         {"sh", "-c", "echo " + kSecret + "; echo " + kSecret + " >&2; exit 3"},
         {},
         "The token command sh failed (exit status 3)."},
        {"nothing printed", {"true"}, {}, "The token command true printed no token."},
        {"an empty first line",
         {"printf", "\\n" + kSecret},
         {},
         "The token command printf printed no token."},
        {"a program that does not exist",
         {"/nonexistent/velkin-token"},
         {},
         "The token command /nonexistent/velkin-token could not be started."},
        {"a command that hangs after printing",
         {"sh", "-c", "echo " + kSecret + "; exec sleep 30"},
         {},
         "The token command sh did not finish within 0.5 s.",
         500},
        {"no command", {}, {}, "No token command is set."},
    };
    for (const CommandRow& row : rows) {
        QString token;
        QString error;
        QElapsedTimer clock;
        clock.start();
        try {
            token = runTokenCommand(row.command, row.timeoutMs);
        } catch (const MailError& failure) {
            error = failure.text();
        }
        EXPECT_EQ(token, row.token) << row.name;
        EXPECT_EQ(error, row.error) << row.name;
        EXPECT_FALSE(error.contains(kSecret)) << row.name;
        // Leaves 2 s for starting and stopping: the hanging row must end within 2.5 s, well before
        // its 30 s sleep.
        EXPECT_LT(clock.elapsed(), row.timeoutMs + 2'000) << row.name;
    }
}
