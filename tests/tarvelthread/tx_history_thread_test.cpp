// Ending a transaction history while another thread holds one of its locks.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tarvel-api/history/tx_history.h"
#include "thread/test_pool.h"

namespace tavik {
namespace {

TEST(TarvelTxHistoryThread, EndingWaitsForEitherLocksHolder) {
    test::Watchdog watchdog(60);
    test::TestPool pool(1);
    rde::vector<rde::string> hosts;
    hosts.push_back(rde::string("http://127.0.0.1:1"));
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which);
        auto* history = new TxHistory(pool, hosts, "P2KHeld");
        // Round 0 holds the transaction lock and round 1 the pending lock, so each lock is tested
        // with the other one free.
        Futex& lock = which == 0 ? history->TransactionLock() : history->PendingLock();
        Atomic held{0};
        Atomic released{0};
        std::thread holder([&] {
            lock.Lock();
            held = 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            released = 1;
            lock.Unlock();
        });
        while (held == 0) std::this_thread::yield();
        // The holder sets released before it unlocks. A delete that waits for the lock therefore
        // finds 1 afterwards, while one that skipped it would return during the 100 ms sleep and
        // read 0.
        delete history;
        EXPECT_EQ(int(released), 1);
        holder.join();
    }
}

}  // namespace
}  // namespace tavik
