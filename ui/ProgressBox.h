#pragma once

#include <QDialog>
#include <QString>

class QLabel;

// The progress box: a non-modal window showing the step text of a send or a retrieval.
class ProgressBox : public QDialog {
    Q_OBJECT
public:
    explicit ProgressBox(QWidget* parent = nullptr);

    void setStepText(const QString& text);
    QString stepText() const;
    void showBox();  // shows without modality and brings to the front
    void hideBox();

private:
    QLabel* stepLabel_ = nullptr;
};

// Lets queued events run (repaint) between the steps of a send or a retrieval.
void pumpMessages();
