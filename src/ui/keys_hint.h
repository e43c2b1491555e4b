// The line under the provider row of the job panel while the chosen
// provider lacks its keys: "尚未填写{provider}的密钥：设置 → 云配置…", whose
// link asks for the configuration window on that provider's tab. Whether
// the keys are there is the start checks' judgement on the settings file,
// the credential store and the environment, made off the UI thread (the
// store may wait on its unlock prompt); the line shows once it has
// answered, and only the answer to the latest check counts. UI thread.
#pragma once

#include <QLabel>

namespace qiravox {

class KeysHint : public QLabel {
    Q_OBJECT
  public:
    explicit KeysHint(QWidget* parent);

    // Judges the keys of `provider` anew: after a provider change and after
    // the configuration window saved.
    void check(const QString& provider);

  signals:
    // The link was followed: the window is wanted on the provider's tab.
    void open_requested();
    // The line was shown or hidden: the room it needs changed.
    void toggled();

  protected:
    void focusInEvent(QFocusEvent* event) override;

  private:
    void show_answer(const QString& provider, bool missing);

    QString m_provider;
    int m_checks = 0;
};

} // namespace qiravox
