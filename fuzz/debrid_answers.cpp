// The debrid services' answers: the first byte picks the service and the status, the rest is
// the body. Read as the account check, the cloud listing and the file lists read them, and the
// chosen file of every hint; the service's numbers must never overflow.
#include "fuzz_input.h"

#include "debrid/cloud.h"
#include "debrid/files.h"
#include "debrid/replies.h"
#include "debrid/time.h"
#include "http/client.h"
#include "runtime/lenient.h"

using namespace vt;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto provider = debrid::all_providers[data[0] % std::size(debrid::all_providers)];
    const std::uint16_t statuses[] = {200, 201, 204, 401, 403, 429, 500, 503};
    http::HttpReply reply;
    reply.status = statuses[(data[0] >> 3) % std::size(statuses)];
    reply.text = std::string(fuzz::text(data + 1, size - 1));
    if (auto parsed = http::parse_json(reply.text)) reply.json = std::move(*parsed);

    (void)debrid::read_account(provider, reply, 1900000000000);
    (void)debrid::cloud::read_listing(provider, reply);
    (void)debrid::check_reply(reply, provider);
    (void)debrid::check_alldebrid_reply(reply, provider);
    (void)debrid::status_message(reply, provider);
    (void)debrid::alldebrid_error(reply);
    if (!reply.json) return 0;
    const Json& body = *reply.json;

    std::vector<debrid::DebridFile> files[] = {
        debrid::realdebrid_files(body), debrid::torbox_files(body), debrid::premiumize_files(body),
        debrid::debridlink_files(body), debrid::alldebrid_files(body)};
    (void)debrid::selected_entries(body);
    const debrid::FileHints hints[] = {{},
                                       {"a.mkv", 0, std::nullopt, std::nullopt},
                                       {std::nullopt, 3, 1, 2},
                                       {std::nullopt, {}, 1, 2}};
    for (const auto& list : files)
        for (const auto& hint : hints)
            if (auto chosen = debrid::choose_file(list, hint)) (void)debrid::file_name_of(*chosen);

    for (const char* key : {"expires_in", "premium_until", "premiumUntil", "premiumLeft"})
        if (auto n = lenient::arg_i64(body, key)) {
            (void)debrid::seconds_ms(*n);
            (void)debrid::seconds_after(1900000000000, *n);
        }
    if (auto text = lenient::value_text(body, "expiration")) (void)debrid::parse_time_ms(*text);
    return 0;
}
