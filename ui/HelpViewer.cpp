/*
 * Parses help text into numbered topics and shows one of them as HTML in a single reused window.
 * The F1 filter climbs from the focused widget to a help context and asks the platform for that
 * topic. showTopic() reads and parses the file, checks that the topic is there, and only then
 * touches the window. The index under each page links to "#N", and a click on it runs showTopic()
 * again.
 */
#include "ui/HelpViewer.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QWidget>

#include "core/Paths.h"
#include "core/Platform.h"
#include "ui/Look.h"

namespace {

constexpr int kWindowWidth = 520;
constexpr int kWindowHeight = 420;

QString topicHtml(int number, const QMap<int, HelpTopic>& topics) {
    const HelpTopic topic = topics.value(number);
    QString html = QStringLiteral("<h2>%1</h2>").arg(topic.title.toHtmlEscaped());
    // The \s* also matches line breaks, so several blank lines in a row still make one separator.
    const QStringList paragraphs =
        topic.text.split(QRegularExpression(QStringLiteral("\\n\\s*\\n")), Qt::SkipEmptyParts);
    for (const QString& paragraph : paragraphs) {
        const QStringList lines = paragraph.trimmed().split(QLatin1Char('\n'));
        // The first line decides for the whole paragraph, and each line of a list becomes one
        // item: "- a" above "- b" gives the items a and b.
        if (lines.first().startsWith(QLatin1String("- "))) {
            html += QStringLiteral("<ul>");
            for (const QString& line : lines)
                html += QStringLiteral("<li>%1</li>").arg(line.mid(2).trimmed().toHtmlEscaped());
            html += QStringLiteral("</ul>");
        } else {
            html += QStringLiteral("<p>%1</p>").arg(lines.join(QLatin1Char(' ')).toHtmlEscaped());
        }
    }
    html += QStringLiteral("<hr><p><b>Topics</b><br>");
    // QMap iterates in key order, so the index is sorted by topic number whatever the order in the
    // file.
    for (auto it = topics.cbegin(); it != topics.cend(); ++it)
        html += QStringLiteral("<a href=\"#%1\">%2</a><br>")
                    .arg(it.key())
                    .arg(it->title.toHtmlEscaped());
    return html + QStringLiteral("</p>");
}

}  // namespace

QMap<int, HelpTopic> parseHelpFile(const QString& content) {
    static const QRegularExpression header(QStringLiteral("^\\[(\\d+)\\]\\s*(.*)$"));
    QMap<int, HelpTopic> topics;
    HelpTopic* current = nullptr;
    for (const QString& rawLine : content.split(QLatin1Char('\n'))) {
        // Files with CRLF line endings thus parse like those with LF alone.
        const QString line = QString(rawLine).remove(QLatin1Char('\r'));
        const QRegularExpressionMatch match = header.match(line);
        if (match.hasMatch()) {
            // "[12] Sending" opens topic 12 titled "Sending"; a repeated number finds the same
            // entry, whose title and text are replaced, so the last one wins.
            current = &topics[match.captured(1).toInt()];
            current->title = match.captured(2).trimmed();
            current->text.clear();
        } else if (current) {
            // Lines before the first header are dropped, since no topic is current yet.
            current->text += line + QLatin1Char('\n');
        }
    }
    for (HelpTopic& topic : topics) topic.text = topic.text.trimmed();
    return topics;
}

HelpViewer::HelpViewer(const QString& helpFilePath) : path_(helpFilePath) {}

HelpViewer::~HelpViewer() {
    // The pointer is already null if an owning dialog deleted the window, and deleting null does
    // nothing.
    delete window_;
}

HelpViewer& HelpViewer::instance() {
    // Never destroyed: its window may outlive the application object at exit.
    static auto* viewer = new HelpViewer(paths::helpFilePath());
    return *viewer;
}

void HelpViewer::showTopic(int topic) {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) {
        platform().message(nullptr,
                           QStringLiteral("The help file\n%1\ncannot be opened.").arg(path_));
        return;
    }
    const QMap<int, HelpTopic> topics = parseHelpFile(QString::fromUtf8(file.readAll()));
    if (!topics.contains(topic)) {
        platform().message(
            nullptr, QStringLiteral("The help file\n%1\nhas no topic %2.").arg(path_).arg(topic));
        return;
    }
    if (!window_) {
        window_ = new QTextBrowser;
        window_->setObjectName(QStringLiteral("helpViewer"));
        window_->resize(kWindowWidth, kWindowHeight);
        // The browser must not load the links itself; anchorClicked still comes, and "#3" yields
        // the fragment "3", hence topic 3.
        window_->setOpenLinks(false);
        look::applyFieldLook(window_);
        window_->setFont(look::arial(14));
        QObject::connect(window_, &QTextBrowser::anchorClicked, window_,
                         [this](const QUrl& link) { showTopic(link.fragment().toInt()); });
    }
    // A modal dialog blocks every window outside it, and help is mostly asked from one.
    if (QWidget* modal = QApplication::activeModalWidget(); window_->parentWidget() != modal)
        window_->setParent(modal, Qt::Window);
    window_->setHtml(topicHtml(topic, topics));
    window_->setWindowTitle(QStringLiteral("Velkin help - %1").arg(topics[topic].title));
    window_->setAccessibleName(window_->windowTitle());
    // setParent() hides a window and the user may have closed it, so it is shown again on every
    // call.
    window_->show();
    window_->raise();
    window_->activateWindow();
}

bool F1HelpFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // F1 with a modifier, such as Shift+F1, keeps its usual meaning.
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return false;
    // An application filter also sees keys sent to objects that are not widgets, such as the
    // native window; the cast then gives null and the key travels on. The climb can pass from a
    // dialog to the window that owns it.
    for (const QWidget* widget = qobject_cast<QWidget*>(watched); widget;
         widget = widget->parentWidget()) {
        if (const int topic = look::helpContext(widget); topic != 0) {
            platform().showHelp(topic);
            return true;
        }
    }
    return false;
}
