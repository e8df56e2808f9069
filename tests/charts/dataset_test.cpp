/*
 * Tests the time serie and its dataset through a fixture, Held, that holds a dataset with a
 * reference and counts its change notices. Each test changes series or the dataset and checks
 * stored times, query answers, toolkit asserts and how many notices arrived. The counts are
 * usually taken as a difference from a baseline, since adding and naming a serie already notify.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "mainwindow/xydynamictimedataset.h"
#include "support/wx_test.h"

namespace {

struct NoticeCounter : DatasetObserver {
    int count = 0;
    void DatasetChanged(Dataset*) override { ++count; }
};

// A dataset held the way a plot holds it, with a counter listening to its notices.
struct Held {
    // Held plays the plot: one reference and one observer; RemoveObserver must come before
    // Release, which can delete the dataset.
    XYDynamicTimeDataset* dataset = new XYDynamicTimeDataset;
    NoticeCounter notices;
    Held() {
        dataset->AddRef();
        dataset->AddObserver(&notices);
    }
    ~Held() {
        dataset->RemoveObserver(&notices);
        dataset->Release();
    }
    // AddSerie and SetSerieName each send one notice, so tests take their baseline after this.
    XYDynamicTimeSerie* add_serie(const wxString& name = "s") {
        auto* serie = new XYDynamicTimeSerie;
        dataset->AddSerie(serie);
        dataset->SetSerieName(dataset->GetSerieCount() - 1, name);
        return serie;
    }
};

struct DeathFlagSerie : XYDynamicTimeSerie {
    bool* dead;
    explicit DeathFlagSerie(bool* flag) : dead(flag) {}
    ~DeathFlagSerie() override { *dead = true; }
};

wxDateTime utc(int year, wxDateTime::Month month, int day, int hour, int minute, int second, int ms = 0) {
    // MakeFromTimezone(UTC) reads the fields as UTC rather than local time, so the expected second
    // counts do not depend on the machine's zone.
    return wxDateTime(day, month, year, hour, minute, second, ms).MakeFromTimezone(wxDateTime::UTC);
}

std::vector<int> times_of(const XYDynamicTimeSerie& serie) {
    std::vector<int> t;
    for (size_t i = 0; i < serie.GetCount(); ++i) {
        t.push_back(serie.GetX(i));
    }
    return t;
}

}  // namespace

TEST(XYDynamicTimeSerie, AddTimePointStoresWholeSecondsSince1970OrMinusOne) {
    struct Case {
        const char* what;
        wxDateTime date;
        int expected;
    } cases[] = {
        {"epoch", utc(1970, wxDateTime::Jan, 1, 0, 0, 0), 0},
        {"milliseconds are cut off", utc(2024, wxDateTime::Jan, 1, 12, 0, 0, 999), 1704110400},
        {"one second before 1970", utc(1969, wxDateTime::Dec, 31, 23, 59, 59), -1},
        {"last second that fits", utc(2038, wxDateTime::Jan, 19, 3, 14, 6), 2147483646},
        {"one second later", utc(2038, wxDateTime::Jan, 19, 3, 14, 7), -1},
    };
    // Times are truncated to whole seconds, and any time before 1970 or past 2147483646 is stored
    // as -1.
    XYDynamicTimeSerie serie;
    for (const Case& c : cases) {
        serie.AddTimePoint(c.date, 1.5);
        EXPECT_EQ(serie.GetX(serie.GetCount() - 1), c.expected) << c.what;
        EXPECT_EQ(serie.GetY(serie.GetCount() - 1), 1.5) << c.what;
    }

    quillet_test::ExpectToolkitAsserts asserts;
    // An invalid wxDateTime raises one assert and is stored as -1 too.
    serie.AddTimePoint(wxDateTime(), 2.0);
    EXPECT_EQ(asserts.count(), 1);
    EXPECT_EQ(serie.GetX(serie.GetCount() - 1), -1);
}

TEST(XYDynamicTimeSerie, EveryChangeKeepsPointOrderAndNotifiesOnce) {
    Held held;
    XYDynamicTimeSerie* serie = held.add_serie();
    struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<int> times;
    } steps[] = {
        {"AddPoint",
         [&] {
             serie->AddPoint({1.0, 10});
         },
         {10}},
        {"AddPoints",
         [&] {
             serie->AddPoints({{2.0, 20}, {3.0, 30}});
         },
         {10, 20, 30}},
        {"InsertPoint",
         [&] {
             // The braced form is {value, time}; the three-argument form below takes index, time,
             // value and cuts the time toward zero: 5.9 becomes 5 and -2.9 becomes -2.
             serie->InsertPoint(1, {4.0, 15});
         },
         {10, 15, 20, 30}},
        {"InsertPoint with a time cut toward zero",
         [&] { serie->InsertPoint(0, 5.9, 6.0); },
         {5, 10, 15, 20, 30}},
        {"InsertPoint at the end, negative time",
         [&] { serie->InsertPoint(5, -2.9, 7.0); },
         {5, 10, 15, 20, 30, -2}},
        {"InsertPoints",
         [&] {
             serie->InsertPoints(2, {{8.0, 11}, {9.0, 12}});
         },
         {5, 10, 11, 12, 15, 20, 30, -2}},
        {"RemovePoints", [&] { serie->RemovePoints(1, 3); }, {5, 15, 20, 30, -2}},
        {"RemovePoints of the first point", [&] { serie->RemovePoints(0, 1); }, {15, 20, 30, -2}},
        {"ClearPoints", [&] { serie->ClearPoints(); }, {}},
        {"ClearPoints when already empty", [&] { serie->ClearPoints(); }, {}},
    };
    // Each step must send exactly one notice, and points keep the positions they were given;
    // nothing sorts by time, so -2 stays last.
    for (const Step& step : steps) {
        const int before = held.notices.count;
        step.change();
        EXPECT_EQ(held.notices.count - before, 1) << step.what;
        EXPECT_EQ(times_of(*serie), step.times) << step.what;
    }
    // Names change without a notice from the serie itself.
    const int before = held.notices.count;
    // Renaming through the dataset does notify, as the query test shows.
    serie->SetName("renamed");
    EXPECT_EQ(held.notices.count, before);
}

TEST(XYDynamicTimeSerie, BadIndexesAreReportedAndChangeNothing) {
    Held held;
    XYDynamicTimeSerie* serie = held.add_serie();
    serie->AddPoints({{1.0, 100}, {2.0, 200}, {3.0, 300}});
    quillet_test::ExpectToolkitAsserts asserts;

    // Out-of-range reads return 0 and raise one assert each.
    EXPECT_EQ(serie->GetX(3), 0);
    EXPECT_EQ(serie->GetY(3), 0.0);
    EXPECT_EQ(asserts.count(), 2);

    const int before = held.notices.count;
    // Index 3 equals the count, so it is out of range for removal.
    serie->RemovePoints(3, 1);
    EXPECT_EQ(asserts.count(), 3);
    EXPECT_EQ(held.notices.count, before + 1) << "the notice follows even when nothing was removed";
    EXPECT_EQ(times_of(*serie), (std::vector<int>{100, 200, 300}));

    // Index 9 with 3 points is refused with an assert; an index equal to the count, as 5 in the
    // order test, appends.
    serie->InsertPoint(9, {4.0, 400});
    EXPECT_EQ(asserts.count(), 4);
    EXPECT_EQ(serie->GetCount(), 3u);

    // A count past the end stops at the end instead of running over it.
    serie->RemovePoints(1, 99);
    EXPECT_EQ(times_of(*serie), (std::vector<int>{100}));
    EXPECT_EQ(asserts.count(), 4);
}

TEST(XYDynamicTimeSerie, InsertedTimesOutsideTheIntRangeBecomeNoValidTime) {
    XYDynamicTimeSerie serie;
    for (double t : {std::nan(""), std::numeric_limits<double>::infinity(), 1e12, -1e12}) {
        // NaN, infinity and ±1e12 do not fit an int and are stored as -1.
        serie.InsertPoint(0, t, 1.0);
        EXPECT_EQ(serie.GetX(0), -1) << t;
    }
    // The largest int itself is kept through InsertPoint.
    serie.InsertPoint(0, 2147483647.0, 1.0);
    EXPECT_EQ(serie.GetX(0), 2147483647);
}

TEST(XYDynamicTimeSerie, OnlyTheOwningDatasetHearsOfChanges) {
    Held held;
    auto* serie = new XYDynamicTimeSerie;
    // Before AddSerie the serie has no dataset, so its changes reach no one.
    serie->AddPoint({1.0, 1});
    serie->ClearPoints();
    serie->AddTimePoint(wxDateTime::Now(), 2.0);
    EXPECT_EQ(held.notices.count, 0);
    EXPECT_EQ(serie->GetDataset(), nullptr);

    // Attaching sends one notice, and later changes reach the owning dataset.
    held.dataset->AddSerie(serie);
    EXPECT_EQ(serie->GetDataset(), held.dataset);
    EXPECT_EQ(held.notices.count, 1);
    serie->AddPoint({3.0, 3});
    EXPECT_EQ(held.notices.count, 2);
}

TEST(XYDynamicTimeDataset, UpdateBracketHoldsNoticesBackUntilItsEnd) {
    Held held;
    XYDynamicTimeSerie* a = held.add_serie("a");
    XYDynamicTimeSerie* b = held.add_serie("b");
    const int start = held.notices.count;

    // Over 200 changes to both series follow inside the bracket; none of them notifies yet.
    held.dataset->BeginUpdate();
    a->ClearPoints();
    for (int i = 0; i < 100; ++i) {
        a->AddPoint({double(i), i});
        b->AddPoint({double(i), i});
    }
    b->RemovePoints(0, 1);
    held.dataset->BeginUpdate();  // nested: only the outermost end tells
    a->AddPoint({1.0, 1000});
    held.dataset->EndUpdate();
    EXPECT_EQ(held.notices.count, start);
    held.dataset->EndUpdate();
    // The outermost EndUpdate sends exactly one notice for all of them.
    EXPECT_EQ(held.notices.count, start + 1);

    // A bracket without a change still tells once.
    held.dataset->BeginUpdate();
    held.dataset->EndUpdate();
    EXPECT_EQ(held.notices.count, start + 2);
    // a was cleared, then got 100 points plus 1: 101; b got 100 less the removed first: 99.
    EXPECT_EQ(a->GetCount(), 101u);
    EXPECT_EQ(b->GetCount(), 99u);
}

TEST(XYDynamicTimeDataset, AnswersTheDatasetQueriesFromItsSeries) {
    Held held;
    XYDynamicTimeSerie* first = held.add_serie("Cell 1");
    XYDynamicTimeSerie* second = held.add_serie("Cell 2");
    first->AddPoints({{3.25, 1000}, {3.5, 1010}});
    second->AddPoint({2.75, 1005});

    EXPECT_EQ(held.dataset->GetSerieCount(), 2u);
    EXPECT_EQ(held.dataset->GetSerie(1), second);
    EXPECT_EQ(held.dataset->GetCount(0), 2u);
    EXPECT_EQ(held.dataset->GetSerieName(1), "Cell 2");
    EXPECT_TRUE(held.dataset->HasSerie("Cell 1"));
    // Names match exactly; a prefix does not count.
    EXPECT_FALSE(held.dataset->HasSerie("Cell"));
    // Point queries take the point index first and the serie second: GetX(1, 0) is serie 0's
    // second time, 1010, and GetY(0, 1) is serie 1's first value, 2.75.
    EXPECT_EQ(held.dataset->GetX(1, 0), 1010.0);
    EXPECT_EQ(held.dataset->GetY(0, 1), 2.75);

    int before = held.notices.count;
    held.dataset->SetSerieName(0, "Ubat");
    EXPECT_EQ(held.notices.count, before + 1);
    EXPECT_EQ(first->GetName(), "Ubat");

    before = held.notices.count;
    // AddSerie from raw points sends two notices.
    held.dataset->AddSerie(m_data_t_array{{1.0, 1}, {2.0, 2}});
    EXPECT_EQ(held.notices.count, before + 2);
    EXPECT_EQ(held.dataset->GetCount(2), 2u);

    quillet_test::ExpectToolkitAsserts asserts;
    // Serie 3 does not exist (0 to 2): each query raises one assert and answers empty, 0 or null.
    EXPECT_EQ(held.dataset->GetSerieName(3), "");
    EXPECT_EQ(held.dataset->GetX(0, 3), 0.0);
    EXPECT_EQ(held.dataset->GetY(0, 3), 0.0);
    EXPECT_EQ(held.dataset->GetCount(3), 0u);
    EXPECT_EQ(held.dataset->GetSerie(3), nullptr);
    EXPECT_EQ(asserts.count(), 5);
}

TEST(XYDynamicTimeDataset, MinimumAndMaximumIgnoreValuesThatAreNotFinite) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::vector<m_data_t_array> series;
        double min_y, max_y, min_x, max_x;
    } cases[] = {
        {"no series", {}, 0, 0, 0, 0},
        {"empty series", {{}, {}}, 0, 0, 0, 0},
        {"one point", {{{12.5, 500}}}, 12.5, 12.5, 500, 500},
        {"over all series", {{{1.0, 30}, {-2.0, 10}}, {{5.0, 20}}}, -2.0, 5.0, 10, 30},
        {"non-finite values skipped", {{{nan, 1}, {inf, 2}, {3.0, 3}, {-inf, 4}}}, 3.0, 3.0, 1, 4},
        {"nothing finite", {{{nan, 7}, {inf, 8}}}, 0, 0, 7, 8},
    };
    for (const Case& c : cases) {
        Held held;
        for (const auto& points : c.series) {
            held.dataset->AddSerie(points);
        }
        // true asks for values (y), false for times (x); with no point or no finite value the
        // answer is 0.
        EXPECT_EQ(held.dataset->GetMinValue(true), c.min_y) << c.what;
        EXPECT_EQ(held.dataset->GetMaxValue(true), c.max_y) << c.what;
        // Times count even where values do not: in "nothing finite" x spans 7 to 8 while y is 0.
        EXPECT_EQ(held.dataset->GetMinValue(false), c.min_x) << c.what;
        EXPECT_EQ(held.dataset->GetMaxValue(false), c.max_x) << c.what;
    }
}

TEST(XYDynamicTimeDataset, OwnsItsSeriesUntilTheLastReferenceGoes) {
    bool dead[2] = {false, false};
    auto* dataset = new XYDynamicTimeDataset;
    dataset->AddRef();
    dataset->AddRef();
    dataset->AddSerie(new DeathFlagSerie(&dead[0]));
    dataset->AddSerie(new DeathFlagSerie(&dead[1]));
    // The first Release leaves one reference, so the series survive.
    dataset->Release();
    EXPECT_FALSE(dead[0]);
    // The last Release deletes the dataset and both its series.
    dataset->Release();
    EXPECT_TRUE(dead[0]);
    EXPECT_TRUE(dead[1]);
}

TEST(XYDynamicTimeDataset, RemoveAllSeriesHandsTheSeriesBack) {
    bool dead = false;
    auto* serie = new DeathFlagSerie(&dead);
    {
        Held held;
        held.dataset->AddSerie(serie);
        const int before = held.notices.count;
        // RemoveAllSeries detaches without a notice and without deleting; the serie outlives the
        // dataset and the test deletes it.
        held.dataset->RemoveAllSeries();
        EXPECT_EQ(held.notices.count, before);
        EXPECT_EQ(held.dataset->GetSerieCount(), 0u);
        EXPECT_EQ(serie->GetDataset(), nullptr);
    }
    EXPECT_FALSE(dead);
    serie->AddPoint({1.0, 1});  // its old dataset is gone; nothing may be told
    delete serie;
    EXPECT_TRUE(dead);
}
