// The alert-event table, the alert index search and the loading of the alert files.
#include "screening/core/AlertEvents.h"
#include "screening/core/AlertTables.h"
#include "tests/common/TestUtil.h"
#include "tests/screening/ScreeningFixtures.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <set>

namespace alert_tables_test {

namespace {

// Follows an alert value from its field id to the number stored for a company. The event table
// turns the id into a record kind and a byte offset, the index file gives the position of the
// company's id, and the record at that position is read at that offset. Indexes and records are
// loaded together before anything is looked up, and a later reload must show what the data files
// hold by then. The files are written by the tests themselves, including short, missing and
// replaced ones.
TEST(AlertEvents, EventsReadTheirSlots)
{
    struct Case {
        int fieldId;
        AlertTableKind table;
        int offset;
    };
    // Offsets do not follow the order of the ids: 363 lies at 40 and 364 at 36, so a slot has to
    // be looked up, not computed. The ids 299 and 376 just outside the range, and 361 and 362
    // inside it, have no slot.
    const Case cases[] = {
        {300, AlertTableKind::Weekly, 4},   {342, AlertTableKind::Weekly, 148}, {343, AlertTableKind::Weekly, 152},
        {323, AlertTableKind::Weekly, 84},  {320, AlertTableKind::Weekly, 96},  {363, AlertTableKind::Daily, 40},
        {364, AlertTableKind::Daily, 36},   {330, AlertTableKind::Daily, 12},   {373, AlertTableKind::Weekly, 248},
        {375, AlertTableKind::Daily, 32},   {333, AlertTableKind::Weekly, 120}, {360, AlertTableKind::Weekly, 220},
        {361, AlertTableKind::None, 0},     {362, AlertTableKind::None, 0},     {299, AlertTableKind::None, 0},
        {376, AlertTableKind::None, 0},
    };
    for (const Case& c : cases) {
        const AlertSlot slot = AlertSlotOf(c.fieldId);
        EXPECT_EQ(slot.table, c.table) << c.fieldId;
        if (c.table != AlertTableKind::None) {
            EXPECT_EQ(slot.offset, c.offset) << c.fieldId;
        }
    }

    // Every event has its own id, command and slot, and every slot lies inside its record.
    std::set<int> ids, commands, slotKeys;
    for (const AlertEvent& event : AlertEvents()) {
        EXPECT_TRUE(ids.insert(event.fieldId).second) << event.fieldId;
        EXPECT_TRUE(commands.insert(event.command).second) << event.command;
        // Table and offset are folded into one number, so the same offset may occur in both tables
        // without a clash. This holds while offsets stay below 1000.
        EXPECT_TRUE(slotKeys.insert(int(event.slot.table) * 1000 + event.slot.offset).second) << event.text;
        const int size = event.slot.table == AlertTableKind::Weekly ? kWeeklyAlertRecordSize : kDailyAlertRecordSize;
        // A slot takes four bytes and starts at byte 4 or later; its end may touch the end of the
        // record but not pass it.
        EXPECT_GE(event.slot.offset, 4);
        EXPECT_LE(event.slot.offset + 4, size);
    }
    const auto find = [](auto match) -> const AlertEvent* {
        for (const AlertEvent& event : AlertEvents())
            if (match(event))
                return &event;
        return nullptr;
    };
    EXPECT_STREQ(find([](const AlertEvent& e) { return e.fieldId == 332; })->valueText, "Stock Split Announced");
    EXPECT_STREQ(find([](const AlertEvent& e) { return e.command == 35067; })->text, "New 52-Week High");
    EXPECT_TRUE(find([](const AlertEvent& e) { return e.fieldId == 340; })->grayedInFieldMenu);
    EXPECT_EQ(find([](const AlertEvent& e) { return e.fieldId == 361; }), nullptr);
}

TEST(AlertTables, FindAlertInSortedAndUnsortedIndexes)
{
    // The ids run 100, 103, 106 and so on up to 9097. The misses below are 101, which falls in a
    // gap, one id above the range and one below it.
    std::vector<int32_t> sorted;
    for (int i = 0; i < 3000; ++i)
        sorted.push_back(100 + 3 * i);
    for (int i = 0; i < 3000; i += 7)
        ASSERT_EQ(AlertTables::FindAlert(sorted.data(), 3000, sorted[std::size_t(i)]), i);
    EXPECT_EQ(AlertTables::FindAlert(sorted.data(), 3000, sorted.back()), 2999);
    EXPECT_EQ(AlertTables::FindAlert(sorted.data(), 3000, 101), -1);
    EXPECT_EQ(AlertTables::FindAlert(sorted.data(), 3000, 99999), -1);
    EXPECT_EQ(AlertTables::FindAlert(sorted.data(), 3000, -5), -1);
    // The count sets the limit, not the array: 100 is the first element, yet with a count of 0 it
    // is not found.
    EXPECT_EQ(AlertTables::FindAlert(sorted.data(), 0, 100), -1);

    // An index out of order must still give the right position for every id, so the search cannot
    // rely on sorting alone.
    const std::vector<int32_t> shuffled = {50, 7, 900, 3, 12, 600, 1, 44};
    for (std::size_t i = 0; i < shuffled.size(); ++i)
        EXPECT_EQ(AlertTables::FindAlert(shuffled.data(), int(shuffled.size()), shuffled[i]), int(i)) << shuffled[i];
    EXPECT_EQ(AlertTables::FindAlert(shuffled.data(), int(shuffled.size()), 8), -1);
}

TEST(AlertTables, LoadsIndexesAndRecordsSafely)
{
    QTemporaryDir dir;
    const QDir folder(dir.path());
    std::vector<int32_t> ids;
    for (int i = 0; i < 3000; ++i)
        ids.push_back(i + 1);
    ASSERT_TRUE(testutil::WriteAll(folder.filePath("alertw.kwx"), fixtures::IndexBytes(ids)));
    // The weekly data holds fewer records than its index names.
    QByteArray weekly;
    // Record i belongs to company i + 1 and holds 1000 + i at offset 4, so company 10 must read
    // 1009.
    for (int i = 0; i < 10; ++i)
        weekly += fixtures::AlertRecord(kWeeklyAlertRecordSize, i + 1, {{4, 1000 + i}});
    ASSERT_TRUE(testutil::WriteAll(folder.filePath("alertw.kwd"), weekly));
    ASSERT_TRUE(testutil::WriteAll(folder.filePath("alertd.kwx"), fixtures::IndexBytes({5})));

    AlertTables tables;
    // The weekly files and the daily index are in place, but without the daily records the load
    // fails as a whole and nothing counts as loaded.
    Result missing = tables.LoadAlertIndexes(dir.path());
    EXPECT_FALSE(missing);
    EXPECT_TRUE(missing.message.startsWith("Unable To Open Data File")) << missing.message.toStdString();
    EXPECT_TRUE(missing.message.contains("alertd.kwd"));
    EXPECT_FALSE(tables.IsLoaded());

    ASSERT_TRUE(testutil::WriteAll(folder.filePath("alertd.kwd"),
                                   fixtures::AlertRecord(kDailyAlertRecordSize, 5, {{40, 77}})));
    ASSERT_TRUE(tables.LoadAlertIndexes(dir.path()));
    // The count comes from the index, so it is 3000 although ten records exist.
    EXPECT_EQ(tables.WeeklyCount(), 3000);
    EXPECT_EQ(tables.DailyCount(), 1);
    const int position = tables.FindWeeklyAlert(10);
    ASSERT_EQ(position, 9);
    EXPECT_EQ(AlertTables::SlotValue(tables.WeeklyRecord(position), 4), 1009);
    EXPECT_EQ(tables.WeeklyRecord(tables.FindWeeklyAlert(11)), nullptr);  // no record behind the id
    EXPECT_EQ(AlertTables::SlotValue(tables.DailyRecord(tables.FindDailyAlert(5)), 40), 77);
    EXPECT_EQ(tables.FindDailyAlert(6), -1);

    // An index of a head only, or shorter than its head, holds no id.
    ASSERT_TRUE(testutil::WriteAll(folder.filePath("alertd.kwx"), QByteArray(2, '\0')));
    ASSERT_TRUE(tables.LoadAlertIndexes(dir.path()));
    // The count was 1 after the load before, so a new load replaces the old index instead of
    // keeping it.
    EXPECT_EQ(tables.DailyCount(), 0);
}

// A run reads the alert data again after every kind of change: a file rewritten in
// place with its size and modified time as they were (as an unpacked archive may
// leave it), and a file replaced by another.
TEST(AlertTables, ReloadSeesEveryChange)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir folder(dir.path());
    ASSERT_TRUE(testutil::WriteAll(folder.filePath("alertw.kwx"), fixtures::IndexBytes({5})));
    ASSERT_TRUE(testutil::WriteAll(folder.filePath("alertw.kwd"),
                                   fixtures::AlertRecord(kWeeklyAlertRecordSize, 5, {{4, 11}})));
    ASSERT_TRUE(testutil::WriteAll(folder.filePath("alertd.kwx"), fixtures::IndexBytes({5})));
    const QString daily = folder.filePath("alertd.kwd");
    const QDateTime old = QDateTime::fromSecsSinceEpoch(1500000000);
    const auto writeDaily = [&](int32_t date) {
        QFile file(daily);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));  // in place, same size
        file.write(fixtures::AlertRecord(kDailyAlertRecordSize, 5, {{40, date}}));
        // The bytes have to reach the file before its time is set back, since a later write would
        // give it a new modified time.
        ASSERT_TRUE(file.flush());
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    };
    writeDaily(1);

    AlertTables tables;
    ASSERT_TRUE(tables.LoadAlertIndexes(dir.path()));
    // Finds the record anew on each call, so no pointer to a record is kept across a reload.
    const auto dailyDate = [&] { return AlertTables::SlotValue(tables.DailyRecord(tables.FindDailyAlert(5)), 40); };
    EXPECT_EQ(dailyDate(), 1);
    for (int32_t date = 2; date <= 4; ++date) {
        writeDaily(date);
        ASSERT_TRUE(tables.ReloadRecords());
        EXPECT_EQ(dailyDate(), date);
    }
    // Read once the file has settled, then changed in place as above.
    QThread::msleep(2100);
    ASSERT_TRUE(tables.ReloadRecords());
    EXPECT_EQ(dailyDate(), 4);
    writeDaily(5);
    ASSERT_TRUE(tables.ReloadRecords());
    EXPECT_EQ(dailyDate(), 5);

    const QString replacement = folder.filePath("alertd.new");
    ASSERT_TRUE(testutil::WriteAll(replacement, fixtures::AlertRecord(kDailyAlertRecordSize, 5, {{40, 9}})));
    // QFile::rename does not overwrite an existing file, so the old one has to go first.
    ASSERT_TRUE(QFile::remove(daily));
    ASSERT_TRUE(QFile::rename(replacement, daily));
    ASSERT_TRUE(tables.ReloadRecords());
    EXPECT_EQ(dailyDate(), 9);
    ASSERT_TRUE(tables.ReloadRecords());  // unchanged
    EXPECT_EQ(dailyDate(), 9);
    // The weekly record comes through all the daily changes untouched.
    EXPECT_EQ(AlertTables::SlotValue(tables.WeeklyRecord(tables.FindWeeklyAlert(5)), 4), 11);

    ASSERT_TRUE(QFile::remove(daily));
    EXPECT_FALSE(tables.ReloadRecords());
    // After a failed reload the record is gone: the lookup gives null and not the last date read.
    EXPECT_EQ(tables.DailyRecord(tables.FindDailyAlert(5)), nullptr);
}

} // namespace

} // namespace alert_tables_test
