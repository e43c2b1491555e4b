// The input list and the drop targets, driven by real drop events carrying
// file URLs, and the file dialogs answered by the scripted dialogs.
#include "ui/asr_tab.h"
#include "ui/log_view.h"
#include "ui/main_window.h"
#include "ui/path_text.h"
#include "ui/read_only_combo.h"
#include "ui/work_list.h"
#include "ui_test_support.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QtTest>

using namespace qiravox;
using namespace qiravox::test;

namespace {

// Sends a drag-enter and a drop of `urls` to `target`, as a drag does.
bool drop_urls(QWidget* target, const QList<QUrl>& urls) {
    // Both events keep only a pointer to this mime data, so it is declared before them and
    // outlives them.
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint pos(5, 5);
    QDragEnterEvent enter(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // sendEvent() delivers at once, so the target has already answered when the accepted flag is
    // read on the next line.
    QCoreApplication::sendEvent(target, &enter);
    // A target that refuses the enter gets no drop at all. The caller sees the same false whether
    // the enter or the drop was refused.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(pos), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

// The paths are turned into file URLs without being checked, so a test can also drop a path that
// does not exist.
bool drop_paths(QWidget* target, const QStringList& paths) {
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    return drop_urls(target, urls);
}

// Reads the texts from the list widget itself, so a test can check what the user sees apart from
// what media_paths() returns.
QStringList shown_lines(const QListWidget* list) {
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

// Goes through utf8_of(), which also builds the expected std::string values, so both sides of a
// comparison start from the same text.
QString q(const std::filesystem::path& p) {
    return to_qstring(utf8_of(p));
}

// One letter is enough content: the tests here depend on a file's name and on its being there, not
// on playable media.
void touch(const std::filesystem::path& p) {
    write_text(p, "x");
}

} // namespace

// QtTest calls init() before and cleanup() after each test function and each data row, so no test
// sees another's list or dialogs. A test that opens a dialog first puts the answer into m_dialogs,
// then calls the pick method, and may read from `calls` how the dialog was opened.
class InputListTest : public QObject {
    Q_OBJECT

  private:
    // Declared before the tab, so it is destroyed after it even when cleanup() has not run.
    std::unique_ptr<UiTestEnv> m_env;
    // Shared with the tab: the test sets the next answers here and reads back the recorded calls.
    std::shared_ptr<FakeDialogs> m_dialogs;
    std::unique_ptr<ASRTab> m_tab;

    // A scroll area receives drags through its viewport, so the events go there and not to the
    // list widget.
    QWidget* list_target() const { return m_tab->drop_zone()->viewport(); }
    QStringList log() const { return log_lines(m_tab->log()->toPlainText()); }
    std::vector<std::string> listed() const { return m_tab->media_paths(); }

  private slots:
    void init() {
        // The environment has to be in place before the tab is built. cleanup() goes the other way
        // round, so the tab never outlives it.
        m_env = std::make_unique<UiTestEnv>();
        m_dialogs = std::make_shared<FakeDialogs>();
        m_tab = std::make_unique<ASRTab>(nullptr, m_dialogs, ProviderFactory());
    }
    void cleanup() {
        m_tab.reset();
        m_env.reset();
    }

    void droppedFolderAddsOnlyItsOwnMediaFiles() {
        const auto dir = m_env->dir() / "in";
        // Of the five files made below only two count: a.mp3, and B.MKV, whose extension matches
        // in spite of its upper case. c.wav lies one level down, and subfolders are not searched.
        std::filesystem::create_directories(dir / "sub");
        touch(dir / "a.mp3");
        touch(dir / "B.MKV");
        touch(dir / "notes.txt");
        // The whole name equals a media extension but has no dot, so it must not be taken for one.
        touch(dir / "mp3");
        touch(dir / "sub" / "c.wav");

        QVERIFY(drop_paths(list_target(), {q(dir)}));

        std::vector<std::string> got = listed();
        // The order is not the point here, so it is fixed by sorting. The comparison is by bytes,
        // which puts "B.MKV" before "a.mp3".
        std::sort(got.begin(), got.end());
        QCOMPARE(got, (std::vector<std::string>{utf8_of(dir / "B.MKV"), utf8_of(dir / "a.mp3")}));
        QCOMPARE(shown_lines(m_tab->drop_zone()).size(), 2);
        QCOMPARE(m_tab->lbl_media()->text(), QString("2 个文件已选择"));
        QCOMPARE(m_tab->ent_outdir()->text(), QString());
        QCOMPARE(log(), QStringList({"[DND] 已添加 2 个文件；当前共 2 个。"}));
    }

    void commandLinePathsFillTheListAsADropWould() {
        std::filesystem::create_directory(m_env->dir() / "in");
        touch(m_env->dir() / "in" / "a.mp3");
        touch(m_env->dir() / "b.wav");
        touch(m_env->dir() / "notes.txt");
        MainWindow window(m_dialogs, ProviderFactory());
        // Relative to the working directory, as a shell passes them.
        window.open_paths({"in", "b.wav", "notes.txt"});

        // The expected paths are built from the working directory and not from m_env->dir(),
        // because the two may spell the same folder differently, for instance through a symbolic
        // link.
        const std::filesystem::path dir = std::filesystem::current_path();
        // One addition, in natural order.
        QCOMPARE(window.tab()->media_paths(),
                 (std::vector<std::string>{utf8_of(dir / "b.wav"), utf8_of(dir / "in" / "a.mp3")}));
        QCOMPARE(window.tab()->ent_outdir()->text(), QString());
        // A single log line for three arguments shows that they were added as one batch and not
        // one by one.
        QCOMPARE(log_lines(window.tab()->log()->toPlainText()),
                 QStringList({"[DND] 已添加 2 个文件；当前共 2 个。"}));
    }

    void duplicateDropAddsNothing() {
        touch(m_env->dir() / "a.mp3");
        // The option is on in a new tab. Left on, the second drop would empty the list first, and
        // the file would no longer be a duplicate.
        m_tab->chk_clear_on_drop()->setChecked(false);
        drop_paths(list_target(), {q(m_env->dir() / "a.mp3")});
        drop_paths(list_target(), {q(m_env->dir() / "a.mp3")});
        QCOMPARE(listed().size(), std::size_t{1});
        QCOMPARE(m_tab->lbl_media()->text(), QString("1 个文件已选择"));
        QCOMPARE(log().last(), QString("[DND] 未添加可识别的媒体文件。"));
    }

    void clearOnDropWithNothingAcceptableEmptiesTheList() {
        touch(m_env->dir() / "a.mp3");
        touch(m_env->dir() / "readme.txt");
        drop_paths(list_target(), {q(m_env->dir() / "a.mp3")});
        m_tab->ent_outdir()->setText("/chosen");
        // The first path exists but is no media file, the second has a media extension but does
        // not exist. Neither is added, yet the list is still cleared, while the output directory
        // keeps its text.
        drop_paths(list_target(), {q(m_env->dir() / "readme.txt"), q(m_env->dir() / "gone.mp3")});
        QVERIFY(listed().empty());
        QCOMPARE(m_tab->drop_zone()->count(), 0);
        QCOMPARE(m_tab->lbl_media()->text(), QString("0 个文件已选择"));
        QCOMPARE(m_tab->ent_outdir()->text(), QString("/chosen"));
        QCOMPARE(log().last(), QString("[DND] 未添加可识别的媒体文件。"));
    }

    void sameFileUnderTwoPathTextsIsListedTwice() {
        std::filesystem::create_directory(m_env->dir() / "d");
        touch(m_env->dir() / "d" / "a.mp3");
        m_tab->chk_clear_on_drop()->setChecked(false);
        const QString direct = q(m_env->dir() / "d" / "a.mp3");
        // operator/ does not normalize, so the ".." stays in the text. The list tells entries
        // apart by their path text and not by the file behind it, which makes this a second entry.
        const QString detour = q(m_env->dir() / "d" / ".." / "d" / "a.mp3");
        drop_paths(list_target(), {direct});
        drop_paths(list_target(), {detour});
        QCOMPARE(shown_lines(m_tab->drop_zone()), QStringList({direct, detour}));
    }

    void importsNeverMoveTheOutputDirectory() {
        // Both folders hold a file of the same name, so the final count of 2 also shows that
        // entries are compared by full path.
        for (const char* d : {"one", "two"}) {
            std::filesystem::create_directory(m_env->dir() / d);
            touch(m_env->dir() / d / "m.mp4");
        }
        m_tab->chk_clear_on_drop()->setChecked(false);
        // An empty entry shows this placeholder, "same as the source file", so the empty text
        // checked after the drop means that no directory was set.
        QCOMPARE(m_tab->ent_outdir()->placeholderText(), QString("与源文件相同"));
        drop_paths(list_target(), {q(m_env->dir() / "one" / "m.mp4")});
        QCOMPARE(m_tab->ent_outdir()->text(), QString());
        m_dialogs->next_dir = "/my/out";
        m_tab->pick_outdir();
        QCOMPARE(m_tab->ent_outdir()->text(), QString("/my/out"));
        m_dialogs->next_dir = q(m_env->dir() / "two");
        m_tab->pick_folder();
        QCOMPARE(m_tab->ent_outdir()->text(), QString("/my/out"));
        QCOMPARE(listed().size(), std::size_t{2});
        QCOMPARE(m_tab->lbl_media()->text(), QString("2 个文件已选择"));
    }

    // The dialog's files are added as the folder button and drops add: in
    // natural order, without doubles; any existing file counts (the filter
    // may be "所有文件").
    void pickMediaAddsTheChosenFiles() {
        touch(m_env->dir() / "a.mp3");
        touch(m_env->dir() / "notes.txt");
        touch(m_env->dir() / "ep10.wav");
        touch(m_env->dir() / "ep2.wav");
        drop_paths(list_target(), {q(m_env->dir() / "a.mp3")});
        // Five paths are chosen and three are added: a.mp3 is already listed and gone.wav does not
        // exist. With a.mp3 that makes 4, sorted so that ep2 comes before ep10 because 2 is less
        // than 10. notes.txt is accepted here, though a drop would refuse it.
        m_dialogs->next_files = {q(m_env->dir() / "notes.txt"), q(m_env->dir() / "ep10.wav"),
                                 q(m_env->dir() / "a.mp3"), q(m_env->dir() / "ep2.wav"),
                                 q(m_env->dir() / "gone.wav")};
        m_tab->pick_media();
        QCOMPARE(listed(), (std::vector<std::string>{utf8_of(m_env->dir() / "a.mp3"),
                                                     utf8_of(m_env->dir() / "ep2.wav"),
                                                     utf8_of(m_env->dir() / "ep10.wav"),
                                                     utf8_of(m_env->dir() / "notes.txt")}));
        QCOMPARE(m_tab->ent_outdir()->text(), QString());
        QCOMPARE(m_tab->lbl_media()->text(), QString("4 个文件已选择"));
        QCOMPARE(log().last(), QString("[INFO] 已添加 3 个文件；当前共 4 个。"));
        QCOMPARE(m_dialogs->calls.back().title, QString("选择音/视频文件"));
        QCOMPARE(m_dialogs->calls.back().text,
                 QString("媒体文件 (*.mp3 *.wav *.m4a *.aac *.flac *.mp4 *.mkv *.mov *.avi *.wmv "
                         "*.webm);;所有文件 (*.*)"));

        // An empty answer is a cancelled dialog, which must leave the four entries alone.
        m_dialogs->next_files = {};
        m_tab->pick_media();
        QCOMPARE(listed().size(), std::size_t{4});
    }

    // A folder's media are listed in natural order, and each kind of file
    // dialog opens where it last chose, also after a restart.
    void folderImportIsInNaturalOrderAndDialogsRememberTheirFolders() {
        const auto season = m_env->dir() / "season1";
        std::filesystem::create_directory(season);
        for (const char* name : {"ep1.mp4", "ep10.mp4", "ep2.mp4"})
            touch(season / name);
        m_dialogs->next_dir = q(season);
        m_tab->pick_folder();
        QCOMPARE(listed(),
                 (std::vector<std::string>{utf8_of(season / "ep1.mp4"), utf8_of(season / "ep2.mp4"),
                                           utf8_of(season / "ep10.mp4")}));
        QCOMPARE(log().last(), QString("[INFO] 已添加 3 个文件；当前共 3 个。"));
        // This file is already listed, so nothing new is added, but its folder must be remembered
        // all the same.
        m_dialogs->next_files = {q(season / "ep1.mp4")};
        m_tab->pick_media();
        // Still empty although the folder dialog has already chosen a place: each kind of dialog
        // has its own memory, and this one had not chosen before.
        QCOMPARE(m_dialogs->calls.back().start_dir, QString());

        // A second tab in the same environment plays the restart. It shares no members with m_tab,
        // so the folders must reach it from outside the first tab.
        ASRTab again(nullptr, m_dialogs, ProviderFactory());
        // Both dialogs are cancelled from here on, since only the folder they open in is of
        // interest.
        m_dialogs->next_dir = QString();
        again.pick_folder();
        QCOMPARE(m_dialogs->calls.back().start_dir, q(season));
        m_dialogs->next_files = {};
        again.pick_media();
        QCOMPARE(m_dialogs->calls.back().start_dir, q(season));
    }

    void clearMediaKeepsOutputDirectory() {
        touch(m_env->dir() / "a.mp3");
        drop_paths(list_target(), {q(m_env->dir() / "a.mp3")});
        m_tab->clear_media();
        QVERIFY(listed().empty());
        QCOMPARE(m_tab->drop_zone()->count(), 0);
        // A cleared list reads "0 files", unlike the "未选择" of a tab that has had no files yet.
        QCOMPARE(m_tab->lbl_media()->text(), QString("0 个文件已选择"));
        QCOMPARE(m_tab->ent_outdir()->text(), QString());
        QCOMPARE(log().last(), QString("[INFO] 已清空列表。"));
    }

    void pickFolderCancelledChangesNothing() {
        m_dialogs->next_dir = QString();
        m_tab->pick_folder();
        QCOMPARE(m_tab->lbl_media()->text(), QString("未选择"));
        QVERIFY(log().isEmpty());
        QCOMPARE(m_dialogs->calls.back().title, QString("选择包含音/视频文件的文件夹"));
    }

    void outputEntryTakesFirstItemFolderOrPath_data() {
        // FILE and DIR are placeholders: this table is built before init() has made the folder for
        // a row, so the test function fills in the real paths.
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("expected");
        QTest::newRow("file gives its folder") << "FILE"
                                               << "DIR";
        QTest::newRow("folder is taken as is") << "DIR"
                                               << "DIR";
        QTest::newRow("missing path is taken as is") << "/no/such/place"
                                                     << "/no/such/place";
    }

    void outputEntryTakesFirstItemFolderOrPath() {
        QFETCH(QString, first);
        QFETCH(QString, expected);
        const auto dir = m_env->dir() / "out";
        std::filesystem::create_directory(dir);
        touch(dir / "clip.mov");
        // Takes its argument by value because QString::replace() edits in place. "FILE" becomes
        // the path of clip.mov and "DIR" its folder, while "/no/such/place" contains neither and
        // passes unchanged.
        auto resolve = [&](QString s) {
            return s.replace("FILE", q(dir / "clip.mov")).replace("DIR", q(dir));
        };
        // The second path must leave no trace, neither in the entry nor in the log.
        QVERIFY(drop_paths(m_tab->ent_outdir(), {resolve(first), "/second/ignored"}));
        QCOMPARE(m_tab->ent_outdir()->text(), resolve(expected));
        QCOMPARE(log(), QStringList({"[DND] 已设置输出目录为：" + resolve(expected)}));
    }

    void txtEntryTakesAFolderOfTranscriptsOrAnyFirstFile() {
        const auto dir = m_env->dir() / "t";
        std::filesystem::create_directory(dir);
        touch(dir / "lines.srt");
        QVERIFY(drop_paths(m_tab->ent_txt_path(), {q(dir)}));
        QCOMPARE(m_tab->ent_txt_path()->text(), q(dir));
        QCOMPARE(log().last(), "[DND] 已设置 TXT 文稿文件夹：" + q(dir));
        // Read back from the settings file, so the drop itself has to save the path without
        // waiting for a start.
        QCOMPARE(read_cfg_file()["txt_override_path"].get<std::string>(), utf8_of(dir));

        // With a file first, the file itself is taken and the folder after it is ignored. The
        // output entry would have taken the file's folder instead.
        QVERIFY(drop_paths(m_tab->ent_txt_path(), {q(dir / "lines.srt"), q(dir)}));
        QCOMPARE(m_tab->ent_txt_path()->text(), q(dir / "lines.srt"));
        QCOMPARE(log().last(), "[DND] 已设置 TXT 文件：" + q(dir / "lines.srt"));
        QCOMPARE(read_cfg_file()["txt_override_path"].get<std::string>(),
                 utf8_of(dir / "lines.srt"));
    }

    void pickTxtFolderSavesPathWithoutLog() {
        // This folder does not exist; the dialog's answer is taken as it is.
        m_dialogs->next_dir = "/docs/scripts";
        m_tab->options()->pick_txt_folder();
        QCOMPARE(m_tab->ent_txt_path()->text(), QString("/docs/scripts"));
        QCOMPARE(read_cfg_file()["txt_override_path"].get<std::string>(),
                 std::string("/docs/scripts"));
        QCOMPARE(m_dialogs->calls.back().title, QString("选择存放同名 TXT 文稿的文件夹"));
    }

    void pickTxtFileSavesPathWithoutLog() {
        m_dialogs->next_file = "/docs/script.txt";
        m_tab->pick_txt_file();
        QCOMPARE(m_tab->ent_txt_path()->text(), QString("/docs/script.txt"));
        QCOMPARE(read_cfg_file()["txt_override_path"].get<std::string>(),
                 std::string("/docs/script.txt"));
        QCOMPARE(m_dialogs->calls.back().title, QString("选择字幕TXT文件"));
        QCOMPARE(m_dialogs->calls.back().text, QString("TXT 文本 (*.txt);;所有文件 (*.*)"));
        // A drop on the same entry writes a log line, a choice made in the dialog does not.
        QVERIFY(log().isEmpty());
    }

    void overrideFlagForcesSrtAndIsSaved() {
        m_tab->cmb_fmt()->set_value("EXCEL");
        m_tab->chk_txt_override()->setChecked(true);
        QCOMPARE(m_tab->cmb_fmt()->value(), QString("SRT"));
        SettingsMap cfg = read_cfg_file();
        QCOMPARE(cfg["txt_override_enabled"], SettingsMap(true));
        QCOMPARE(cfg["last_output_fmt"].get<std::string>(), std::string("SRT"));

        // Ticking the box saved SRT. Choosing EXCEL by set_value() and unticking the box saves no
        // format, so the list shows EXCEL while the settings file still says SRT.
        m_tab->cmb_fmt()->set_value("EXCEL");
        m_tab->chk_txt_override()->setChecked(false);
        QCOMPARE(m_tab->cmb_fmt()->value(), QString("EXCEL"));
        cfg = read_cfg_file();
        QCOMPARE(cfg["txt_override_enabled"], SettingsMap(false));
        QCOMPARE(cfg["last_output_fmt"].get<std::string>(), std::string("SRT"));
    }

    void overrideFlagKeepsTheOtherTranscriptFormats() {
        for (const char* fmt : {"VTT", "ASS"}) {
            // setChecked() signals only a change, so the box must be off before each round, or the
            // tick in the second round would have no effect.
            m_tab->chk_txt_override()->setChecked(false);
            m_tab->cmb_fmt()->set_value(fmt);
            m_tab->chk_txt_override()->setChecked(true);
            QCOMPARE(m_tab->cmb_fmt()->value(), QString(fmt));
            QCOMPARE(read_cfg_file()["last_output_fmt"].get<std::string>(), std::string(fmt));
        }
    }

    void nonLocalUrlsAreIgnored() {
        // The drop is accepted even though nothing in it can be used. The .mp3 ending does not
        // help, because the URL names no local file.
        QVERIFY(drop_urls(list_target(), {QUrl("https://example.org/a.mp3")}));
        QVERIFY(listed().empty());
        QCOMPARE(log(), QStringList({"[DND] 未添加可识别的媒体文件。"}));
    }
};

QTEST_MAIN(InputListTest)
#include "test_input_list.moc"
