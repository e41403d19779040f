// Shared pieces of the add-on and profile record tests: a record store in a private folder.
#pragma once

#include "store/record_store.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

namespace vt::test {

// A record store in its own temporary folder, removed afterwards; its clock is settable.
class TempStore {
  public:
    TempStore() {
        std::random_device rd;
        dir_ = std::filesystem::temp_directory_path() /
               ("vt-addons-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(dir_);
        store_ = store::open(dir_ / "records.json", [t = time_] { return t->load(); });
    }
    ~TempStore() {
        store_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    store::RecordStore& operator*() { return *store_; }
    store::RecordStore* get() { return store_.get(); }
    std::shared_ptr<store::RecordStore> shared() { return store_; }
    void set_time(std::int64_t ms) { time_->store(ms); }

  private:
    std::shared_ptr<std::atomic<std::int64_t>> time_ =
        std::make_shared<std::atomic<std::int64_t>>(1'700'000'000'000);
    std::filesystem::path dir_;
    std::shared_ptr<store::RecordStore> store_;
};

} // namespace vt::test
