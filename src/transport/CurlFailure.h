#pragma once

#include "net/Transport.h"

#include <curl/curl.h>

namespace kv::curl {

// What an exchange that libcurl ended with an error knows of itself.
struct FailureContext
{
    CURL *easy;
    const net::TransferOrder &order;
    const char *curlWords; // libcurl's error buffer
    bool finalHead; // the final answer's head had ended
};

// The failure libcurl reported, as one of our sentences: the kind and the words are chosen from
// libcurl's codes and what it reports of the exchange (the status, the proxy's answer, OpenSSL's
// verification result and error code), never from its wording, which goes to the log only.
TransferResult failureOf(CURLcode code, const FailureContext &context);

// Whether curl sends a request for `url` through the route's proxy, asked of curl's own no_proxy
// matcher without anything going out.
bool goesThroughProxy(const net::TransferOrder &order);

// Whether curl can use `proxy` at all: an address it parses, of a kind it speaks.
bool proxyUsable(const QByteArray &proxy);

// `words` with the login of `proxy` masked, where curl quoted the proxy's address.
QString withoutProxyLogin(QString words, const QByteArray &proxy);

} // namespace kv::curl
