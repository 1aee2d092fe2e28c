#include "platform/httpclient.h"

#include <curl/curl.h>

#include <memory>
#include <string_view>

#include "platform/strutils.h"

namespace pdv {

namespace {

void GlobalInitOnce() {
    // A function-local static is initialised once, thread-safely.
    static const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)rc;
}

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;

size_t OnBody(char* data, size_t size, size_t count, void* userdata) {
    try {
        static_cast<std::string*>(userdata)->append(data, size * count);
        return size * count;
    } catch (...) {
        return 0;  // aborts the transfer
    }
}

size_t OnHeader(char* data, size_t size, size_t count, void* userdata) {
    auto* headers = static_cast<std::map<std::string, std::string>*>(userdata);
    try {
        const std::string_view line(data, size * count);
        // Each response (an interim "100 Continue", a proxy's CONNECT answer,
        // the final one) starts with its status line: keep only the last.
        if (line.starts_with("HTTP/")) {
            headers->clear();
            return size * count;
        }
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && colon > 0) {
            const std::string name = LowerCase(Trim(line.substr(0, colon)));
            const std::string value = Trim(line.substr(colon + 1));
            auto [it, inserted] = headers->emplace(name, value);
            if (!inserted)
                it->second += ", " + value;  // repeated header: one comma-separated list
        }
        return size * count;
    } catch (...) {
        return 0;
    }
}

bool Append(SlistPtr& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown)
        return false;
    list.release();
    list.reset(grown);
    return true;
}

HttpResponse Perform(const HttpRequest& rq) {
    HttpResponse resp;
    GlobalInitOnce();
    EasyPtr easy(curl_easy_init());
    if (!easy) {
        resp.error = "cannot create an HTTP session";
        return resp;
    }
    CURL* c = easy.get();
    char errbuf[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_URL, rq.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);

    const std::string method = UpperCase(rq.method.empty() ? std::string("GET") : rq.method);
    if (method == "GET") {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else {
        if (method != "POST")
            curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
        if (method == "POST" || method == "PUT" || !rq.body.empty()) {
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(rq.body.size()));
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, rq.body.data());
        }
    }

    SlistPtr headerList;
    // No "Expect: 100-continue" round trip before larger bodies.
    if (!Append(headerList, "Expect:")) {
        resp.error = "out of memory";
        return resp;
    }
    if (!rq.contentType.empty() && !Append(headerList, "Content-Type: " + rq.contentType)) {
        resp.error = "out of memory";
        return resp;
    }
    for (const auto& [name, value] : rq.headers) {
        // "Name;" is how libcurl sends a header with an empty value.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        if (!Append(headerList, line)) {
            resp.error = "out of memory";
            return resp;
        }
    }
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headerList.get());

    if (!rq.user.empty()) {
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl_easy_setopt(c, CURLOPT_USERNAME, rq.user.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, rq.password.c_str());
    }
    if (!rq.userAgent.empty())
        curl_easy_setopt(c, CURLOPT_USERAGENT, rq.userAgent.c_str());
    if (rq.timeoutMs > 0)
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(rq.timeoutMs));
    if (rq.connectTimeoutMs > 0)
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(rq.connectTimeoutMs));

    // An empty proxy host means a direct connection, whatever the
    // environment's *_proxy variables say.
    curl_easy_setopt(c, CURLOPT_PROXY, rq.proxy.host.c_str());
    if (!rq.proxy.host.empty()) {
        if (rq.proxy.port > 0)
            curl_easy_setopt(c, CURLOPT_PROXYPORT, static_cast<long>(rq.proxy.port));
        if (!rq.proxy.user.empty()) {
            curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, rq.proxy.user.c_str());
            curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, rq.proxy.pass.c_str());
        }
    }

    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, rq.verifyPeer ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, rq.verifyPeer ? 2L : 0L);
    if (!rq.caFile.empty())
        curl_easy_setopt(c, CURLOPT_CAINFO, rq.caFile.c_str());
    if (!rq.clientCertFile.empty()) {
        curl_easy_setopt(c, CURLOPT_SSLCERT, rq.clientCertFile.c_str());
        curl_easy_setopt(c, CURLOPT_SSLCERTTYPE, "PEM");
    }
    if (!rq.clientKeyFile.empty()) {
        curl_easy_setopt(c, CURLOPT_SSLKEY, rq.clientKeyFile.c_str());
        curl_easy_setopt(c, CURLOPT_SSLKEYTYPE, "PEM");
    }

    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &resp.body);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &resp.headers);

    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) {
        resp.ok = false;
        resp.error = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
        return resp;
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    resp.status = status;
    resp.ok = true;
    return resp;
}

} // namespace

HttpResponse HttpPerform(const HttpRequest& request) {
    try {
        return Perform(request);
    } catch (const std::exception& e) {
        HttpResponse resp;
        resp.error = e.what();
        return resp;
    } catch (...) {
        HttpResponse resp;
        resp.error = "unexpected failure";
        return resp;
    }
}

std::string UrlWithoutUserInfo(const std::string& url) {
    const std::size_t scheme = url.find("://");
    const std::size_t authority = scheme == std::string::npos ? 0 : scheme + 3;
    std::size_t end = url.find_first_of("/?#", authority);
    if (end == std::string::npos)
        end = url.size();
    const std::size_t at = url.rfind('@', end == 0 ? 0 : end - 1);
    if (at == std::string::npos || at < authority || at >= end)
        return url;
    return url.substr(0, authority) + url.substr(at + 1);
}

} // namespace pdv
