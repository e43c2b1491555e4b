// A drop-down list the user can only choose from, which can still show a
// value outside its list (a stored choice is shown unchanged). A click
// anywhere on it opens the list, which stays open until a choice or a click
// elsewhere; Space opens it from the keyboard. It prefers its given width and
// may shrink to what its longest entry needs. UI thread only.
#pragma once

#include <QComboBox>

namespace qiravox {

class ReadOnlyCombo : public QComboBox {
    Q_OBJECT
  public:
    // `width_chars`: the preferred visible width in average characters.
    ReadOnlyCombo(int width_chars, QWidget* parent = nullptr);

    QString value() const { return currentText(); }
    // Selects the matching entry, or shows `text` as it is.
    void set_value(const QString& text);
    // Replaces the entries; the shown value stays.
    void set_values(const QStringList& values);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void open_like_the_arrow(const QPointF& global_pos, Qt::MouseButtons buttons,
                             Qt::KeyboardModifiers modifiers);

    int m_width_chars;
};

// Width in pixels of `chars` average characters of `widget`'s font.
int char_width(const QWidget* widget, int chars);

} // namespace qiravox
