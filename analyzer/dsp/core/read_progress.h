#pragma once
// Progress of a long read: called now and then with the part done (0 ... 1). Returning false
// stops the read, which then fails with ReadCancelled as its reason.
#include <functional>

using ReadProgress = std::function<bool(double fraction)>;

inline constexpr const char* ReadCancelled = "cancelled";
