// The drawing order. Its exchange sort leaves equal groups in an order that
// drawing and saved games depend on, so the result must stay exactly that of
// the plain procedure; at thousands of pieces the plain procedure costs tens
// of millions of steps. Most sorts find the groups unchanged and reuse the
// kept result; a nearly sorted order is simulated instead (in each pass the
// front position swaps only with the successive records, entries strictly
// before the one it holds, which a tree of minima finds in log time); mixed
// orders, whose swaps are quadratic in number, run the plain loop.
#include <algorithm>
#include <cstring>
#include <vector>

#include "play/field.h"
#include "play/playgame.h"

namespace {

// Finds, from a position on, the first entry whose key is below a bound.
// Keys are stored already turned for the direction, so "below" is always <.
class TRecordTree {
  public:
    explicit TRecordTree(const std::vector<int64_t>& keys)
    {
        n_ = static_cast<int32_t>(keys.size());
        size_ = 1;
        while (size_ < n_)
            size_ <<= 1;
        tree_.assign(static_cast<size_t>(2 * size_), INT64_MAX);
        for (int32_t i = 0; i < n_; ++i)
            tree_[static_cast<size_t>(size_ + i)] = keys[static_cast<size_t>(i)];
        for (int32_t i = size_ - 1; i >= 1; --i)
            tree_[static_cast<size_t>(i)] =
                std::min(tree_[static_cast<size_t>(2 * i)], tree_[static_cast<size_t>(2 * i + 1)]);
    }

    void Set(int32_t i, int64_t key)
    {
        size_t p = static_cast<size_t>(size_ + i);
        tree_[p] = key;
        for (p >>= 1; p >= 1; p >>= 1)
            tree_[p] = std::min(tree_[2 * p], tree_[2 * p + 1]);
    }

    // First index >= from with key < bound, or -1.
    int32_t FindFirstBelow(int32_t from, int64_t bound) const
    {
        if (from >= n_)
            return -1;
        // Walk up from the leaf, looking right of the path for a subtree
        // that holds a smaller key; then walk down into it.
        size_t p = static_cast<size_t>(size_ + from);
        if (tree_[p] < bound)
            return from;
        while (true) {
            // Move to the next subtree to the right at the lowest level.
            while (p & 1) {
                p >>= 1;
                if (p == 0)
                    return -1;
            }
            ++p;
            if (tree_[p] < bound)
                break;
        }
        while (p < static_cast<size_t>(size_))
            p = tree_[2 * p] < bound ? 2 * p : 2 * p + 1;
        const int32_t i = static_cast<int32_t>(p) - size_;
        return i < n_ ? i : -1;
    }

  private:
    int32_t n_ = 0;
    int32_t size_ = 1;
    std::vector<int64_t> tree_;
};

int32_t OrderCount(const TPlayGame& g)
{
    return static_cast<int32_t>(
        std::min<size_t>(static_cast<size_t>(PieceCount(g)), g.Order.size()));
}

} // namespace

int32_t PieceCount(const TPlayGame& g)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(g.CurJigP.TotalTileNum, 0, static_cast<int64_t>(g.Pieces.size())));
}

int32_t FramePiece(const TPlayGame& g)
{
    const int32_t n = PieceCount(g);
    return g.CurJigP.BorderStyle == 1 && n > 0 ? n - 1 : -1;
}

void SortPiecesPlain(std::vector<ORDER_P>& order, const std::vector<TILE_P>& pieces, int32_t count,
                     bool descending)
{
    const int32_t n =
        std::clamp<int32_t>(count, 0, static_cast<int32_t>(std::min(order.size(), pieces.size())));
    for (int32_t i = 0; i < n; ++i)
        order[static_cast<size_t>(i)] = {pieces[static_cast<size_t>(i)].group, i};
    for (int32_t j = 0; j + 1 < n; ++j) {
        ORDER_P& pj = order[static_cast<size_t>(j)];
        for (int32_t k = j + 1; k < n; ++k) {
            ORDER_P& pk = order[static_cast<size_t>(k)];
            if (descending ? pk.group > pj.group : pk.group < pj.group)
                std::swap(pj, pk);
        }
    }
}

void SortPieces(TPlayGame& g, bool descending)
{
    const int32_t n = OrderCount(g);
    TField& f = g.Field;
    const size_t dir = descending ? 1 : 0;
    std::vector<int32_t>& cachedGroups = f.sortedGroups[dir];
    std::vector<ORDER_P>& cachedOrder = f.sortedOrder[dir];

    bool same = cachedGroups.size() == static_cast<size_t>(n);
    for (int32_t i = 0; same && i < n; ++i)
        same = cachedGroups[static_cast<size_t>(i)] == g.Pieces[static_cast<size_t>(i)].group;
    if (same) {
        std::copy(cachedOrder.begin(), cachedOrder.end(), g.Order.begin());
        return;
    }

    std::vector<int64_t> keys(static_cast<size_t>(n));
    cachedGroups.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const int32_t group = g.Pieces[static_cast<size_t>(i)].group;
        cachedGroups[static_cast<size_t>(i)] = group;
        g.Order[static_cast<size_t>(i)] = {group, i};
        keys[static_cast<size_t>(i)] = descending ? -int64_t{group} : int64_t{group};
    }
    // The record chase wins when few entries are out of place (a fresh game,
    // small changes to a sorted order); on mixed groups the swaps grow with
    // the square of the count anyway, and the plain loop does them cheaper.
    const int64_t budget = 8 * int64_t{n} + 1024;
    int64_t swaps = 0;
    TRecordTree tree(keys);
    for (int32_t j = 0; j + 1 < n && swaps <= budget; ++j) {
        int32_t k = j;
        while ((k = tree.FindFirstBelow(k + 1, keys[static_cast<size_t>(j)])) >= 0) {
            std::swap(g.Order[static_cast<size_t>(j)], g.Order[static_cast<size_t>(k)]);
            std::swap(keys[static_cast<size_t>(j)], keys[static_cast<size_t>(k)]);
            tree.Set(k, keys[static_cast<size_t>(k)]);
            ++swaps;
        }
        // Position j is final; it never answers a later search.
        tree.Set(j, INT64_MAX);
    }
    if (swaps > budget)
        SortPiecesPlain(g.Order, g.Pieces, n, descending);
    cachedOrder.assign(g.Order.begin(), g.Order.begin() + n);
}

int32_t CountJigs(TPlayGame& g, int32_t windowId)
{
    SortPieces(g, false);
    const int32_t n = OrderCount(g);
    int32_t count = 0;
    for (int32_t i = 0; i < n; ++i) {
        const ORDER_P& o = g.Order[static_cast<size_t>(i)];
        if (g.Pieces[static_cast<size_t>(o.index)].window != windowId)
            continue;
        if (i == 0 || o.group != g.Order[static_cast<size_t>(i - 1)].group)
            ++count;
    }
    return count;
}
