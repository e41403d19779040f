// The account's "/sync" answer as the sync reads it: any bytes either fail or give records that,
// written back into an answer, read again to the same records.
#include "fuzz_input.h"

#include "accounts/sync_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto records = vt::accounts::read_pulled_records(vt::fuzz::text(data, size));
    if (!records) return 0;
    vt::Json list = vt::accounts::changes_body(*records)["changes"];
    vt::Json answer = vt::Json::object();
    answer["records"] = std::move(list);
    const std::string written = vt::json::dump(answer);
    auto again = vt::accounts::read_pulled_records(written);
    if (!again) vt::fuzz::fail("records written back do not read");
    if (vt::json::dump(vt::accounts::changes_body(*again)["changes"]) !=
        vt::json::dump(answer["records"]))
        vt::fuzz::fail("records change when written back and read again");
    return 0;
}
