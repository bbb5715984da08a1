/*
 * Names the eight resize handles and, through four predicates, which sides of the frame each one
 * drags. A corner answers true to one predicate per axis and a side handle to exactly one; none
 * answers true to both left and right, or to both top and bottom.
 */
#pragma once

#include <array>

namespace wendlark {

// The sides and corners of the expanded panel that a resize handle moves.
enum class ResizeEdge { right, bottom, left, top, topLeft, topRight, bottomLeft, bottomRight };

inline constexpr std::array<ResizeEdge, 8> allResizeEdges = {
    ResizeEdge::right,   ResizeEdge::bottom,   ResizeEdge::left,       ResizeEdge::top,
    ResizeEdge::topLeft, ResizeEdge::topRight, ResizeEdge::bottomLeft, ResizeEdge::bottomRight,
};

constexpr bool movesRight(ResizeEdge e)
{
    return e == ResizeEdge::right || e == ResizeEdge::topRight || e == ResizeEdge::bottomRight;
}

constexpr bool movesLeft(ResizeEdge e)
{
    return e == ResizeEdge::left || e == ResizeEdge::topLeft || e == ResizeEdge::bottomLeft;
}

constexpr bool movesTop(ResizeEdge e)
{
    return e == ResizeEdge::top || e == ResizeEdge::topLeft || e == ResizeEdge::topRight;
}

constexpr bool movesBottom(ResizeEdge e)
{
    return e == ResizeEdge::bottom || e == ResizeEdge::bottomLeft || e == ResizeEdge::bottomRight;
}

} // namespace wendlark
