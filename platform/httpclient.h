#pragma once

#include <map>
#include <string>

namespace pdv {

struct HttpProxy {
    std::string host;   // empty: no proxy
    int port = 0;       // 0: the client's default proxy port
    std::string user;
    std::string pass;
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::string body;
    std::string contentType;          // Content-Type of the body, when any
    std::map<std::string, std::string> headers;
    std::string user, password;       // HTTP Basic authentication when user is not empty
    std::string userAgent;
    int timeoutMs = 0;                // whole request; 0 = none
    int connectTimeoutMs = 0;         // 0 = libcurl's default
    HttpProxy proxy;
    bool verifyPeer = true;           // TLS peer and host name checked
    std::string caFile;               // CA bundle used instead of the system's; empty = the system's
    std::string clientCertFile, clientKeyFile;  // PEM, for mutual TLS
};

struct HttpResponse {
    bool ok = false;                  // false: transport failure (no HTTP answer)
    long status = 0;                  // HTTP status code
    std::string body;
    std::map<std::string, std::string> headers;  // lower-case names
    std::string error;                // transport error text
};

// One HTTP/HTTPS exchange through libcurl; blocking. Redirects are not
// followed. Never throws.
HttpResponse HttpPerform(const HttpRequest& request);

// The URL with any user information removed, for logs:
// "https://u:p@host/x" -> "https://host/x".
std::string UrlWithoutUserInfo(const std::string& url);

} // namespace pdv
