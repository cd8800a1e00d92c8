// Filter lines and .kwf filter files.
#include "companydb/core/TradingCalendar.h"
#include "platform/core/SafeSave.h"
#include "screening/core/FilterFile.h"
#include "tests/common/TestUtil.h"
#include "tests/screening/ScreeningFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace filter_file_test {

namespace {

QByteArray Bytes(const FilterCriterion& line)
{
    // Takes the raw memory of a line, padding included. The tests feed these bytes straight to the
    // loader, so the layout of the struct is the file format: moving or resizing a member would
    // make existing filter files unreadable.
    return QByteArray(reinterpret_cast<const char*>(&line), sizeof line);
}

// One line of every value kind, field kind and connector the grid can make.
CriteriaTable EveryKind()
{
    CriteriaTable table;
    std::vector<FilterCriterion> lines;
    FilterCriterion number = fixtures::Line(3, KindNumber, OpLessEqual, "2");
    number.SetFieldName("Tevrant Rank");
    // The operator's text is stored separately from its number, so both have to be set.
    number.SetOperatorText("<=");
    lines.push_back(number);
    FilterCriterion index = fixtures::Line(8, KindNumber, OpGreater, "S&P 500", ConnectOr);
    index.valueKind = ValueIndex;
    index.valueCode = 9001;
    index.valueFieldId = 208;
    lines.push_back(index);
    FilterCriterion industry = fixtures::Line(6, KindNumber, OpLess, "Banks");
    industry.valueKind = ValueIndustry;
    industry.valueCode = 9100;
    lines.push_back(industry);
    // A symbol is identified by its text, so no company code is set for it.
    FilterCriterion symbol = fixtures::Line(5, KindNumber, OpGreaterEqual, "ibm");
    symbol.valueKind = ValueSymbol;
    lines.push_back(symbol);
    FilterCriterion other = fixtures::Line(5, KindNumber, OpGreater, "Book Value per share");
    other.valueKind = ValueOtherField;
    other.valueFieldId = 53;
    lines.push_back(other);
    FilterCriterion event = fixtures::Line(330, KindDate, OpGreater, "< Last Week >", ConnectOr);
    event.valueKind = ValueDate;
    // Keeps the relative choice next to the date it was resolved to; both go into the file.
    event.relativeDate = TradingCalendar::LastWeekCode;
    event.date = int32_t(fixtures::Local(2025, 11, 26));
    lines.push_back(event);
    FilterCriterion blank = fixtures::Line(10, KindNumber, OpEqual, "< Blank >");
    blank.valueKind = ValueBlank;
    lines.push_back(blank);
    FilterCriterion text = fixtures::Line(207, KindText, OpEqual, "Software");
    text.SetOperatorText("Equals");
    text.valueFieldId = 208;
    lines.push_back(text);
    FilterCriterion grade = fixtures::Line(178, KindGrade, OpGreaterEqual, "B+");
    lines.push_back(grade);
    FilterCriterion exchange = fixtures::Line(203, KindExchange, OpNotEqual, "NYSE");
    exchange.SetOperatorText("Does Not Equa");
    lines.push_back(exchange);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The connector is held as a number and as text, and the two must agree.
        lines[i].SetConnectorText(lines[i].connector == ConnectOr ? "Or" : "And");
        table.criteria[i] = lines[i];
    }
    table.count = int(lines.size());
    return table;
}

TEST(FilterCriterion, ClearedLineKeepsItsConnector)
{
    FilterCriterion line = fixtures::Line(8, KindNumber, OpLess, "1", ConnectOr);
    line.SetConnectorText("Or");
    line.valueCode = 12;
    // Resets ids and codes to -1, because 0 is a valid field id, and the date to EmptyDate(). The
    // connector survives since it belongs to the line's place in the chain and not to its
    // condition.
    line.Clear();
    EXPECT_EQ(line.connector, ConnectOr);
    EXPECT_EQ(line.ConnectorText(), "Or");
    EXPECT_EQ(line.fieldId, -1);
    EXPECT_EQ(line.fieldKind, -1);
    EXPECT_EQ(line.valueFieldId, -1);
    EXPECT_EQ(line.valueCode, -1);
    EXPECT_EQ(line.relativeDate, -1);
    EXPECT_EQ(line.valueKind, ValueTyped);
    EXPECT_EQ(line.date, TradingCalendar::EmptyDate());
    EXPECT_TRUE(line.ValueText().isEmpty());

    CriteriaTable table = EveryKind();
    // Clears every line by the same rule, so the second line keeps its Or while the count drops to
    // 0.
    table.ClearCriteria();
    EXPECT_EQ(table.count, 0);
    EXPECT_EQ(table.criteria[1].connector, ConnectOr);
    EXPECT_EQ(table.criteria[1].fieldId, -1);
}

TEST(FilterFile, SaveAndLoadRoundTripIsByteIdentical)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("growth.kwf");
    CriteriaTable table = EveryKind();
    table.criteria[0].SetConnectorText("And");  // saving makes it "If"
    // Bytes after a NUL are not kept.
    std::memset(table.criteria[2].valueText + 6, 'x', 10);
    ASSERT_TRUE(FilterFile::Save(path, table));
    // Saving changes the table it is given: the first line's connector text is rewritten in memory
    // too.
    EXPECT_EQ(table.criteria[0].ConnectorText(), "If");

    const QByteArray saved = testutil::ReadAll(path);
    // A block of 51 bytes for the name, then 132 for each line. The ten lines here make 51 + 1320
    // = 1371.
    ASSERT_EQ(saved.size(), 51 + 132 * table.count);
    EXPECT_EQ(saved.left(7), QByteArray("growth\0", 7));
    EXPECT_EQ(saved.mid(6, 45), QByteArray(45, '\0'));
    // The connector text sits 4 bytes into a line.
    EXPECT_EQ(saved.mid(51 + 4, 3), QByteArray("If\0", 3));
    // The third line starts at 51 + 264 and its value text 76 bytes further on. "Banks" takes 5 of
    // the 40 bytes and the other 35 must be zero, so the x bytes planted above are gone.
    EXPECT_EQ(saved.mid(51 + 2 * 132 + 76, 40), QByteArray("Banks").append(QByteArray(35, '\0')));

    CriteriaTable loaded;
    const FilterFile::Loaded result = FilterFile::Load(path, loaded);
    ASSERT_TRUE(result.ok);
    EXPECT_TRUE(result.messages.isEmpty());
    EXPECT_EQ(result.name, "growth");
    ASSERT_EQ(loaded.count, table.count);
    for (int i = 0; i < table.count; ++i) {
        FilterCriterion expected = table.criteria[std::size_t(i)];
        // The copy is normalised because the loaded bytes have zeros after each text's NUL, while
        // the table in memory may still hold the planted ones.
        expected.NormalizeTexts();
        EXPECT_EQ(Bytes(loaded.criteria[std::size_t(i)]), Bytes(expected)) << i;
    }
    EXPECT_EQ(loaded.criteria[5].date, table.criteria[5].date);  // a resolved date is kept as saved

    const QString again = QDir(dir.path()).filePath("again.kwf");
    ASSERT_TRUE(FilterFile::Save(again, loaded));
    // Compares from byte 51 on, since the name block follows the file name and differs between the
    // two files.
    EXPECT_EQ(testutil::ReadAll(again).mid(51), saved.mid(51));
}

TEST(FilterFile, NamesComeFromTheFileName)
{
    // Removes ".kwf" wherever it occurs and not just at the end, which is why "my.kwfund.kwf"
    // becomes "myund". The match is case-sensitive, so an upper-case extension stays in the name.
    EXPECT_EQ(FilterFile::NameFromPath("/tmp/filters/growth.kwf"), "growth");
    EXPECT_EQ(FilterFile::NameFromPath("/tmp/GROWTH.KWF"), "GROWTH.KWF");
    EXPECT_EQ(FilterFile::NameFromPath("/tmp/a.kwf.kwf"), "a");
    EXPECT_EQ(FilterFile::NameFromPath("/tmp/my.kwfund.kwf"), "myund");

    // A long name is cut to 50 characters and still ends in a NUL.
    CriteriaTable empty;
    // With no lines the result is the name block alone: 50 characters and the NUL.
    const QByteArray bytes = FilterFile::ToBytes(QString(80, 'n'), empty);
    ASSERT_EQ(bytes.size(), 51);
    EXPECT_EQ(bytes.left(50), QByteArray(50, 'n'));
    EXPECT_EQ(bytes[50], '\0');
}

TEST(FilterFile, LoadingChecksWhatItReads)
{
    // Six letters and 45 zeros make a complete name block of 51 bytes, to which lines can be
    // appended directly.
    const QByteArray name = QByteArray("screen").append(QByteArray(45, '\0'));
    CriteriaTable source = EveryKind();
    const QByteArray good = FilterFile::ToBytes("screen", source);

    struct Case {
        const char* what;
        QByteArray bytes;
        bool ok;
        // Checked for successful loads; -1 merely fills the place in the failing cases.
        int count;
        QStringList messages;
    };
    // 376 is not a known field id, so the loader must not keep it.
    FilterCriterion badField = fixtures::Line(376, KindNumber, OpLess, "3");
    FilterCriterion badSecond = fixtures::Line(5, KindNumber, OpLess, "x");
    badSecond.valueKind = ValueOtherField;
    // The line's own field is valid, but the field it is compared with is not.
    badSecond.valueFieldId = -7;
    // Both texts are filled to the last byte without a NUL, as a damaged file might have them.
    FilterCriterion noNul = fixtures::Line(8, KindNumber, OpLess, "1");
    std::memset(noNul.valueText, '7', sizeof noNul.valueText);
    std::memset(noNul.fieldName, 'F', sizeof noNul.fieldName);
    QByteArray many = name;
    // Three lines more than a table can take.
    for (int i = 0; i < 203; ++i)
        many += Bytes(fixtures::Line(3, KindNumber, OpLess, "3"));

    // A name block alone is a valid filter with no lines, but anything shorter fails. The 100
    // bytes after the last full line are less than 132 and are dropped without a message. Lines
    // with bad ids still count, so the third case of that kind keeps its place.
    const Case cases[] = {
        {"empty filter", name, true, 0, {}},
        {"partial last line", good + QByteArray(100, 'z'), true, source.count, {}},
        {"short name", name.left(30), false, -1, {"Unable to load Filter -  read failure - 001!"}},
        {"empty file", QByteArray(), false, -1, {"Unable to load Filter -  read failure - 001!"}},
        {"more than 200 lines", many, true, 200,
         {"This filter has more than 200 lines. Only the first 200 were loaded."}},
        {"bad ids", name + Bytes(badField) + Bytes(badSecond) + Bytes(noNul), true, 3, {}},
    };
    for (const Case& c : cases) {
        // Starts with ten lines in place so that a failed load which touched them would show.
        CriteriaTable table = EveryKind();
        const FilterFile::Loaded loaded = FilterFile::FromBytes(c.bytes, table);
        EXPECT_EQ(loaded.ok, c.ok) << c.what;
        EXPECT_EQ(loaded.messages, c.messages) << c.what;
        // A failed load leaves the lines that were there.
        EXPECT_EQ(table.count, c.ok ? c.count : source.count) << c.what;
        if (!c.ok) {
            EXPECT_EQ(table.criteria[3].valueKind, ValueSymbol) << c.what;
        }
    }

    CriteriaTable table;
    ASSERT_TRUE(FilterFile::FromBytes(name + Bytes(badField) + Bytes(badSecond) + Bytes(noNul), table).ok);
    EXPECT_EQ(table.criteria[0].fieldId, -1);
    EXPECT_EQ(table.criteria[0].fieldKind, -1);
    // An invalid comparison field empties the whole condition, including the valid field id 5, and
    // the value kind falls back to typed.
    EXPECT_EQ(table.criteria[1].fieldId, -1);
    EXPECT_EQ(table.criteria[1].valueKind, ValueTyped);
    EXPECT_EQ(table.criteria[2].fieldId, 8);
    // The last of the 40 bytes is given up for a NUL, leaving 39 characters.
    EXPECT_EQ(table.criteria[2].ValueText(), QString(39, '7'));
    EXPECT_EQ(table.criteria[2].FieldName(), QString(39, 'F'));
    EXPECT_EQ(table.criteria[0].ConnectorText(), "If");
}

TEST(FilterFile, FailedFilesChangeNothing)
{
    QTemporaryDir dir;
    CriteriaTable table = EveryKind();
    // A file that does not exist gives the same message as one that is too short.
    const FilterFile::Loaded missing = FilterFile::Load(QDir(dir.path()).filePath("none.kwf"), table);
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.messages, QStringList{"Unable to load Filter -  read failure - 001!"});
    EXPECT_EQ(table.count, EveryKind().count);

    // A save that cannot be written says so.
    ASSERT_TRUE(testutil::WriteAll(QDir(dir.path()).filePath("plain"), "not a folder"));
    // "plain" is a file, so nothing can be created beneath it. This makes the write fail without
    // depending on folder permissions.
    const Result failed = FilterFile::Save(QDir(dir.path()).filePath("plain/x.kwf"), table);
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.message, "Unable to save Filter -  write failure - 001!");
}

} // namespace

} // namespace filter_file_test
