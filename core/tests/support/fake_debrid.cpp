/*
 * Plays debrid services for tests: one handler takes every GET, POST and DELETE and answers from a
 * script keyed by method and path. It logs the request and settles its answer under the mutex,
 * then waits for a turn and for the scripted delay outside it. The functions at the end fill a
 * fake with matching answers for one service each, with ids that lead from one request to the
 * next. A test calls one of them first and then replaces single routes, since a later script for a
 * route takes the place of the earlier one.
 */
#include "support/fake_debrid.h"

#include <httplib.h>

#include <thread>

namespace vt::test {

FakeDebrid::FakeDebrid() {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        answer(req, res);
    };
    server_.routes().Get(".*", handler);
    server_.routes().Post(".*", handler);
    server_.routes().Delete(".*", handler);
    server_.start();
}

void FakeDebrid::script(const std::string& route, std::vector<Scripted> answers) {
    std::lock_guard lock(m_);
    scripts_[route] = std::move(answers);
    // Requests count from 0 again, so the new list is played from its first answer.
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

void FakeDebrid::hold(const std::string& route, std::shared_ptr<Turns> turns) {
    std::lock_guard lock(m_);
    // The new turns apply to requests that arrive from now on.
    if (turns)
        holds_[route] = std::move(turns);
    else
        holds_.erase(route);
}

void FakeDebrid::clear_holds() {
    std::lock_guard lock(m_);
    // A request already waiting has its own copy of the pointer and goes on waiting for its turn.
    holds_.clear();
}

void FakeDebrid::clear_log() {
    std::lock_guard lock(m_);
    // The scripts keep their place: clearing the log doesn't start them again.
    log_.clear();
}

void FakeDebrid::answer(const httplib::Request& req, httplib::Response& res) {
    const std::string route = req.method + " " + req.path;
    // This stays the answer when the route has no script or an empty one.
    Scripted a{404, R"({"error":"unknown route"})"};
    std::shared_ptr<Turns> turns;
    {
        std::lock_guard lock(m_);
        Logged entry{req.method, req.path, {}, req.body, req.get_header_value("Authorization")};
        for (const auto& [name, value] : req.params) {
            // For x=1&x=2 params ends with x as "2", while fields keeps both pairs in order.
            entry.params[name] = value;
            entry.fields.emplace_back(name, value);
        }
        for (const auto& [name, part] : req.files) {
            // Multipart parts come after the query and form fields, so a part replaces a field of
            // the same name in params.
            entry.params[name] = part.content;
            entry.fields.emplace_back(name, part.content);
        }
        log_.push_back(std::move(entry));
        if (auto it = scripts_.find(route); it != scripts_.end() && !it->second.empty()) {
            std::size_t& n = served_[route];
            // A list of three gives index 0, 1, 2, 2 and so on. The copy lets the answer outlive a
            // script call made during the waits below.
            a = it->second[std::min(n, it->second.size() - 1)];
            ++n;
        }
        if (auto held = holds_.find(route); held != holds_.end()) turns = held->second;
    }
    // Both waits run without m_, so other requests are still logged and answered. The delay starts
    // only when the turn has come.
    if (turns) turns->take();
    if (a.delay.count() > 0) std::this_thread::sleep_for(a.delay);
    res.status = a.status;
    // An empty body, as in the 204 answers below, sets no content and no content type.
    if (!a.body.empty()) res.set_content(a.body, std::string(kUncompressedJson));
}

// Each list has one answer, so a route repeats it however often it is asked. The id RDT1 from
// addMagnet is part of the later info, selectFiles and delete paths; another id gets the 404.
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
    fake.script(
        "POST /rest/1.0/torrents/addMagnet",
        {{201,
          R"({"id":"RDT1","uri":"https://api.real-debrid.com/rest/1.0/torrents/info/RDT1"})"}});
    // Already downloaded, with both files selected and one link for each in the same order: L2
    // belongs to Show.S01E02.mkv. The bytes add up, 1000 + 1200 = 2200.
    fake.script("GET /rest/1.0/torrents/info/RDT1",
                {{200, R"({"id":"RDT1","filename":"Show.S01","hash":"aa","bytes":2200,
                   "status":"downloaded","added":"2026-12-01T10:00:00.000Z",
                   "files":[{"id":1,"path":"/Show.S01E01.mkv","bytes":1000,"selected":1},
                            {"id":2,"path":"/Show.S01E02.mkv","bytes":1200,"selected":1}],
                   "links":["https://real-debrid.com/d/L1","https://real-debrid.com/d/L2"]})"}});
    fake.script("POST /rest/1.0/torrents/selectFiles/RDT1", {{204, ""}});
    fake.script("DELETE /rest/1.0/torrents/delete/RDT1", {{204, ""}});
    // The body of the request isn't looked at, so posting L1 also gives the second episode. A test
    // that checks which link was sent must read the log.
    fake.script("POST /rest/1.0/unrestrict/link",
                {{200, R"({"id":"U1","filename":"Show.S01E02.mkv","mimeType":"video/x-matroska",
                   "filesize":1200,"link":"https://real-debrid.com/d/L2","host":"real-debrid.com",
                   "download":"https://dl.real-debrid.com/U1/Show.S01E02.mkv","streamable":1})"}});
    // RDT2 is there as an unfinished entry without a hash, to be told apart from the ready RDT1.
    fake.script("GET /rest/1.0/torrents",
                {{200, R"([{"id":"RDT1","filename":"Show.S01","hash":"aa","bytes":2200,
                   "status":"downloaded","added":"2026-12-01T10:00:00.000Z"},
                   {"id":"RDT2","filename":"Other","bytes":10,"status":"downloading",
                   "added":"2026-12-02T10:00:00.000Z"}])"}});
}

// Answers come wrapped in "status" and "data". The pin check is activated at once, so a test of
// waiting has to script that route itself.
void script_alldebrid(FakeDebrid& fake) {
    fake.script("GET /v4.1/pin/get",
                {{200, R"({"status":"success","data":{"pin":"ADPIN","check":"ADCHECK",
                   "expires_in":600,"user_url":"https://alldebrid.com/pin/?pin=ADPIN",
                   "base_url":"https://alldebrid.com/pin/",
                   "check_url":"https://api.alldebrid.com/v4/pin/check"}})"}});
    fake.script("POST /v4/pin/check",
                {{200, R"({"status":"success","data":{"apikey":"ADKEY","activated":true,
                   "expires_in":540}})"}});
    fake.script("POST /v4/magnet/upload",
                {{200, R"({"status":"success","data":{"magnets":[{"magnet":"magnet:?xt=urn:btih:aa",
                   "hash":"aa","name":"Film","size":5000,"ready":true,"id":77}]}})"}});
    // The id is the text "77" here but the number 77 in the upload answer, so a client has to cope
    // with both. Files form a tree: an entry with "e" is a folder, and its children carry size and
    // link, which makes the path Film/Film.mkv.
    fake.script("POST /v4/magnet/files",
                {{200, R"({"status":"success","data":{"magnets":[{"id":"77","files":[
                   {"n":"Film","e":[{"n":"Film.mkv","s":5000,"l":"https://alldebrid.com/f/FILM"},
                                    {"n":"Film.nfo","s":1,"l":"https://alldebrid.com/f/NFO"}]}]}]}})"}});
    fake.script(
        "POST /v4/magnet/delete",
        {{200, R"({"status":"success","data":{"message":"Magnet was successfully deleted"}})"}});
    fake.script("POST /v4/link/unlock",
                {{200, R"({"status":"success","data":{"link":"https://dl.alldebrid.com/Film.mkv",
                   "host":"alldebrid","filename":"Film.mkv","filesize":5000}})"}});
    // Ready at the first request, with no time left and the link present.
    fake.script("POST /v4/link/delayed",
                {{200, R"({"status":"success","data":{"status":2,"time_left":0,
                   "link":"https://dl.alldebrid.com/delayed/Film.mkv"}})"}});
    fake.script("GET /v4/user", {{200, R"({"status":"success","data":{"user":{"username":"ada",
                   "email":"ada@example.org","isPremium":true,"premiumUntil":1798772645}}})"}});
}

// Answers come wrapped in "success", "error", "detail" and "data". Torrent 55 from createtorrent
// is the one in mylist, and the download link ends in 55/0 for its file 0. Queries play no part in
// choosing a script, so mylist gives the whole list even when asked with an id, unless a test
// replaces it.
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
    fake.script(
        "POST /v1/api/torrents/createtorrent",
        {{200,
          R"({"success":true,"error":null,"detail":"Found Cached Torrent. Using Cached Torrent.",
                   "data":{"torrent_id":55,"name":"Film","hash":"aa","auth_id":"x"}})"}});
    // An empty object in "data" means that none of the hashes asked for is cached.
    fake.script("POST /v1/api/torrents/checkcached",
                {{200, R"({"success":true,"error":null,"detail":"Found cached.","data":{}})"}});
    // Here "data" is the link itself, a plain string and not an object.
    fake.script("GET /v1/api/torrents/requestdl",
                {{200, R"({"success":true,"error":null,"detail":"Download link generated.",
                   "data":"https://store.torbox.app/dl/55/0"})"}});
    // The account's list; asked with an id, TorBox answers that one torrent as an object.
    fake.script("GET /v1/api/torrents/mylist",
                {{200, R"({"success":true,"error":null,"detail":"Torrents found.","data":[
                   {"id":55,"name":"Film","created_at":"2026-12-03T10:00:00Z",
                    "download_finished":true,"download_present":true,"files":[
                      {"id":0,"name":"Film/Film.mkv","short_name":"Film.mkv","size":5000},
                      {"id":1,"name":"Film/Film.srt","short_name":"Film.srt","size":10}]}]})"}});
}

// No sign-in route is scripted here, so the account check is the first request that succeeds.
void script_premiumize(FakeDebrid& fake) {
    fake.script("GET /api/account/info",
                {{200, R"({"status":"success","customer_id":"1234567","premium_until":1798772645,
                   "limit_used":0.05,"space_used":0})"}});
    // One request gives both the file list and the links, so this service has no separate add and
    // unlock steps.
    fake.script(
        "POST /api/transfer/directdl",
        {{200, R"({"status":"success","location":"https://pm.example/dl","filename":"Film.mkv",
                   "filesize":5000,"content":[{"path":"Film/Film.mkv","size":5000,
                   "link":"https://pm.example/dl/Film.mkv","stream_link":"https://pm.example/s/Film.mp4"}]})"}});
    // The lists are empty whatever number of items was asked for, so a client can't count on one
    // entry for each.
    fake.script("POST /api/cache/check",
                {{200, R"({"status":"success","response":[],"transcoded":[],"filename":[],
                   "filesize":[]})"}});
    fake.script("GET /api/item/listall",
                {{200, R"({"status":"success","files":[{"id":"PM1","name":"Film.mkv",
                   "created_at":1700000000,"size":5000,"mime_type":"video/x-matroska",
                   "path":"Movies/Film.mkv"}]})"}});
    // The details of PM1 from the listing above, which itself has no link. This answer has no
    // "status" member, unlike the others of this service.
    fake.script(
        "GET /api/item/details",
        {{200, R"({"id":"PM1","name":"Film.mkv","link":"https://pm.example/dl/Film.mkv"})"}});
}

// Answers come wrapped in "success" and "value". Only the account, add and remove requests are
// scripted; sign-in requests get the 404 until a test scripts them.
void script_debridlink(FakeDebrid& fake) {
    fake.script("GET /api/v2/account/infos",
                {{200, R"({"success":true,"value":{"pseudo":"ada","email":"ada@example.org",
                   "accountType":1,"premiumLeft":86400}})"}});
    // The file is complete and brings its download address along, so no further request is needed
    // for a link. The id DL1 is part of the remove path below.
    fake.script("POST /api/v2/seedbox/add",
                {{200, R"({"success":true,"value":{"id":"DL1","name":"Film","hashString":"aa",
                   "files":[{"id":"f1","name":"Film.mkv","size":5000,"downloadPercent":100,
                   "downloadUrl":"https://dl.debrid-link.com/Film.mkv"}]}})"}});
    fake.script("DELETE /api/v2/seedbox/DL1/remove",
                {{200, R"({"success":true,"value":["DL1"]})"}});
}

} // namespace vt::test
