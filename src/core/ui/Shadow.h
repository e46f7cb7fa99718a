#pragma once
// The splash window shown while the program connects and logs in.

#include <QWidget>

class QLabel;
class QProgressBar;

namespace core {

class TfrmShadow : public QWidget {
    Q_OBJECT
public:
    explicit TfrmShadow(QWidget* parent = nullptr);
    // Shows text, then shows and repaints the window n + 1 times with a short
    // pause, advancing the (hidden) progress bar by step each time.
    void ShowProgress(const QString& text, int step, int n);
    QString labelText() const;

protected:
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void FormShow();
    QLabel* m_label1;
    QLabel* m_productName;
    QLabel* m_version;
    QProgressBar* m_progress;
};

} // namespace core
