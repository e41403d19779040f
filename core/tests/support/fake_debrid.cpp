#include "support/fake_debrid.h"

#include <thread>

namespace vt::test {

FakeDebrid::FakeDebrid() {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        answer(req, res);
    };
    server_.routes().Get(".*", handler);
    server_.routes().Post(".*", handler);
    server_.start();
}

void FakeDebrid::script(const std::string& route, std::vector<Scripted> answers) {
    std::lock_guard lock(m_);
    scripts_[route] = std::move(answers);
    served_[route] = 0;
}

std::vector<Logged> FakeDebrid::log() const {
    std::lock_guard lock(m_);
    return log_;
}

std::size_t FakeDebrid::count(const std::string& route) const {
    std::size_t n = 0;
    for (const auto& entry : log())
        if (entry.method + " " + entry.path == route) ++n;
    return n;
}

void FakeDebrid::clear_log() {
    std::lock_guard lock(m_);
    log_.clear();
}

void FakeDebrid::answer(const httplib::Request& req, httplib::Response& res) {
    const std::string route = req.method + " " + req.path;
    Scripted a{404, R"({"error":"unknown route"})"};
    {
        std::lock_guard lock(m_);
        Logged entry{req.method, req.path, {}, req.body, req.get_header_value("Authorization")};
        for (const auto& [name, value] : req.params)
            entry.params[name] = value;
        log_.push_back(std::move(entry));
        if (auto it = scripts_.find(route); it != scripts_.end() && !it->second.empty()) {
            std::size_t& n = served_[route];
            a = it->second[std::min(n, it->second.size() - 1)];
            ++n;
        }
    }
    if (a.delay.count() > 0) std::this_thread::sleep_for(a.delay);
    res.status = a.status;
    if (!a.body.empty()) res.set_content(a.body, "application/json");
}

void script_realdebrid(FakeDebrid& fake) {
    fake.script("GET /oauth/v2/device/code",
                {{200, R"({"device_code":"RDDEVICE","user_code":"ABCD1234","interval":5,
                   "expires_in":1800,"verification_url":"https://real-debrid.com/device",
                   "direct_verification_url":"https://real-debrid.com/device?code=ABCD1234"})"}});
    fake.script("GET /oauth/v2/device/credentials",
                {{200, R"({"client_id":"RDCLIENT","client_secret":"RDSECRET"})"}});
    fake.script("POST /oauth/v2/token",
                {{200, R"({"access_token":"RDACCESS","expires_in":3600,"token_type":"Bearer",
                   "refresh_token":"RDREFRESH"})"}});
    fake.script("GET /rest/1.0/user",
                {{200, R"({"id":7,"username":"ada","email":"ada@example.org","points":100,
                   "type":"premium","premium":2592000,"expiration":"2027-01-02T03:04:05.000Z"})"}});
}

void script_alldebrid(FakeDebrid& fake) {
    fake.script("GET /v4.1/pin/get",
                {{200, R"({"status":"success","data":{"pin":"ADPIN","check":"ADCHECK",
                   "expires_in":600,"user_url":"https://alldebrid.com/pin/?pin=ADPIN",
                   "base_url":"https://alldebrid.com/pin/",
                   "check_url":"https://api.alldebrid.com/v4/pin/check"}})"}});
    fake.script("POST /v4/pin/check",
                {{200, R"({"status":"success","data":{"apikey":"ADKEY","activated":true,
                   "expires_in":540}})"}});
    fake.script("GET /v4/user", {{200, R"({"status":"success","data":{"user":{"username":"ada",
                   "email":"ada@example.org","isPremium":true,"premiumUntil":1798772645}}})"}});
}

void script_torbox(FakeDebrid& fake) {
    fake.script("GET /v1/api/user/auth/device/start",
                {{200, R"({"success":true,"error":null,"detail":"Device code created.",
                   "data":{"device_code":"TBDEVICE","code":"TB-CODE",
                   "verification_url":"https://tor.box/link",
                   "friendly_verification_url":"https://tor.box/link?code=TB-CODE",
                   "interval":5,"expires_at":"2031-01-01T00:10:00Z"}})"}});
    fake.script("POST /v1/api/user/auth/device/token",
                {{200, R"({"success":true,"error":null,"detail":"Authorized.",
                   "data":{"access_token":"TBTOKEN","token_type":"bearer"}})"}});
    fake.script("GET /v1/api/user/me",
                {{200, R"({"success":true,"error":null,"detail":"User found.",
                   "data":{"id":3,"email":"ada@example.org","plan":2,
                   "premium_expires_at":"2027-01-02T03:04:05Z"}})"}});
}

void script_premiumize(FakeDebrid& fake) {
    fake.script("GET /api/account/info",
                {{200, R"({"status":"success","customer_id":"1234567","premium_until":1798772645,
                   "limit_used":0.05,"space_used":0})"}});
}

void script_debridlink(FakeDebrid& fake) {
    fake.script("GET /api/v2/account/infos",
                {{200, R"({"success":true,"value":{"pseudo":"ada","email":"ada@example.org",
                   "accountType":1,"premiumLeft":86400}})"}});
}

} // namespace vt::test
