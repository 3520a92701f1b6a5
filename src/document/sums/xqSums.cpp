// The sum of a block on two threads: this one and a helper each read every
// other stretch of rows (xqSumKernel.cpp) into an exact total of its own,
// added at the end.
#include "document/sums/xqSums.h"

#include "document/sums/xqSumKernel.h"
#include "document/table/xqTableModel.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <new>
#include <system_error>
#include <thread>

namespace
{
// The rows of one pair of stretches: [top, middle] for this thread, [middle + 1, bottom]
// for the other.
struct StretchPair
{
    int top;
    int middle;
    int bottom;
};

StretchPair stretchPairAt(const xqBlock& block, int stretch, int top)
{
    const int middle = static_cast<int>(std::min<long long>(block.bottom, static_cast<long long>(top) + stretch - 1));
    const int bottom = static_cast<int>(std::min<long long>(block.bottom, static_cast<long long>(middle) + stretch));
    return {top, middle, bottom};
}

// The other thread: it reads the second stretch of each pair into a total
// of its own, which this thread adds to its total at the end; exact totals
// need no order. One thread for the whole sum: starting one for every pair
// cost a wake-up of the other core each time. Everything it changes is its
// own until finish() has joined it.
class HelperThread
{
public:
    HelperThread(const xqTableModel& table, const xqBlock& block, int stretch) : table(table), block(block), stretch(stretch)
    {
    }

    ~HelperThread()
    {
        quit = true;
        if (thread.joinable())
            thread.join();
    }

    // False when there is no second thread to be had.
    bool start()
    {
        try {
            thread = std::thread(&HelperThread::run, this);
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    }

    // Waits for the thread, adds what it read to `total` and returns the
    // first pair whose second stretch it did not read (it ran out of
    // memory, say): this thread reads those itself.
    int finish(xqExactSum& total)
    {
        thread.join();
        total.add(read);
        return pairsRead;
    }

private:
    void run()
    {
        int i = 0;
        for (int top = block.top; top <= block.bottom && !quit; ++i) {
            const StretchPair pair = stretchPairAt(block, stretch, top);
            top = pair.bottom + 1;
            if (pair.middle == pair.bottom)
                break;  // the last pair, all this thread's
            // A pair is added only once it is read whole, so that this
            // thread can take it over from its start.
            xqExactSum one;
            try {
                xqAddBlockNumbers(table, block, pair.middle + 1, pair.bottom, one);
            } catch (const std::bad_alloc&) {
                return;
            }
            read.add(one);
            pairsRead = i + 1;
        }
    }

    const xqTableModel& table;
    const xqBlock& block;
    const int stretch;
    std::thread thread;
    std::atomic<bool> quit{false};
    xqExactSum read;         // the numbers of the pairs read
    int pairsRead = 0;  // how many pairs' second stretches are in it
};
}  // namespace

xqSumTotal sumTableBlock(const xqTableModel& table, const xqBlock& block, int stretch,
                         const xqRowProgress& progress)
{
    const int width = block.right - block.left + 1;
    if (stretch <= 0)
        stretch = std::max(1, (1 << 18) / std::max(width, 1));
    xqExactSum total;
    HelperThread helper(table, block, stretch);
    const StretchPair first = stretchPairAt(block, stretch, block.top);
    const bool helped = first.middle < first.bottom && helper.start();
    for (int top = block.top; top <= block.bottom;) {
        if (progress)
            progress(top - block.top, block.bottom - block.top + 1);
        const StretchPair pair = stretchPairAt(block, stretch, top);
        top = pair.bottom + 1;
        xqAddBlockNumbers(table, block, pair.top, pair.middle, total);
        if (!helped && pair.middle < pair.bottom)
            xqAddBlockNumbers(table, block, pair.middle + 1, pair.bottom, total);
    }
    if (helped) {
        const int read = helper.finish(total);
        int i = 0;
        for (int top = block.top; top <= block.bottom; ++i) {
            const StretchPair pair = stretchPairAt(block, stretch, top);
            top = pair.bottom + 1;
            if (i >= read && pair.middle < pair.bottom)
                xqAddBlockNumbers(table, block, pair.middle + 1, pair.bottom, total);
        }
    }
    return total.total();
}
