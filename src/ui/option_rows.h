// The job panel's option rows: the frame 识别参数 (provider, model with the
// custom model id beside it, language, export format, the line on missing
// keys, the transcript option with its TXT file or folder, skipping
// finished files, speaker labels, the cue options). Shows the stored
// choices at construction; the model list, which options can be used and
// the line on missing keys follow the provider. UI thread only.
#pragma once

#include "jobs/cue_settings.h"
#include "settings/settings_file.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;

namespace qiravox {

class Dialogs;
class KeysHint;
class ReadOnlyCombo;
class ReflowFrame;

class OptionRows : public QWidget {
    Q_OBJECT
  public:
    using LineFn = std::function<void(const std::string& line)>;

    // `cfg`: the settings the choices start from. Nothing is written here.
    OptionRows(QWidget* parent, std::shared_ptr<Dialogs> dialogs, LineFn log,
               const SettingsMap& cfg);

    // Commands of the TXT buttons and drop target.
    void pick_txt_file();
    void pick_txt_folder();
    void on_txt_drop(const std::vector<std::string>& items);

    // Called on user selections (and once by the panel at its start).
    void _refresh_models();
    void _toggle_custom_model();

    // The model choice as displayed ("自定义模型ID" included).
    std::string model_choice() const;
    // The model the job asks for: the trimmed custom id when that is chosen.
    std::string model_name() const;
    CueOptions cue_choices() const;
    // Speaker labels asked for: ticked, and the provider has them.
    bool speaker_labels() const;
    // The transcript option is on: ticked, and the provider times transcripts.
    bool txt_override_on() const;

    // The controls in the order they are seen, for Tab (the arrangement
    // shown decides).
    std::vector<QWidget*> tab_chain() const;

    ReadOnlyCombo* cmb_provider() const { return m_cmb_provider; }
    ReadOnlyCombo* cmb_model() const { return m_cmb_model; }
    ReadOnlyCombo* cmb_lang() const { return m_cmb_lang; }
    ReadOnlyCombo* cmb_fmt() const { return m_cmb_fmt; }
    ReadOnlyCombo* cmb_max_chars() const { return m_cmb_max_chars; }
    QCheckBox* chk_strip_punct() const { return m_chk_strip_punct; }
    QCheckBox* chk_skip_existing() const { return m_chk_skip_existing; }
    QCheckBox* chk_txt_override() const { return m_chk_txt_override; }
    QCheckBox* chk_speakers() const { return m_chk_speakers; }
    QLineEdit* ent_txt_path() const { return m_ent_txt_path; }
    QLineEdit* ent_custom() const { return m_ent_custom; }
    KeysHint* keys_hint() const { return m_keys_hint; }

  signals:
    // The options frame took its usual (false) or narrow (true) arrangement.
    void arranged(bool narrow);

  private:
    void build_frame();
    QWidget* model_cell(QWidget* frame);
    void show_stored(const SettingsMap& cfg);
    void _on_txt_override_changed();
    void follow_provider();
    void set_txt_path(const std::string& path);

    std::shared_ptr<Dialogs> m_dialogs;
    LineFn m_log;
    std::vector<QWidget*> m_chain_usual;
    std::vector<QWidget*> m_chain_narrow;

    ReflowFrame* m_frame = nullptr;
    ReadOnlyCombo* m_cmb_provider = nullptr;
    ReadOnlyCombo* m_cmb_model = nullptr;
    ReadOnlyCombo* m_cmb_lang = nullptr;
    ReadOnlyCombo* m_cmb_fmt = nullptr;
    ReadOnlyCombo* m_cmb_max_chars = nullptr;
    QCheckBox* m_chk_strip_punct = nullptr;
    QCheckBox* m_chk_skip_existing = nullptr;
    QCheckBox* m_chk_txt_override = nullptr;
    QCheckBox* m_chk_speakers = nullptr;
    QLineEdit* m_ent_txt_path = nullptr;
    QLineEdit* m_ent_custom = nullptr;
    KeysHint* m_keys_hint = nullptr;
};

} // namespace qiravox
