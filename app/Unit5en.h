#pragma once

#include <QDialog>
#include <QString>

class QLabel;

// The progress box: a non-modal window showing the step text of a send.
class Tmsq : public QDialog {
    Q_OBJECT
public:
    explicit Tmsq(QWidget* parent = nullptr);

    QLabel* cap = nullptr;  // the step text

    void setStepText(const QString& text);
    QString stepText() const;
    void showBox();  // shows without modality and brings to the front
    void hideBox();
};

extern Tmsq* msq;

// Lets queued events run (repaint) between the steps of a send or a retrieval.
void pumpMessages();
