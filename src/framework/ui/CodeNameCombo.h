#pragma once
// A drop-down of codes limited to its list, each item drawn as its code and,
// beside it behind a purple divider, its name (size types, depots). The
// current text is the code, so it reads and writes like any combo box.

#include <QComboBox>

namespace framework {

class CodeNameCombo : public QComboBox {
public:
    explicit CodeNameCombo(QWidget* parent = nullptr);

    // codes and names side by side; a missing name draws the code alone.
    void setItems(const QStringList& codes, const QStringList& names);
    QString nameOf(int index) const;
    // Wide enough for the widest code with its name beside it, not for the
    // code alone as a plain combo box would be.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    int m_nameRoom = 0;   // what the names need beyond the codes' own width
};

} // namespace framework
