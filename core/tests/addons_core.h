// A core record with real stores in a private folder and the profile, library, progress and
// add-on command rows, called as the dispatcher calls them.
#pragma once

#include "addons/commands.h"
#include "addons/lookup.h"
#include "app.h"
#include "prefs/prefs_store.h"
#include "repos/commands.h"
#include "repos/context.h"
#include "store/record_store.h"

#include <filesystem>
#include <memory>
#include <random>
#include <string>

namespace vt::test {

class Core {
public:
    Core()
    {
        std::random_device rd;
        dir_ = std::filesystem::temp_directory_path() / ("vt-addons-core-" + std::to_string(rd()));
        std::filesystem::create_directories(dir_);
        app_ = std::make_shared<CoreApp>();
        app_->prefs = app::load_prefs(dir_ / "prefs.json");
        app_->records = store::open(dir_ / "records.json");
        app_->manifests = std::make_shared<addons::ManifestCache>(app_->client);
        app_->series_meta = std::make_shared<addons::SeriesCache>();
        auto table = std::make_shared<lib::CommandTable>();
        repos::register_commands(*table);
        addons::register_commands(*table);
        table_ = table;
    }
    ~Core()
    {
        app_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // The command's outcome, with the profile taken when it arrives, as the dispatcher does.
    Outcome call(const std::string& name, Json args = Json::object())
    {
        lib::Request req{++id_, name, std::move(args), app_, repos::current(*app_).id};
        return async::block_on(lib::dispatch(table_, std::move(req)));
    }
    std::string error(const std::string& name, Json args = Json::object())
    {
        auto r = call(name, std::move(args));
        return r ? "ok: " + r->dump() : r.error();
    }
    CoreApp& app() { return *app_; }
    std::shared_ptr<CoreApp> shared() { return app_; }

private:
    std::filesystem::path dir_;
    std::shared_ptr<CoreApp> app_;
    std::shared_ptr<const lib::CommandTable> table_;
    std::int64_t id_ = 0;
};

inline Json j(const std::string& text)
{
    return Json::parse(text);
}

} // namespace vt::test
