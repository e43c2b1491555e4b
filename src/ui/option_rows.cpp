/*
 * Builds the recognition options of the job panel, fills them from the stored settings and writes
 * several of the user's choices back as they are made. A change of provider sets off the most: it
 * refills the model list, greys what the provider cannot serve, checks its keys and saves the
 * pair. The same widgets are laid out in two ways, each with its own Tab order, and whatever
 * changes the room they need asks the frame to measure again. The getters give the choices as they
 * take effect, so a ticked but greyed option reads as off.
 */
#include "ui/option_rows.h"

#include "common/path_text.h"
#include "common/text_util.h"
#include "providers/model_catalogue.h"
#include "settings/settings_keys.h"
#include "subtitles/export_formats.h"
#include "ui/dialog_folders.h"
#include "ui/dialogs.h"
#include "ui/drop_target.h"
#include "ui/keys_hint.h"
#include "ui/panel_widgets.h"
#include "ui/path_text.h"
#include "ui/read_only_combo.h"
#include "ui/reflow_frame.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <array>
#include <filesystem>

namespace qiravox {

OptionRows::OptionRows(QWidget* parent, std::shared_ptr<Dialogs> dialogs, LineFn log,
                       const SettingsMap& cfg)
    : QWidget(parent), m_dialogs(std::move(dialogs)), m_log(std::move(log)) {
    // Creates the widgets that show_stored fills and the connections use, so it has to come first.
    build_frame();
    show_stored(cfg);
    // Wired after the stored values are shown, so that showing them writes
    // nothing.
    connect(m_cmb_provider, &QComboBox::activated, this, [this] { _refresh_models(); });
    // activated comes only from the user's choice in the list, while toggled below also fires when
    // code calls setChecked.
    connect(m_cmb_model, &QComboBox::activated, this, [this] { _toggle_custom_model(); });
    connect(m_chk_txt_override, &QCheckBox::toggled, this, [this] { _on_txt_override_changed(); });
    DropTarget::attach(m_ent_txt_path, [this](const auto& items) { on_txt_drop(items); });
}

// Usually one row of the four lists (the custom model id beside the model
// list), the line on missing keys under it, then the transcript row, then
// the skip and speaker check boxes and the cue options. In a narrow window
// the export format leaves the row of the lists for the row of the cue
// options, the speaker and skip check boxes follow the line on missing keys,
// the transcript row comes last and its path follows its check box in one
// stretch.
void OptionRows::build_frame() {
    m_frame = new ReflowFrame("识别参数", this);
    ReflowFrame* frame = m_frame;

    m_cmb_provider = new ReadOnlyCombo(14, frame);
    m_cmb_provider->set_values(to_list(PROVIDERS));
    m_cmb_model = new ReadOnlyCombo(16, frame);
    m_cmb_lang = new ReadOnlyCombo(12, frame);
    m_cmb_lang->set_values(to_list(LANGUAGES));
    m_cmb_fmt = new ReadOnlyCombo(14, frame);
    m_cmb_provider->setToolTip("识别所用的云服务；密钥在“设置 → 云配置…”中填写");
    m_cmb_model->setToolTip("云服务的识别模型；选“自定义模型ID”时在下方填写模型 ID");
    m_cmb_lang->setToolTip("录音的语言；“自动”由云服务或模型决定");
    m_cmb_fmt->setToolTip("每个文件写出的结果格式");
    m_cmb_fmt->set_values(to_list(EXPORT_FORMATS));
    // The order matters: the narrow arrangement takes the first three pairs for its top row and
    // places pairs[3], the export format, by itself. model_cell also creates m_ent_custom here,
    // which the Tab chains further down need.
    const std::array<std::pair<QLabel*, QWidget*>, 4> pairs = {{
        {right_label("云厂商", frame), m_cmb_provider},
        {right_label("模型", frame), model_cell(frame)},
        {right_label("语言", frame), m_cmb_lang},
        {right_label("导出格式", frame), m_cmb_fmt},
    }};
    m_keys_hint = new KeysHint(frame);

    m_chk_txt_override = new QCheckBox("使用TXT生成SRT（豆包、腾讯）", frame);
    QLabel* lbl_txt = right_label("TXT文件", frame);
    m_ent_txt_path = new QLineEdit(frame);
    m_ent_txt_path->setToolTip("文稿 TXT（每行一条字幕），或存放与各文件同名的 .txt 文稿的文件夹");
    m_ent_txt_path->setMinimumWidth(char_width(m_ent_txt_path, PATH_ENTRY_MIN_CHARS));
    auto* btn_txt = new QPushButton("选择TXT...", frame);
    connect(btn_txt, &QPushButton::clicked, this, [this] { pick_txt_file(); });
    // An icon beside it, so the row keeps its width.
    auto* btn_txt_dir = new QToolButton(frame);
    btn_txt_dir->setText("文件夹...");
    btn_txt_dir->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    btn_txt_dir->setToolButtonStyle(Qt::ToolButtonIconOnly);
    btn_txt_dir->setToolTip("选择文件夹：多个文件时，每个文件用其中与之同名的 .txt 文稿");
    connect(btn_txt_dir, &QToolButton::clicked, this, [this] { pick_txt_folder(); });
    auto* txt_buttons = new QWidget(frame);
    auto* buttons_box = new QHBoxLayout(txt_buttons);
    buttons_box->setContentsMargins(0, 0, 0, 0);
    buttons_box->setSpacing(2);
    btn_txt->setParent(txt_buttons);
    btn_txt_dir->setParent(txt_buttons);
    buttons_box->addWidget(btn_txt);
    buttons_box->addWidget(btn_txt_dir);

    m_chk_strip_punct = new QCheckBox("去除句末标点", frame);
    m_chk_strip_punct->setToolTip("去掉每条字幕末尾的句号、逗号等标点");
    QLabel* lbl_max_chars = right_label("每条字幕最多字数", frame);
    m_cmb_max_chars = new ReadOnlyCombo(5, frame);
    m_cmb_max_chars->setToolTip("一条字幕最多的字数，超出时拆成几条；0 表示不限");
    lbl_max_chars->setToolTip(m_cmb_max_chars->toolTip());
    QStringList max_chars;
    // The numbers become the list's texts; cue_choices parses the chosen text back into a number.
    for (int n : MAX_CHARS_CHOICES)
        max_chars << QString::number(n);
    m_cmb_max_chars->set_values(max_chars);
    m_chk_skip_existing = new QCheckBox("跳过已完成的文件", frame);
    m_chk_skip_existing->setToolTip("跳过本程序已为该源文件以相同选项写出完整结果的文件（源文件移动"
                                    "或修改过、部分结果都不算完成）");
    m_chk_speakers = new QCheckBox("区分说话人", frame);

    // The usual arrangement comes first, the narrow one second. Both capture the local pointers by
    // value, because they may run after build_frame has returned. A widget added to the rows needs
    // a place in both.
    frame->set_arrangements(
        [=, this](QGridLayout& grid) {
            // Pair i takes columns 2i and 2i + 1, so the language list (i = 2) has its label in
            // column 4 and itself in column 5. The rows below share these eight columns, 0 to 7.
            for (int i = 0; i < 4; ++i) {
                grid.addWidget(pairs[i].first, 0, 2 * i);
                grid.addWidget(pairs[i].second, 0, 2 * i + 1, Qt::AlignLeft);
            }
            // Starts under the provider list and spans columns 1 to 7, so a long provider name
            // does not widen a single column.
            grid.addWidget(m_keys_hint, 1, 1, 1, 7, Qt::AlignLeft);
            grid.addWidget(m_chk_txt_override, 2, 0, 1, 2, Qt::AlignLeft);
            grid.addWidget(lbl_txt, 2, 2);
            // The path spans columns 3 to 6, which leaves column 7 for the two buttons.
            grid.addWidget(m_ent_txt_path, 2, 3, 1, 4);
            grid.addWidget(txt_buttons, 2, 7, Qt::AlignLeft);
            grid.addWidget(m_chk_skip_existing, 3, 0, 1, 2, Qt::AlignLeft);
            grid.addWidget(m_chk_speakers, 3, 2, 1, 2, Qt::AlignLeft);
            grid.addWidget(m_chk_strip_punct, 3, 4, 1, 2, Qt::AlignRight);
            grid.addWidget(lbl_max_chars, 3, 6);
            grid.addWidget(m_cmb_max_chars, 3, 7, Qt::AlignLeft);
        },
        [=, this](QGridLayout& grid) {
            // Three pairs fill columns 0 to 5; the fourth opens row 2 instead.
            for (int i = 0; i < 3; ++i) {
                grid.addWidget(pairs[i].first, 0, 2 * i);
                grid.addWidget(pairs[i].second, 0, 2 * i + 1, Qt::AlignLeft);
            }
            auto* checks = new QHBoxLayout;
            checks->setSpacing(12);
            checks->addWidget(m_keys_hint);
            checks->addWidget(m_chk_speakers);
            checks->addWidget(m_chk_skip_existing);
            checks->addStretch(1);
            grid.addLayout(checks, 1, 1, 1, 6);
            grid.addWidget(pairs[3].first, 2, 0);
            grid.addWidget(pairs[3].second, 2, 1, Qt::AlignLeft);
            auto* cues = new QHBoxLayout;
            cues->setSpacing(6);
            cues->addWidget(m_chk_strip_punct);
            cues->addWidget(lbl_max_chars);
            cues->addWidget(m_cmb_max_chars);
            cues->addStretch(1);
            grid.addLayout(cues, 2, 2, 1, 5);
            grid.addWidget(m_chk_txt_override, 3, 0, 1, 2, Qt::AlignLeft);
            auto* txt = new QHBoxLayout;
            txt->setSpacing(6);
            txt->addWidget(lbl_txt);
            // The stretch factor of 1 gives the path the spare width of the row, while the label
            // and buttons keep theirs.
            txt->addWidget(m_ent_txt_path, 1);
            txt->addWidget(txt_buttons);
            grid.addLayout(txt, 3, 2, 1, 5);
        });
    // Tab follows the rows of the arrangement shown.
    m_chain_usual = {m_cmb_provider,    m_cmb_model,    m_ent_custom,        m_cmb_lang,
                     m_cmb_fmt,         m_keys_hint,    m_chk_txt_override,  m_ent_txt_path,
                     btn_txt,           btn_txt_dir,    m_chk_skip_existing, m_chk_speakers,
                     m_chk_strip_punct, m_cmb_max_chars};
    // Both chains hold the same fourteen widgets in different orders. A new control has to be
    // entered in each, or Tab misses it in one arrangement.
    m_chain_narrow = {m_cmb_provider,    m_cmb_model,     m_ent_custom,        m_cmb_lang,
                      m_keys_hint,       m_chk_speakers,  m_chk_skip_existing, m_cmb_fmt,
                      m_chk_strip_punct, m_cmb_max_chars, m_chk_txt_override,  m_ent_txt_path,
                      btn_txt,           btn_txt_dir};
    connect(frame, &ReflowFrame::arranged, this, &OptionRows::arranged);
    // The hint appears only after its check has answered, possibly long after the rows were laid
    // out, so the frame has to measure them again then.
    connect(m_keys_hint, &KeysHint::toggled, frame, &ReflowFrame::remeasure);

    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(10, 0, 10, 8);
    box->addWidget(frame);
}

// The model list with the custom model id beside it, which shows only while
// "自定义模型ID" is chosen.
QWidget* OptionRows::model_cell(QWidget* frame) {
    auto* cell = new QWidget(frame);
    auto* row = new QHBoxLayout(cell);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // The list was created as a child of the frame. It moves into the cell so that the list and
    // the id field take up one grid position together.
    m_cmb_model->setParent(cell);
    row->addWidget(m_cmb_model);
    m_ent_custom = new QLineEdit(cell);
    m_ent_custom->setPlaceholderText("模型 ID（必填）");
    m_ent_custom->setToolTip("云服务控制台中的模型 ID；选“自定义模型ID”时必须填写");
    m_ent_custom->setMinimumWidth(char_width(m_ent_custom, 10));
    row->addWidget(m_ent_custom);
    m_ent_custom->hide();
    return cell;
}

// Fills the widgets from cfg, with a default for each text that has no stored value. Runs before
// the constructor connects the handlers, which would otherwise save while the values are being
// shown.
void OptionRows::show_stored(const SettingsMap& cfg) {
    m_cmb_provider->set_value(to_qstring(cfg_str(cfg, "last_provider", "百度云")));
    m_cmb_fmt->set_value(to_qstring(cfg_str(cfg, "last_output_fmt", "TXT(不带时间轴)")));
    m_cmb_lang->set_value(to_qstring(cfg_str(cfg, "last_language", "自动")));
    m_cmb_model->set_value(to_qstring(cfg_str(cfg, "last_model", "通用中文")));
    m_chk_txt_override->setChecked(cfg_truth(cfg, "txt_override_enabled"));
    m_ent_txt_path->setText(to_qstring(cfg_str(cfg, "txt_override_path", "")));
    const CueOptions cues = cue_options_from(cfg);
    m_cmb_max_chars->set_value(QString::number(cues.max_chars));
    m_chk_strip_punct->setChecked(cues.strip_punct);
    m_chk_skip_existing->setChecked(cfg_truth(cfg, "skip_existing"));
    m_chk_speakers->setChecked(cfg_switch(cfg, "speaker_labels"));
    // Comes after the provider is set, since it reads the provider list; it also starts the first
    // check of the keys.
    follow_provider();
}

// Options the provider cannot serve are greyed, with the reason as their
// tooltip; their ticks stay for a provider that can.
void OptionRows::follow_provider() {
    const QString provider = m_cmb_provider->value();
    // fromUtf8 gets only a pointer here and reads up to the terminating null, so the constant must
    // have one.
    const bool doubao = provider == QString::fromUtf8(PROVIDER_DOUBAO.data());
    m_chk_speakers->setEnabled(doubao);
    m_chk_speakers->setToolTip(doubao ? "按说话人分别标注字幕（说话人1、说话人2……）"
                                      : provider + "不提供说话人信息，只有豆包语音可以区分说话人");
    // Returns at once; the hint changes later, when the answer arrives.
    m_keys_hint->check(provider);
    const bool timed = times_transcripts(to_utf8(provider));
    m_chk_txt_override->setEnabled(timed);
    m_chk_txt_override->setToolTip(timed ? "用 TXT 文稿的每一行作为一条字幕，按识别结果定时间"
                                         : provider + "不提供用来定时间的词级时间戳，"
                                                      "不能用 TXT 文稿生成字幕");
}

// The order depends on the arrangement shown, so it has to be read again after arranged. Hidden or
// greyed entries, such as the custom id, may stay in the chain because Qt passes over them on Tab.
std::vector<QWidget*> OptionRows::tab_chain() const {
    return m_frame->is_narrow() ? m_chain_narrow : m_chain_usual;
}

// The entry as listed, which may be CUSTOM_MODEL_ENTRY itself; this is the form kept in the
// settings. model_name gives the id behind it.
std::string OptionRows::model_choice() const {
    return to_utf8(m_cmb_model->value());
}

// With the custom entry chosen, " abc " in the field gives "abc", and a blank field gives an empty
// string that the caller has to handle.
std::string OptionRows::model_name() const {
    const std::string model = model_choice();
    return model == CUSTOM_MODEL_ENTRY ? trim(to_utf8(m_ent_custom->text())) : model;
}

// The tick alone is not enough, since it survives a change to a provider that greys the box:
// ticked under one provider, it reads false under the other and true again on return. isEnabled is
// also false while a parent widget is disabled, so the value has to be read before the panel is
// greyed.
bool OptionRows::speaker_labels() const {
    return m_chk_speakers->isEnabled() && m_chk_speakers->isChecked();
}

// Needs both conditions for the same reason as speaker_labels.
bool OptionRows::txt_override_on() const {
    return m_chk_txt_override->isEnabled() && m_chk_txt_override->isChecked();
}

CueOptions OptionRows::cue_choices() const {
    // Text that does not parse as a limit counts as 0, which means no limit.
    return {.max_chars = parse_max_chars(to_utf8(m_cmb_max_chars->value())).value_or(0),
            .strip_punct = m_chk_strip_punct->isChecked()};
}

// Runs after the user picks a provider. The list is refilled first, then the model is settled, and
// only then are the dependent widgets updated and the choice saved, so that they all see the final
// model.
void OptionRows::_refresh_models() {
    const std::string provider = to_utf8(m_cmb_provider->value());
    const QStringList models = to_list(models_for_provider(provider));
    m_cmb_model->set_values(models);
    // A model the new provider also offers is kept; otherwise the first one is taken. first()
    // needs a list with at least one entry, so models_for_provider must not return an empty one
    // for a listed provider.
    if (!models.contains(m_cmb_model->value()))
        m_cmb_model->set_value(models.first());
    follow_provider();
    m_frame->remeasure();
    // The model may have changed to or from the custom entry without the user touching the model
    // list, so its handler is called directly.
    _toggle_custom_model();
    const std::string model = model_choice();
    // Provider and model go into one update, so this write stores them as a matching pair.
    update_cfg([&](SettingsMap& cfg) {
        cfg["last_provider"] = provider;
        cfg["last_model"] = model;
    });
}

void OptionRows::_toggle_custom_model() {
    const std::string model = model_choice();
    const bool custom = model == CUSTOM_MODEL_ENTRY;
    // isVisibleTo asks whether the field would show if the frame did. Plain isVisible is false
    // whenever the window is not shown and would report a change where there is none. The frame is
    // measured again only on a real change.
    if (custom != m_ent_custom->isVisibleTo(m_frame)) {
        m_ent_custom->setVisible(custom);
        m_frame->remeasure();
    }
    update_cfg([&](SettingsMap& cfg) { cfg["last_model"] = model; });
}

void OptionRows::pick_txt_file() {
    const QString file = m_dialogs->get_open_file_name(window(), "选择字幕TXT文件",
                                                       "TXT 文本 (*.txt);;所有文件 (*.*)",
                                                       last_folder(DialogFolder::txt));
    if (file.isEmpty())
        return;
    // Keeps the folder that holds the file, not the file itself; pick_txt_folder shares this
    // entry, so each dialog opens where the other left off.
    remember_folder(DialogFolder::txt, to_qstring(folder_part(to_utf8(file))));
    set_txt_path(to_utf8(file));
}

void OptionRows::pick_txt_folder() {
    const QString dir = m_dialogs->get_existing_directory(window(), "选择存放同名 TXT 文稿的文件夹",
                                                          last_folder(DialogFolder::txt));
    // An empty result means the dialog was cancelled; the path and the remembered folder stay as
    // they were.
    if (dir.isEmpty())
        return;
    remember_folder(DialogFolder::txt, dir);
    set_txt_path(to_utf8(dir));
}

// The common end of both pickers and the drop: shows the path and stores it. Text typed into the
// field does not pass through here.
void OptionRows::set_txt_path(const std::string& path) {
    m_ent_txt_path->setText(to_qstring(path));
    update_cfg([&](SettingsMap& cfg) { cfg["txt_override_path"] = path; });
}

void OptionRows::on_txt_drop(const std::vector<std::string>& items) {
    try {
        if (items.empty())
            return;
        // Only the first item counts; anything else dropped with it is ignored.
        const std::string& item = items.front();
        std::error_code ec;
        // With the error code, a path that cannot be examined does not throw; it gives false and
        // is logged as a file.
        const bool folder = std::filesystem::is_directory(path_from_utf8(item), ec);
        set_txt_path(item);
        m_log((folder ? "[DND] 已设置 TXT 文稿文件夹：" : "[DND] 已设置 TXT 文件：") + item);
    } catch (const std::exception& e) {
        // If saving throws, the field already shows the new path; the error goes to the log
        // instead of out of the drop handler.
        m_log(std::string("[DND ERROR] TXT 拖拽失败：") + e.what());
    }
}

void OptionRows::_on_txt_override_changed() {
    const bool on = m_chk_txt_override->isChecked();
    // The transcript route writes SRT, VTT or ASS; any other format turns into SRT.
    if (on && !serves_transcript(to_utf8(m_cmb_fmt->value())))
        m_cmb_fmt->set_value(QString::fromUtf8(FMT_SRT.data()));
    // Read after the possible switch to SRT, so the stored format is the one now shown.
    const std::string fmt = to_utf8(m_cmb_fmt->value());
    try {
        // Turning the option off stores only the tick: the format stays as it is, and the one
        // shown before the switch to SRT does not come back.
        update_cfg([&](SettingsMap& cfg) {
            cfg["txt_override_enabled"] = on;
            if (on)
                cfg["last_output_fmt"] = fmt;
        });
    } catch (...) {
    }
}

} // namespace qiravox
