#pragma once

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTextBrowser>

// One topic of the help file.
struct HelpTopic {
    QString title;
    QString text;  // paragraphs separated by blank lines; "- " starts a list item
};

// The help file's own plain format: a line "[N] Title" opens topic N, the lines below it up to
// the next such line are its text; lines starting with "#" before the first topic are comments.
QMap<int, HelpTopic> parseHelpFile(const QString& content);

// The help window: shows a topic of a help file, read afresh each time so it is never stale.
class HelpViewer {
public:
    explicit HelpViewer(const QString& helpFilePath);
    ~HelpViewer();

    // The viewer of "Velkin.hlp" beside the program.
    static HelpViewer& instance();

    // Opens the window at the topic; a missing file or topic is told through the platform.
    // Asked from a modal dialog, the window belongs to that dialog so it can still be used.
    void showTopic(int topic);
    QTextBrowser* window() const { return window_; }

private:
    QString path_;
    // Its owner may be a dialog, which then deletes it first.
    QPointer<QTextBrowser> window_;
};

// Installed on the application: F1 opens the help context of the control that has the
// keyboard focus, or of its nearest enclosing control that has one; with none, nothing opens.
class F1HelpFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
