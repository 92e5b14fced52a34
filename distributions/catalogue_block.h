// The walk of one block of a catalogue, for the unit that compiles it: each
// library unit generated from the method list (CMakeLists.txt) includes this
// and instantiates its block for both passes with QX_DEFINE_CATALOGUE_BLOCK.
#pragma once

#include "distributions/host_sinks.h"

#pragma GCC visibility push(hidden)

namespace qx {
namespace cat {

template <const auto &Catalogue, Block B, class W>
void BlockUnit<Catalogue, B, W>::walk(W &w)
{
    constexpr RowSpan rows = blockRows<Catalogue>(B);
    walkRows<Catalogue, rows.first, rows.last, 0>(w);
}

}  // namespace cat
}  // namespace qx

#pragma GCC visibility pop

// Block BLOCK of CATALOGUE, the catalogue of distribution TYPE, in both passes.
#define QX_DEFINE_CATALOGUE_BLOCK(TYPE, CATALOGUE, BLOCK)                                                       \
    template struct qx::cat::BlockUnit<CATALOGUE, qx::cat::Block::BLOCK,                                        \
                                       qx::PassWalk<qx::ReadForStructure, CATALOGUE, TYPE, qx::StructureSink>>; \
    template struct qx::cat::BlockUnit<CATALOGUE, qx::cat::Block::BLOCK,                                        \
                                       qx::PassWalk<qx::ReadForExpression, CATALOGUE, TYPE, qx::ExpressionSink>>;
