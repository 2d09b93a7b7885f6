#pragma once
// Pixel distances of the graph's layout, shared by painting, input and the view's geometry.
namespace graphlayout {
constexpr int TopGap = 8;           // above the plot
constexpr int LeftGap = 8;          // between the widest Y label and the plot
constexpr int MinYTickSpacing = 14; // pixels between Y ticks at least
constexpr int TickLength = 4;
constexpr int YLabelGap = 6;
constexpr int XLabelGap = 8;
constexpr int FallbackOrigin = 20; // the axes' corner when they cannot be laid out
} // namespace graphlayout
