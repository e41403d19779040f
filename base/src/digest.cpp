#include "base/digest.h"

#include <openssl/core_dispatch.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdlib>
#include <fstream>
#include <string_view>
#include <vector>

namespace vt::digest {
namespace {

// OpenSSL fails these only when it is out of memory or has no SHA-256 at all.
void check(int result) {
    if (result != 1) std::abort();
}

// SHA-256 as the provider that serves it implements it. EVP_DigestInit_ex2 on a used context
// frees the provider's state and makes it again (OpenSSL 3.0), which costs as much as hashing a
// channel's id; the provider's own init only resets the state. The method is fetched once and
// never freed (an implicit fetch in every init would cost about as much again), so the provider
// and its functions stay loaded. Without the provider's functions every hash goes through EVP.
struct Method {
    const EVP_MD* md = nullptr;
    void* provider_context = nullptr;
    OSSL_FUNC_digest_newctx_fn* newctx = nullptr;
    OSSL_FUNC_digest_freectx_fn* freectx = nullptr;
    OSSL_FUNC_digest_init_fn* init = nullptr;
    OSSL_FUNC_digest_update_fn* update = nullptr;
    OSSL_FUNC_digest_final_fn* final = nullptr;
    bool direct() const { return newctx && freectx && init && update && final; }
};

// Whether the provider's ':'-separated names hold name.
bool names_hold(std::string_view names, std::string_view name) {
    while (!names.empty()) {
        const auto colon = names.find(':');
        if (names.substr(0, colon) == name) return true;
        if (colon == std::string_view::npos) break;
        names.remove_prefix(colon + 1);
    }
    return false;
}

Method find_method() {
    Method m;
    const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    m.md = fetched ? fetched : EVP_sha256();
    const OSSL_PROVIDER* provider = EVP_MD_get0_provider(m.md);
    const char* name = EVP_MD_get0_name(m.md);
    if (!provider || !name) return m;
    int no_store = 0;
    const OSSL_ALGORITHM* algorithms =
        OSSL_PROVIDER_query_operation(provider, OSSL_OP_DIGEST, &no_store);
    for (const OSSL_ALGORITHM* a = algorithms; a && a->algorithm_names; ++a) {
        if (!names_hold(a->algorithm_names, name)) continue;
        for (const OSSL_DISPATCH* f = a->implementation; f->function_id != 0; ++f) {
            switch (f->function_id) {
            case OSSL_FUNC_DIGEST_NEWCTX:
                m.newctx = OSSL_FUNC_digest_newctx(f);
                break;
            case OSSL_FUNC_DIGEST_FREECTX:
                m.freectx = OSSL_FUNC_digest_freectx(f);
                break;
            case OSSL_FUNC_DIGEST_INIT:
                m.init = OSSL_FUNC_digest_init(f);
                break;
            case OSSL_FUNC_DIGEST_UPDATE:
                m.update = OSSL_FUNC_digest_update(f);
                break;
            case OSSL_FUNC_DIGEST_FINAL:
                m.final = OSSL_FUNC_digest_final(f);
                break;
            default:
                break;
            }
        }
        break;
    }
    if (algorithms) OSSL_PROVIDER_unquery_operation(provider, OSSL_OP_DIGEST, algorithms);
    m.provider_context = OSSL_PROVIDER_get0_provider_ctx(provider);
    return m;
}

const Method& method() {
    static const Method found = find_method();
    return found;
}

} // namespace

// The provider's state (direct), else an EVP context.
struct Sha256::Context {
    void* state = nullptr;
    EVP_MD_CTX* ctx = nullptr;
    Context() {
        const Method& m = method();
        if (m.direct())
            state = m.newctx(m.provider_context);
        else
            ctx = EVP_MD_CTX_new();
        if (!state && !ctx) std::abort();
        start();
    }
    ~Context() {
        if (state) method().freectx(state);
        EVP_MD_CTX_free(ctx);
    }
    void start() {
        check(state ? method().init(state, nullptr)
                    : EVP_DigestInit_ex2(ctx, method().md, nullptr));
    }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

Sha256& Sha256::update(std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    check(context_->state ? method().update(context_->state, data, bytes.size())
                          : EVP_DigestUpdate(context_->ctx, data, bytes.size()));
    return *this;
}

Sha256Digest Sha256::finish() {
    Sha256Digest out{};
    if (context_->state) {
        std::size_t length = 0;
        check(method().final(context_->state, out.data(), &length, out.size()));
    } else {
        unsigned int length = 0;
        check(EVP_DigestFinal_ex(context_->ctx, out.data(), &length));
    }
    context_->start();
    return out;
}

Sha256Digest sha256(std::string_view bytes) {
    thread_local Sha256 hasher;
    return hasher.update(bytes).finish();
}

std::string hex(const Sha256Digest& digest) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * digest.size());
    for (const unsigned char byte : digest) {
        out += digits[byte >> 4];
        out += digits[byte & 0xF];
    }
    return out;
}

std::string sha256_hex(std::string_view bytes) {
    return hex(sha256(bytes));
}

std::optional<std::string> sha256_file_hex(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    Sha256 hasher;
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        hasher.update({buffer.data(), static_cast<std::size_t>(in.gcount())});
    }
    if (!in.eof() || in.bad()) return std::nullopt;
    return hex(hasher.finish());
}

} // namespace vt::digest
