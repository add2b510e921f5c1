#include "internal/support/curl_library.h"

#include <dlfcn.h>

#include <string>

namespace orvanta {
namespace {

// The failure dlopen or dlsym just reported.
Error loadError() {
  const char* detail = ::dlerror();
  return Error(std::string("load libcurl: ") + (detail != nullptr ? detail : "unknown error"));
}

template <class Function>
Status resolve(void* library, const char* name, Function& function) {
  void* symbol = ::dlsym(library, name);
  if (symbol == nullptr) return loadError();
  function = reinterpret_cast<Function>(symbol);
  return okStatus();
}

}  // namespace

Result<CurlLibrary> loadCurlLibrary(const char* soname) {
  void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return loadError();
  CurlLibrary curl;
  // The field and the symbol share one spelling, so neither can drift.
#define ORV_RESOLVE(name) ORV_TRY(resolve(library, "curl_" #name, curl.name))
  ORV_RESOLVE(easy_init);
  ORV_RESOLVE(easy_cleanup);
  ORV_RESOLVE(easy_setopt);
  ORV_RESOLVE(easy_getinfo);
  ORV_RESOLVE(easy_perform);
  ORV_RESOLVE(easy_strerror);
  ORV_RESOLVE(multi_init);
  ORV_RESOLVE(multi_cleanup);
  ORV_RESOLVE(multi_add_handle);
  ORV_RESOLVE(multi_remove_handle);
  ORV_RESOLVE(multi_perform);
  ORV_RESOLVE(multi_poll);
  ORV_RESOLVE(multi_info_read);
  ORV_RESOLVE(slist_append);
  ORV_RESOLVE(slist_free_all);
  ORV_RESOLVE(url);
  ORV_RESOLVE(url_cleanup);
  ORV_RESOLVE(url_set);
  ORV_RESOLVE(url_get);
  ORV_RESOLVE(url_strerror);
  ORV_RESOLVE(free);
#undef ORV_RESOLVE
  // Looked up among the libraries libcurl brought along, so only a libcurl
  // on OpenSSL has it.
  curl.ssl_ctx_get_cert_store = reinterpret_cast<decltype(curl.ssl_ctx_get_cert_store)>(
      ::dlsym(library, "SSL_CTX_get_cert_store"));
  if (curl.ssl_ctx_get_cert_store == nullptr) (void)::dlerror();
  decltype(&::curl_global_init) globalInit = nullptr;
  ORV_TRY(resolve(library, "curl_global_init", globalInit));
  if (CURLcode code = globalInit(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
    return Error(std::string("initialize libcurl: ") + curl.easy_strerror(code));
  }
  return curl;
}

Result<const CurlLibrary*> curlLibrary() {
  // A function-local static: the first caller loads, concurrent first
  // callers wait for it, and a failure is answered again without retrying.
  static const Result<CurlLibrary> loaded = loadCurlLibrary("libcurl.so.4");
  if (!loaded) return loaded.error();
  return &*loaded;
}

}  // namespace orvanta
