// libcurl, loaded when the first HTTP exchange needs it rather than when the
// program starts: the library and the thirty-odd libraries it brings cost
// every command memory and start-up time, and help, --version or a local
// check sends nothing.
// <curl/curl.h> still gives the types and constants; the functions are
// called through the table below.
#pragma once

#include <curl/curl.h>
#include <openssl/ssl.h>

#include "internal/support/error.h"

namespace orvanta {

// The libcurl functions the system calls, each typed as <curl/curl.h>
// declares it and named without its "curl_" prefix.
struct CurlLibrary {
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_perform) easy_perform = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
  decltype(&::curl_multi_init) multi_init = nullptr;
  decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
  decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
  decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
  decltype(&::curl_multi_perform) multi_perform = nullptr;
  decltype(&::curl_multi_poll) multi_poll = nullptr;
  decltype(&::curl_multi_info_read) multi_info_read = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
  decltype(&::curl_url) url = nullptr;
  decltype(&::curl_url_cleanup) url_cleanup = nullptr;
  decltype(&::curl_url_set) url_set = nullptr;
  decltype(&::curl_url_get) url_get = nullptr;
  decltype(&::curl_url_strerror) url_strerror = nullptr;
  decltype(&::curl_free) free = nullptr;
  // The certificate store of a TLS context, from the OpenSSL library that
  // libcurl is built on; null when it is built on another.
  decltype(&::SSL_CTX_get_cert_store) ssl_ctx_get_cert_store = nullptr;
};

// libcurl.so.4, loaded and globally initialised by the first call (on any
// thread); every call answers the same table, or the same error ("load
// libcurl: ..." when the library or one of its functions is missing).
Result<const CurlLibrary*> curlLibrary();

// Loads the library of the given soname, resolves the table and runs the
// library's global initialisation; the library is never unloaded.
Result<CurlLibrary> loadCurlLibrary(const char* soname);

}  // namespace orvanta
