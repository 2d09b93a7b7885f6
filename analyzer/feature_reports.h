#pragma once
// How a feature of the component tells the user what went wrong and what came back: the
// component hands each feature these two, which end in its Failure and Notice events.
#include <QString>

#include <functional>

struct FeatureReports {
    std::function<void(const QString&)> failure;
    std::function<void(const QString&)> notice;
};

// A device that failed is tried again this often (milliseconds).
inline constexpr int DeviceRetryMs = 2000;
