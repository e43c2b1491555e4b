// Written results read back by other programs: the workbook unzipped and its
// XML parsed, the SRT converted by ffmpeg's subtitle reader.
#include "audio/ffmpeg.h"
#include "common/text_util.h"
#include "job_test_env.h"
#include "jobs/output_paths.h"
#include "jobs/result_writer.h"
#include "support/tmp_wav_names.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

namespace qiravox::test {
namespace {

using ::testing::ElementsAre;
using Row = std::vector<std::string>;

struct XmlDocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using XmlDoc = std::unique_ptr<xmlDoc, XmlDocFree>;

XmlDoc parse_xml(const std::string& text) {
    // With options 0 libxml2 does not recover from errors: text that is not well formed gives
    // null, which becomes the exception the last test watches for.
    XmlDoc doc(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0));
    if (!doc)
        throw std::runtime_error("not XML");
    return doc;
}

std::string unzip_member(const std::filesystem::path& zip, const std::string& member) {
    return run_cmd({"unzip", "-p", u8(zip), member}).out;
}

bool named(const xmlNode* n, const char* name) {
    return n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, BAD_CAST name) == 0;
}

std::string attr(const xmlNode* n, const char* name) {
    // xmlGetProp returns a copy that the caller frees, or null without the attribute. Missing and
    // empty therefore both read as "": a cell without t adds "" to cell_types and fails the check
    // for "s".
    xmlChar* v = xmlGetProp(n, BAD_CAST name);
    std::string out = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return out;
}

std::string text_of(const xmlNode* n) {
    // The content joins the text of all descendants, so a shared string split into several runs
    // comes back whole, and a cell gives the text of its value child.
    xmlChar* v = xmlNodeGetContent(n);
    std::string out = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return out;
}

// Every element named `name` below `n`, in document order.
void collect(xmlNode* n, const char* name, std::vector<xmlNode*>& out) {
    // The walk starts at n itself and goes on through its siblings, taking each element before its
    // children, which gives document order. A node without children passes null, and the recursion
    // ends there.
    for (xmlNode* c = n; c; c = c->next) {
        if (named(c, name))
            out.push_back(c);
        collect(c->children, name, out);
    }
}

// The pointers belong to doc and die with it, so read_workbook keeps each parsed document in a
// named variable while it loops over the result.
std::vector<xmlNode*> all(const XmlDoc& doc, const char* name) {
    std::vector<xmlNode*> out;
    collect(xmlDocGetRootElement(doc.get()), name, out);
    return out;
}

struct Workbook {
    std::vector<std::string> sheet_names;
    std::vector<Row> rows;                       // cell texts by column A, B
    std::vector<std::string> cell_types;         // the t attribute of every cell
    std::map<std::string, double> column_widths; // by 1-based column number
};

Workbook read_workbook(const std::filesystem::path& xlsx) {
    Workbook wb;
    const XmlDoc book = parse_xml(unzip_member(xlsx, "xl/workbook.xml"));
    for (xmlNode* s : all(book, "sheet"))
        wb.sheet_names.push_back(attr(s, "name"));

    // A string cell holds only an index: t="s" with the value 3 means the fourth si element. The
    // list must be complete and in document order before the sheet is read.
    std::vector<std::string> shared;
    const XmlDoc sst = parse_xml(unzip_member(xlsx, "xl/sharedStrings.xml"));
    for (xmlNode* si : all(sst, "si"))
        shared.push_back(text_of(si));

    const XmlDoc sheet = parse_xml(unzip_member(xlsx, "xl/worksheets/sheet1.xml"));
    for (xmlNode* col : all(sheet, "col"))
        wb.column_widths[attr(col, "min")] = std::stod(attr(col, "width"));
    for (xmlNode* row : all(sheet, "row")) {
        // Two cells from the start make a row without a B cell read as {time, ""}. Further columns
        // appear only when the sheet has a cell there, so a row with an unknown speaker comes out
        // as a shorter Row.
        Row cells(2);
        for (xmlNode* c = row->children; c; c = c->next) {
            if (!named(c, "c"))
                continue;
            wb.cell_types.push_back(attr(c, "t"));
            const std::string ref = attr(c, "r");
            // Only the first letter of the reference counts, so "C5" gives 2; this covers the
            // columns A to Z.
            const std::size_t column = ref[0] - 'A';
            if (column >= cells.size())
                cells.resize(column + 1);
            const std::string value = text_of(c);
            cells.at(column) = attr(c, "t") == "s" ? shared.at(std::stoul(value)) : value;
        }
        wb.rows.push_back(cells);
    }
    return wb;
}

struct Cue {
    long long start_ms;
    long long end_ms;
    std::string text;
    bool operator==(const Cue&) const = default;
};

// "01:02:05.125" takes acc to 1, then to 62, and ends as (62 * 60 + 5) * 1000 + 125 = 3725125.
// Without hours the loop makes one pass: "59:59.500" gives 3599500.
long long vtt_ms(const std::string& t) {
    long long acc = 0; // hours, then minutes
    std::size_t pos = 0;
    while (true) {
        const std::size_t colon = t.find(':', pos);
        if (colon == std::string::npos)
            break;
        acc = acc * 60 + std::stoll(t.substr(pos, colon - pos));
        pos = colon + 1;
    }
    return (acc * 60 + std::stoll(t.substr(pos, 2))) * 1000 + std::stoll(t.substr(pos + 3, 3));
}

class ExportReadbackTest : public JobTestEnv {
  protected:
    std::filesystem::path write(const std::vector<TimedText>& items, const std::string& fmt) {
        write_result(WriteInputs{.items = items,
                                 .word_items = no_words,
                                 .outp = result_path_for(u8(dir.path()), "clip", fmt).value(),
                                 .media = "clip.mp4",
                                 .provider_name = "百度云",
                                 .tmp_wav = dir / own_tmp_wav_name("clip"),
                                 .fmt = fmt,
                                 .choices = choices,
                                 .log = log});
        static const std::map<std::string, std::string> ext = {
            {"EXCEL", ".xlsx"}, {"SRT", ".srt"}, {"VTT", ".vtt"}, {"ASS", ".ass"}};
        return dir / ("clip" + ext.at(fmt));
    }

    // The cues ffmpeg's subtitle reader finds in `subtitles`, converted to
    // WebVTT: times in milliseconds and the first line of each text.
    std::vector<Cue> cues_read_by_ffmpeg(const std::filesystem::path& subtitles) {
        // The name differs from clip.vtt because the input may itself be WebVTT. The -y below lets
        // the next format overwrite this file, which ffmpeg would otherwise not do unasked.
        const std::filesystem::path vtt = dir / "readback.vtt";
        const auto ffmpeg = get_ffmpeg_path();
        if (!ffmpeg)
            throw std::runtime_error("no ffmpeg");
        run_cmd({u8(*ffmpeg), "-v", "error", "-y", "-i", u8(subtitles), u8(vtt)});
        // WebVTT times are "[hh:]mm:ss.ttt"; compared here in milliseconds.
        const std::string text = read_text(vtt);
        // The hours are optional, whatever follows the end time is skipped, and the third group
        // stops at the first line break. A text that broke out into a cue of its own would show up
        // as an extra match.
        const std::regex cue(
            R"(((?:\d+:)?\d\d:\d\d\.\d\d\d) --> ((?:\d+:)?\d\d:\d\d\.\d\d\d)[^\n]*\n([^\n]*)\n)");
        std::vector<Cue> cues;
        // The iterators point into `text`, so it has to be a named string that outlives the loop.
        for (auto it = std::sregex_iterator(text.begin(), text.end(), cue);
             it != std::sregex_iterator(); ++it)
            cues.push_back({vtt_ms((*it)[1]), vtt_ms((*it)[2]), (*it)[3]});
        return cues;
    }

    const std::optional<std::vector<WordItem>> no_words; // the segment services give none
    LiveChoices choices;
    LogFn log = [](const std::string&) {};
};

TEST_F(ExportReadbackTest, WorkbookHoldsOneSheetOfTextCells) {
    // The items hold two kinds of empty text: the "" at 2.5 s gets no row, while the blanks at 3 s
    // keep their row with nothing in column B. "=1+1" has to stay a string and not become a
    // formula. 3725.125 s is 1 h 2 min 5.125 s.
    const Workbook wb = read_workbook(
        write({{1, 2.5, " 你好，世界 "}, {2.5, 3, ""}, {3, 4, "   "}, {3725.125, 3726, "=1+1"}},
              "EXCEL"));

    EXPECT_THAT(wb.sheet_names, ElementsAre("字幕"));
    EXPECT_THAT(wb.rows, ElementsAre(Row{"时间轴", "文字"},
                                     Row{"00:00:01,000 --> 00:00:02,500", "你好，世界"},
                                     Row{"00:00:03,000 --> 00:00:04,000", ""},
                                     Row{"01:02:05,125 --> 01:02:06,000", "=1+1"}));
    EXPECT_THAT(wb.cell_types, ::testing::Each("s"));
    // The stored width can carry a fraction for padding on top of the chosen one, so only the
    // whole part is compared.
    EXPECT_EQ(int(wb.column_widths.at("1")), 28);
    EXPECT_EQ(int(wb.column_widths.at("2")), 80);
}

// A text longer than a cell holds (32,767 UTF-16 units) goes on in the
// next cells of its row; a character outside the BMP (two units) that does
// not fit whole begins the next cell.
TEST_F(ExportReadbackTest, TextBeyondTheCellLimitContinuesInTheNextCell) {
    // 32766 units leave room for one more, but U+20000 takes two, and 32768 would exceed the limit
    // of 32767. The first cell therefore stays one unit short.
    const std::string first(32766, 'a');
    const std::string rest = "\U00020000" + std::string(40000 - 32766 - 1, 'b');
    const Workbook wb = read_workbook(write({{0, 1, first + rest}, {1, 2, "短"}}, "EXCEL"));
    EXPECT_THAT(wb.rows, ElementsAre(Row{"时间轴", "文字"},
                                     Row{"00:00:00,000 --> 00:00:01,000", first, rest},
                                     Row{"00:00:01,000 --> 00:00:02,000", "短"}));
    // Confirms the sum behind the two strings: 32766 + 1 + 7233 = 40000, with the character
    // outside the BMP counted once.
    EXPECT_EQ(code_point_count(first + rest), 40000u);
}

// Speakers add the column "说话人"; an unknown speaker's cell stays empty,
// and a long text continues after that column.
TEST_F(ExportReadbackTest, WorkbookHasASpeakerColumnWhenSpeakersAreKnown) {
    // The first 32767 characters fill column B, the speaker goes to C and the last five to D. The
    // row of the unknown speaker must have no C cell at all, or its Row would have a third entry.
    const std::string long_text(32767 + 5, 'x');
    const Workbook wb = read_workbook(write({{0, 1, "大家好。", "1"},
                                             {1, 2, "你好！", "2"},
                                             {2, 3, "（掌声）", ""},
                                             {3, 4, long_text, "1"}},
                                            "EXCEL"));
    EXPECT_THAT(wb.rows, ElementsAre(Row{"时间轴", "文字", "说话人"},
                                     Row{"00:00:00,000 --> 00:00:01,000", "大家好。", "说话人1"},
                                     Row{"00:00:01,000 --> 00:00:02,000", "你好！", "说话人2"},
                                     Row{"00:00:02,000 --> 00:00:03,000", "（掌声）"},
                                     Row{"00:00:03,000 --> 00:00:04,000", std::string(32767, 'x'),
                                         "说话人1", std::string(5, 'x')}));
    EXPECT_EQ(int(wb.column_widths.at("3")), 12);
}

TEST_F(ExportReadbackTest, WorkbookWithoutTextHasTheHeaderOnly) {
    // The only item has an empty text and gets no row, but the header is still written.
    const Workbook wb = read_workbook(write({{0, 1, ""}}, "EXCEL"));
    EXPECT_THAT(wb.rows, ElementsAre(Row{"时间轴", "文字"}));
}

TEST_F(ExportReadbackTest, SubtitleReaderKeepsEveryCue) {
    // The last item crosses the hour: its start comes back from ffmpeg without hours and its end
    // with them, so both forms are parsed.
    const std::vector<TimedText> items = {
        {0.5, 1.25, "第一句"}, {1.25, 2, ""}, {2, 3.5, " second line "}, {3599.5, 3601, "跨小时"}};
    EXPECT_THAT(cues_read_by_ffmpeg(write(items, "SRT")),
                ElementsAre(Cue{500, 1250, "第一句"}, Cue{2000, 3500, "second line"},
                            Cue{3599500, 3601000, "跨小时"}));
}

// A recognised text may hold anything a service sends, such as a blank line
// and a time line of its own: it stays inside its cue in every format.
TEST_F(ExportReadbackTest, TextsCannotEndTheirCueOrStartAnother) {
    const std::vector<TimedText> items = {
        {0, 1, "注入\n\n2\n00:00:05,000 --> 00:00:06,000\n假字幕"},
        {1, 2, "a\r\n\r\n3\r\n00:00:07,000 --> 00:00:08,000\r\nb"},
        {2, 3, "第三句\u2028\u2029\n\n"},
        {3, 4, "00:00:09,000 --> 00:00:10,000"},
        {4, 5, "普通的一句"},
    };
    for (const char* fmt : {"SRT", "VTT", "ASS"}) {
        SCOPED_TRACE(fmt);
        const std::vector<Cue> cues = cues_read_by_ffmpeg(write(items, fmt));
        // A text that broke out would add a cue and a swallowed one would remove it, so the count
        // is the main check. It is an ASSERT because cues[4] and items[i] below depend on it.
        ASSERT_EQ(cues.size(), items.size());
        for (std::size_t i = 0; i < cues.size(); ++i) {
            EXPECT_EQ(cues[i].start_ms, static_cast<long long>(items[i].start * 1000));
            EXPECT_EQ(cues[i].end_ms, static_cast<long long>(items[i].end * 1000));
        }
        EXPECT_EQ(cues[4].text, "普通的一句");
    }
    const std::string srt = read_text(dir / "clip.srt");
    // Line breaks become spaces, the blank line vanishes and "-->" is shortened to "->", so
    // nothing in the text can pass for a time line. The \n at both ends shows that it all stands
    // on one line.
    EXPECT_NE(srt.find("\n注入 2 00:00:05,000 -> 00:00:06,000 假字幕\n"), std::string::npos) << srt;
}

// libxlsxwriter escapes only some of the characters XML forbids; one
// U+FFFF would make spreadsheet programs refuse the whole file.
TEST_F(ExportReadbackTest, WorkbookCellsHoldOnlyWhatXmlAllows) {
    // The explicit length 7 keeps the NUL, where a plain literal would end. \xed\xa0\x80 encodes a
    // surrogate, which is invalid UTF-8, and each of its three bytes becomes a U+FFFD.
    // Noncharacters and control characters are dropped; tab and line break stay.
    const std::filesystem::path xlsx = write({{0, 1, "a\uffffb\ufffe"},
                                              {1, 2, std::string("c\x01\x1f\x0b d\0", 7) + "e"},
                                              {2, 3, "f\xed\xa0\x80g"},
                                              {3, 4, "tab\tand\nbreak"}},
                                             "EXCEL");
    std::istringstream parts(run_cmd({"unzip", "-Z1", u8(xlsx)}).out);
    int parsed = 0;
    for (std::string part; std::getline(parts, part);) {
        if (!part.ends_with(".xml") && !part.ends_with(".rels"))
            continue;
        ++parsed;
        SCOPED_TRACE(part);
        // unzip reads [ and ] in a member name as a pattern.
        const std::string literal = std::regex_replace(part, std::regex(R"([\[\]])"), R"(\$&)");
        EXPECT_NO_THROW(parse_xml(unzip_member(xlsx, literal)));
    }
    // Without a lower bound the loop would also pass on an empty list of parts.
    EXPECT_GE(parsed, 5);
    EXPECT_THAT(read_workbook(xlsx).rows,
                ElementsAre(Row{"时间轴", "文字"}, Row{"00:00:00,000 --> 00:00:01,000", "ab"},
                            Row{"00:00:01,000 --> 00:00:02,000", "c de"},
                            Row{"00:00:02,000 --> 00:00:03,000", "f\ufffd\ufffd\ufffdg"},
                            Row{"00:00:03,000 --> 00:00:04,000", "tab\tand\nbreak"}));
}

} // namespace
} // namespace qiravox::test
