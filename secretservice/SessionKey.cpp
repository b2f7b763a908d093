/*
 * Agrees on a session key with a client by Diffie-Hellman, then encrypts and decrypts single
 * secrets with it. The client's public value is range-checked, a fresh key pair is made for the
 * exchange, and the derived shared secret goes through HKDF to the 16 bytes a SessionKey holds.
 * OpenSSL failures and unusable input come back as an empty result, which the caller has to test
 * before going on. A SessionKey wipes its bytes when it is destroyed or moved from.
 */
#include "secretservice/SessionKey.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/dh.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>

#include <memory>
#include <utility>

namespace kagirio::secretservice {

namespace {

// RFC 2409, 6.2: the second Oakley group.
constexpr char kOakley2Prime[] =
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD1"
    "29024E088A67CC74020BBEA63B139B22514A08798E3404DD"
    "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245"
    "E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
    "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE65381"
    "FFFFFFFFFFFFFFFF";
// The prime's 256 hex digits are 1024 bits, so 128 bytes. Our public value and the shared secret
// are padded to exactly this length.
constexpr int kPrimeBytes = 128;
// AES works on 16-byte blocks whatever the key size, and a CBC IV is one block long.
constexpr int kAesBlock = 16;

// BN_clear_free overwrites the number before it releases the memory, where BN_free would only
// release it.
struct BnFree {
    void operator()(BIGNUM* n) const { BN_clear_free(n); }
};
// This and the deleters below tie OpenSSL objects to unique_ptr, so that each early return on a
// failed step frees what was made up to then.
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct BldFree {
    void operator()(OSSL_PARAM_BLD* b) const { OSSL_PARAM_BLD_free(b); }
};
struct ParamFree {
    void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct KdfFree {
    void operator()(EVP_KDF* k) const { EVP_KDF_free(k); }
};
struct KdfCtxFree {
    void operator()(EVP_KDF_CTX* c) const { EVP_KDF_CTX_free(c); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;

// BN_hex2bn allocates the number because the pointer starts null. On failure it stays null, so
// callers test the result.
Bn oakleyPrime() {
    BIGNUM* prime = nullptr;
    BN_hex2bn(&prime, kOakley2Prime);
    return Bn(prime);
}

// A DH key of the group from OSSL parameters: the group alone (for a new key pair), or with
// a public value (the client's).
Pkey dhKey(const BIGNUM* publicValue) {
    const Bn prime = oakleyPrime();
    const Bn generator(BN_new());
    // The builder keeps only references to the numbers pushed into it, so prime, generator and
    // publicValue must live until OSSL_PARAM_BLD_to_param has copied them.
    std::unique_ptr<OSSL_PARAM_BLD, BldFree> build(OSSL_PARAM_BLD_new());
    if (!prime || !generator || !build || BN_set_word(generator.get(), 2) != 1 ||
        OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_FFC_P, prime.get()) != 1 ||
        OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_FFC_G, generator.get()) != 1 ||
        (publicValue != nullptr &&
         OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_PUB_KEY, publicValue) != 1)) {
        return nullptr;
    }
    const std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(build.get()));
    const PkeyCtx context(EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr));
    EVP_PKEY* key = nullptr;
    // The selection must match what was pushed: with a public value the key can serve as a peer,
    // without one it carries just p and g, for newKeyPair to generate from.
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &key,
                          publicValue != nullptr ? EVP_PKEY_PUBLIC_KEY : EVP_PKEY_KEY_PARAMETERS,
                          params.get()) != 1) {
        return nullptr;
    }
    return Pkey(key);
}

// Key generation takes p and g from the context's key, so the new pair lies in the same group as
// the client's value.
Pkey newKeyPair() {
    const Pkey group = dhKey(nullptr);
    if (!group) {
        return nullptr;
    }
    const PkeyCtx context(EVP_PKEY_CTX_new_from_pkey(nullptr, group.get(), nullptr));
    EVP_PKEY* pair = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 ||
        EVP_PKEY_keygen(context.get(), &pair) != 1) {
        return nullptr;
    }
    return Pkey(pair);
}

// 1 < y < p - 1: anything else gives a shared secret an onlooker knows.
bool inGroup(const BIGNUM* value) {
    const Bn prime = oakleyPrime();
    const Bn top(BN_dup(prime.get()));
    // BN_dup gives null for a null prime, so testing both here covers either failure. Both bounds
    // are strict: in a toy group with p = 23, top is 22, so 2 to 21 pass while 0, 1, 22 and 23 are
    // refused.
    return prime && top && BN_sub_word(top.get(), 1) == 1 && BN_cmp(value, BN_value_one()) > 0 &&
           BN_cmp(value, top.get()) < 0;
}

// The shared secret, padded to the prime's length.
std::optional<store::WipingString> sharedSecret(EVP_PKEY* ours, EVP_PKEY* theirs) {
    // The context is built on our private key; the client's key joins it as the peer.
    const PkeyCtx context(EVP_PKEY_CTX_new_from_pkey(nullptr, ours, nullptr));
    std::size_t length = 0;
    // Padding keeps leading zero bytes, which about one secret in 256 has. Without it that secret
    // would come out shorter than 128 bytes, and HKDF would give another key than the client's.
    // The 0 leaves out OpenSSL's own check of the peer; agree has put the value through inGroup
    // before. The derive call with a null buffer only reports the length.
    if (!context || EVP_PKEY_derive_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_dh_pad(context.get(), 1) != 1 ||
        EVP_PKEY_derive_set_peer_ex(context.get(), theirs, 0) != 1 ||
        EVP_PKEY_derive(context.get(), nullptr, &length) != 1 || length != kPrimeBytes) {
        return std::nullopt;
    }
    store::WipingString shared(std::string(length, '\0'));
    // Here length goes in as the buffer's size and comes back as the bytes written, hence the
    // second test.
    if (EVP_PKEY_derive(context.get(), reinterpret_cast<unsigned char*>(shared.data()), &length) !=
            1 ||
        length != kPrimeBytes) {
        return std::nullopt;
    }
    return shared;
}

QByteArray publicBytes(EVP_PKEY* pair) {
    BIGNUM* raw = nullptr;
    // A null raw makes OpenSSL allocate the number, which then belongs to us; value frees it.
    if (EVP_PKEY_get_bn_param(pair, OSSL_PKEY_PARAM_PUB_KEY, &raw) != 1) {
        return {};
    }
    const Bn value(raw);
    QByteArray bytes(kPrimeBytes, '\0');
    // Zeros are filled in on the left, so a small value still takes 128 big-endian bytes. An empty
    // array means failure, which agree tests for.
    if (BN_bn2binpad(value.get(), reinterpret_cast<unsigned char*>(bytes.data()), kPrimeBytes) !=
        kPrimeBytes) {
        return {};
    }
    return bytes;
}

}  // namespace

std::optional<std::array<std::uint8_t, 16>> aesKeyFromShared(std::string_view shared) {
    const std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    const std::unique_ptr<EVP_KDF_CTX, KdfCtxFree> context(kdf ? EVP_KDF_CTX_new(kdf.get())
                                                               : nullptr);
    if (!context) {
        return std::nullopt;
    }
    // OSSL_PARAM takes a non-const pointer, hence an array and no literal; the size 0 lets OpenSSL
    // measure the string. The parameters point at digest and shared without copying them, so both
    // must outlive the derive call.
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<char*>(shared.data()),
                                          shared.size()),
        OSSL_PARAM_construct_end()};
    std::array<std::uint8_t, 16> key{};
    if (EVP_KDF_derive(context.get(), key.data(), key.size(), params) != 1) {
        OPENSSL_cleanse(key.data(), key.size());
        return std::nullopt;
    }
    return key;
}

std::optional<SessionKey::Agreed> SessionKey::agree(const QByteArray& clientPublic) {
    // A value shorter than 128 bytes is accepted, since a client may drop leading zeros: the
    // single byte 05 is simply 5. The upper limit also keeps the cast to int below in range.
    if (clientPublic.isEmpty() || clientPublic.size() > kPrimeBytes) {
        return std::nullopt;
    }
    const Bn theirValue(BN_bin2bn(reinterpret_cast<const unsigned char*>(clientPublic.constData()),
                                  static_cast<int>(clientPublic.size()), nullptr));
    if (!theirValue || !inGroup(theirValue.get())) {
        return std::nullopt;
    }
    const Pkey theirs = dhKey(theirValue.get());
    const Pkey ours = newKeyPair();
    if (!theirs || !ours) {
        return std::nullopt;
    }
    const std::optional<store::WipingString> shared = sharedSecret(ours.get(), theirs.get());
    QByteArray ourPublic = publicBytes(ours.get());
    if (!shared || ourPublic.isEmpty()) {
        return std::nullopt;
    }
    std::optional<std::array<std::uint8_t, 16>> key = aesKeyFromShared(*shared);
    if (!key) {
        return std::nullopt;
    }
    // SessionKey copies the bytes, so the local key is a second copy and is wiped right after.
    Agreed agreed{std::move(ourPublic), SessionKey(*key)};
    OPENSSL_cleanse(key->data(), key->size());
    return agreed;
}

// Moving an array only copies it, so the source is wiped to leave the key in one place. A
// moved-from key must not seal or open anything more.
SessionKey::SessionKey(SessionKey&& other) noexcept : bytes_(other.bytes_) {
    OPENSSL_cleanse(other.bytes_.data(), other.bytes_.size());
}

SessionKey& SessionKey::operator=(SessionKey&& other) noexcept {
    // Without this test, assigning a key to itself would wipe it.
    if (this != &other) {
        bytes_ = other.bytes_;
        OPENSSL_cleanse(other.bytes_.data(), other.bytes_.size());
    }
    return *this;
}

SessionKey::~SessionKey() {
    // OPENSSL_cleanse is used because a plain memset on a dying object may be optimised away.
    OPENSSL_cleanse(bytes_.data(), bytes_.size());
}

std::optional<SessionKey::Sealed> SessionKey::seal(std::string_view plain) const {
    Sealed sealed{QByteArray(kAesBlock, '\0'), {}};
    if (RAND_bytes(reinterpret_cast<unsigned char*>(sealed.iv.data()), kAesBlock) != 1) {
        return std::nullopt;
    }
    const std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> context(EVP_CIPHER_CTX_new());
    // PKCS#7 adds 1 to 16 bytes, a whole block when the text already fills its last one: 15 bytes
    // give 16, 16 give 32, and an empty text gives 16.
    sealed.cipher.resize(static_cast<qsizetype>(plain.size() / kAesBlock + 1) * kAesBlock);
    auto* out = reinterpret_cast<unsigned char*>(sealed.cipher.data());
    int written = 0;
    int last = 0;
    if (!context ||
        EVP_EncryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, bytes_.data(),
                           reinterpret_cast<const unsigned char*>(sealed.iv.constData())) != 1 ||
        EVP_EncryptUpdate(context.get(), out, &written,
                          reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), out + written, &last) != 1 ||
        written + last != sealed.cipher.size()) {
        return std::nullopt;
    }
    return sealed;
}

std::optional<store::WipingString> SessionKey::open(const QByteArray& iv,
                                                    const QByteArray& cipher) const {
    // Padded CBC output is at least one block and a whole number of them, so other sizes are
    // refused before any decryption.
    if (iv.size() != kAesBlock || cipher.isEmpty() || cipher.size() % kAesBlock != 0) {
        return std::nullopt;
    }
    const std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> context(EVP_CIPHER_CTX_new());
    // The plain text is shorter than the cipher text, so this size is enough. On failure the
    // partly filled buffer goes with the WipingString.
    store::WipingString plain(std::string(static_cast<std::size_t>(cipher.size()), '\0'));
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    int written = 0;
    int last = 0;
    // Update holds back the last block until Final has checked its padding. For 20 bytes sealed as
    // 32, Update writes 16 and Final 4, and the string shrinks to 20.
    if (!context ||
        EVP_DecryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, bytes_.data(),
                           reinterpret_cast<const unsigned char*>(iv.constData())) != 1 ||
        EVP_DecryptUpdate(context.get(), out, &written,
                          reinterpret_cast<const unsigned char*>(cipher.constData()),
                          static_cast<int>(cipher.size())) != 1 ||
        EVP_DecryptFinal_ex(context.get(), out + written, &last) != 1) {
        return std::nullopt;
    }
    // Shrinking keeps the buffer, which the string wipes whole when it goes.
    plain.resize(static_cast<std::size_t>(written + last));
    return plain;
}

}  // namespace kagirio::secretservice
