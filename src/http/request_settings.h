#pragma once

// Settings both HTTP clients derive the same way from their parameters.

namespace melvara::http {

// "GET", "POST", "HEAD", "PUT" for 0 to 3; "GET" for a method above `highest`
// (the last one the client offers) or below 0.
const char* MethodName(int method, int highest);

// seconds × 1000 for 1 second or more (at most INT_MAX); defaultMs otherwise.
int TimeoutMilliseconds(int seconds, int defaultMs);

}  // namespace melvara::http
