// libcrypto objects owned by std::unique_ptr, for the test certificates and
// their tests.
#pragma once

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace orvanta::testing {

// Takes the libcrypto free function itself as a template argument, so each alias below names its
// release in its type and the unique_ptr needs no stored function pointer.
template <auto release>
struct OpenSSLReleaser {
  // Templated on the handle type so this one releaser serves whatever pointer the chosen free
  // function accepts; unique_ptr calls it only for a non-null handle.
  template <typename T>
  void operator()(T* handle) const {
    release(handle);
  }
};

using OwnedKey = std::unique_ptr<EVP_PKEY, OpenSSLReleaser<EVP_PKEY_free>>;
using OwnedX509 = std::unique_ptr<X509, OpenSSLReleaser<X509_free>>;
using OwnedExtension = std::unique_ptr<X509_EXTENSION, OpenSSLReleaser<X509_EXTENSION_free>>;
using OwnedBignum = std::unique_ptr<BIGNUM, OpenSSLReleaser<BN_free>>;
using OwnedBIO = std::unique_ptr<BIO, OpenSSLReleaser<BIO_free_all>>;
using OwnedStore = std::unique_ptr<X509_STORE, OpenSSLReleaser<X509_STORE_free>>;
using OwnedStoreContext = std::unique_ptr<X509_STORE_CTX, OpenSSLReleaser<X509_STORE_CTX_free>>;

}  // namespace orvanta::testing
