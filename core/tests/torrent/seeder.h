// The tests' real peer: seeder.py (python3-libtorrent) seeding an ffmpeg-made movie, a
// three-file pack and a slowly served file behind its own tracker on 127.0.0.1, started once per
// test program. Plus a raw HTTP client for exact requests to the streaming server.
#pragma once

#include "runtime/json.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vt::test {

struct Seeder {
    std::string tracker; // "http://127.0.0.1:{port}/announce"
    std::filesystem::path data;
    std::string movie_hash;
    std::string pack_hash;
    std::vector<std::string> pack_files;
    std::string lonely_hash; // six files that nobody seeds
    std::vector<std::string> lonely_files;
    std::filesystem::path lonely_torrent;
    std::string slow_hash; // one file, slow.bin, seeded at 64 KiB/s
    std::filesystem::path movie_path() const { return data / "movie.mkv"; }
};

// This test program's scratch folder in the temporary folder, made on first use: the seeder's
// folder and the engines' session folders live in it. It is removed when the program exits; if
// the program is killed, the seeder still removes its own folder once it sees its parent gone.
const std::filesystem::path& scratch_root();

// Started on first use; it ends with the test program.
const Seeder& seeder();

std::string read_file(const std::filesystem::path& path);

struct RawReply {
    int status = 0;
    std::map<std::string, std::string> headers; // names lower-cased
    std::string body;
    bool closed = false; // the server ended the connection
};

// One connection to 127.0.0.1:port; send() writes raw request text, read() reads one reply.
class RawClient {
  public:
    explicit RawClient(int port);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;
    void send(const std::string& request);
    RawReply read(bool head = false);
    // Reads only the status line and headers, leaving the body unread.
    RawReply read_head();
    // Ends this side's sending (a FIN) while still able to read.
    void stop_sending();
    void close();

  private:
    bool fill();
    int fd_ = -1;
    std::string buffered_;
};

// A request text with Host and Authorization set (empty: left out) and extra header lines.
std::string request(const std::string& method, const std::string& path, int port,
                    const std::string& authorization, const std::string& extra = "");

} // namespace vt::test
