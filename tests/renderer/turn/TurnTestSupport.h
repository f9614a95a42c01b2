#pragma once
// Shared by the page-turn tests: page sizes, the sheet point that a mesh vertex or texture coordinate stands for,
// and the checks every fold must pass.
#include <memory>

#include <gtest/gtest.h>

#include "renderer/turn/PageTurn.h"
#include "renderer/turn/SpriteTriangles.h"

namespace lumentra::test {

struct PageSize {
    const char* name;
    float width;
    float height;
};

// A phone page in portrait and in landscape, and the left or right page of a tablet spread.
inline constexpr PageSize kPhonePage { "phone", 320, 460 };
inline constexpr PageSize kPhoneLandscapePage { "phone-landscape", 480, 300 };
inline constexpr PageSize kTabletSpreadPage { "tablet-spread", 512, 748 };

// The used fraction of a power-of-two texture for a page of `size` pixels, as the sheet computes maxS and maxT.
float usedFraction(float size);

std::unique_ptr<PageTurn> makeTurn(const PageSize& page, int side, PageTurnDelegate* delegate = nullptr);

// The sheet point (y down) whose image a texture coordinate carries, and where a mesh vertex lies.
FoldPoint sheetPointOfTexture(const PageTurn& turn, float s, float t);
FoldPoint sheetPointOfVertex(const PageTurn& turn, int index);

float distanceBetween(FoldPoint a, FoldPoint b);

// Every vertex and texture coordinate is finite and every texture coordinate lies in the side's used area.
::testing::AssertionResult meshIsSound(const PageTurn& turn);

// The mesh is the page folded along fold(): each vertex lies where the page point of its texture coordinate lands,
// unmoved on the spine's side of the fold and mirrored across it on the flap. A flat sheet has every vertex on its
// own texture point.
::testing::AssertionResult meshFollowsFold(const PageTurn& turn, float tolerance = 0.05f);

// A sprite's triangles are its rectangle, whole or cut at the fold, with the part on the side that faces away carried
// over the fold: every vertex is finite and, mirrored back across the fold when its side faces away, lies at the
// place of one rectangle of the sprite's size that its atlas coordinates name. Answers that rectangle's left edge.
::testing::AssertionResult spriteIsCarriedByFold(const PageTurn& turn, const SpriteTriangles& sprite, FoldRect rect,
    int side, FoldPoint uvStart, FoldPoint uvEnd, int mode, float* left = nullptr);

} // namespace lumentra::test
