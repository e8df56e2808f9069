/*
 * Tests how a time axis gets its bounds, either from the datasets added to it or from fixed
 * bounds. It also tests how many labels it spreads over those bounds, where they fall, and how
 * each label is formatted as local time in the tick format. Datasets builds reference-counted
 * datasets from nested vectors of times and releases them when it goes out of scope; wherever a
 * test uses both, it is declared before the axis, so the axis is destroyed first. UtcZone pins the
 * local zone to UTC for the tests that compare label text, and AxisEvents records the observer
 * notifications in order.
 */
#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "mainwindow/timeaxis.h"
#include "mainwindow/xydynamictimedataset.h"
#include "support/wx_test.h"

namespace {

// Appends one word per notification, so a test can compare both which callbacks ran and their
// order against a single string.
struct AxisEvents : AxisObserver {
    std::string log;
    void AxisChanged(Axis*) override { log += "axis "; }
    void BoundsChanged(Axis*) override { log += "bounds "; }
};

// Datasets for an axis, released at the end of the test.
struct Datasets {
    // Each dataset here holds the one reference taken in add, and the destructor below is what
    // drops it.
    std::vector<XYDynamicTimeDataset*> all;
    ~Datasets() {
        for (auto* d : all) {
            d->Release();
        }
    }
    // Every inner vector becomes one serie, and every time in it one point built from 1.0 and that
    // time; an empty inner vector adds a serie with no points.
    XYDynamicTimeDataset* add(const std::vector<std::vector<int>>& series_times) {
        auto* dataset = new XYDynamicTimeDataset;
        dataset->AddRef();
        for (const auto& times : series_times) {
            m_data_t_array points;
            for (int t : times) {
                points.push_back({1.0, t});
            }
            dataset->AddSerie(points);
        }
        all.push_back(dataset);
        return dataset;
    }
};

// Labels are local times; the tests pin the zone.
class UtcZone {
  public:
    UtcZone() {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        // The pointer getenv returned may not survive the setenv below, so its text is copied into
        // old_ first.
        old_ = had_ ? old : "";
        setenv("TZ", "UTC", 1);
        // tzset makes the C library reread TZ, so the local-time conversions behind the labels use
        // UTC from here on.
        tzset();
    }
    // Restores TZ as it was, unsetting it when it was absent, and calls tzset again so later tests
    // see the original zone.
    ~UtcZone() {
        if (had_) {
            setenv("TZ", old_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

  private:
    bool had_;
    std::string old_;
};

}  // namespace

// The cases show that equal smallest and largest times are widened to reach 0: a lone 1700000000
// gives 0..1700000000, and a lone -1 gives -1..0. With no points at all the bounds are 0..0 and
// there are no labels.
TEST(TimeAxis, BoundsFollowTheSmallestAndLargestPointTime) {
    struct Case {
        const char* what;
        std::vector<std::vector<std::vector<int>>> datasets;  // dataset -> serie -> times
        double lower, upper;
        bool labels;
    } cases[] = {
        {"datasets without points", {{{}, {}}, {{}}}, 0, 0, false},
        {"one point spans from 1970", {{{1700000000}}}, 0, 1700000000, true},
        {"points of one second", {{{5000, 5000}, {5000}}}, 0, 5000, true},
        {"several series", {{{1900, 1000}, {1500}}}, 1000, 1900, true},
        {"several datasets", {{{500, 800}}, {{300, 1200}}, {{700}}}, 300, 1200, true},
        {"a point without valid time", {{{-1}}}, -1, 0, true},
    };
    for (const Case& c : cases) {
        Datasets data;
        TimeAxis axis(AXIS_BOTTOM);
        for (const auto& dataset : c.datasets) {
            ASSERT_TRUE(axis.AddDataset(data.add(dataset)));
        }
        axis.UpdateBounds();
        // The -99 start values show that GetDataBounds writes both bounds.
        double lower = -99, upper = -99;
        axis.GetDataBounds(lower, upper);
        EXPECT_EQ(lower, c.lower) << c.what;
        EXPECT_EQ(upper, c.upper) << c.what;
        EXPECT_EQ(axis.HasLabels(), c.labels) << c.what;
    }
}

// Ten labels over 1000..1900 leave nine gaps of 900 / 9 = 100 s, so step k lies at 1000 + 100 k
// and step 10 is the end.
TEST(TimeAxis, LabelsAreSpreadEvenlyOverTheBounds) {
    Datasets data;
    TimeAxis axis(AXIS_BOTTOM);
    axis.AddDataset(data.add({{1000, 1900}}));
    axis.UpdateBounds();
    ASSERT_EQ(axis.GetLabelCount(), 10u);
    for (size_t step = 0; step < 10; ++step) {
        EXPECT_FALSE(axis.IsEnd(step));
        EXPECT_DOUBLE_EQ(axis.GetLabelValue(step), 1000.0 + 100.0 * step);
    }
    EXPECT_TRUE(axis.IsEnd(10));
}

TEST(TimeAxis, FixedBoundsIgnoreTheDataAndTellTheObservers) {
    Datasets data;
    TimeAxis axis(AXIS_BOTTOM);
    AxisEvents events;
    axis.AddObserver(&events);
    axis.AddDataset(data.add({{10, 20}}));

    // A new tick format reports only an axis change, while fixed bounds report the axis change and
    // then a bounds change.
    axis.SetTickFormat("%H:%M");
    EXPECT_EQ(events.log, "axis ");
    events.log.clear();
    axis.SetFixedBounds(100, 1000);
    EXPECT_EQ(events.log, "axis bounds ");

    // UpdateBounds keeps the fixed 100..1000 instead of the data's 10..20, and label 9, the last
    // one, lands on the upper bound.
    axis.UpdateBounds();
    double lower = 0, upper = 0;
    axis.GetDataBounds(lower, upper);
    EXPECT_EQ(lower, 100);
    EXPECT_EQ(upper, 1000);
    EXPECT_TRUE(axis.HasLabels());
    EXPECT_DOUBLE_EQ(axis.GetLabelValue(9), 1000.0);
    // events is declared after axis and so is destroyed first; removing it here leaves the axis no
    // pointer to it.
    axis.RemoveObserver(&events);
}

TEST(TimeAxis, LabelTextIsTheLocalTimeInTheTickFormat) {
    UtcZone utc;
    TimeAxis axis(AXIS_BOTTOM);
    axis.SetTickFormat("%H:%M");
    axis.SetFixedBounds(1000, 1900);
    // Under UTC, 1000 s is 00:16:40 and 1900 s, label 9, is 00:31:40; the seconds are cut off by
    // the format, not rounded.
    EXPECT_EQ(axis.GetLabel(0), "00:16");
    EXPECT_EQ(axis.GetLabel(9), "00:31");

    axis.SetTickFormat("%Y-%m-%d %H:%M:%S");
    axis.SetFixedBounds(1700000000, 1700000900);
    EXPECT_EQ(axis.GetLabel(0), "2023-11-14 22:13:20");

    // -1 is no valid time: an empty label and no toolkit assertion.
    axis.SetFixedBounds(-1, 8);
    // Over -1..8 the labels are one second apart, so label 0 is the invalid -1 and label 1 is time
    // 0.
    EXPECT_EQ(axis.GetLabel(0), "");
    EXPECT_EQ(axis.GetLabel(1), "1970-01-01 00:00:00");
}

TEST(TimeAxis, LongestLabelIsTheWiderOfTheLowerAndUpperBoundLabel) {
    UtcZone utc;
    wxBitmap bitmap(10, 10);
    wxMemoryDC dc(bitmap);
    TimeAxis axis(AXIS_BOTTOM);
    // The DC must use the axis label font, or the extents compared below would be measured in
    // another font.
    dc.SetFont(axis.GetLabelTextFont());
    axis.SetTickFormat("%B");
    // Day 14 of 1970 is 15 January, day 134 is 15 May and day 257 is 15 September, so %B gives
    // these three month names.
    const int january = 14 * 86400;
    const int may = 134 * 86400;
    const int september = 257 * 86400;

    axis.SetFixedBounds(january, may);
    // The wider of the two bound labels wins: January over May here, September over May below.
    EXPECT_EQ(axis.GetLongestLabelExtent(dc), dc.GetTextExtent("January"));
    axis.SetFixedBounds(may, september);
    EXPECT_EQ(axis.GetLongestLabelExtent(dc), dc.GetTextExtent("September"));
}

namespace {

// The labels an axis draws: value and text of every step up to its end.
std::vector<std::pair<double, std::string>> drawn_labels(TimeAxis& axis) {
    std::vector<std::pair<double, std::string>> labels;
    // The cap of 100 steps ends the loop even if IsEnd never turns true.
    for (size_t step = 0; !axis.IsEnd(step) && step < 100; ++step) {
        labels.emplace_back(axis.GetLabelValue(step), std::string(axis.GetLabel(step).utf8_str()));
    }
    return labels;
}

std::vector<std::string> texts(const std::vector<std::pair<double, std::string>>& labels) {
    std::vector<std::string> out;
    for (const auto& l : labels) {
        out.push_back(l.second);
    }
    return out;
}

}  // namespace

TEST(TimeAxis, LabelsNeverRepeatTheSameText) {
    UtcZone utc;
    // 72000 is 20:00:00 of 1970-01-01.
    const struct {
        const char* format;
        int lower, upper;
        std::vector<std::string> labels;
    } cases[] = {
        {"%H:%M", 72070, 72250, {"20:02", "20:03", "20:04"}},  // three minutes: whole minutes
        {"%H:%M",
         72000,
         72480,
         {"20:00", "20:01", "20:02", "20:03", "20:04", "20:05", "20:06", "20:07", "20:08"}},
        {"%H:%M", 72070, 72100, {"20:01"}},  // within one minute: one label
        {"%H:%M",
         72000,
         72720,  // twelve minutes: even spacing already tells them apart
         {"20:00", "20:01", "20:02", "20:04", "20:05", "20:06", "20:08", "20:09", "20:10", "20:12"}},
        {"%H:%M",
         0,
         86400,
         {"00:00", "02:40", "05:20", "08:00", "10:40", "13:20", "16:00", "18:40", "21:20", "00:00"}},
        {"%H:%M:%S", 72000, 72005, {"20:00:00", "20:00:01", "20:00:02", "20:00:03", "20:00:04", "20:00:05"}},
        {"%H h", 71000, 90000, {"20 h", "21 h", "22 h", "23 h", "00 h", "01 h"}},
    };
    // When evenly spread labels would share a text, the axis moves to whole units inside the
    // bounds. For example, 72070..72250 is 20:01:10..20:04:10, whose whole minutes are 20:02 to
    // 20:04, and 71000..90000 gives the whole hours 20 to 01. Twelve minutes split into nine gaps
    // of 80 s already differ, so 72080 stays as 20:01.
    for (const auto& c : cases) {
        // The trace names the format and bounds in any failure inside this iteration.
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.lower) + ".." + std::to_string(c.upper));
        TimeAxis axis(AXIS_BOTTOM);
        axis.SetTickFormat(c.format);
        axis.SetFixedBounds(c.lower, c.upper);
        EXPECT_EQ(texts(drawn_labels(axis)), c.labels);
    }
}

TEST(TimeAxis, LabelsStayApartInsideTheBoundsForAnySpan) {
    UtcZone utc;
    // data lives across all iterations, so every dataset stays referenced until the test ends,
    // while each axis is destroyed at the end of its own iteration.
    Datasets data;
    // A time of day tells apart what lies less than a day apart, a date what lies less than a year
    // apart.
    const struct {
        const char* format;
        std::vector<int> spans;
    } formats[] = {
        {"%H:%M", {1, 7, 45, 59, 60, 61, 119, 300, 539, 540, 541, 3599, 7200, 40000, 86000}},
        {"%H:%M:%S", {1, 7, 8, 9, 10, 45, 3599, 86399}},
        {"%d.%m.", {1, 3600, 86399, 86400, 86401, 3 * 86400, 9 * 86400, 20 * 86400, 300 * 86400}},
    };
    for (const auto& f : formats) {
        const char* format = f.format;
        for (int span : f.spans) {
            // The offsets move the lower bound by 0 s, 13 s, 59 s and 3599 s from the base time,
            // so each span is checked from several starting points within a minute and an hour.
            for (int offset : {0, 13, 59, 3599}) {
                SCOPED_TRACE(std::string(format) + " span " + std::to_string(span) + " from +" +
                             std::to_string(offset));
                const int lower = 1700000000 + offset;
                TimeAxis axis(AXIS_BOTTOM);
                axis.SetTickFormat(format);
                axis.AddDataset(data.add({{lower, lower + span}}));
                axis.UpdateBounds();
                ASSERT_TRUE(axis.HasLabels());
                const auto labels = drawn_labels(axis);
                ASSERT_GE(labels.size(), 1u);
                EXPECT_LE(labels.size(), 10u);
                // Sorting puts equal texts next to each other, so adjacent_find finds a repeated
                // text anywhere among the labels.
                std::vector<std::string> seen = texts(labels);
                std::sort(seen.begin(), seen.end());
                EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end())
                    << ::testing::PrintToString(texts(labels));
                // Every label value must lie within the data bounds and be larger than the one
                // before.
                for (size_t i = 0; i < labels.size(); ++i) {
                    EXPECT_GE(labels[i].first, lower);
                    EXPECT_LE(labels[i].first, lower + span);
                    if (i > 0) {
                        EXPECT_GT(labels[i].first, labels[i - 1].first);
                    }
                }
            }
        }
    }
}
